// Whether a document can be edited: the office's lock records, whose lock the office takes over,
// the formats it saves, what its state reports say, the sentence for each obstacle, and the
// facts of real files (lock files beside them, files and folders that cannot be written).

#include "editability.h"
#include "immutablefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <unistd.h>

using namespace Viewer::Editability;

// Makes both types known to QVariant's type system, so that the test tables can hold them as
// columns and QFETCH can read them back. The declarations have to stand before the first addColumn
// or QFETCH that names the types.
Q_DECLARE_METATYPE(Obstacle)
Q_DECLARE_METATYPE(Facts)

namespace {

// Replaces whatever the file held, since WriteOnly truncates, so a test can put one lock record
// over another. A failed open or a short write gives false. The local QFile closes on return, so
// the content has left its buffer before the caller examines the file.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

// Qt Test finds the private slots by name and runs each test once per row of the slot with the
// same name plus "_data"; lockFilesBesideDocuments has no table and runs once. The table tests
// work on plain values, while lockFilesBesideDocuments and unwritable build real files in a
// temporary folder.
class TestViewerEditability : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void parseLockFile_data();
    void parseLockFile();
    void ownLock_data();
    void ownLock();
    void saveableFormats_data();
    void saveableFormats();
    void kitReadOnly_data();
    void kitReadOnly();
    void reasons_data();
    void reasons();
    void lockFilesBesideDocuments();
    void unwritable_data();
    void unwritable();

private:
    // A member because installTranslator keeps only a pointer: the translator has to outlive the
    // tests that compare translated sentences.
    QTranslator m_english;
};

// Runs once before all tests. The expected reasons are fixed English sentences, so the translation
// and the locale must not depend on the machine that runs the test. If the translation does not
// load, QVERIFY fails here and Qt Test runs none of the other tests.
void TestViewerEditability::initTestCase()
{
    QVERIFY(m_english.load(QStringLiteral("mirelle_eng_en"),
                           QStringLiteral(APP_STAGE_DIR "/translations")));
    QCoreApplication::installTranslator(&m_english);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
}

void TestViewerEditability::parseLockFile_data()
{
    QTest::addColumn<QByteArray>("content");
    // Name, login, host, time (ISO 8601) and profile as read; none for no record.
    QTest::addColumn<QStringList>("fields");

    // As the worker's office writes it: no name of the user's own.
    QTest::newRow("the kit's own")
            << QByteArray(",root,vm,01.01.2027 06:18,file:///root/p;")
            << QStringList {"", "root", "vm", "2027-01-01T06:18:00", "file:///root/p"};
    // The record is five fields with commas between them and a semicolon at the end. The time has
    // no seconds, so 09:12 comes back as 09:12:00.
    QTest::newRow("a named user") << QByteArray(
            "Anna Berg,anna,host.example,01.01.2027 09:12,file:///home/anna/p;")
                                  << QStringList {"Anna Berg", "anna", "host.example",
                                                  "2027-01-01T09:12:00", "file:///home/anna/p"};
    // In the bytes each doubled backslash is a single one: "\," gives a comma, "\;" a semicolon
    // and "\\" a backslash, and only the bare comma after that ends the name. C3 85 is Å in UTF-8;
    // the "s" after it is no hex digit, so the escape stops there.
    QTest::newRow("escaped separators and UTF-8")
            << QByteArray("Berg\\, \xc3\x85sa\\;\\\\,asa,h,01.01.2027 09:12,file:///p;")
            << QStringList {"Berg, Åsa;\\", "asa", "h", "2027-01-01T09:12:00", "file:///p"};
    // A time that cannot be read does not spoil the record: the owner stays valid and only the
    // time is missing.
    QTest::newRow("an unreadable time") << QByteArray("Anna,anna,h,yesterday,file:///p;")
                                        << QStringList {"Anna", "anna", "h", "", "file:///p"};
    QTest::newRow("a line end after the record")
            << QByteArray("Anna,anna,h,01.01.2027 09:12,file:///p;\n")
            << QStringList {"Anna", "anna", "h", "2027-01-01T09:12:00", "file:///p"};
    QTest::newRow("empty") << QByteArray() << QStringList();
    QTest::newRow("noise") << QByteArray("garbage") << QStringList();
    // All five fields are there, but without the closing semicolon the record does not count.
    QTest::newRow("no end") << QByteArray("Anna,anna,h,01.01.2027 09:12,file:///p")
                            << QStringList();
    QTest::newRow("four fields") << QByteArray("anna,h,01.01.2027 09:12,file:///p;")
                                 << QStringList();
    // The login name is required, whereas the display name may be empty, as in the first row.
    QTest::newRow("no login name")
            << QByteArray("Anna,,h,01.01.2027 09:12,file:///p;") << QStringList();
}

