// Saving over a document and the recovery copies of unsaved changes, on the real worker: what
// is typed reaches the saved file in the file's own format, and every failure leaves the file
// as it was, with nothing of the save beside it.

#include "documentsession.h"
#include "kelpieclient.h"
#include "lokdoublecontrol.h"
#include "recoverystore.h"
#include "saverun.h"

#include <LibreOfficeKit/LibreOfficeKitEnums.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTranslator>
#include <QUrl>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const QString Worker = QStringLiteral(KELPIE_PROGRAM);
const QString StandIn = QStringLiteral(KELPIE_DOUBLE_PROGRAM);
const QString Fixtures = QStringLiteral(FIXTURES_DIR);
const QString Formats = QStringLiteral(FORMATS_DIR);
constexpr int LoadTimeout = 90000;
constexpr int SaveTimeout = 60000;
// The kit's Enter key (its KEY_RETURN).
constexpr int ReturnKey = 1280;
// The ordinary user a root run saves as where root's own rights would hide the case.
constexpr uid_t Nobody = 65534;

struct SaveResult
{
    bool finished = false;
    bool ok = false;
    QString errorString;
};

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Everything in \a folder but \a document and the lock file its worker holds.
QStringList strangersIn(const QString &folder, const QString &document)
{
    const QString name = QFileInfo(document).fileName();
    QStringList found = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                               | QDir::NoDotAndDotDot);
    found.removeAll(name);
    found.removeAll(QStringLiteral(".~lock.") + name + QLatin1Char('#'));
    return found;
}

// What the kit said last of whether the document has unsaved changes: "true", "false" or nothing.
QByteArray modifiedState(const KelpieClient &client)
{
    const QByteArray prefix(".uno:ModifiedStatus=");
    QByteArray state;
    for (const LoEvent::Message &message : client.messages(LoEvent::CallbakEvent)) {
        const auto event = LoEvent::decode<LoEvent::PayloadCallbackEvent>(message);
        if (event.type == LOK_CALLBACK_STATE_CHANGED && event.payload.startsWith(prefix))
            state = event.payload.mid(prefix.size());
    }
    return state;
}

// Sets or clears the file system's immutable flag; false where the file system has none.
bool setImmutable(const QString &path, bool immutable)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

// A mount at a folder while the object lives: a small file system of its own there, or the
// folder itself again, read-only.
class Mount
{
public:
    enum Kind { SmallFileSystem, ReadOnly };

    Mount(Kind kind, const QString &path)
        : m_path(QFile::encodeName(path))
    {
        if (kind == SmallFileSystem) {
            m_mounted = ::mount("tmpfs", m_path.constData(), "tmpfs", 0, "size=4m,mode=0755") == 0;
        } else {
            // Files open already stay writable below; what is opened from now on is not.
            m_mounted = ::mount(m_path.constData(), m_path.constData(), nullptr, MS_BIND, nullptr)
                    == 0;
            if (m_mounted
                && ::mount(nullptr, m_path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                           nullptr)
                        != 0) {
                m_error = errno;
                ::umount2(m_path.constData(), MNT_DETACH);
                m_mounted = false;
            }
        }
        if (!m_mounted && !m_error)
            m_error = errno;
    }
    ~Mount()
    {
        if (m_mounted)
            ::umount2(m_path.constData(), MNT_DETACH);
    }
    bool isMounted() const { return m_mounted; }
    QString errorString() const { return QString::fromLocal8Bit(std::strerror(m_error)); }
    // Writes a file until the file system is full.
    bool fill()
    {
        QFile filler(QFile::decodeName(m_path) + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly))
            return false;
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) { }
        return true;
    }

private:
    QByteArray m_path;
    bool m_mounted = false;
    int m_error = 0;
};

} // namespace

