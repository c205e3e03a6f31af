// Built once per application variant: the documents folder and the debug lines follow the
// build's configuration, everything else is the same.
#include "buildconfig.h"
#include "documentlistmodel.h"
#include "documentsfolder.h"
#include "timefactor.h"
#include "trackerdocumentprovider.h"

#include <QAbstractItemModelTester>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Set in the copy of this program that runs a row with O_NOATIME refused.
const char refusedVariable[] = "TRACKER_TEST_NOATIME_REFUSED";

// The name trackerGraphChanged() has to match exactly; graphChange() also tries it in capitals,
// which must not start a scan.
const QString documentGraph = QStringLiteral(
        "http://tracker.api.gnome.org/ontology/v3/tracker#Documents");

// Whole hours of one fixed day, so a later hour means a more recent read and two calls with one
// hour compare equal.
QDateTime readAt(int hour)
{
    return QDateTime(QDate(2023, 11, 14), QTime(hour, 0));
}

// A new QFileInfo for each call, so the time comes from the disk and not from an earlier look
// cached in the object.
QDateTime accessTimeOnDisk(const QString &path)
{
    return QFileInfo(path).lastRead();
}

// Whether reading a file on this mount records the read: noatime mounts do not, and there
// the scan cannot move an access time either.
bool readsMoveAccessTimes(const QString &folder, const QDateTime &past)
{
    // The leading dot keeps the probe out of the providers' listing should it ever be left behind.
    QFile probe(folder + QStringLiteral("/.read-probe"));
    // The time given must be old enough for relatime to record a new read, otherwise an ordinary
    // mount would look like a noatime one.
    if (!probe.open(QIODevice::WriteOnly) || probe.write("probe") != 5
        || !probe.setFileTime(past, QFileDevice::FileAccessTime))
        qFatal("cannot write the read probe in %s", qPrintable(folder));
    probe.close();
    // Opened again by the ordinary way, without O_NOATIME, so that the read below may move the
    // access time set above.
    if (!probe.open(QIODevice::ReadOnly))
        qFatal("cannot read the read probe in %s", qPrintable(folder));
    probe.readAll();
    probe.close();
    // Any difference from the time set before counts as moved.
    const bool moved = accessTimeOnDisk(probe.fileName()) != past;
    probe.remove();
    return moved;
}

// From here on the kernel refuses every open of this process that asks for O_NOATIME with
// EPERM, as it does for a file of another owner; here the files are still the process's own,
// so it may set their times. The filter stays for the rest of the process's life, so a row that
// needs it runs in a copy of this program.
bool refuseOpensWithoutAccessTime()
{
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // The filter loads 32 bits at a time, while each argument is held in 64. The open flags are in
    // the lower half, which comes first in memory on a little-endian machine and four bytes later
    // on a big-endian one.
    const quint32 flagsWord = offsetof(struct seccomp_data, args[2]);
#else
    const quint32 flagsWord = offsetof(struct seccomp_data, args[2]) + sizeof(quint32);
#endif
    // glibc opens every file through openat, whose third argument holds the flags. A jump
    // counts the statements it passes over.
    // clang-format off
    struct sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),  // any other call: allowed
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, flagsWord),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_NOATIME, 0, 1),   // without the flag: allowed
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    // clang-format on
    const struct sock_fprog filter = {sizeof(program) / sizeof(program[0]), program};
    // The order matters: without the no-new-privileges bit an ordinary user may not install a
    // filter. A false result leaves the cause in errno, which the caller prints. With the filter
    // in place, a call other than openat jumps three statements to the allowing return; openat
    // without the flag jumps one to the same place; openat with it falls through to the EPERM
    // return.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
            && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// Collects what is written to the message log while it lives.
class MessageLog
{
public:
    // Starts with an empty list and takes the place of the handler in use, so messages logged
    // meanwhile are collected here and do not reach that handler. Create it right before the call
    // under test: whatever is logged earlier is not recorded.
    MessageLog()
    {
        s_messages.clear();
        m_previous = qInstallMessageHandler(record);
    }
    // Puts the earlier handler back, also when a failed check leaves the test function early.
    ~MessageLog() { qInstallMessageHandler(m_previous); }

    // The texts of one type in the order they were logged, so a comparison with a list checks the
    // sequence as well.
    QStringList messages(QtMsgType type) const
    {
        QStringList texts;
        for (const auto &message : qAsConst(s_messages)) {
            if (message.first == type)
                texts << message.second;
        }
        return texts;
    }

private:
    // Static because Qt takes a plain function as handler, with no object to pass along; the list
    // has to be static for the same reason.
    static void record(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        s_messages.append(qMakePair(type, text));
    }