void TestViewerEditability::parseLockFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, fields);

    // Qualified because inside the class the plain name finds the test slot, which hides the
    // function under test.
    const LockOwner owner = Viewer::Editability::parseLockFile(content);
    QCOMPARE(owner.isValid(), !fields.isEmpty());
    // Leaves before fields.at(0), which must not be called on an empty list.
    if (fields.isEmpty())
        return;
    QCOMPARE(owner.name, fields.at(0));
    QCOMPARE(owner.systemUser, fields.at(1));
    QCOMPARE(owner.host, fields.at(2));
    // An invalid QDateTime turns into an empty string, which is how the row with the unreadable
    // time expects it.
    QCOMPARE(owner.since.toString(Qt::ISODate), fields.at(3));
    QCOMPARE(owner.profileUrl, fields.at(4));
}

void TestViewerEditability::ownLock_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("own");

    // Ours: user "me" on host "phone" with the profile file:///home/me/p.
    QTest::newRow("ours") << QByteArray(",me,phone,01.01.2027 09:12,file:///home/me/p;") << true;
    // The display name plays no part in deciding whose lock it is; user, host and profile do.
    QTest::newRow("ours, with our name")
            << QByteArray("Me Myself,me,phone,01.01.2027 09:12,file:///home/me/p;") << true;
    QTest::newRow("ours, the host's full name")
            << QByteArray(",me,phone.lan,01.01.2027 09:12,file:///home/me/p;") << true;
    QTest::newRow("another host") << QByteArray(",me,laptop,01.01.2027 09:12,file:///home/me/p;")
                                  << false;
    // Together with "phone.lan" above, this shows that a common beginning is not enough: the
    // longer name must go on with a dot, so "phones" is a different host.
    QTest::newRow("a host that begins as ours")
            << QByteArray(",me,phones,01.01.2027 09:12,file:///home/me/p;") << false;
    QTest::newRow("another user") << QByteArray(",anna,phone,01.01.2027 09:12,file:///home/me/p;")
                                  << false;
    // The desktop office of the same user: the kit opens the document read-only for it.
    QTest::newRow("another profile")
            << QByteArray(",me,phone,01.01.2027 09:12,file:///home/me/.config/libreoffice/4;")
            << false;
    QTest::newRow("no record") << QByteArray("garbage") << false;
}

void TestViewerEditability::ownLock()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, own);
    QCOMPARE(isOwnLock(Viewer::Editability::parseLockFile(content), QStringLiteral("me"),
                       QStringLiteral("phone"), QStringLiteral("file:///home/me/p")),
             own);
}

void TestViewerEditability::saveableFormats_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("saveable");

    QTest::newRow("odt") << "Report.odt" << true;
    QTest::newRow("upper case") << "REPORT.DOCX" << true;
    QTest::newRow("comma-separated values") << "Table.csv" << true;
    QTest::newRow("a Word template") << "Letter.dotx" << false;
    QTest::newRow("an Excel template") << "Budget.xltx" << false;
    QTest::newRow("a master document") << "Book.odm" << false;
    QTest::newRow("a PDF") << "Paper.pdf" << false;
    QTest::newRow("no extension") << "Report" << false;
    // A name that is nothing but a dot and letters is a file without an extension, so it is not
    // taken for an ODT document.
    QTest::newRow("only an extension") << ".odt" << false;
    // Only the last part of the path may supply the extension; the dot in "v1.odt" belongs to a
    // folder.
    QTest::newRow("a dot in the folder") << "/home/me/v1.odt/Report" << false;
}

void TestViewerEditability::saveableFormats()
{
    QFETCH(QString, fileName);
    QFETCH(bool, saveable);
    QCOMPARE(canSaveFormat(fileName), saveable);
}