class TestViewerSave : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void savedFileHoldsWhatWasTyped_data();
    void savedFileHoldsWhatWasTyped();
    void failedSaveKeepsTheDocument_data();
    void failedSaveKeepsTheDocument();
    void workerKilledWhileSavingKeepsTheDocument();
    void recoveryCopyOutlivesTheWorker_data();
    void recoveryCopyOutlivesTheWorker();
    void sessionSaves_data();
    void sessionSaves();
    void formatsAsTheKitHasThem_data();
    void formatsAsTheKitHasThem();
    void sessionRecoversWhatAKilledWorkerHad();

private:
    QString freshFolder(const QString &name);
    std::unique_ptr<KelpieClient> open(
            const QString &source, const QString &folder, const QString &program = Worker,
            const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
    static void type(KelpieClient &client, const QString &text, bool commitCell);
    static bool settle(KelpieClient &client);
    static SaveResult save(KelpieClient &client, const QString &document, uid_t user = ::geteuid());
    QString textOf(const QString &document);

    QTemporaryDir m_work;
    QTranslator m_english;
};

void TestViewerSave::initTestCase()
{
    QVERIFY(m_work.isValid());
    QVERIFY(m_english.load(QStringLiteral("mirelle_eng_en"),
                           QStringLiteral(APP_STAGE_DIR "/translations")));
    QCoreApplication::installTranslator(&m_english);
}

QString TestViewerSave::freshFolder(const QString &name)
{
    const QString folder = m_work.filePath(name);
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    return folder;
}

std::unique_ptr<KelpieClient> TestViewerSave::open(const QString &source, const QString &folder,
                                                   const QString &program,
                                                   const QProcessEnvironment &environment)
{
    auto client = std::make_unique<KelpieClient>();
    client->setProcessEnvironment(environment);
    if (!client->startOnCopy(program, source, folder, LoadTimeout))
        return nullptr;
    if (!LoEvent::decode<bool>(client->message(LoEvent::LoadStatus)))
        return nullptr;
    return client;
}

void TestViewerSave::type(KelpieClient &client, const QString &text, bool commitCell)
{
    for (const QChar character : text) {
        client.postKeyEvent(LOK_KEYEVENT_KEYINPUT, character.unicode(), 0);
        client.postKeyEvent(LOK_KEYEVENT_KEYUP, character.unicode(), 0);
    }
    if (commitCell) {
        client.postKeyEvent(LOK_KEYEVENT_KEYINPUT, 0, ReturnKey);
        client.postKeyEvent(LOK_KEYEVENT_KEYUP, 0, ReturnKey);
    }
}

// The worker runs commands in order: once a query sent now is answered, all before it is done.
bool TestViewerSave::settle(KelpieClient &client)
{
    const int answers = client.count(LoEvent::CallbackTextSelection);
    client.getTextSelection(QStringLiteral("text/plain;charset=utf-8"));
    return client.waitForMessages(LoEvent::CallbackTextSelection, answers + 1, SaveTimeout);
}

SaveResult TestViewerSave::save(KelpieClient &client, const QString &document, uid_t user)
{
    SaveResult result;
    // What the run decides of the file system before it asks the worker, it decides as \a user.
    const bool other = user != ::geteuid();
    if (other && (::setegid(user) != 0 || ::seteuid(user) != 0))
        return {true, false, QStringLiteral("(cannot become user %1)").arg(user)};
    Viewer::SaveRun run(document);
    QObject::connect(&run, &Viewer::WorkerWrite::finished,
                     [&result](bool ok, const QString &errorString) {
                         result = {true, ok, errorString};
                     });
    run.start(&client);
    if (other && (::seteuid(0) != 0 || ::setegid(0) != 0))
        qFatal("Cannot become root again");
    client.waitFor([&result] { return result.finished; }, SaveTimeout);
    if (!result.finished)
        QCoreApplication::processEvents();
    return result;
}

