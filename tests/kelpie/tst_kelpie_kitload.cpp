// Loading the test documents with the installed office: what the client is told, in order,
// for each kind of document and for each way a load fails, and that closing the link ends
// the worker cleanly in every state.

#include "kelpieclient.h"
#include "kitsequence.h"
#include "timefactor.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// KELPIE_PROGRAM and FIXTURES_DIR must expand to string literals, since QStringLiteral works on
// literals only.
const QString Worker = QStringLiteral(KELPIE_PROGRAM);
const QString Fixtures = QStringLiteral(FIXTURES_DIR);
// The first start of the office in a fresh home builds its profile.
// The real office loading its document; slower under the sanitizer builds.
const int LoadTimeout = TimeFactor::scaled(90000);

// Gives a plain local path. Rows that need a URL pass the result through QUrl::fromLocalFile().
QString fixture(const QString &name)
{
    return Fixtures + QLatin1Char('/') + name;
}

// True as soon as either closing message is in the log, so the waits stop early on a failure
// instead of running to LoadTimeout. It does not tell success from failure: each caller has to
// check which of the two came.
bool loadEnded(const KelpieClient &client)
{
    return client.count(LoEvent::LoadStatus) > 0 || client.count(LoEvent::Error) > 0;
}

// Closing the link is the normal end of a worker: at once, and with status 0.
void closeAndExpectCleanExit(KelpieClient &client)
{
    // A worker that had already ended by itself must not pass as one ended by the closed link, so
    // the state is checked first. A failed check here returns from this helper only: the failure
    // is recorded, but the calling test goes on with its next statement.
    QCOMPARE(client.processState(), QProcess::Running);
    client.close();
    QVERIFY(client.waitForFinished(TimeFactor::workerExit()));
    // Checked before the exit code, which means something only after a normal exit.
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), 0);
}

} // namespace

// Each data row starts its own client and worker, so no row depends on the state another one left
// in a worker. The only thing the rows share is the directory of copies.
class TestKelpieKitLoad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void loadSequence_data();
    void loadSequence();
    void failedLoad_data();
    void failedLoad();
    void lockFileOnClose_data();
    void lockFileOnClose();

private:
    // Created with the test object and removed with it. Copies from all rows gather here, so their
    // names must differ.
    QTemporaryDir m_copies;
};

// Runs once before the other tests and their data functions, so the copy made here exists by the
// time a row of loadSequence names it.
void TestKelpieKitLoad::initTestCase()
{
    // Checked first and reported with the directory, so that a wrong fixtures path shows up here
    // and not as a failed load in every row.
    QVERIFY2(QFile::exists(fixture(QStringLiteral("text.odt"))), qPrintable(Fixtures));
    QVERIFY(m_copies.isValid());
    // A name that must be decoded from its file URL before the existence test.
    QVERIFY(QFile::copy(fixture(QStringLiteral("text.odt")),
                        m_copies.filePath("with space#1.odt")));
}

void TestKelpieKitLoad::loadSequence_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QStringList>("expected");

    const QString ready = QStringLiteral("OfficeReady true");
    // A placeholder for the debug line that repeats the argument. Three rows share the text list
    // below but pass different arguments, so loadSequence() fills the line in for each row.
    const QString load = QStringLiteral("@load");
    const QString loaded = QStringLiteral("LoadStatus true");
    const QStringList text {ready, load, QStringLiteral("DocumentType 0"),
                            QStringLiteral("PageRectangles %1").arg(fixtureTextPages()), loaded};

    QTest::newRow("text") << fixture(QStringLiteral("text.odt")) << text;
    QTest::newRow("text as file URL")
            << QUrl::fromLocalFile(fixture(QStringLiteral("text.odt"))).toString() << text;
    // Fully encoded, the name becomes "with%20space%231.odt". The number sign has to travel as
    // %23, because a bare one would start the URL's fragment and cut the path short.
    QTest::newRow("text as encoded file URL")
            << QUrl::fromLocalFile(m_copies.filePath("with space#1.odt"))
                       .toString(QUrl::FullyEncoded)
            << text;
    // Documents made of parts report a count, then a size and a name for each part, numbered from
    // 0. Three sheets therefore give 1 + 2 * 3 = 7 entries between the document type and the load
    // status. The size entries hold only the index here; the dimensions are checked in
    // loadSequence().
    QTest::newRow("spreadsheet") << fixture(QStringLiteral("sheets.ods"))
                                 << QStringList {ready,
                                                 load,
                                                 QStringLiteral("DocumentType 1"),
                                                 QStringLiteral("PageCount 3"),
                                                 QStringLiteral("PageSize 0"),
                                                 QStringLiteral("PageName 0 \"Alpha\""),
                                                 QStringLiteral("PageSize 1"),
                                                 QStringLiteral("PageName 1 \"Beta\""),
                                                 QStringLiteral("PageSize 2"),
                                                 QStringLiteral("PageName 2 \"Gamma\""),
                                                 loaded};
    QTest::newRow("presentation") << fixture(QStringLiteral("slides.odp"))
                                  << QStringList {ready,
                                                  load,
                                                  QStringLiteral("DocumentType 2"),
                                                  QStringLiteral("PageCount 2"),
                                                  QStringLiteral("PageSize 0"),
                                                  QStringLiteral("PageName 0 \"Slide 1\""),
                                                  QStringLiteral("PageSize 1"),
                                                  QStringLiteral("PageName 1 \"Slide 2\""),
                                                  loaded};
    QTest::newRow("drawing") << fixture(QStringLiteral("drawing.odg"))
                             << QStringList {ready,
                                             load,
                                             QStringLiteral("DocumentType 3"),
                                             QStringLiteral("PageCount 1"),
                                             QStringLiteral("PageSize 0"),
                                             QStringLiteral("PageName 0 \"Page 1\""),
                                             loaded};
    // The office opens an empty file as a new text document of one page.
    QTest::newRow("empty file") << fixture(QStringLiteral("empty.odt"))
                                << QStringList {ready, load, QStringLiteral("DocumentType 0"),
                                                QStringLiteral("PageRectangles 1"), loaded};
}

