// The client's check of a local socket path against what a socket address holds: the same
// answer as a real listen, and a start or join refused with one line instead of a worker that
// cannot listen.

#include "kelpieclient.h"
#include "socketpath.h"

#include <QDir>
#include <QLocalServer>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Holds LocalSocketPath's length check against a real QLocalServer, then follows the refusal
// through KelpieClient and KelpieLink. Two tests run over rows: one builds paths around maxBytes()
// and needs the check and listen() to agree, the other compares resolved paths as text. The
// remaining three hand over a path that is far too long, through TMPDIR or directly as a name, and
// read the error text. The tests share just the temporary folder, so after initTestCase() their
// order does not matter.
class TestSocketPath : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void agreesWithListen_data();
    void agreesWithListen();
    void resolvesInTheTemporaryFolder_data();
    void resolvesInTheTemporaryFolder();
    void startRefusesALongTemporaryFolder();
    void linkFailsWithTheReason();
    void joinRefusesALongName();

private:
    // Placed under /tmp by name and not under QDir::tempPath(), so that its path stays short: a
    // long TMPDIR around the test would leave no room for a file name in agreesWithListen().
    QTemporaryDir m_dir {QStringLiteral("/tmp/socketpath-XXXXXX")};
};

void TestSocketPath::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestSocketPath::agreesWithListen_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QString>("letter");

    // Taken from the check itself, so the rows follow the platform; whether the limit is right is
    // settled by listen().
    const int limit = LocalSocketPath::maxBytes();
    QTest::newRow("one short of the limit") << limit - 1 << QStringLiteral("s");
    QTest::newRow("at the limit") << limit << QStringLiteral("s");
    QTest::newRow("one past the limit") << limit + 1 << QStringLiteral("s");
    // Counted in the bytes of the file name, not in characters.
    QTest::newRow("two-byte letters past the limit") << limit + 1 << QStringLiteral("\u00e4");
}

// An absolute name is taken as it stands by both the check and QLocalServer.
void TestSocketPath::agreesWithListen()
{
    QFETCH(int, bytes);
    QFETCH(QString, letter);

    const int letterBytes = QFile::encodeName(letter).size();
    if (letter != QLatin1String("s") && letterBytes < 2)
        QSKIP("file names are encoded in one byte a letter here");
    const QString folder = m_dir.path() + QLatin1Char('/');
    // With a folder of 23 bytes and 108 bytes wanted, 85 are left: 85 times "s", or 42 two-byte
    // letters and one "s" to fill the odd byte.
    const int room = bytes - QFile::encodeName(folder).size();
    QVERIFY(room > 0);
    const QString path = folder + letter.repeated(room / letterBytes)
            + QString(room % letterBytes, QLatin1Char('s'));
    QCOMPARE(QFile::encodeName(path).size(), bytes);
    // In the two-byte row the characters stay well below the limit, so a check that counted them
    // would let the path through.
    QVERIFY(path.size() <= bytes);

    const QString problem = LocalSocketPath::problem(path, QDir::tempPath());
    QLocalServer server;
    const bool listening = server.listen(path);
    // Fails both ways: when the check passes a path that cannot listen, and when it refuses one
    // that can.
    QCOMPARE(problem.isEmpty(), listening);
    if (!listening) {
        QVERIFY2(problem.contains(path), qPrintable(problem));
        QVERIFY2(problem.contains(QString::number(LocalSocketPath::maxBytes())),
                 qPrintable(problem));
        QVERIFY(!problem.contains(QLatin1Char('\n')));
    }
}

void TestSocketPath::resolvesInTheTemporaryFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tempPath");
    QTest::addColumn<QString>("path");

    const auto row = [](const char *tag, const char *name, const char *tempPath, const char *path) {
        QTest::newRow(tag) << QString::fromLatin1(name) << QString::fromLatin1(tempPath)
                           << QString::fromLatin1(path);
    };
    row("plain name", "sock", "/tmp/a", "/tmp/a/sock");
    row("folder with a trailing slash", "sock", "/tmp/a/", "/tmp/a/sock");
    // The dots are resolved as text, "/tmp/a/../b/./" becoming "/tmp/b"; none of these folders has
    // to exist.
    row("folder with dots", "sock", "/tmp/a/../b/./", "/tmp/b/sock");
    row("absolute name", "/run/x/sock", "/tmp/a", "/run/x/sock");
}

void TestSocketPath::resolvesInTheTemporaryFolder()
{
    QFETCH(QString, name);
    QFETCH(QString, tempPath);
    QFETCH(QString, path);
    QCOMPARE(LocalSocketPath::resolve(name, tempPath), path);
}

void TestSocketPath::startRefusesALongTemporaryFolder()
{
    const QString longTmp = m_dir.filePath(QString(100, QLatin1Char('t')));
    // The folder is really there, so its length is the only thing wrong with it. It takes 22 + 1 +
    // 100 = 123 bytes before any socket name.
    QVERIFY(QDir().mkpath(longTmp));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), longTmp);

    // A program that would start: only the check keeps it from being run.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("true"));
    QVERIFY(!program.isEmpty());
    KelpieClient client;
    client.setProcessEnvironment(environment);
    QVERIFY(!client.start(program, QStringLiteral("document.odt"), 5000));
    QVERIFY(!client.process());
    // The long folder is set only in the client's environment, not in the test's own, so finding
    // it here shows that the path is resolved against what the worker would get.
    QVERIFY2(client.errorString().startsWith(QStringLiteral("The local socket path ") + longTmp
                                             + QLatin1String("/kelpie-client-")),
             qPrintable(client.errorString()));
    QVERIFY2(client.errorString().contains(QString::number(LocalSocketPath::maxBytes())),
             qPrintable(client.errorString()));
}

void TestSocketPath::linkFailsWithTheReason()
{
    // An application's link, which has no blocking start of its own to refuse it first.
    const QString longTmp = m_dir.filePath(QString(100, QLatin1Char('t')));
    QVERIFY(QDir().mkpath(longTmp));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), longTmp);
    KelpieLink link;
    link.setProcessEnvironment(environment);
    QSignalSpy failed(&link, &KelpieLink::failed);
    link.start(QStandardPaths::findExecutable(QStringLiteral("true")), QStringLiteral("doc.odt"));
    QVERIFY(!link.process());
    // wait() counts only a signal that comes after it is called, so the failure must be reported
    // from the event loop, once start() has returned.
    QVERIFY(failed.wait(5000));
    const QString why = failed.at(0).at(0).toString();
    QVERIFY2(why.startsWith(QStringLiteral("The local socket path ") + longTmp), qPrintable(why));
    QCOMPARE(link.errorString(), why);
}

void TestSocketPath::joinRefusesALongName()
{
    // An absolute name of 5 + 120 = 125 bytes, so no temporary folder plays a part. Nothing
    // listens there either; the text checked below tells the refusal from a failed connection.
    const QString name = QStringLiteral("/tmp/") + QString(120, QLatin1Char('n'));
    KelpieClient client;
    QVERIFY(!client.connectToWorker(name, 5000));
    QVERIFY2(client.errorString().startsWith(QStringLiteral("The local socket path ") + name),
             qPrintable(client.errorString()));
}

QTEST_GUILESS_MAIN(TestSocketPath)
#include "tst_socketpath.moc"