// The whole text of \a document as a new worker reads it: a text's paragraphs, a sheet's cells.
QString TestViewerSave::textOf(const QString &document)
{
    const QString folder = freshFolder(QStringLiteral("reading"));
    std::unique_ptr<KelpieClient> reader = open(document, folder);
    if (!reader)
        return QStringLiteral("(not loaded)");
    reader->postUnoCommand(".uno:SelectAll");
    if (!settle(*reader))
        return QStringLiteral("(no answer)");
    return LoEvent::decode<QString>(reader->messages(LoEvent::CallbackTextSelection).constLast());
}

void TestViewerSave::savedFileHoldsWhatWasTyped_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("sheet");
    QTest::addColumn<QByteArray>("signature");
    const QByteArray zip("PK\x03\x04");
    QTest::newRow("odt") << Fixtures + QStringLiteral("/text.odt") << false << zip;
    QTest::newRow("docx") << Fixtures + QStringLiteral("/text.docx") << false << zip;
    QTest::newRow("xlsx") << Formats + QStringLiteral("/sheets.xlsx") << true << zip;
    QTest::newRow("doc") << Formats + QStringLiteral("/text.doc") << false
                         << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
    QTest::newRow("rtf") << Formats + QStringLiteral("/text.rtf") << false << QByteArray("{\\rtf");
    QTest::newRow("txt") << Fixtures + QStringLiteral("/text.txt") << false << QByteArray();
    // Saved through a link in another folder: the link stays one, the file behind it is new.
    QTest::newRow("odt through a link") << Fixtures + QStringLiteral("/text.odt") << false << zip;
}