    // Shared by all instances: a second log made while the first lives would clear the first one's
    // messages.
    static QList<QPair<QtMsgType, QString>> s_messages;
    // Kept to be restored by the destructor.
    QtMessageHandler m_previous;
};

QList<QPair<QtMsgType, QString>> MessageLog::s_messages;

// Null for a model of another class; servesItsModelAndInterfaces() checks that it is not.
DocumentListModel *modelOf(const TrackerDocumentProvider &provider)
{
    return qobject_cast<DocumentListModel *>(provider.model());
}

// In row order, so tests that give files different read times check the provider's sorting with it
// as well.
QStringList listedNames(const TrackerDocumentProvider &provider)
{
    const DocumentListModel *model = modelOf(provider);
    QStringList names;
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->index(row, 0).data(DocumentListModel::FileNameRole).toString();
    return names;
}

} // namespace

// Each test makes its own provider over the documents folder, which is emptied before every row,
// and watches it through signal spies. Spies made after the first scan count only what the step
// under test sends, so where a spy is created is part of what a test says.
class TrackerDocumentProviderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void servesItsModelAndInterfaces();
    void debugLinesFollowTheBuild();
    void emptyFolderMakesTheProviderReady();
    void vanishedFilesDropOut_data();
    void vanishedFilesDropOut();
    void secondScanChangesNothing();
    void listing_data();
    void listing();
    void rowsCarryReadTimeAndTrueSize();
    void scanLeavesAccessTimes_data();
    void scanLeavesAccessTimes();
    void isPdf_data();
    void isPdf();
    void deleteListedFile();
    void deleteFileThatIsNotRemoved_data();
    void deleteFileThatIsNotRemoved();
    void graphChange_data();
    void graphChange();
    void stopSearchDoesNothing();
    void modelStaysConsistentAcrossRescans();

private:
    // Gives the same text as the model's path role, with which listing() compares it.
    QString documentPath(const QString &name) const
    {
        return m_documents + QLatin1Char('/') + name;
    }
    // Without a read time the file keeps the access time it gets on creation; tests that rely on
    // the order of the rows have to give one.
    QString writeFile(const QString &name, const QByteArray &content, const QDateTime &read = {});

    // Each process has its own, so the copy that scanLeavesAccessTimes() starts does not touch the
    // files of the process that waits for it.
    QTemporaryDir m_root;
    QString m_documents;
};

// Settles where the providers will look, so it must run before any of them scans. When it fails,
// Qt Test runs no test at all.
void TrackerDocumentProviderTest::initTestCase()
{
    QVERIFY(m_root.isValid());
    m_documents = placeDocumentsFolderIn(m_root.path());
    QVERIFY(!m_documents.isEmpty());
}

// Runs before each data row. Removing a folder that is not there counts as success, which covers
// the first row as well as tests that delete the folder themselves.
void TrackerDocumentProviderTest::init()
{
    QDir documents(m_documents);
    QVERIFY(documents.removeRecursively());
    QVERIFY(QDir().mkpath(m_documents));
}

// Makes missing parent folders, so "inner/deep.odt" works as a name. A failure aborts the program,
// since a check inside a helper could not stop the calling test.
QString TrackerDocumentProviderTest::writeFile(const QString &name, const QByteArray &content,
                                               const QDateTime &read)
{
    const QString path = documentPath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    // An invalid time, the default, leaves the access time alone. The file is still open here, as
    // setFileTime() requires.
    if (read.isValid() && !file.setFileTime(read, QFileDevice::FileAccessTime))
        qFatal("cannot set the access time of %s", qPrintable(path));
    return path;
}