void TestKelpieKitLoad::loadSequence()
{
    QFETCH(QString, argument);
    QFETCH(QStringList, expected);

    KelpieClient client;
    client.setForwardStandardError(false);
    QVERIFY2(client.start(Worker, argument, LoadTimeout), qPrintable(client.errorString()));
    QVERIFY(client.waitFor([&] { return loadEnded(client); }, LoadTimeout));
    // The worker is expected to log the argument just as it was given, so a URL row looks for the
    // URL and not for the decoded path. The fetched list is a local copy, and changing it leaves
    // the row's data alone.
    expected.replaceInStrings(QStringLiteral("@load"),
                              describedDebug(QStringLiteral("Load documend ") + argument));
    QCOMPARE(kitSequence(client.log()), expected);

    // Progress and office callbacks: progress only before the result, callbacks only after
    // the document is there.
    const QVector<LoEvent::Message> &log = client.log();
    // Turns true at the DocumentType message and stays so, which splits the log in two: a progress
    // message after that point fails, and so does an office callback before it.
    bool typeSent = false;
    for (const LoEvent::Message &message : log) {
        if (message.header.commandType == LoEvent::DocumentType)
            typeSent = true;
        if (message.header.commandType == LoEvent::LoadProgress) {
            QVERIFY(!typeSent);
            const int percent = LoEvent::decode<int>(message);
            QVERIFY2(percent >= 0 && percent <= 100, qPrintable(QString::number(percent)));
        }
        if (message.header.commandType == LoEvent::CallbakEvent)
            QVERIFY(typeSent);
    }

    // The load's own callbacks are logged on the loader's thread and still reach the client.
    const QStringList debug = debugTexts(log);
    // One matching line is enough, as the test does not fix which callbacks a load brings. On
    // failure the whole debug log is printed.
    QVERIFY2(!debug.filter(QRegularExpression(
                                   QStringLiteral("^Loading call back type: LOK_CALLBACK_")))
                      .isEmpty(),
             qPrintable(debug.join('\n')));

    const QList<QRect> pages = LoEvent::decode<QList<QRect>>(
            client.message(LoEvent::PageRectangles));
    for (int i = 0; i < pages.size(); ++i) {
        QVERIFY(pages.at(i).isValid());
        // QRect::bottom() is top + height - 1, so pages may touch but not overlap: a page at top 0
        // with height 100 has its bottom at 99, and the next may start at 100 but not at 99.
        if (i > 0)
            QVERIFY(pages.at(i).top() > pages.at(i - 1).bottom());
    }
    // The text rows expect no PageSize, so this loop has nothing to check for them.
    for (const LoEvent::Message &message : client.messages(LoEvent::PageSize)) {
        const QSize size = LoEvent::decode<LoEvent::PayloadPageSize>(message).size;
        QVERIFY(size.width() > 0 && size.height() > 0);
    }

    closeAndExpectCleanExit(client);
}

void TestKelpieKitLoad::failedLoad_data()
{
    // The code is the number the client gets in the Error message. An empty loadCallback means
    // that the row asks for no particular callback line.
    QTest::addColumn<QString>("argument");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("loadCallback");

    QTest::newRow("missing path") << fixture(QStringLiteral("nothing.odt")) << 2 << QString();
    QTest::newRow("missing file URL")
            << QUrl::fromLocalFile(fixture(QStringLiteral("nothing here.odt"))).toString() << 2
            << QString();
    QTest::newRow("corrupt") << fixture(QStringLiteral("corrupt.odt")) << 3 << QString();
    // The client gives no password: the office gives up asking.
    QTest::newRow("password protected")
            << fixture(QStringLiteral("protected.odt")) << 8
            << QStringLiteral("Loading call back type: LOK_CALLBACK_DOCUMENT_PASSWORD data: \"%1\"")
                       .arg(QUrl::fromLocalFile(fixture(QStringLiteral("protected.odt")))
                                    .toString());
}

