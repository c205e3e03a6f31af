// The spare worker on the installed office: started with the socket name alone, it loads the
// document a LoadDocument names and from then on answers as the worker started with that
// document does; it takes one document only, and ends cleanly when its client goes first or a
// termination signal comes.

#include "inkpixels.h"
#include "kelpieclient.h"
#include "kitsequence.h"
#include "sysvsegments.h"
#include "timefactor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <csignal>

namespace {

const QString Worker = QStringLiteral(KELPIE_PROGRAM);
const QString Fixtures = QStringLiteral(FIXTURES_DIR);
const int LoadTimeout = TimeFactor::scaled(90000);

bool loadEnded(const KelpieClient &client)
{
    return client.count(LoEvent::LoadStatus) > 0 || client.count(LoEvent::Error) > 0;
}

// What the client heard from OfficeReady on, without the lines of the link itself.
QStringList afterReady(const KelpieClient &client)
{
    QStringList sequence = kitSequence(client.log());
    while (!sequence.isEmpty() && !sequence.first().startsWith(QLatin1String("OfficeReady")))
        sequence.removeFirst();
    return sequence;
}

// The top of the first page as the worker paints it.
QImage firstTile(KelpieClient &client)
{
    const LoEvent::PayloadNewTile tile = client.renderTile(
            KelpieLink::renderRequest(0, QRect(0, 0, 3840, 3840), QSize(256, 256)), LoadTimeout);
    return tile.sharedMemKey.isEmpty() ? QImage() : client.attachTile(tile);
}

// What of process \a pid its temporary folder holds: key files, the office's folders, the socket.
QStringList filesOf(qint64 pid, const QString &socketName)
{
    return QDir(QDir::tempPath())
            .entryList({QStringLiteral("qipc_*"), QStringLiteral("lu%1*").arg(pid), socketName},
                       QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

class TestKelpieSpare : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void loadsAsTheTwoArgumentForm_data();
    void loadsAsTheTwoArgumentForm();
    void secondDocumentRefused_data();
    void secondDocumentRefused();
    void endsLeavingNothing_data();
    void endsLeavingNothing();
    void spareWhoseParentEndsBeforeAnyClient_data();
    void spareWhoseParentEndsBeforeAnyClient();

private:
    QString copy(const QString &name, const QString &as);
    QTemporaryDir m_copies;
};

void TestKelpieSpare::initTestCase()
{
    QVERIFY2(QFile::exists(Fixtures + QStringLiteral("/text.odt")), qPrintable(Fixtures));
    QVERIFY(m_copies.isValid());
}

QString TestKelpieSpare::copy(const QString &name, const QString &as)
{
    // A document of its own for each worker: the lock file of one opens the other read-only.
    const QString path = m_copies.filePath(as);
    if (!QFile::exists(path))
        QFile::copy(Fixtures + QLatin1Char('/') + name, path);
    return path;
}

void TestKelpieSpare::loadsAsTheTwoArgumentForm_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<bool>("asUrl");
    QTest::newRow("text, path") << QStringLiteral("text.odt") << false;
    QTest::newRow("text, file URL") << QStringLiteral("text.odt") << true;
    QTest::newRow("spreadsheet") << QStringLiteral("sheets.ods") << false;
    QTest::newRow("presentation") << QStringLiteral("slides.odp") << false;
    QTest::newRow("missing file") << QStringLiteral("nothing.odt") << false;
}

void TestKelpieSpare::loadsAsTheTwoArgumentForm()
{
    QFETCH(QString, fixture);
    QFETCH(bool, asUrl);
    const auto argumentFor = [&](const QString &as) {
        const QString path = fixture == QLatin1String("nothing.odt") ? m_copies.filePath(fixture)
                                                                     : copy(fixture, as);
        return asUrl ? QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) : path;
    };