void TestViewerEditability::kitReadOnly_data()
{
    QTest::addColumn<QByteArrayList>("reports");
    QTest::addColumn<int>("readOnly"); // -1: not known yet

    QTest::newRow("nothing reported") << QByteArrayList {} << -1;
    // Paste alone leaves the answer open until InsertAnnotation is reported too, and other
    // commands such as Bold do not count towards it.
    QTest::newRow("one of the two")
            << QByteArrayList {".uno:Paste=disabled", ".uno:Bold=false"} << -1;
    QTest::newRow("both disabled")
            << QByteArrayList {".uno:InsertAnnotation=disabled", ".uno:Paste=disabled"} << 1;
    QTest::newRow("both enabled") << QByteArrayList {".uno:Paste=enabled",
                                                     ".uno:InsertAnnotation=enabled"}
                                  << 0;
    // A sheet's cell in edit mode has no comment to insert; it can still be pasted into.
    QTest::newRow("only comments disabled")
            << QByteArrayList {".uno:InsertAnnotation=disabled", ".uno:Paste=enabled"} << 0;
    // The hash built in the test keeps one value per command, so the second Paste report replaces
    // the first. What remains is InsertAnnotation=disabled and Paste=enabled, which means not
    // read-only.
    QTest::newRow("the latest value counts")
            << QByteArrayList {".uno:InsertAnnotation=disabled", ".uno:Paste=disabled",
                               ".uno:Paste=enabled"}
            << 0;
}

void TestViewerEditability::kitReadOnly()
{
    QFETCH(QByteArrayList, reports);
    QFETCH(int, readOnly);
    QHash<QByteArray, QByteArray> states;
    for (const QByteArray &report : reports) {
        // Splits at the first equals sign: in ".uno:Paste=disabled" it is at index 10, so the key
        // is ".uno:Paste" and the value "disabled".
        const int equals = report.indexOf('=');
        states.insert(report.left(equals), report.mid(equals + 1));
    }
    const std::optional<bool> said = kitOpenedReadOnly(states);
    // A row with -1 expects an empty optional, which is different from a known false. The value is
    // read only when there is one.
    QCOMPARE(said.has_value(), readOnly >= 0);
    if (said)
        QCOMPARE(*said, readOnly == 1);
}

void TestViewerEditability::reasons_data()
{
    QTest::addColumn<Facts>("facts");
    QTest::addColumn<Obstacle>("obstacle");
    QTest::addColumn<QString>("reason");

    // Needs nothing but a file name, so the defaults of Facts describe a document without
    // obstacles. The other rows start from a copy and change just what they test.
    Facts editable;
    editable.fileName = QStringLiteral("Report.odt");
    QTest::newRow("editable") << editable << Obstacle::None << QString();

    Facts locked = editable;
    locked.foreignLock = true;
    locked.lock = Viewer::Editability::parseLockFile(
            "Anna Berg,anna,h,01.01.2027 09:12,file:///home/anna/p;");
    QTest::newRow("locked") << locked << Obstacle::Lock
                            << "Locked by Anna Berg since 1 January 2027 09:12";
    // Without a display name the sentence falls back to the login, and without a valid time it
    // leaves out the "since" part.
    Facts lockedByLogin = locked;
    lockedByLogin.lock.name.clear();
    lockedByLogin.lock.since = QDateTime();
    QTest::newRow("locked by a login, no time")
            << lockedByLogin << Obstacle::Lock << "Locked by anna";
    // The lock field stays an invalid owner here. The lock is still an obstacle, but there is
    // nobody to name.
    Facts lockedByNoise = editable;
    lockedByNoise.foreignLock = true;
    QTest::newRow("a lock file that says nothing")
            << lockedByNoise << Obstacle::Lock << "Opened by someone else";
    // The lock comes first: it is the one obstacle the user can remove here.
    Facts lockedAndMore = locked;
    lockedAndMore.formatSaveable = false;
    lockedAndMore.openedReadOnly = true;
    QTest::newRow("locked, and more")
            << lockedAndMore << Obstacle::Lock << "Locked by Anna Berg since 1 January 2027 09:12";

    // Three facts speak against editing at once, and the file is the one reported: it goes before
    // the folder, and the folder in the next row goes before the office's read-only state.
    Facts file = editable;
    file.fileWritable = false;
    file.folderWritable = false;
    file.openedReadOnly = true;
    QTest::newRow("file") << file << Obstacle::FileNotWritable << "You may not change this file.";
    Facts folder = editable;
    folder.folderWritable = false;
    folder.openedReadOnly = true;
    QTest::newRow("folder") << folder << Obstacle::FolderNotWritable
                            << "You may not change files in this folder.";
    Facts format = editable;
    format.fileName = QStringLiteral("Letter.dotx");
    format.formatSaveable = false;
    QTest::newRow("format") << format << Obstacle::Format << "DOTX documents cannot be saved.";
    // Without an extension there is no format to name in capitals, so a general sentence takes the
    // place of the "DOTX" one.
    Facts noFormat = format;
    noFormat.fileName = QStringLiteral("Letter");
    QTest::newRow("no format") << noFormat << Obstacle::Format
                               << "Documents of this kind cannot be saved.";
    // Reported only when no more specific cause is known, as in this row.
    Facts opened = editable;
    opened.openedReadOnly = true;
    QTest::newRow("the office's own reason")
            << opened << Obstacle::OpenedReadOnly << "The office opened this document read-only.";
}