void TestViewerSave::savedFileHoldsWhatWasTyped()
{
    QFETCH(QString, source);
    QFETCH(bool, sheet);
    QFETCH(QByteArray, signature);
    const QString folder = freshFolder(QStringLiteral("typed"));
    const QString document = folder + QLatin1Char('/') + QFileInfo(source).fileName();
    const QString before = textOf(source);
    std::unique_ptr<KelpieClient> client = open(source, folder);
    QVERIFY(client);
    // Another user's file, of a mode of its own: the saved one is still theirs.
    QVERIFY(QFile::setPermissions(
            document, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    const bool root = ::geteuid() == 0;
    if (root)
        QCOMPARE(::chown(QFile::encodeName(document).constData(), 4321, 4322), 0);
    QString saveAs = document;
    if (QByteArray(QTest::currentDataTag()).endsWith("link")) {
        saveAs = freshFolder(QStringLiteral("linked")) + QStringLiteral("/link.odt");
        QVERIFY(QFile::link(document, saveAs));
    }
    const QString typed = QStringLiteral("Kirjoitettu \u00e4\u00f6 %1")
                                  .arg(QTest::currentDataTag());
    type(*client, typed, sheet);
    QVERIFY(settle(*client));
    QTRY_COMPARE(modifiedState(*client), QByteArray("true"));

    // What a save of an application that ended meanwhile left goes with the next save.
    QProcess ended;
    ended.start(QStringLiteral("true"), QStringList());
    QVERIFY(ended.waitForStarted());
    const qint64 endedPid = ended.processId();
    QVERIFY(ended.waitForFinished());
    const QString left = QStringLiteral("%1/.%2.%3.save-Ab12Cd")
                                 .arg(folder, QFileInfo(document).fileName())
                                 .arg(endedPid);
    QVERIFY(QDir().mkpath(left + QStringLiteral("/lu1234abcd.tmp")));

    const SaveResult result = save(*client, saveAs);
    QVERIFY(result.finished);
    QVERIFY2(result.ok, qPrintable(result.errorString));
    QCOMPARE(QFileInfo(saveAs).symLinkTarget(), saveAs == document ? QString() : document);
    // Saved: the kit counts the document as unchanged again.
    QTRY_COMPARE(modifiedState(*client), QByteArray("false"));
    QVERIFY(contentOf(document).startsWith(signature));
    QCOMPARE(strangersIn(folder, document), QStringList());
    struct stat saved;
    QCOMPARE(::stat(QFile::encodeName(document).constData(), &saved), 0);
    QCOMPARE(saved.st_mode & 07777, mode_t(0640));
    if (root) {
        QCOMPARE(saved.st_uid, uid_t(4321));
        QCOMPARE(saved.st_gid, gid_t(4322));
    }
    client.reset();
    QCOMPARE(strangersIn(folder, document), QStringList());

    const QString after = textOf(document);
    QVERIFY2(after.contains(typed), qPrintable(after.left(300)));
    // The rest is as it was: the typed text came before the first paragraph or into the first
    // cell, whose content it took.
    const QString rest = sheet ? before.section(QLatin1Char('\n'), 1) : before.left(200);
    QVERIFY2(after.contains(rest.trimmed()), qPrintable(after.left(300)));
}

void TestViewerSave::failedSaveKeepsTheDocument_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("reason");
    const QString text = Fixtures + QStringLiteral("/text.odt");
    QTest::newRow("full file system") << "full" << text << "The folder is full.";
    QTest::newRow("read-only file system") << "read-only" << text << "This folder is read-only.";
    QTest::newRow("immutable document")
            << "immutable document" << text << "This document is protected against changes.";
    QTest::newRow("immutable folder")
            << "immutable folder" << text << "You may not write to this folder.";
    QTest::newRow("unwritable folder")
            << "unwritable folder" << text << "You may not write to this folder.";
    QTest::newRow("unwritable document")
            << "unwritable document" << text << "You may not change this document.";
    QTest::newRow("format the kit cannot save") << "" << Formats + QStringLiteral("/text.dotx")
                                                << "The office cannot save documents of this kind.";
    QTest::newRow("kit's SaveAs fails")
            << "stand-in fails" << text << "The office could not save this document.";
}

void TestViewerSave::failedSaveKeepsTheDocument()
{
    QFETCH(QString, setup);
    QFETCH(QString, source);
    QFETCH(QString, reason);
    const bool root = ::geteuid() == 0;
    const QString folder = freshFolder(QStringLiteral("failing"));
    std::unique_ptr<Mount> mount;
    if (setup == QLatin1String("full")) {
        if (!root)
            QSKIP("Mounting a small file system takes root");
        mount = std::make_unique<Mount>(Mount::SmallFileSystem, folder);
        if (!mount->isMounted())
            QSKIP(qPrintable(QStringLiteral("This machine mounts no tmpfs here: %1")
                                     .arg(mount->errorString())));
    }
    // Root writes whatever a mode says: as root the save runs as the ordinary user "nobody".
    const bool unwritable = setup.startsWith(QLatin1String("unwritable"));
    const bool asNobody = unwritable && root;

    LokDoubleSandbox sandbox;
    QString program = Worker;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (setup == QLatin1String("stand-in fails")) {
        QVERIFY(sandbox.writeScript(LokDoubleScript().setSaveAsResult(LokDoubleScript::SaveFails)));
        program = StandIn;
        environment = sandbox.environment();
    }
    std::unique_ptr<KelpieClient> client = open(source, folder, program, environment);
    QVERIFY(client);
    const QString document = folder + QLatin1Char('/') + QFileInfo(source).fileName();
    type(*client, QStringLiteral("Never saved"), false);
    QVERIFY(settle(*client));
    const QByteArray original = contentOf(document);
    QVERIFY(!original.isEmpty());

    // What the case changed, put back last first, however the case ends.
    struct Undo
    {
        std::vector<std::function<void()>> steps;
        ~Undo()
        {
            for (auto step = steps.rbegin(); step != steps.rend(); ++step)
                (*step)();
        }
    } undo;
    if (asNobody) {
        // The user must reach the folder: every folder above it may be passed through.
        for (QDir above(folder); above.cdUp() && above.path() != QLatin1String("/");) {
            const QByteArray path = QFile::encodeName(above.path());
            struct stat info;
            QCOMPARE(::stat(path.constData(), &info), 0);
            QCOMPARE(::chmod(path.constData(), (info.st_mode & 07777) | 0111), 0);
            undo.steps.push_back([path, info] { ::chmod(path.constData(), info.st_mode & 07777); });
        }
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), Nobody, Nobody), 0);
        QCOMPARE(::chown(QFile::encodeName(document).constData(), Nobody, Nobody), 0);
    }
    if (setup == QLatin1String("full")) {
        QVERIFY(mount->fill());
    } else if (setup == QLatin1String("read-only")) {
        if (!root)
            QSKIP("Mounting a folder read-only takes root");
        mount = std::make_unique<Mount>(Mount::ReadOnly, folder);
        if (!mount->isMounted())
            QSKIP(qPrintable(QStringLiteral("This machine mounts no folder read-only here: %1")
                                     .arg(mount->errorString())));
    } else if (setup.startsWith(QLatin1String("immutable"))) {
        const QString target = setup.endsWith(QLatin1String("folder")) ? folder : document;
        if (!setImmutable(target, true))
            QSKIP(qPrintable(QStringLiteral("No immutable flag on this file system: %1")
                                     .arg(QString::fromLocal8Bit(std::strerror(errno)))));
        undo.steps.push_back([target] { setImmutable(target, false); });
    } else if (setup == QLatin1String("unwritable folder")) {
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        undo.steps.push_back([folder] {
            QFile::setPermissions(folder,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                          | QFileDevice::ExeOwner);
        });
    } else if (setup == QLatin1String("unwritable document")) {
        QVERIFY(QFile::setPermissions(document, QFileDevice::ReadOwner));
    }

    const SaveResult result = save(*client, document, asNobody ? Nobody : ::geteuid());
    QVERIFY(result.finished);
    QVERIFY(!result.ok);
    QCOMPARE(result.errorString, reason);
    QCOMPARE(contentOf(document), original);
    const QStringList left = strangersIn(folder, document);
    QCOMPARE(left,
             setup == QLatin1String("full") ? QStringList {QStringLiteral("filler")}
                                            : QStringList());
}