void TrackerDocumentProviderTest::servesItsModelAndInterfaces()
{
    writeFile(QStringLiteral("a.odt"), "a");
    // On the heap, because the end of the test deletes the provider and looks at what becomes of
    // the model.
    auto *provider = new TrackerDocumentProvider;
    QObject *object = provider;

    QCOMPARE(qobject_cast<DocumentProvider *>(object), static_cast<DocumentProvider *>(provider));
    QVERIFY(qobject_cast<QQmlParserStatus *>(object) != nullptr);

    DocumentListModel *model = modelOf(*provider);
    QVERIFY(model);
    QCOMPARE(provider->property("model").value<QObject *>(), model);
    QCOMPARE(model->objectName(), QStringLiteral("TrackerDocumentList"));
    // A parent would delete the model together with the provider; having none lets it live on
    // until the event loop runs, as checked at the end.
    QVERIFY(model->parent() == nullptr);
    QCOMPARE(provider->property("title").toString(), QStringLiteral("mirelle-he-localfiles_title"));
    QCOMPARE(provider->description(), QStringLiteral("mirelle-la-localfiles_description"));
    QVERIFY(provider->icon().isEmpty());
    QVERIFY(provider->thumbnail().isEmpty());
    QVERIFY(provider->setupPageUrl().isNull());
    QVERIFY(!provider->needsSetup());

    // Neither construction nor classBegin scans.
    provider->classBegin();
    // One file is already in the folder, so a count of zero shows that nothing has scanned it.
    QCOMPARE(provider->count(), 0);
    QVERIFY(!provider->isReady());

    provider->componentComplete();
    // Read through the properties, as QML does, and not through the getters.
    QCOMPARE(provider->property("count").toInt(), 1);
    QVERIFY(provider->property("ready").toBool());
    // count is read from the model every time, not kept.
    model->removeAt(0);
    QCOMPARE(provider->count(), 0);

    // QML may still hold the model while the provider goes, so it outlives the provider
    // until the event loop runs.
    QPointer<DocumentListModel> released(model);
    // QPointer becomes null when its object is destroyed, so it can be asked safely on both sides
    // of the deferred deletion.
    delete provider;
    QVERIFY(released);
    // Carries out the pending deferred deletes at once; the test function has no event loop
    // running that would do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!released);
}

// A build with provider debugging logs exactly two lines on completion, in this order, and any
// other build logs none. Both must complete without a warning.
void TrackerDocumentProviderTest::debugLinesFollowTheBuild()
{
    TrackerDocumentProvider provider;
    QStringList expected;
    if (BuildConfig::providerDebug) {
        expected
                << QStringLiteral("componentComplete")
                << QStringLiteral("Scanning for files in the \"%1\" directory...").arg(m_documents);
    }

    // Made after the provider, so only the messages of componentComplete() are compared.
    MessageLog log;
    provider.componentComplete();
    QCOMPARE(log.messages(QtDebugMsg), expected);
    QCOMPARE(log.messages(QtWarningMsg), QStringList());
}

void TrackerDocumentProviderTest::emptyFolderMakesTheProviderReady()
{
    TrackerDocumentProvider provider;
    QSignalSpy readyChanged(&provider, &DocumentProvider::readyChanged);
    QSignalSpy countChanged(&provider, &DocumentProvider::countChanged);
    provider.componentComplete();

    QCOMPARE(provider.count(), 0);
    QVERIFY(provider.isReady());
    QCOMPARE(readyChanged.count(), 1);
    // Sent once although the count stays at zero: the signal reports a finished scan, not a
    // different number.
    QCOMPARE(countChanged.count(), 1);
}

void TrackerDocumentProviderTest::vanishedFilesDropOut_data()
{
    QTest::addColumn<bool>("removeFolder");
    QTest::newRow("files deleted") << false;
    QTest::newRow("folder gone") << true;
}

// A file gone from disk loses its row on the next scan. A missing folder is treated like an empty
// one: every row goes and the provider stays ready.
void TrackerDocumentProviderTest::vanishedFilesDropOut()
{
    QFETCH(bool, removeFolder);

    const QString first = writeFile(QStringLiteral("a.odt"), "a");
    const QString second = writeFile(QStringLiteral("b.txt"), "b");
    const QString kept = writeFile(QStringLiteral("c.odt"), "c");
    TrackerDocumentProvider provider;
    provider.componentComplete();
    QCOMPARE(provider.count(), 3);

    if (removeFolder) {
        QVERIFY(QDir(m_documents).removeRecursively());
    } else {
        QVERIFY(QFile::remove(first));
        QVERIFY(QFile::remove(second));
    }

    // These spies start after the first scan, so they count the second one alone.
    QSignalSpy deleted(modelOf(provider), &DocumentListModel::fileDeleted);
    QSignalSpy readyChanged(&provider, &DocumentProvider::readyChanged);
    QSignalSpy countChanged(&provider, &DocumentProvider::countChanged);
    provider.startSearch();

    QStringList deletedPaths;
    for (const QList<QVariant> &arguments : qAsConst(deleted))
        deletedPaths << arguments.at(0).toString();
    // Sorted so that the test does not depend on the order in which rows are dropped; the expected
    // paths are already in alphabetical order.
    deletedPaths.sort();
    QStringList expected {first, second};
    if (removeFolder)
        expected << kept;
    QCOMPARE(deletedPaths, expected);
    QCOMPARE(provider.count(), removeFolder ? 0 : 1);
    QVERIFY(provider.isReady());
    // Ready was true before and stays true, so nothing is sent, even with the folder gone.
    QCOMPARE(readyChanged.count(), 0);
    // One signal for the whole scan, whether two rows vanished or three.
    QCOMPARE(countChanged.count(), 1);
}