void TestViewerEditability::reasons()
{
    QFETCH(Facts, facts);
    QFETCH(Obstacle, obstacle);
    QFETCH(QString, reason);
    // The fetched locals have the same names as the functions and hide them, so both calls need
    // the namespace.
    QCOMPARE(Viewer::Editability::obstacle(facts), obstacle);
    QCOMPARE(Viewer::Editability::reason(facts), reason);
}

void TestViewerEditability::lockFilesBesideDocuments()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString document = folder.filePath(QStringLiteral("My Report.odt"));
    QVERIFY(writeFile(document, "document"));
    // The lock file lies in the document's folder, and its name is ".~lock.", the full file name
    // with its space and extension, and "#".
    const QString lockFile = folder.filePath(QStringLiteral(".~lock.My Report.odt#"));
    QCOMPARE(lockFilePath(document), lockFile);

    QVERIFY(!examine(document).foreignLock);

    // A lock our workers' office would write is no obstacle: the office takes it over.
    const QByteArray own = QStringLiteral(",%1,%2,01.01.2027 06:18,%3;")
                                   .arg(systemUser(), QSysInfo::machineHostName(),
                                        workerProfileUrl())
                                   .toUtf8();
    QVERIFY(writeFile(lockFile, own));
    QVERIFY(!examine(document).foreignLock);

    const QByteArray anna("Anna Berg,anna,laptop,01.01.2027 09:12,file:///home/anna/p;");
    QVERIFY(writeFile(lockFile, anna));
    const Facts facts = examine(document);
    QVERIFY(facts.foreignLock);
    // The bytes are kept exactly as read, because removeLockFile below compares them with what the
    // file holds at that moment.
    QCOMPARE(facts.lockContent, anna);
    QCOMPARE(reason(facts), QStringLiteral("Locked by Anna Berg since 1 January 2027 09:12"));

    // A lock written after the user agreed to break the one shown stays.
    const QByteArray later("Bo,bo,laptop,01.01.2027 10:00,file:///home/bo/p;");
    QVERIFY(writeFile(lockFile, later));
    QVERIFY(!removeLockFile(document, facts.lockContent));
    QVERIFY(QFile::exists(lockFile));
    QVERIFY(removeLockFile(document, later));
    QVERIFY(!QFile::exists(lockFile));
    QVERIFY(QFile::exists(document));
    // The lock file is already gone by now, and that counts as success: what matters is that no
    // lock remains.
    QVERIFY(removeLockFile(document, later));
}

void TestViewerEditability::unwritable_data()
{
    QTest::addColumn<bool>("folderItself");
    QTest::newRow("file") << false;
    QTest::newRow("folder") << true;
}

void TestViewerEditability::unwritable()
{
    QFETCH(bool, folderItself);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString document = folder.filePath(QStringLiteral("Report.odt"));
    QVERIFY(writeFile(document, "document"));
    const QString target = folderItself ? folder.path() : document;

    Facts facts;
    // Root may write in spite of the permission bits, so taking them away would prove nothing.
    // ImmutableFile stands in for them there, and the test is skipped where it cannot be set.
    if (geteuid() == 0) {
        const ImmutableFile unwritable(target);
        if (!unwritable.isSet())
            QSKIP(qPrintable(unwritable.errorString()));
        facts = examine(document);
    } else {
        // The folder keeps its execute bit, since without it the document inside could not be
        // reached at all and the test would no longer be about writing.
        QVERIFY(QFile::setPermissions(
                target, folderItself ? QFile::ReadOwner | QFile::ExeOwner : QFile::ReadOwner));
        facts = examine(document);
        // Put back only after examine has read the facts. QTemporaryDir needs a writable folder to
        // delete the document when it goes out of scope.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Exactly one of the two may be unwritable: the "file" row expects false here and true for the
    // folder, the "folder" row the reverse.
    QCOMPARE(facts.fileWritable, folderItself);
    QCOMPARE(facts.folderWritable, !folderItself);
    QCOMPARE(obstacle(facts),
             folderItself ? Obstacle::FolderNotWritable : Obstacle::FileNotWritable);
}

// Creates a QCoreApplication and no GUI, so the test runs without a display. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestViewerEditability)
#include "tst_viewer_editability.moc"