void TestViewerSave::workerKilledWhileSavingKeepsTheDocument()
{
    const QString folder = freshFolder(QStringLiteral("killed"));
    std::unique_ptr<KelpieClient> client = open(Fixtures + QStringLiteral("/long.odt"), folder);
    QVERIFY(client);
    const QString document = folder + QStringLiteral("/long.odt");
    type(*client, QStringLiteral("Lost with the worker"), false);
    QVERIFY(settle(*client));
    const QByteArray original = contentOf(document);

    SaveResult result;
    Viewer::SaveRun run(document);
    connect(&run, &Viewer::WorkerWrite::finished, this,
            [&result](bool ok, const QString &errorString) {
                result = {true, ok, errorString};
            });
    run.start(client.get());
    // Killed once the office has begun to write: its first file stands in the run's folder.
    // The answer is read only after the kill, so the save cannot have been finished then.
    QVERIFY(run.isValid());
    client->waitUntilRead();
    QElapsedTimer clock;
    clock.start();
    while (QDir(run.folder()).isEmpty() && clock.elapsed() < SaveTimeout)
        QThread::usleep(200);
    QVERIFY2(!QDir(run.folder()).isEmpty(), "the office wrote nothing");
    QCOMPARE(::kill(pid_t(client->workerProcessId()), SIGKILL), 0);
    QTRY_VERIFY_WITH_TIMEOUT(result.finished, SaveTimeout);
    QVERIFY(!result.ok);
    QCOMPARE(result.errorString,
             QStringLiteral("The office stopped while saving. The document is unchanged."));
    QVERIFY(client->waitForFinished());
    QCOMPARE(contentOf(document), original);
    client.reset();
    QCOMPARE(strangersIn(folder, document), QStringList());
}