// A scan of an unchanged folder updates the rows where they are. Views keep their rows, and
// scanLeavesAccessTimes() relies on this when it uses one index across two scans.
void TrackerDocumentProviderTest::secondScanChangesNothing()
{
    writeFile(QStringLiteral("a.odt"), "a", readAt(8));
    writeFile(QStringLiteral("b.docx"), "b", readAt(9));
    writeFile(QStringLiteral("c.ods"), "c", readAt(10));
    TrackerDocumentProvider provider;
    provider.componentComplete();
    const QStringList before = listedNames(provider);
    QCOMPARE(before.size(), 3);

    DocumentListModel *model = modelOf(provider);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy readyChanged(&provider, &DocumentProvider::readyChanged);
    QSignalSpy countChanged(&provider, &DocumentProvider::countChanged);
    provider.startSearch();

    QCOMPARE(listedNames(provider), before);
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(removed.count(), 0);
    // One update per file, so three for three files, with nothing inserted or removed.
    QCOMPARE(changed.count(), 3);
    QCOMPARE(readyChanged.count(), 0);
    QCOMPARE(countChanged.count(), 1);
}

// Rows that are not to be listed leave type and MIME type empty, since the test returns before it
// reads them.
void TrackerDocumentProviderTest::listing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("mimeType");

    QTest::newRow("text document") << "report.odt" << QByteArray("odt") << true << "odt"
                                   << "application/vnd.oasis.opendocument.text";
    QTest::newRow("workbook")
            << "sheet.xlsx" << QByteArray("xlsx") << true << "xlsx"
            << "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
    QTest::newRow("csv") << "data.csv" << QByteArray("a,b\n1,2\n") << true << "csv"
                         << "text/csv";
    QTest::newRow("plain text") << "notes.txt" << QByteArray("some notes\n") << true << "txt"
                                << "text/plain";
    // Listed because its content is text; the next row has no suffix either, but binary content,
    // and stays out.
    QTest::newRow("no suffix, text by content")
            << "memo" << QByteArray("Call the printer service on Monday.\n") << true << ""
            << "text/plain";
    // The length is given because the content starts with a zero byte; without it the array would
    // end there and be empty.
    QTest::newRow("no suffix, binary content")
            << "blob" << QByteArray("\x00\x01\x02\xfe\xff\x00\x10", 7) << false << ""
            << "";
    QTest::newRow("pdf") << "scan.pdf" << QByteArray("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n") << false << ""
                         << "";
    // Sixteen bytes, zero bytes among them, so the length is given here as well.
    QTest::newRow("png") << "picture.png" << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)
                         << false << ""
                         << "";
    QTest::newRow("hidden") << ".hidden.odt" << QByteArray("odt") << false << ""
                            << "";
    // writeFile() makes the inner folder; the scan must not go down into it.
    QTest::newRow("in a subfolder") << "inner/deep.odt" << QByteArray("odt") << false << ""
                                    << "";
}

void TrackerDocumentProviderTest::listing()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, listed);
    QFETCH(QString, type);
    QFETCH(QString, mimeType);

    const QString path = writeFile(name, content);
    TrackerDocumentProvider provider;
    provider.componentComplete();

    // The folder holds this one file, or one folder with it, so the count alone decides whether it
    // was listed, and row 0 is the right row below.
    QCOMPARE(provider.count(), listed ? 1 : 0);
    if (!listed)
        return;
    const QModelIndex row = modelOf(provider)->index(0, 0);
    QCOMPARE(row.data(DocumentListModel::FileNameRole).toString(), name);
    QCOMPARE(row.data(DocumentListModel::FilePathRole).toString(), path);
    QCOMPARE(row.data(DocumentListModel::FileTypeRole).toString(), type);
    QCOMPARE(row.data(DocumentListModel::FileMimeTypeRole).toString(), mimeType);
    // Both sides must have the same type for QCOMPARE. For the csv row the size is 8: two lines of
    // three characters, each with its line end.
    QCOMPARE(row.data(DocumentListModel::FileSizeRole).toLongLong(), qint64(content.size()));
}