    const QString started = argumentFor(QStringLiteral("started #1 ") + fixture);
    KelpieClient withDocument;
    withDocument.setForwardStandardError(false);
    QVERIFY2(withDocument.start(Worker, started, LoadTimeout),
             qPrintable(withDocument.errorString()));
    QVERIFY(withDocument.waitFor([&] { return loadEnded(withDocument); }, LoadTimeout));

    const QString handed = argumentFor(QStringLiteral("spare #1 ") + fixture);
    KelpieClient spare;
    spare.setForwardStandardError(false);
    QVERIFY2(spare.startSpare(Worker, LoadTimeout), qPrintable(spare.errorString()));
    QVERIFY(spare.waitForMessages(LoEvent::OfficeReady, 1, LoadTimeout));
    // Nothing of a document before one is named.
    QCOMPARE(spare.count(LoEvent::DocumentType) + spare.count(LoEvent::Error), 0);
    spare.loadDocument(handed);
    QVERIFY(spare.waitFor([&] { return loadEnded(spare); }, LoadTimeout));

    QStringList expected = afterReady(withDocument);
    expected.replaceInStrings(describedDebug(QStringLiteral("Load documend ") + started),
                              describedDebug(QStringLiteral("Load documend ") + handed));
    QCOMPARE(afterReady(spare), expected);

    if (withDocument.count(LoEvent::LoadStatus) > 0) {
        const QImage painted = firstTile(withDocument);
        QVERIFY(!painted.isNull());
        QVERIFY(inkPixels(painted) > 0);
        QCOMPARE(firstTile(spare), painted);
    }
}

void TestKelpieSpare::secondDocumentRefused_data()
{
    QTest::addColumn<bool>("spareForm");
    QTest::newRow("spare, its second document") << true;
    QTest::newRow("worker started with its document") << false;
}

void TestKelpieSpare::secondDocumentRefused()
{
    QFETCH(bool, spareForm);
    const QString first = copy(QStringLiteral("text.odt"), QStringLiteral("first.odt"));
    const QString second = copy(QStringLiteral("sheets.ods"), QStringLiteral("second.ods"));

    KelpieClient client;
    client.setForwardStandardError(false);
    if (spareForm) {
        QVERIFY2(client.startSpare(Worker, LoadTimeout), qPrintable(client.errorString()));
        client.loadDocument(first);
    } else {
        QVERIFY2(client.start(Worker, first, LoadTimeout), qPrintable(client.errorString()));
    }
    QVERIFY(client.waitForMessages(LoEvent::LoadStatus, 1, LoadTimeout));

    client.loadDocument(second);
    const QString refused = QStringLiteral("Refused LoadDocument \"%1\"").arg(second);
    QVERIFY(client.waitFor([&] { return !debugTexts(client.log()).filter(refused).isEmpty(); },
                           LoadTimeout));
    // The first document stays, and still paints.
    QVERIFY(inkPixels(firstTile(client)) > 0);
    QCOMPARE(client.count(LoEvent::DocumentType), 1);
    QCOMPARE(client.count(LoEvent::LoadStatus), 1);
    QCOMPARE(client.count(LoEvent::PageCount), 0);
    QCOMPARE(QFile::exists(m_copies.filePath(QStringLiteral(".~lock.second.ods#"))), false);
}

void TestKelpieSpare::endsLeavingNothing_data()
{
    // 0: the client goes; otherwise the signal sent while the client is still there.
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("withTile");
    QTest::addColumn<bool>("whileWarmingUp");
    QTest::newRow("client goes, no document") << 0 << false << false;
    QTest::newRow("SIGTERM, no document") << int(SIGTERM) << false << false;
    QTest::newRow("SIGHUP, no document") << int(SIGHUP) << false << false;
    QTest::newRow("SIGTERM, a tile painted") << int(SIGTERM) << true << false;
    // The office locks the spare's first document where its folder can be written, as the
    // build's is.
    QTest::newRow("SIGTERM, its first document open") << int(SIGTERM) << false << true;
}