void TestViewerSave::recoveryCopyOutlivesTheWorker_data()
{
    QTest::addColumn<bool>("saveRecovered");
    QTest::newRow("recovered and saved") << true;
    QTest::newRow("discarded") << false;
}

void TestViewerSave::recoveryCopyOutlivesTheWorker()
{
    QFETCH(bool, saveRecovered);
    const QString folder = freshFolder(QStringLiteral("recovery"));
    const Viewer::RecoveryStore store(m_work.filePath(QStringLiteral("state/recovery")));
    std::unique_ptr<KelpieClient> client = open(Fixtures + QStringLiteral("/text.odt"), folder);
    QVERIFY(client);
    const QString document = folder + QStringLiteral("/text.odt");
    const QByteArray original = contentOf(document);

    Viewer::RecoveryWriter writer;
    writer.setStore(store);
    writer.setInterval(300);
    writer.setDocument(document, LOK_DOCTYPE_TEXT, client.get());
    QSignalSpy written(&writer, &Viewer::RecoveryWriter::copyWritten);
    const QString typed = QStringLiteral("Typed before the crash");
    type(*client, typed, false);
    QVERIFY(settle(*client));
    writer.noteChange();
    // No copy before the interval is over.
    QVERIFY(store.copyOf(document).isEmpty());
    QVERIFY(written.wait(SaveTimeout));
    QCOMPARE(written.constFirst().constFirst().toString(), store.copyOf(document));
    // Nothing changed since: no other copy.
    QTest::qWait(3 * writer.interval());
    QCOMPARE(written.count(), 1);
    // The next change writes the next copy.
    writer.noteChange();
    QVERIFY(written.wait(SaveTimeout));
    QCOMPARE(written.count(), 2);

    QCOMPARE(::kill(pid_t(client->workerProcessId()), SIGKILL), 0);
    QVERIFY(client->waitForFinished());
    client.reset();
    const QString copy = store.copyOf(document);
    QVERIFY(!copy.isEmpty());
    QCOMPARE(contentOf(document), original);
    QVERIFY(textOf(copy).contains(typed));

    // The next opening: the copy's content in a worker, saved over the document or thrown away.
    Viewer::RecoveryWriter next;
    next.setStore(store);
    if (saveRecovered) {
        const QString recovering = freshFolder(QStringLiteral("recovering"));
        std::unique_ptr<KelpieClient> recovered = open(copy, recovering);
        QVERIFY(recovered);
        next.setDocument(document, LOK_DOCTYPE_TEXT, recovered.get());
        const SaveResult result = save(*recovered, document);
        QVERIFY2(result.ok, qPrintable(result.errorString));
    } else {
        next.setDocument(document, LOK_DOCTYPE_TEXT, nullptr);
    }
    next.clear();
    QCOMPARE(store.copyOf(document), QString());
    QCOMPARE(QDir(store.folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());
    if (saveRecovered)
        QVERIFY(textOf(document).contains(typed));
    else
        QCOMPARE(contentOf(document), original);
}

void TestViewerSave::sessionSaves_data()
{
    QTest::addColumn<bool>("killWorker");
    QTest::newRow("saved") << false;
    QTest::newRow("worker killed while saving") << true;
}

// The document session's save, on the worker it holds: the file replaced, or, when the
// worker goes in the middle, kept as it was with the document still counted as changed.
void TestViewerSave::sessionSaves()
{
    QFETCH(bool, killWorker);
    const QString folder = freshFolder(QStringLiteral("session"));
    const QString document = folder + QStringLiteral("/long.odt");
    QVERIFY(QFile::copy(Fixtures + QStringLiteral("/long.odt"), document));
    const QByteArray original = contentOf(document);
    Viewer::DocumentSession session;
    session.setRecoveryStore(
            Viewer::RecoveryStore(m_work.filePath(QStringLiteral("state/session"))));
    session.setWorkerProgram(Worker);
    session.setSource(QUrl::fromLocalFile(document));
    QTRY_COMPARE_WITH_TIMEOUT(session.status(), Viewer::DocumentSession::Ready, LoadTimeout);
    struct stat before;
    QCOMPARE(::stat(QFile::encodeName(document).constData(), &before), 0);

    QSignalSpy finished(&session, &Viewer::DocumentSession::saveFinished);
    session.save();
    QVERIFY(session.isSaving());
    if (killWorker) {
        // Once the office has begun to write into the save's hidden folder beside the file.
        const QString prefix = QStringLiteral(".long.odt.%1.save-")
                                       .arg(QCoreApplication::applicationPid());
        QElapsedTimer clock;
        clock.start();
        bool writing = false;
        while (!writing && clock.elapsed() < SaveTimeout) {
            for (const QString &entry :
                 QDir(folder).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
                if (entry.startsWith(prefix) && !QDir(folder + QLatin1Char('/') + entry).isEmpty())
                    writing = true;
            }
        }
        QVERIFY2(writing, "the office wrote nothing");
        QCOMPARE(::kill(pid_t(session.workerProcessId()), SIGKILL), 0);
    }
    QVERIFY(finished.wait(SaveTimeout));
    const QList<QVariant> result = finished.constFirst();
    QCOMPARE(session.isSaving(), false);
    struct stat after;
    QCOMPARE(::stat(QFile::encodeName(document).constData(), &after), 0);
    if (killWorker) {
        QCOMPARE(result.at(0).toBool(), false);
        QCOMPARE(result.at(1).toString(),
                 QStringLiteral("The office stopped while saving. The document is unchanged."));
        QVERIFY(session.isModified());
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(contentOf(document), original);
    } else {
        QVERIFY2(result.at(0).toBool(), qPrintable(result.at(1).toString()));
        // As the kit says once it is idle.
        QTRY_VERIFY(!session.isModified());
        // A new file in the old one's place.
        QVERIFY(after.st_ino != before.st_ino);
        QVERIFY(contentOf(document).startsWith("PK\x03\x04"));
    }
    session.close();
    QTRY_COMPARE(strangersIn(folder, document), QStringList());
}

void TestViewerSave::formatsAsTheKitHasThem_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("saved");
    for (const char *name : {"sheets.ods", "slides.odp", "drawing.odg", "slides.pptx", "sheets.xls",
                             "slides.ppt", "sheets.xlsm", "slides.pptm", "text.docm", "text.fodt",
                             "sheets.fods", "slides.pps", "slides.pot", "text.ott", "slides.potm",
                             "slides.otp", "sheets.ots", "slides.fodp", "sheets.csv"})
        QTest::newRow(name) << QString::fromLatin1(name) << true;
    // Which names the kit refuses is Editability's table; two of them, for the refusal's path.
    for (const char *name : {"text.dotx", "drawing.fodg"})
        QTest::newRow(name) << QString::fromLatin1(name) << false;
}

