// The installed office worker fed bad input: documents it cannot or must not load, canvases the
// office cannot paint, and headers that announce what never comes. Each ends in a defined answer
// or a clean exit, never in a crash or a hang.

#include "kelpieclient.h"
#include "kitsequence.h"
#include "rawframe.h"
#include "timefactor.h"
#include "unprivileged.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

#include <sys/stat.h>

namespace {

// The row run as nobody (unprivileged.h) gets copies of the worker and the documents.
const QString Worker = unprivilegedPath("BADINPUT_WORKER", QStringLiteral(KELPIE_PROGRAM));
// A fresh home makes the office build its profile first.
constexpr int LoadTimeout = 90000;

QString fixture(const QString &name)
{
    static const QString folder = unprivilegedPath("BADINPUT_FIXTURES",
                                                   QStringLiteral(FIXTURES_DIR));
    return QDir(folder).filePath(name);
}

bool copyFixture(const QString &name, const QString &target)
{
    QFile::remove(target);
    return QFile::copy(fixture(name), target);
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A query the worker answers with exactly one CallbackTextSelection.
LoEvent::Message query()
{
    return LoEvent::Message(LoEvent::GetTextSelection, QStringLiteral("text/plain;charset=utf-8"));
}

QList<bool> statuses(const KelpieClient &client)
{
    QList<bool> values;
    for (const LoEvent::Message &message : client.messages(LoEvent::ProcessingStatus))
        values << LoEvent::decode<bool>(message);
    return values;
}

const QStringList loadedText {QStringLiteral("DocumentType 0"), QStringLiteral("PageRectangles 1"),
                              QStringLiteral("LoadStatus true")};

} // namespace

class TestBadInputWorker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void documentArgument_data();
    void documentArgument();
    void passwordWithoutLogging_data();
    void passwordWithoutLogging();
    void socketName_data();
    void socketName();
    void badCanvas_data();
    void badCanvas();
    void negativePayloadSize_data();
    void negativePayloadSize();
    void announcedPayloadThenDisconnect_data();
    void announcedPayloadThenDisconnect();

private:
    /// A worker that has loaded a copy of \a name, kept for the rows that follow.
    KelpieClient *loadedWorker(const QString &name);

    QTemporaryDir m_copies;
    std::unique_ptr<KelpieClient> m_worker;
    QString m_workerDocument;
};

void TestBadInputWorker::initTestCase()
{
    QVERIFY2(QFile::exists(fixture(QStringLiteral("protected.docx"))), FIXTURES_DIR);
    QVERIFY(m_copies.isValid());

    // The files the rows name in our folder of copies.
    for (const char *name : {"zero.docx", "zero.xlsx", "zero.odp"})
        QVERIFY(writeFile(m_copies.filePath(QLatin1String(name)), QByteArray()));
    QVERIFY(QDir().mkpath(m_copies.filePath(QStringLiteral("folder.odt"))));
    QVERIFY(::mkfifo(QFile::encodeName(m_copies.filePath(QStringLiteral("pipe.odt"))).constData(),
                     0600)
            == 0);
    QVERIFY(copyFixture(QStringLiteral("random.odt"), m_copies.filePath("random.docx")));
    QVERIFY(copyFixture(QStringLiteral("text.txt"), m_copies.filePath("text.xlsx")));
    QVERIFY(copyFixture(QStringLiteral("text.txt"), m_copies.filePath("text.doc")));
    QVERIFY(copyFixture(QStringLiteral("text.txt"), m_copies.filePath("plain.txt")));
    QVERIFY(copyFixture(QStringLiteral("text.docx"), m_copies.filePath("text.docx")));
    QVERIFY(copyFixture(QStringLiteral("text.odt"), m_copies.filePath("per%20cent.odt")));
    QVERIFY(copyFixture(QStringLiteral("text.odt"), m_copies.filePath("bad%ZZ.odt")));
    QVERIFY(copyFixture(QStringLiteral("text.odt"), m_copies.filePath("hash#1.odt")));
    QVERIFY(copyFixture(QStringLiteral("text.odt"),
                        m_copies.filePath(QStringLiteral("\u00e4.odt"))));
    // Only an ordinary user is kept out by the mode, see documentArgument().
    const QString unreadable = m_copies.filePath(QStringLiteral("unreadable.odt"));
    QVERIFY(copyFixture(QStringLiteral("text.odt"), unreadable));
    QVERIFY(setMode(unreadable, 0));
}