// Neither the order of writing (8, 10, 9, 7) nor that of the names is the expected one, so only
// sorting by read time, latest first, gives the right list.
void TrackerDocumentProviderTest::rowsCarryReadTimeAndTrueSize()
{
    writeFile(QStringLiteral("eight.odt"), "8", readAt(8));
    writeFile(QStringLiteral("ten.odt"), "10", readAt(10));
    writeFile(QStringLiteral("nine.odt"), "9", readAt(9));
    const QString big = writeFile(QStringLiteral("big.odt"), QByteArray(), readAt(7));
    // Sparse, so it costs no disk space; past what a 32-bit size can hold.
    const qint64 bigSize = Q_INT64_C(3) * 1024 * 1024 * 1024;
    // Grows the file to 3221225472 bytes, above 2147483647, the largest signed 32-bit value, so a
    // size that passes through an int anywhere comes out wrong.
    QVERIFY(QFile::resize(big, bigSize));
    QFile bigFile(big);
    QVERIFY(bigFile.open(QIODevice::ReadWrite));
    // Set again after the resize, so the place of the big file rests on a known time.
    QVERIFY(bigFile.setFileTime(readAt(7), QFileDevice::FileAccessTime));
    bigFile.close();

    TrackerDocumentProvider provider;
    provider.componentComplete();

    QCOMPARE(listedNames(provider), QStringList({"ten.odt", "nine.odt", "eight.odt", "big.odt"}));
    const DocumentListModel *model = modelOf(provider);
    QCOMPARE(model->index(0, 0).data(DocumentListModel::FileReadRole).toDateTime(), readAt(10));
    QCOMPARE(model->index(2, 0).data(DocumentListModel::FileReadRole).toDateTime(), readAt(8));
    // The content of this file is the text "10", thus two bytes.
    QCOMPARE(model->index(0, 0).data(DocumentListModel::FileSizeRole).toLongLong(), 2);
    QCOMPARE(model->index(3, 0).data(DocumentListModel::FileSizeRole).toLongLong(), bigSize);
}

void TrackerDocumentProviderTest::scanLeavesAccessTimes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("noAccessTimeRefused");

    // Their names leave the type open, so the scan reads them.
    QTest::newRow("README.txt") << "README.txt" << QByteArray("Read me first.\n") << false;
    QTest::newRow("setup.ini") << "setup.ini" << QByteArray("[main]\nkey=value\n") << false;
    QTest::newRow("no suffix") << "memo" << QByteArray("Call the printer service.\n") << false;
    QTest::newRow("doc") << "letter.doc" << QByteArray("Dear reader,\n") << false;
    // Settled by its name alone.
    QTest::newRow("odt") << "report.odt" << QByteArray("odt") << false;
    // The kernel refuses to open without touching the access time: the read moves it and the
    // scan puts it back. Without a suffix the file is listed only when its content was read.
    QTest::newRow("no suffix, O_NOATIME refused")
            << "memo" << QByteArray("Call the printer service.\n") << true;
    QTest::newRow("doc, O_NOATIME refused") << "letter.doc" << QByteArray("Dear reader,\n") << true;
}