// SaveRun saves every format the kit saves, over the file, with what its filter needs; the
// others it leaves alone without asking the kit, which would refuse them.
void TestViewerSave::formatsAsTheKitHasThem()
{
    QFETCH(QString, name);
    QFETCH(bool, saved);
    const QString folder = freshFolder(QStringLiteral("formats"));
    std::unique_ptr<KelpieClient> client = open(Formats + QLatin1Char('/') + name, folder);
    QVERIFY(client);
    const QString document = folder + QLatin1Char('/') + name;
    const QByteArray original = contentOf(document);
    const SaveResult result = save(*client, document);
    QVERIFY(result.finished);
    if (saved) {
        QVERIFY2(result.ok, qPrintable(result.errorString));
        QVERIFY(!contentOf(document).isEmpty());
        // The kit reads it back as what it was.
        client.reset();
        std::unique_ptr<KelpieClient> reader = open(document,
                                                    freshFolder(QStringLiteral("reading")));
        QVERIFY(reader);
    } else {
        QCOMPARE(result.errorString,
                 QStringLiteral("The office cannot save documents of this kind."));
        QCOMPARE(contentOf(document), original);
        // Asked all the same, the kit has no filter for the name.
        const QString copy = m_work.filePath(QStringLiteral("refused.") + QFileInfo(name).suffix());
        client->saveAs(QUrl::fromLocalFile(copy).toString(), QFileInfo(name).suffix());
        QVERIFY(client->waitForMessages(LoEvent::SaveAsStatus, 1, SaveTimeout));
        QCOMPARE(LoEvent::decode<LoEvent::PayloadSaveAsStatus>(
                         client->message(LoEvent::SaveAsStatus))
                         .status,
                 false);
    }
}