KelpieClient *TestBadInputWorker::loadedWorker(const QString &name)
{
    if (m_worker && m_workerDocument == name && m_worker->isConnected())
        return m_worker.get();
    m_worker.reset(new KelpieClient);
    m_worker->setForwardStandardError(false);
    m_workerDocument = name;
    // A document the office already holds opens read-only: every worker gets a copy.
    const QString copy = m_copies.filePath(QStringLiteral("loaded-") + name);
    if (!copyFixture(name, copy) || !m_worker->start(Worker, copy, LoadTimeout)
        || !m_worker->waitForMessages(LoEvent::LoadStatus, 1, LoadTimeout)) {
        qWarning() << "no worker on" << copy << m_worker->errorString();
        return nullptr;
    }
    return m_worker.get();
}

void TestBadInputWorker::documentArgument_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QStringList>("expected");
    // A Debug line the load must have sent besides; empty for none.
    QTest::addColumn<QString>("debugPattern");

    // "@" stands for this run's folder of copies, which initTestCase() fills.
    const QString copies = QStringLiteral("@/");
    const QStringList unknown {QStringLiteral("Error 99")};
    const QStringList notFound {QStringLiteral("Error 2")};

    // A file without content is a new, empty document of the kind its name says.
    QTest::newRow("zero bytes, Word name") << copies + "zero.docx" << loadedText << QString();
    QTest::newRow("zero bytes, spreadsheet name")
            << copies + "zero.xlsx"
            << QStringList {QStringLiteral("DocumentType 1"), QStringLiteral("PageCount 1"),
                            QStringLiteral("PageSize 0"), QStringLiteral("PageName 0 \"Sheet1\""),
                            QStringLiteral("LoadStatus true")}
            << QString();
    QTest::newRow("zero bytes, presentation name")
            << copies + "zero.odp"
            << QStringList {QStringLiteral("DocumentType 2"), QStringLiteral("PageCount 1"),
                            QStringLiteral("PageSize 0"), QStringLiteral("PageName 0 \"Slide 1\""),
                            QStringLiteral("LoadStatus true")}
            << QString();
    // A name that says zip or compound file over content that is neither is damaged; the
    // office would read the bytes as a text.
    const QStringList damaged {QStringLiteral("Error 4")};
    const QString damagedLine = QStringLiteral("^Damaged document: no container of the kind its "
                                               "name says, it starts with \"[0-9a-f ]+\"$");
    QTest::newRow("random bytes") << fixture(QStringLiteral("random.odt")) << damaged
                                  << damagedLine;
    QTest::newRow("random bytes, Word name") << copies + "random.docx" << damaged << damagedLine;
    QTest::newRow("text, spreadsheet name") << copies + "text.xlsx" << damaged << damagedLine;
    QTest::newRow("text, compound-file name") << copies + "text.doc" << damaged << damagedLine;
    // Plain-text names keep the office's judgement.
    QTest::newRow("text, its own name") << copies + "plain.txt" << loadedText << QString();
    // Without its central directory the package is no package; the office would read the
    // bytes as a text of one page.
    QTest::newRow("truncated archive")
            << fixture(QStringLiteral("truncated.odt")) << damaged
            << QStringLiteral("^Damaged document: a package without its end, of \\d+ bytes$");
    QTest::newRow("Word file")
            << copies + "text.docx"
            << QStringList {QStringLiteral("DocumentType 0"),
                            QStringLiteral("PageRectangles %1").arg(fixtureTextPages()),
                            QStringLiteral("LoadStatus true")}
            << QString();
    // A compound file under an Office Open XML name: the encrypted package.
    QTest::newRow("password protected Word file")
            << fixture(QStringLiteral("protected.docx"))
            << QStringList {QStringLiteral("PasswordRequest to open"), QStringLiteral("Error 8")}
            << QStringLiteral(
                       "^Loading call back type: LOK_CALLBACK_DOCUMENT_PASSWORD data: \"%1\"$")
                       .arg(QRegularExpression::escape(
                               QUrl::fromLocalFile(fixture(QStringLiteral("protected.docx")))
                                       .toString()));
    // A folder exists, so it goes to the office, which cannot open it.
    QTest::newRow("directory") << copies + "folder.odt" << unknown << QString();
    // Reading it would block the load for good; the office does not open what is no file.
    QTest::newRow("named pipe") << copies + "pipe.odt" << unknown << QString();
    QTest::newRow("empty argument") << QString() << notFound << QString();
    QTest::newRow("below a file") << fixture(QStringLiteral("text.odt/inner.odt")) << notFound
                                  << QString();
    QTest::newRow("unreadable file")
            << copies + "unreadable.odt" << unknown
            << QStringLiteral("^Loading call back type: LOK_CALLBACK_ERROR data: .*"
                              "\\\\\"kind\\\\\": \\\\\"io\\\\\"");

    // Names: the office reads a plain path as a URL relative to its working folder, and so
    // does the existence test; the office gets the argument as it came.
    const QStringList loadedFixture {QStringLiteral("DocumentType 0"),
                                     QStringLiteral("PageRectangles %1").arg(fixtureTextPages()),
                                     QStringLiteral("LoadStatus true")};
    QTest::newRow("path, letters beyond ASCII")
            << QStringLiteral("@/\u00e4.odt") << loadedFixture << QString();
    // "#1.odt" is the fragment: the path names "hash", which is not there.
    QTest::newRow("path, hash sign") << copies + "hash#1.odt" << notFound << QString();
    const QString base = QStringLiteral("file://@/");
    QTest::newRow("URL, letters beyond ASCII")
            << base + QStringLiteral("\u00e4.odt") << loadedFixture << QString();
    QTest::newRow("URL, escaped percent sign")
            << base + "per%2520cent.odt" << loadedFixture << QString();
    QTest::newRow("URL, invalid escape") << base + "bad%ZZ.odt" << unknown << QString();
    QTest::newRow("URL, escaped slash")
            << QStringLiteral("file://@%2Fzero.docx") << unknown << QString();
    QTest::newRow("URL, escaped zero byte")
            << base + "zero.docx%00.txt" << notFound
            << QStringLiteral("^Broken filename passed to function$");
    QTest::newRow("URL, Latin-1 escape of a UTF-8 name")
            << base + "%E4.odt" << notFound << QString();
    QTest::newRow("URL, other host")
            << QStringLiteral("file://elsewhere@/zero.docx") << unknown << QString();
}

