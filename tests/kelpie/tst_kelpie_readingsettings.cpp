// The worker's settings for reading: the list of the office's configuration layers it makes
// from the office's bootstrap file, and the real office, started by the worker, reading with
// online spelling off under that list, and with it on under the office's own list.

#include "kelpieclient.h"
#include "readingsettings.h"

#include <LibreOfficeKit/LibreOfficeKitEnums.h>

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString Worker = QStringLiteral(KELPIE_PROGRAM);
const QString Fixtures = QStringLiteral(FIXTURES_DIR);
// Read only for the row with the office's own layers, so that row needs an office installed under
// this path.
const QString OfficeRc = QStringLiteral("/usr/lib/libreoffice/program/fundamentalrc");
constexpr int LoadTimeout = 90000;

// The latest state the office reported for \a command, "true" or "false"; empty before any.
QByteArray latestState(const KelpieClient &client, const QByteArray &command)
{
    QByteArray state;
    const QByteArray prefix = command + '=';
    // The loop does not stop at the first match, so the last matching message in the list wins:
    // "X=false" followed by "X=true" gives "true".
    for (const LoEvent::Message &message : client.messages(LoEvent::CallbakEvent)) {
        const auto event = LoEvent::decode<LoEvent::PayloadCallbackEvent>(message);
        // The prefix ends in '=', so a longer command that merely begins with the same text does
        // not match, and what follows the prefix is the bare value.
        if (event.type == LOK_CALLBACK_STATE_CHANGED && event.payload.startsWith(prefix))
            state = event.payload.mid(prefix.size());
    }
    return state;
}

} // namespace

// Qt Test runs each test slot once for each row that the slot with the same name plus "_data" has
// added.
class TestKelpieReadingSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void layers_data();
    void layers();
    void theOfficeReadsWithoutOnlineSpelling_data();
    void theOfficeReadsWithoutOnlineSpelling();
};

void TestKelpieReadingSettings::layers_data()
{
    // QFETCH looks the columns up by these names and types, so a change here has to be made in
    // layers() too.
    QTest::addColumn<QByteArray>("rc");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QByteArray>("expected");

    // The folder goes in directly before the "user:" entry, whose ${...} macro has to come through
    // unexpanded. The lines around the list stay out of the result.
    QTest::newRow("before the user's layer")
            << QByteArray("[Bootstrap]\nBRAND_BASE_DIR=file:///usr/lib/office\n"
                          "CONFIGURATION_LAYERS=xcsxcu:file:///etc/office/registry dconf:* "
                          "user:!${$BRAND_BASE_DIR/program/bootstraprc:UserInstallation}/user/"
                          "registrymodifications.xcu\nLO_LIB_DIR=x\n")
            << QStringLiteral("/usr/share/kelpie/registry")
            << QByteArray("xcsxcu:file:///etc/office/registry dconf:* "
                          "xcsxcu:file:///usr/share/kelpie/registry "
                          "user:!${$BRAND_BASE_DIR/program/bootstraprc:UserInstallation}/user/"
                          "registrymodifications.xcu");
    // Runs of spaces count as one separator, and those at either end are dropped: two entries in,
    // three out, with single spaces between them.
    QTest::newRow("no user's layer: at the end")
            << QByteArray("[Bootstrap]\nCONFIGURATION_LAYERS=  xcsxcu:file:///a   res:file:///b \n")
            << QStringLiteral("/opt/k/registry")
            << QByteArray("xcsxcu:file:///a res:file:///b xcsxcu:file:///opt/k/registry");
    // The office expands macros in the list and splits it at spaces.
    QTest::newRow("a folder with a space, a dollar and braces")
            << QByteArray("[Bootstrap]\nCONFIGURATION_LAYERS=user:*\n")
            << QStringLiteral("/tmp/my ${docs}/registry")
            << QByteArray("xcsxcu:file:///tmp/my%20%24%7Bdocs%7D/registry user:*");
    // The key counts only under [Bootstrap]; elsewhere the result is empty, as it is without a
    // list.
    QTest::newRow("the list in another section") << QByteArray("[Other]\nCONFIGURATION_LAYERS=a\n")
                                                  << QStringLiteral("/r") << QByteArray();
    QTest::newRow("no list") << QByteArray("[Bootstrap]\nBRAND_BASE_DIR=x\n") << QStringLiteral("/r")
                             << QByteArray();
    QTest::newRow("no file") << QByteArray() << QStringLiteral("/r") << QByteArray();
}

void TestKelpieReadingSettings::layers()
{
    QFETCH(QByteArray, rc);
    QFETCH(QString, folder);
    QFETCH(QByteArray, expected);

    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString path = scratch.filePath(QStringLiteral("fundamentalrc"));
    // An empty rc stands for a missing file: nothing is created, and layersWith gets a path that
    // does not exist.
    if (!rc.isEmpty()) {
        // The block's end destroys the file object, which flushes and closes it before layersWith
        // reads the path.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(rc);
    }
    // A null and an empty QByteArray compare equal, so the rows without a usable list accept
    // either.
    QCOMPARE(ReadingSettings::layersWith(path, folder), expected);
}

void TestKelpieReadingSettings::theOfficeReadsWithoutOnlineSpelling_data()
{
    // The rows belong together: "true" under the office's own list shows that "false" in the first
    // row comes from the worker's list and not from the document.
    QTest::addColumn<bool>("officeOwnLayers");
    QTest::addColumn<QByteArray>("spelling");

    QTest::newRow("the worker's layers") << false << QByteArray("false");
    // A list in the environment is left as it is, and the office's own spells as it types.
    QTest::newRow("the office's own layers") << true << QByteArray("true");
}

void TestKelpieReadingSettings::theOfficeReadsWithoutOnlineSpelling()
{
    QFETCH(bool, officeOwnLayers);
    QFETCH(QByteArray, spelling);

    // This has to happen before the client starts the worker, because a process takes its
    // environment over when it starts.
    if (officeOwnLayers) {
        const QByteArray layers = ReadingSettings::officeLayers(OfficeRc);
        QVERIFY(!layers.isEmpty());
        qputenv("CONFIGURATION_LAYERS", layers);
    }
    // Runs on every return below, a failed QVERIFY's included, so the list does not leak into a
    // later row. A failure above returns before the variable is set.
    const auto restore = qScopeGuard([] { qunsetenv("CONFIGURATION_LAYERS"); });
    // Declared before the client and so destroyed after it: the folder with the document's copy
    // outlasts the client.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    KelpieClient client;
    client.setForwardStandardError(false);
    QVERIFY(client.startOnCopy(Worker, Fixtures + QStringLiteral("/text.odt"), folder.path(),
                               LoadTimeout));
    // Waits for any state, not for the expected one, so that a wrong value fails in the comparison
    // below with both values shown, not as a timeout.
    QVERIFY(client.waitFor([&] { return !latestState(client, ".uno:SpellOnline").isEmpty(); }));
    QCOMPARE(latestState(client, ".uno:SpellOnline"), spelling);
}

// Creates a QCoreApplication only, so the test itself needs no display.
QTEST_GUILESS_MAIN(TestKelpieReadingSettings)
#include "tst_kelpie_readingsettings.moc"