// Three days ago is older than the day after which relatime records a read again, and older
// than the file's change time, so on this file system's usual mounts a read moves it.
void TrackerDocumentProviderTest::scanLeavesAccessTimes()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, noAccessTimeRefused);

    // Only the process started by hand or by the test runner gets in here: the copy finds the
    // variable set and goes on to the real test below.
    if (noAccessTimeRefused && !qEnvironmentVariableIsSet(refusedVariable)) {
        QProcess copy;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(refusedVariable), QStringLiteral("1"));
        copy.setProcessEnvironment(environment);
        // Both output channels in one, so a failure shows all that the copy printed.
        copy.setProcessChannelMode(QProcess::MergedChannels);
        // Function name and row name joined by a colon select one row, for instance
        // "scanLeavesAccessTimes:doc, O_NOATIME refused". The copy therefore runs nothing else
        // under its filter.
        copy.start(QCoreApplication::applicationFilePath(),
                   {QString::fromLatin1(QTest::currentTestFunction()) + QLatin1Char(':')
                    + QString::fromLatin1(QTest::currentDataTag())});
        // False when the copy cannot be started as well as when the time runs out; both then fail
        // the check below.
        const bool finished = copy.waitForFinished(TimeFactor::scaled(60000));
        const QString output = QString::fromLocal8Bit(copy.readAll());
        // A skipped row still ends with exit code 0, so the output is searched for it; otherwise a
        // skip in the copy would count as a pass here.
        const QStringList skipped = output.split(QLatin1Char('\n'))
                                            .filter(QStringLiteral("SKIP   :"));
        if (finished && copy.exitCode() == 0 && !skipped.isEmpty())
            QSKIP(qPrintable(skipped.first()));
        // The exit status is asked too, because the exit code means nothing after a crash.
        QVERIFY2(finished && copy.exitStatus() == QProcess::NormalExit && copy.exitCode() == 0,
                 qPrintable(output));
        // The copy has done the rest of this function, so this process is finished with the row.
        return;
    }

    // Cut to whole seconds, so that the comparisons below do not depend on how finely the file
    // system keeps times.
    const QDateTime threeDaysAgo = QDateTime::fromSecsSinceEpoch(
            QDateTime::currentDateTime().addDays(-3).toSecsSinceEpoch());
    // Without this check the test would pass on a noatime mount whatever the scan did.
    if (!readsMoveAccessTimes(m_documents, threeDaysAgo))
        QSKIP("reads on this mount leave access times alone (noatime)");

    const QString path = writeFile(name, content, threeDaysAgo);
    // Makes sure the starting time has really been stored before anything scans the folder.
    QCOMPARE(accessTimeOnDisk(path), threeDaysAgo);
    if (noAccessTimeRefused) {
        // Installed only after the file is written and timed, and never removed, so all that
        // follows in this process runs under it.
        if (!refuseOpensWithoutAccessTime())
            QSKIP(qPrintable(QStringLiteral("no seccomp filter here (%1): O_NOATIME cannot be "
                                            "refused")
                                     .arg(QString::fromLocal8Bit(strerror(errno)))));
        // Tries the filter on the process's own file, which could otherwise be opened with this
        // flag. If the refusal did not work, the row would quietly test the ordinary path once
        // more.
        const int refused = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOATIME);
        QCOMPARE(refused, -1);
        QCOMPARE(errno, EPERM);
    }
    TrackerDocumentProvider provider;
    provider.componentComplete();

    QCOMPARE(listedNames(provider), QStringList {name});
    const QModelIndex row = modelOf(provider)->index(0, 0);
    // The time is checked in the row and on disk, because a scan could report the old time and
    // still leave a new one behind.
    QCOMPARE(row.data(DocumentListModel::FileReadRole).toDateTime(), threeDaysAgo);
    QCOMPARE(accessTimeOnDisk(path), threeDaysAgo);

    // Nor does the next scan find a later time left by the first.
    provider.startSearch();
    // The same index still fits, since a second scan updates the row in place.
    QCOMPARE(row.data(DocumentListModel::FileReadRole).toDateTime(), threeDaysAgo);
    QCOMPARE(accessTimeOnDisk(path), threeDaysAgo);
}

// The first five bytes decide, not the name: "short" counts as a PDF, while "four.pdf" is one byte
// too short.
void TrackerDocumentProviderTest::isPdf_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("asUrl");
    QTest::addColumn<bool>("expected");

    QTest::newRow("pdf") << "scan.pdf" << QByteArray("%PDF-1.7\n1 0 obj\n") << true << true;
    QTest::newRow("exactly the five bytes") << "short" << QByteArray("%PDF-") << true << true;
    QTest::newRow("only four bytes") << "four.pdf" << QByteArray("%PDF") << true << false;
    // The content is that of a PDF, but an argument without the file scheme is turned down.
    QTest::newRow("plain path, no file scheme")
            << "scan.pdf" << QByteArray("%PDF-1.7\n") << false << false;
    QTest::newRow("text") << "notes.txt" << QByteArray("%PDX-1.7\n") << true << false;
    // An empty name tells the test to write no file and to ask for one that does not exist.
    QTest::newRow("missing") << "" << QByteArray() << true << false;
}

void TrackerDocumentProviderTest::isPdf()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, asUrl);
    QFETCH(bool, expected);

    const QString path = name.isEmpty() ? documentPath(QStringLiteral("missing.pdf"))
                                        : writeFile(name, content);
    const QString argument = asUrl ? QUrl::fromLocalFile(path).toString() : path;

    TrackerDocumentProvider provider;
    // Starts as the opposite of what is expected, so a call that never sets it fails the
    // comparison.
    bool result = !expected;
    QVERIFY(QMetaObject::invokeMethod(&provider, "isPdf", Q_RETURN_ARG(bool, result),
                                      Q_ARG(QString, argument)));
    QCOMPARE(result, expected);

    // A PDF is never listed, whatever isPdf says.
    provider.componentComplete();
    // Only some rows write a file of this name; for the others the check holds anyway.
    QVERIFY(!listedNames(provider).contains(QStringLiteral("scan.pdf")));
}