void TestBadInputWorker::documentArgument()
{
    QFETCH(QString, argument);
    QFETCH(QStringList, expected);
    QFETCH(QString, debugPattern);

    // Root reads the file whatever its mode.
    if (QByteArray(QTest::currentDataTag()) == "unreadable file")
        RUN_UNPRIVILEGED();

    argument.replace(QLatin1Char('@'), m_copies.path());

    KelpieClient client;
    client.setForwardStandardError(false);
    // A client with no password to give.
    connect(&client, &KelpieLink::passwordRequested, &client, &KelpieLink::cancelPassword);
    QVERIFY2(client.start(Worker, argument, LoadTimeout), qPrintable(client.errorString()));
    const auto ended = [&client] {
        return client.count(LoEvent::LoadStatus) + client.count(LoEvent::Error) > 0;
    };
    QVERIFY(client.waitFor(ended, LoadTimeout));
    expected.prepend(describedDebug(QStringLiteral("Load documend ") + argument));
    expected.prepend(QStringLiteral("OfficeReady true"));
    QStringList sequence = kitSequence(client.log());
    if (!debugPattern.isEmpty()) {
        const QRegularExpression pattern(debugPattern);
        const QStringList matching = debugTexts(client.log()).filter(pattern);
        QVERIFY2(matching.size() == 1, qPrintable(debugTexts(client.log()).join('\n')));
        sequence.removeAll(describedDebug(matching.first()));
    }
    QCOMPARE(sequence, expected);

    // The worker stays up, says nothing more and ends cleanly with its client.
    QTest::qWait(300);
    QCOMPARE(client.count(LoEvent::Error) + client.count(LoEvent::LoadStatus), 1);
    QCOMPARE(client.processState(), QProcess::Running);
    client.close();
    QVERIFY(client.waitForFinished(TimeFactor::workerExit()));
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), 0);
}