void TestKelpieSpare::endsLeavingNothing()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, withTile);
    QFETCH(bool, whileWarmingUp);
    const QString warmUpLock = QFileInfo(Worker).dir().filePath(
            QStringLiteral("../share/kelpie/.~lock.warm-up.odt#"));
    QVERIFY(!QFile::exists(warmUpLock));
    KelpieClient spare;
    spare.setForwardStandardError(false);
    QVERIFY2(spare.startSpare(Worker, LoadTimeout), qPrintable(spare.errorString()));
    QVERIFY(spare.waitForMessages(LoEvent::OfficeReady, 1, LoadTimeout));
    const qint64 pid = spare.workerProcessId();
    const QString socketName = spare.socketName();
    // The office has made its folders by now: they are what there is to leave.
    QVERIFY(!filesOf(pid, socketName).isEmpty());
    if (whileWarmingUp)
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(warmUpLock); }, LoadTimeout));
    if (withTile) {
        spare.loadDocument(copy(QStringLiteral("text.odt"),
                                QStringLiteral("ends %1.odt").arg(QTest::currentDataTag())));
        QVERIFY(spare.waitForMessages(LoEvent::LoadStatus, 1, LoadTimeout));
        QVERIFY(!firstTile(spare).isNull());
        QVERIFY(SysVSegments::createdBy(pid).size() > 0);
    }

    if (signalNumber == 0)
        spare.close();
    else
        QCOMPARE(::kill(pid_t(pid), signalNumber), 0);
    QVERIFY(spare.waitForFinished(TimeFactor::workerExit()));
    QCOMPARE(spare.exitStatus(), QProcess::NormalExit);
    QCOMPARE(spare.exitCode(), 0);
    // Taken away by the worker itself: this client reaps only when it lets go of it.
    QCOMPARE(filesOf(pid, socketName), QStringList());
    QCOMPARE(SysVSegments::createdBy(pid).size(), 0);
    QVERIFY(!QFile::exists(warmUpLock));
}

// The application that started a spare ends before its link reaches it: the spare ends too,
// leaving nothing, instead of waiting for a client that will never come.
void TestKelpieSpare::spareWhoseParentEndsBeforeAnyClient_data()
{
    QTest::addColumn<QString>("script");
    // The shell starts the spare, says its pid and ends a moment later, before any client
    // came: the spare is nobody's child then.
    QTest::newRow("parent ends after the spare's start")
            << QStringLiteral("\"$0\" \"$1\" >/dev/null 2>&1 & echo $!; sleep 1");
    // The shell, naming itself as KelpieLink does, is gone before the spare's first line: the
    // spare is taken in by another process from its very start.
    QTest::newRow("parent gone before the spare's start")
            << QStringLiteral("KELPIE_PARENT_PID=$$; export KELPIE_PARENT_PID; "
                              "( sleep 0.5; exec \"$0\" \"$1\" ) >/dev/null 2>&1 & echo $!");
}

void TestKelpieSpare::spareWhoseParentEndsBeforeAnyClient()
{
    QFETCH(QString, script);
    const QString socketName =
            QStringLiteral("kelpie-orphan-%1").arg(QCoreApplication::applicationPid());
    QProcess parent;
    parent.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, Worker, socketName});
    QVERIFY(parent.waitForFinished(10000));
    bool ok = false;
    const qint64 pid = parent.readAllStandardOutput().trimmed().toLongLong(&ok);
    QVERIFY(ok && pid > 0);
    const auto running = [pid] { return QFile::exists(QStringLiteral("/proc/%1").arg(pid)); };
    QTRY_VERIFY_WITH_TIMEOUT(!running(), LoadTimeout);
    QCOMPARE(filesOf(pid, socketName), QStringList());
    QCOMPARE(SysVSegments::createdBy(pid).size(), 0);
}

QTEST_GUILESS_MAIN(TestKelpieSpare)
#include "tst_kelpie_spare.moc"