// Deleting through the provider removes the file and its row at once, without a scan.
void TrackerDocumentProviderTest::deleteListedFile()
{
    writeFile(QStringLiteral("a.odt"), "a", readAt(10));
    const QString doomed = writeFile(QStringLiteral("b.odt"), "b", readAt(9));
    writeFile(QStringLiteral("c.odt"), "c", readAt(8));
    TrackerDocumentProvider provider;
    provider.componentComplete();
    QCOMPARE(provider.count(), 3);

    DocumentListModel *model = modelOf(provider);
    QSignalSpy countChanged(&provider, &DocumentProvider::countChanged);
    QSignalSpy rowCountChanged(model, &DocumentListModel::rowCountChanged);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy deleted(model, &DocumentListModel::fileDeleted);
    // From here on warnings are collected; a successful deletion must log none.
    MessageLog log;
    QVERIFY(QMetaObject::invokeMethod(&provider, "deleteFile",
                                      Q_ARG(QUrl, QUrl::fromLocalFile(doomed))));

    QVERIFY(!QFile::exists(doomed));
    QCOMPARE(provider.count(), 2);
    QCOMPARE(listedNames(provider), QStringList({"a.odt", "c.odt"}));
    QCOMPARE(removed.count(), 1);
    // The second argument of rowsRemoved is the first row removed: b.odt was read at nine, between
    // ten and eight, and so stands in row 1.
    QCOMPARE(removed.first().at(1).toInt(), 1);
    QCOMPARE(rowCountChanged.count(), 1);
    // Neither of these two signals comes with a deletion made here: the provider's countChanged
    // follows a scan, and fileDeleted tells of files a scan found missing. The model's own
    // rowCountChanged reports this one.
    QCOMPARE(countChanged.count(), 0);
    QCOMPARE(deleted.count(), 0);
    QCOMPARE(log.messages(QtWarningMsg), QStringList());
}

void TrackerDocumentProviderTest::deleteFileThatIsNotRemoved_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("warns");

    QTest::newRow("missing file") << "missing" << false;
    QTest::newRow("not a local url") << "remote" << false;
    // Root may remove any file, but nobody can unlink a folder that holds files.
    QTest::newRow("removal fails") << "blocked" << true;
}

// Whatever keeps the file from being removed, both rows stay and no count signal is sent. Only a
// removal that was tried and failed logs a warning.
void TrackerDocumentProviderTest::deleteFileThatIsNotRemoved()
{
    QFETCH(QString, kind);
    QFETCH(bool, warns);

    writeFile(QStringLiteral("a.odt"), "a", readAt(10));
    const QString target = writeFile(QStringLiteral("b.odt"), "b", readAt(9));
    TrackerDocumentProvider provider;
    provider.componentComplete();
    QCOMPARE(provider.count(), 2);

    QUrl url = QUrl::fromLocalFile(target);
    if (kind == QLatin1String("missing")) {
        // A local path that was never written or listed.
        url = QUrl::fromLocalFile(documentPath(QStringLiteral("gone.odt")));
    } else if (kind == QLatin1String("remote")) {
        // Ends in the name of a listed file, so a match by name alone would drop the wrong row.
        url = QUrl(QStringLiteral("https://example.org/b.odt"));
    } else {
        // Done after the scan: the row for b.odt is still listed while its path now leads to a
        // folder with a file in it, which cannot be removed as a file.
        QVERIFY(QFile::remove(target));
        QVERIFY(QDir().mkpath(target));
        writeFile(QStringLiteral("b.odt/inside.txt"), "keeps the folder");
    }

    DocumentListModel *model = modelOf(provider);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy countChanged(&provider, &DocumentProvider::countChanged);
    MessageLog log;
    provider.deleteFile(url);

    QCOMPARE(listedNames(provider), QStringList({"a.odt", "b.odt"}));
    QCOMPARE(removed.count(), 0);
    QCOMPARE(countChanged.count(), 0);
    // In the "blocked" row this is the folder that has taken the file's place.
    QVERIFY(QFileInfo::exists(target));
    QCOMPARE(log.messages(QtWarningMsg).size(), warns ? 1 : 0);
    if (warns)
        QVERIFY(log.messages(QtWarningMsg).first().contains(target));
}