void TestBadInputWorker::passwordWithoutLogging_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("rules");
    for (const char *document : {"protected.odt", "protected.docx"}) {
        QTest::addRow("%s, no debug lines", document) << document << "*.debug=false";
        QTest::addRow("%s, no log lines at all", document) << document << "*=false";
    }
}

// Whatever the logging rules of the worker's environment let through, a document that needs a
// password is told apart from a damaged one by its own code.
void TestBadInputWorker::passwordWithoutLogging()
{
    QFETCH(QString, document);
    QFETCH(QString, rules);

    KelpieClient client;
    client.setForwardStandardError(false);
    QProcessEnvironment environment = client.processEnvironment();
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), rules);
    client.setProcessEnvironment(environment);
    const QString copy = m_copies.filePath(QStringLiteral("quiet-") + document);
    QVERIFY(copyFixture(document, copy));
    connect(&client, &KelpieLink::passwordRequested, &client, &KelpieLink::cancelPassword);
    QVERIFY2(client.start(Worker, copy, LoadTimeout), qPrintable(client.errorString()));
    QVERIFY(client.waitFor([&client] { return client.count(LoEvent::Error) > 0; }, LoadTimeout));
    QCOMPARE(LoEvent::decode<int>(client.message(LoEvent::Error)), 8);
    QCOMPARE(client.count(LoEvent::LoadStatus), 0);
    if (rules == QLatin1String("*=false")) {
        // The rules did drop the kit's request from the log.
        QVERIFY2(debugTexts(client.log()).filter(QStringLiteral("LOK_CALLBACK")).isEmpty(),
                 qPrintable(debugTexts(client.log()).join('\n')));
    }
}

void TestBadInputWorker::socketName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    // Longer than a socket address holds.
    QTest::newRow("too long") << QString(200, QLatin1Char('n'));
    QTest::newRow("in a missing folder") << QStringLiteral("/nonexistent/folder/kelpie");
}

// A worker that cannot listen can never have a client, and only its client ends it: it ends
// at once instead of holding the office for good.
void TestBadInputWorker::socketName()
{
    QFETCH(QString, name);

    QProcess worker;
    worker.start(Worker, {fixture(QStringLiteral("text.odt")), name});
    QVERIFY(worker.waitForStarted());
    QVERIFY(worker.waitForFinished(30000));
    // Ended by its fatal message, which aborts; the office's own signal handler, once in place,
    // turns the abort into exit code 1.
    QVERIFY2(worker.exitStatus() == QProcess::CrashExit || worker.exitCode() == 1,
             qPrintable(QString::number(worker.exitCode())));
    // The fatal message of a worker not yet up goes to the standard error.
    const QString errors = QString::fromLocal8Bit(worker.readAllStandardError());
    QVERIFY2(errors.contains(QLatin1String("Server error: QLocalServer::listen: ")),
             qPrintable(errors));
}

