// What the editability unit says against what the real office kit does through the worker: the
// formats it saves under their own names, and the documents it opens read-only (someone else's
// lock, a file or folder that cannot be written) as its state reports show and its refusal of
// typed keys proves.

#include "editability.h"
#include "immutablefile.h"
#include "kelpieclient.h"

#include <LibreOfficeKit/LibreOfficeKitEnums.h>

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Viewer::Editability;

Q_DECLARE_METATYPE(Obstacle)

namespace {

const QString Worker = QStringLiteral(KELPIE_PROGRAM);
const QString Fixtures = QStringLiteral(FIXTURES_DIR);
const QString Formats = QStringLiteral(FORMATS_DIR);
constexpr int LoadTimeout = 90000;
const QString Typed = QStringLiteral("Müsli");

// How a row keeps the document from being written.
enum class Barrier { None, ForeignLock, OwnLock, ImmutableFile, ImmutableFolder };

QHash<QByteArray, QByteArray> latestStates(const KelpieClient &client)
{
    QHash<QByteArray, QByteArray> states;
    for (const LoEvent::Message &message : client.messages(LoEvent::CallbakEvent)) {
        const auto event = LoEvent::decode<LoEvent::PayloadCallbackEvent>(message);
        if (event.type != LOK_CALLBACK_STATE_CHANGED)
            continue;
        const int equals = event.payload.indexOf('=');
        if (equals > 0)
            states.insert(event.payload.left(equals), event.payload.mid(equals + 1));
    }
    return states;
}

} // namespace

Q_DECLARE_METATYPE(Barrier)

class TestViewerEditabilityKit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formats_data();
    void formats();
    void readOnly_data();
    void readOnly();
};

void TestViewerEditabilityKit::formats_data()
{
    QTest::addColumn<QString>("fileName");
    const QStringList names = QDir(Formats).entryList(QDir::Files, QDir::Name);
    QVERIFY(names.size() > 30);
    for (const QString &name : names) {
        // A PDF is no office document; a CSV stops the kit's load at its import dialog.
        if (name.endsWith(QLatin1String(".pdf")) || name.endsWith(QLatin1String(".csv")))
            continue;
        QTest::newRow(qPrintable(name)) << name;
    }
}

void TestViewerEditabilityKit::formats()
{
    QFETCH(QString, fileName);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    KelpieClient client;
    client.setForwardStandardError(false);
    QVERIFY(client.startOnCopy(Worker, Formats + QLatin1Char('/') + fileName, folder.path(),
                               LoadTimeout));

    // The kit picks the format from the name, as a save over the original would.
    const QString saved = folder.filePath(QStringLiteral("saved.") + QFileInfo(fileName).suffix());
    client.saveAs(saved);
    QVERIFY(client.waitForMessages(LoEvent::SaveAsStatus, 1, 60000));
    const bool status = LoEvent::decode<LoEvent::PayloadSaveAsStatus>(
                                client.message(LoEvent::SaveAsStatus))
                                .status;
    QCOMPARE(status && QFileInfo(saved).size() > 0, canSaveFormat(fileName));
}

void TestViewerEditabilityKit::readOnly_data()
{
    QTest::addColumn<Barrier>("barrier");
    QTest::addColumn<Obstacle>("obstacle");

    QTest::newRow("editable") << Barrier::None << Obstacle::None;
    QTest::newRow("someone else's lock") << Barrier::ForeignLock << Obstacle::Lock;
    // A lock of our own profile, as a killed worker leaves it: the kit takes it over.
    QTest::newRow("our own lock") << Barrier::OwnLock << Obstacle::None;
    QTest::newRow("an immutable file") << Barrier::ImmutableFile << Obstacle::FileNotWritable;
    // The kit cannot write its lock file there.
    QTest::newRow("an immutable folder") << Barrier::ImmutableFolder << Obstacle::FolderNotWritable;
}

void TestViewerEditabilityKit::readOnly()
{
    QFETCH(Barrier, barrier);
    QFETCH(Obstacle, obstacle);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString document = folder.filePath(QStringLiteral("text.odt"));
    QVERIFY(QFile::copy(Fixtures + QStringLiteral("/text.odt"), document));
    QFile lock(lockFilePath(document));
    switch (barrier) {
    case Barrier::None:
        break;
    case Barrier::ForeignLock:
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(
                "Anna Berg,anna,laptop,01.01.2027 09:12,file:///home/anna/.config/libreoffice/4;");
        lock.close();
        break;
    case Barrier::OwnLock:
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(QStringLiteral(",%1,%2,01.01.2027 06:18,%3;")
                           .arg(systemUser(), QSysInfo::machineHostName(), workerProfileUrl())
                           .toUtf8());
        lock.close();
        break;
    case Barrier::ImmutableFile:
    case Barrier::ImmutableFolder:
        break;
    }
    std::unique_ptr<ImmutableFile> unwritable;
    if (barrier == Barrier::ImmutableFile || barrier == Barrier::ImmutableFolder) {
        unwritable.reset(
                new ImmutableFile(barrier == Barrier::ImmutableFile ? document : folder.path()));
        if (!unwritable->isSet())
            QSKIP(qPrintable(unwritable->errorString()));
    }

    Facts facts = examine(document);
    KelpieClient client;
    client.setForwardStandardError(false);
    QVERIFY2(client.start(Worker, document, LoadTimeout), qPrintable(client.errorString()));
    QVERIFY(client.waitForMessages(LoEvent::LoadStatus, 1, LoadTimeout));
    QVERIFY(client.waitFor([&] { return kitOpenedReadOnly(latestStates(client)).has_value(); }));
    facts.openedReadOnly = *kitOpenedReadOnly(latestStates(client));
    QCOMPARE(Viewer::Editability::obstacle(facts), obstacle);
    QCOMPARE(facts.openedReadOnly, obstacle != Obstacle::None);

    // What the kit's reports say is what it does with keys.
    for (const QChar character : Typed) {
        client.postKeyEvent(LOK_KEYEVENT_KEYINPUT, character.unicode(), 0);
        client.postKeyEvent(LOK_KEYEVENT_KEYUP, character.unicode(), 0);
    }
    QVERIFY(client.waitUntilQuiet());
    client.postUnoCommand(".uno:SelectAll");
    client.getTextSelection(QStringLiteral("text/plain;charset=utf-8"));
    QVERIFY(client.waitForMessages(LoEvent::CallbackTextSelection, 1));
    const QString text = LoEvent::decode<QString>(client.message(LoEvent::CallbackTextSelection));
    QCOMPARE(text.startsWith(Typed), obstacle == Obstacle::None);
}

QTEST_GUILESS_MAIN(TestViewerEditabilityKit)
#include "tst_viewer_editability_kit.moc"