// Only the exact name of the documents graph starts a scan; capitals, another graph or an empty
// name do nothing.
void TrackerDocumentProviderTest::graphChange_data()
{
    QTest::addColumn<QString>("graph");
    QTest::addColumn<bool>("scans");

    QTest::newRow("documents graph") << documentGraph << true;
    QTest::newRow("pictures graph")
            << "http://tracker.api.gnome.org/ontology/v3/tracker#Pictures" << false;
    QTest::newRow("documents graph in capitals") << documentGraph.toUpper() << false;
    QTest::newRow("empty") << "" << false;
}

void TrackerDocumentProviderTest::graphChange()
{
    QFETCH(QString, graph);
    QFETCH(bool, scans);

    TrackerDocumentProvider provider;
    provider.componentComplete();
    // Written after the first scan, so the count can only reach one through another scan.
    writeFile(QStringLiteral("late.odt"), "late");

    QSignalSpy countChanged(&provider, &DocumentProvider::countChanged);
    // Called by name, which fails if the method can no longer be reached through the meta-object.
    QVERIFY(QMetaObject::invokeMethod(&provider, "trackerGraphChanged", Q_ARG(QString, graph)));
    QCOMPARE(provider.count(), scans ? 1 : 0);
    QCOMPARE(countChanged.count(), scans ? 1 : 0);
}

void TrackerDocumentProviderTest::stopSearchDoesNothing()
{
    writeFile(QStringLiteral("a.odt"), "a");
    TrackerDocumentProvider provider;
    QSignalSpy readyChanged(&provider, &DocumentProvider::readyChanged);
    QSignalSpy countChanged(&provider, &DocumentProvider::countChanged);

    // Before the first scan: stopping must not make the provider ready or fill the model.
    provider.stopSearch();
    QVERIFY(!provider.isReady());
    QCOMPARE(provider.count(), 0);

    provider.componentComplete();
    writeFile(QStringLiteral("b.odt"), "b");
    QVERIFY(QMetaObject::invokeMethod(&provider, "stopSearch"));
    // b.odt came after the scan and stays unseen, as stopping does not look at the folder; the row
    // of a.odt is kept.
    QCOMPARE(provider.count(), 1);
    // Both signals come from componentComplete() alone; neither call of stopSearch() adds one.
    QCOMPARE(readyChanged.count(), 1);
    QCOMPARE(countChanged.count(), 1);
}

// Six rounds of adding and deleting files, each followed by a scan, while the tester checks every
// model signal. componentComplete() is never called: the first startSearch() fills the model by
// itself.
void TrackerDocumentProviderTest::modelStaysConsistentAcrossRescans()
{
    TrackerDocumentProvider provider;
    QAbstractItemModelTester tester(modelOf(provider),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);

    QSet<QString> onDisk;
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 8; ++i) {
            const QString name = QStringLiteral("r%1-%2.odt").arg(round).arg(i);
            // The hour runs from 1 to 20 and starts over: round 2, file 4 gives 1 + 20 % 20 = 1.
            // Later files thus land among the earlier rows and not always at one end.
            writeFile(name, "x", readAt(1 + (round * 8 + i) % 20));
            onDisk.insert(name);
        }
        // Drop every third file written so far, spread over earlier rounds.
        QStringList names = onDisk.values();
        // A QSet has no fixed order; sorting makes each run delete the same files.
        names.sort();
        // The start moves with the round. Round 0 has 8 names and drops those at 0, 3 and 6,
        // leaving 5; round 1 has 13 and drops 1, 4, 7 and 10, leaving 9. The loop goes over a copy
        // of the names, so taking them out of the set does not disturb it.
        for (int i = round % 3; i < names.size(); i += 3) {
            QVERIFY(QFile::remove(documentPath(names.at(i))));
            onDisk.remove(names.at(i));
        }
        provider.startSearch();

        const QStringList listed = listedNames(provider);
        QCOMPARE(QSet<QString>(listed.begin(), listed.end()), onDisk);
        // The set comparison would hide a file listed twice; the sizes show it.
        QCOMPARE(listed.size(), onDisk.size());
    }
}

// Needs no display. The generated main also reads the function and row named on the command line,
// which the copy started by scanLeavesAccessTimes() depends on.
QTEST_GUILESS_MAIN(TrackerDocumentProviderTest)
#include "tst_trackerdocumentprovider.moc"