void TestBadInputWorker::badCanvas_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QSize>("canvas");

    // The office's painters crash or overrun their buffer on these; none may reach them.
    const QList<QPair<QByteArray, QSize>> canvases {
            {"0 x N", QSize(0, 256)},
            {"N x 0", QSize(256, 0)},
            {"negative width", QSize(-256, 256)},
            {"negative height", QSize(256, -1)},
            // Their product is positive.
            {"both negative", QSize(-256, -256)},
            {"one byte past 31 bits", QSize(32768, 16384)},
            // 2^34 bytes: zero in 32-bit arithmetic.
            {"wraps to zero", QSize(65536, 65536)},
    };
    for (const char *document : {"text.odt", "sheets.ods", "slides.odp"}) {
        for (const auto &canvas : canvases) {
            QTest::addRow("%s, %s", document, canvas.first.constData())
                    << QString::fromLatin1(document) << canvas.second;
        }
    }
}

void TestBadInputWorker::badCanvas()
{
    QFETCH(QString, document);
    QFETCH(QSize, canvas);

    KelpieClient *worker = loadedWorker(document);
    QVERIFY(worker);
    KelpieClient &client = *worker;
    client.clearLog();

    const QRect area(0, 0, 3840, 3840);
    client.makeTile(0, area, canvas);
    QVERIFY(client.waitFor([&] { return client.count(LoEvent::ProcessingStatus) >= 2; }, 30000));
    QCOMPARE(statuses(client), QList<bool>({true, false}));
    QCOMPARE(client.count(LoEvent::NewTile), 0);
    const QString printed = QStringLiteral("QSize(%1, %2)")
                                    .arg(canvas.width())
                                    .arg(canvas.height());
    QCOMPARE(debugTexts(client.log())
                     .filter(QRegularExpression(QStringLiteral("^Bad canvas %1 for \"LOK_\\d+\"$")
                                                        .arg(QRegularExpression::escape(printed))))
                     .size(),
             1);

    // The next request is painted and handed over as usual.
    const LoEvent::PayloadNewTile tile = client.renderTile(
            KelpieClient::renderRequest(0, area, QSize(256, 256)));
    QVERIFY(!tile.sharedMemKey.isEmpty());
    QCOMPARE(tile.canvasSize, QSize(256, 256));
    QCOMPARE(client.attachTile(tile).size(), QSize(256, 256));
    QCOMPARE(client.processState(), QProcess::Running);
}

void TestBadInputWorker::negativePayloadSize_data()
{
    QTest::addColumn<qint32>("size");
    // The last size whose sum with the header's 11 bytes is not negative, and the first that is.
    QTest::newRow("-1") << -1;
    QTest::newRow("-12") << -12;
}

void TestBadInputWorker::negativePayloadSize()
{
    QFETCH(qint32, size);

    KelpieClient *worker = loadedWorker(QStringLiteral("text.odt"));
    QVERIFY(worker);
    KelpieClient &client = *worker;
    client.clearLog();

    // The header alone is a query without a MIME type; the query after it runs as usual.
    client.sendBytes(rawFrame(LoEvent::GetTextSelection, size) + LoEvent::encode(query()));
    QVERIFY(client.waitForMessages(LoEvent::CallbackTextSelection, 2));
    QTest::qWait(300);
    QCOMPARE(client.count(LoEvent::CallbackTextSelection), 2);
    QCOMPARE(client.processState(), QProcess::Running);
}

void TestBadInputWorker::announcedPayloadThenDisconnect_data()
{
    QTest::addColumn<int>("payloadBytes");
    QTest::newRow("header only") << 0;
    QTest::newRow("header and part of the payload") << 1000;
}

// A worker waiting for a payload that will never come still ends with its client, at once.
void TestBadInputWorker::announcedPayloadThenDisconnect()
{
    QFETCH(int, payloadBytes);

    KelpieClient *worker = loadedWorker(QStringLiteral("text.odt"));
    QVERIFY(worker);
    KelpieClient &client = *worker;
    client.sendBytes(rawFrame(LoEvent::SaveAs, 0x7FFFFFFF) + QByteArray(payloadBytes, 'x'));
    QVERIFY(client.waitUntilRead());
    QTest::qWait(200);
    QCOMPARE(client.processState(), QProcess::Running);

    client.close();
    QVERIFY(client.waitForFinished(TimeFactor::workerExit()));
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestBadInputWorker)
#include "tst_badinput_worker.moc"