// The whole way on the real worker: keys typed into a session make the document changed and
// its recovery copy; the worker killed, the next opening offers the copy, recovers it and saves
// it over the file.
void TestViewerSave::sessionRecoversWhatAKilledWorkerHad()
{
    const QString folder = freshFolder(QStringLiteral("crash"));
    const QString document = folder + QStringLiteral("/text.odt");
    QVERIFY(QFile::copy(Fixtures + QStringLiteral("/text.odt"), document));
    const QByteArray original = contentOf(document);
    const Viewer::RecoveryStore store(m_work.filePath(QStringLiteral("state/crash")));
    const QString typed = QStringLiteral("Kept through the crash");
    {
        Viewer::DocumentSession session;
        session.setRecoveryStore(store);
        session.setRecoveryInterval(300);
        session.setWorkerProgram(Worker);
        session.setSource(QUrl::fromLocalFile(document));
        QTRY_COMPARE_WITH_TIMEOUT(session.status(), Viewer::DocumentSession::Ready, LoadTimeout);
        QVERIFY(!session.isRecoveryAvailable());
        for (const QChar character : typed)
            QVERIFY(session.postKey(character.unicode(), 0));
        QTRY_VERIFY_WITH_TIMEOUT(session.isModified(), SaveTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!store.copyOf(document).isEmpty(), SaveTimeout);
        QCOMPARE(::kill(pid_t(session.workerProcessId()), SIGKILL), 0);
        QTRY_COMPARE_WITH_TIMEOUT(session.status(), Viewer::DocumentSession::Error, SaveTimeout);
    }
    QVERIFY(!store.copyOf(document).isEmpty());
    QCOMPARE(contentOf(document), original);

    Viewer::DocumentSession next;
    next.setRecoveryStore(store);
    next.setWorkerProgram(Worker);
    next.setSource(QUrl::fromLocalFile(document));
    QTRY_COMPARE_WITH_TIMEOUT(next.status(), Viewer::DocumentSession::Ready, LoadTimeout);
    QVERIFY(next.isRecoveryAvailable());
    QVERIFY(!next.isModified());
    next.recover();
    QTRY_COMPARE_WITH_TIMEOUT(next.status(), Viewer::DocumentSession::Ready, LoadTimeout);
    QVERIFY(next.isModified());
    QVERIFY(!next.isRecoveryAvailable());
    // The file is as it was until the recovered document is saved over it.
    QCOMPARE(contentOf(document), original);
    QSignalSpy finished(&next, &Viewer::DocumentSession::saveFinished);
    next.save();
    QVERIFY(finished.wait(SaveTimeout));
    QVERIFY2(finished.constFirst().at(0).toBool(),
             qPrintable(finished.constFirst().at(1).toString()));
    QCOMPARE(store.copyOf(document), QString());
    next.close();
    QVERIFY(textOf(document).contains(typed));
}

QTEST_MAIN(TestViewerSave)
#include "tst_viewer_save.moc"