void TestKelpieKitLoad::failedLoad()
{
    QFETCH(QString, argument);
    QFETCH(int, code);
    QFETCH(QString, loadCallback);

    KelpieClient client;
    client.setForwardStandardError(false);
    // Connected before the start, so that a request arriving during either wait below is answered
    // at once. Rows without a password never trigger it.
    connect(&client, &KelpieLink::passwordRequested, &client, &KelpieLink::cancelPassword);
    QVERIFY2(client.start(Worker, argument, LoadTimeout), qPrintable(client.errorString()));
    QVERIFY(client.waitFor([&] { return loadEnded(client); }, LoadTimeout));
    // A failed load stops short of DocumentType. Code 2 gives three entries, ending in "Error 2";
    // code 8 gives four, with the password request ahead of the error.
    QStringList expected {QStringLiteral("OfficeReady true"),
                          describedDebug(QStringLiteral("Load documend ") + argument)};
    if (code == 8)
        expected << QStringLiteral("PasswordRequest to open");
    expected << QStringLiteral("Error %1").arg(code);
    QCOMPARE(kitSequence(client.log()), expected);
    if (code == 2) {
        // Nothing was loaded at all: no progress, no office callbacks.
        QCOMPARE(client.count(LoEvent::LoadProgress), 0);
        QVERIFY(debugTexts(client.log()).filter(QStringLiteral("Loading call back")).isEmpty());
    }
    // The whole line has to match, including the data, which is the document's file URL although
    // the row passes a plain path.
    if (!loadCallback.isEmpty())
        QVERIFY2(debugTexts(client.log()).contains(loadCallback),
                 qPrintable(debugTexts(client.log()).join('\n')));

    // The worker stays up without a document and says nothing more.
    QTest::qWait(500);
    // The wait above keeps the event loop running, so a second error or a late status would have
    // reached the log by now.
    QCOMPARE(client.count(LoEvent::Error), 1);
    QCOMPARE(client.count(LoEvent::LoadStatus), 0);
    QCOMPARE(client.count(LoEvent::CallbakEvent), 0);
    closeAndExpectCleanExit(client);
}

void TestKelpieKitLoad::lockFileOnClose_data()
{
    // heldByOther writes a foreign lock before the worker starts, takenOver replaces the lock
    // after the load. With either set, the file must outlive the worker unchanged.
    QTest::addColumn<bool>("heldByOther");
    QTest::addColumn<bool>("takenOver");
    QTest::newRow("our lock is removed") << false << false;
    QTest::newRow("another holder's lock stays") << true << false;
    QTest::newRow("a lock another holder wrote while we were open stays") << false << true;
}

// The office locks an open document with a file beside it; left behind, the next worker on
// the same file would get it read-only.
void TestKelpieKitLoad::lockFileOnClose()
{
    QFETCH(bool, heldByOther);
    QFETCH(bool, takenOver);

    // The flags print as 0 or 1, giving "locked-0-0.odt", "locked-1-0.odt" and "locked-0-1.odt".
    // QFile::copy() does not overwrite, and a foreign lock stays behind in the shared directory,
    // so rows with one name would disturb each other.
    const QString name = QStringLiteral("locked-%1-%2.odt").arg(heldByOther).arg(takenOver);
    const QString document = m_copies.filePath(name);
    const QString lockFile = m_copies.filePath(QStringLiteral(".~lock.%1#").arg(name));
    QVERIFY(QFile::copy(fixture(QStringLiteral("text.odt")), document));
    const QByteArray otherHolder = ",someone,elsewhere,01.01.2026 10:00,file:///nowhere;";
    if (heldByOther) {
        // The block's end closes the file, so its content is on disk before the worker starts.
        QFile lock(lockFile);
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(otherHolder);
    }

    KelpieClient client;
    client.setForwardStandardError(false);
    QVERIFY2(client.start(Worker, document, LoadTimeout), qPrintable(client.errorString()));
    QVERIFY(client.waitFor([&] { return loadEnded(client); }, LoadTimeout));
    // loadEnded() is true after an error as well; this makes sure that the document did load, even
    // beside a foreign lock.
    QCOMPARE(client.count(LoEvent::LoadStatus), 1);
    // Without this, the first row could pass with no lock ever written, since its absence at the
    // end would prove nothing.
    QVERIFY(QFile::exists(lockFile));
    if (takenOver) {
        // Ours was absent before the load, but what stands there now names someone else.
        QFile lock(lockFile);
        // The file must hold the other holder's bytes alone, as the last check compares the full
        // content.
        QVERIFY(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
        lock.write(otherHolder);
    }

    closeAndExpectCleanExit(client);
    // The helper has waited for the worker to exit, so whatever it does to the lock on closing is
    // done by now.
    QCOMPARE(QFile::exists(lockFile), heldByOther || takenOver);
    if (heldByOther || takenOver) {
        QFile lock(lockFile);
        QVERIFY(lock.open(QIODevice::ReadOnly));
        // Existence alone would also hold for a lock that the worker had rewritten as its own.
        QCOMPARE(lock.readAll(), otherHolder);
    }
}

// Runs on a QCoreApplication, so the test itself needs no display.
QTEST_GUILESS_MAIN(TestKelpieKitLoad)
#include "tst_kelpie_kitload.moc"
