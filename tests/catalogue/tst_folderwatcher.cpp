#include "documentlistmodel.h"
#include "folderwatcher.h"
#include "timefactor.h"
#include "trackerdocumentprovider.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>

namespace {

// What the watcher is waited for never depends on how fast this machine is: the budgets only
// bound a wait that ends as soon as the awaited thing happened.
int budget()
{
    return TimeFactor::scaled(10000);
}

// The watcher's gathering timer, whose timeouts are its looks at the listing: a check that
// nothing was announced waits for a look instead of a stretch of wall time, which a loaded
// machine can use up before the watcher has looked at all.
QTimer *gatherOf(const FolderWatcher &watcher)
{
    return watcher.findChild<QTimer *>(QStringLiteral("gather"));
}

// Creates or truncates the file and reports a failed open or a short write as false. The file is
// closed on return, which flushes the content to disk.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Sorted by name, so the comparisons do not depend on the order in which the model keeps its rows.
QStringList namesOf(const TrackerDocumentProvider &provider)
{
    auto *model = qobject_cast<DocumentListModel *>(provider.model());
    QStringList names;
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->index(row).data(DocumentListModel::FileNameRole).toString();
    names.sort();
    return names;
}

} // namespace

/*!
    The watcher on real files in a temporary documents folder, alone and wired to the local
    provider the way the page wires them: a refresh on every announced change.
*/
class TestFolderWatcher : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_work;
    QString m_documents;

private slots:
    void init()
    {
        QVERIFY(m_work.isValid());
        // The Inkvale build lists "Documents" in the working folder.
        QVERIFY(QDir::setCurrent(m_work.path()));
        m_documents = m_work.filePath(QStringLiteral("Documents"));
        QDir(m_documents).removeRecursively();
        QVERIFY(QDir().mkpath(m_documents));
    }

    void watchesTheBuildsDocumentsFolder()
    {
        FolderWatcher watcher;
        QCOMPARE(watcher.path(), m_documents);
        QCOMPARE(watcher.folderName(), QStringLiteral("Documents"));
        QCOMPARE(watcher.delay(), 300);
    }

    void listFollowsTheFolder()
    {
        QVERIFY(writeFile(m_documents + QStringLiteral("/old.txt"), "old"));
        TrackerDocumentProvider provider;
        provider.componentComplete();
        FolderWatcher watcher;
        connect(&watcher, &FolderWatcher::contentChanged, &provider,
                &TrackerDocumentProvider::startSearch);
        QCOMPARE(namesOf(provider), QStringList {QStringLiteral("old.txt")});

        QVERIFY(QFile::copy(QFINDTESTDATA("tst_folderwatcher.cpp"),
                            m_documents + QStringLiteral("/copied.txt")));
        QTRY_COMPARE_WITH_TIMEOUT(
                namesOf(provider),
                (QStringList {QStringLiteral("copied.txt"), QStringLiteral("old.txt")}), budget());

        QVERIFY(QFile::remove(m_documents + QStringLiteral("/old.txt")));
        QTRY_COMPARE_WITH_TIMEOUT(namesOf(provider), QStringList {QStringLiteral("copied.txt")},
                                  budget());

        QVERIFY(QFile::rename(m_documents + QStringLiteral("/copied.txt"),
                              m_documents + QStringLiteral("/renamed.txt")));
        QTRY_COMPARE_WITH_TIMEOUT(namesOf(provider), QStringList {QStringLiteral("renamed.txt")},
                                  budget());

        // A save: the new content, of another size, renamed over the file from a hidden folder
        // of its own, which then goes.
        const QString saving = m_documents + QStringLiteral("/.renamed.txt.1.save-Ab12Cd");
        QVERIFY(QDir().mkpath(saving));
        QVERIFY(writeFile(saving + QStringLiteral("/renamed.txt"), QByteArray(5000, 'y')));
        QCOMPARE(std::rename(QFile::encodeName(saving + QStringLiteral("/renamed.txt")).constData(),
                             QFile::encodeName(m_documents + QStringLiteral("/renamed.txt"))
                                     .constData()),
                 0);
        QVERIFY(QDir(saving).removeRecursively());
        auto *model = qobject_cast<DocumentListModel *>(provider.model());
        QTRY_COMPARE_WITH_TIMEOUT(
                model->index(0).data(DocumentListModel::FileSizeRole).toLongLong(), qint64(5000),
                budget());
        QCOMPARE(namesOf(provider), QStringList {QStringLiteral("renamed.txt")});
    }

    void burstIsAnnouncedOnce()
    {
        FolderWatcher watcher;
        QSignalSpy changes(&watcher, &FolderWatcher::contentChanged);
        QSignalSpy looks(gatherOf(watcher), &QTimer::timeout);
        QVERIFY(looks.isValid());
        for (int i = 0; i < 30; ++i)
            QVERIFY(writeFile(m_documents + QStringLiteral("/part%1.txt").arg(i), "x"));
        QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 1, budget());
        // The look after the change finds the folder as it was announced.
        QTRY_VERIFY_WITH_TIMEOUT(looks.count() >= 2, budget());
        QCOMPARE(changes.count(), 1);
    }

    void growingFileIsSeenAtItsFinalSize()
    {
        FolderWatcher watcher;
        watcher.setDelay(100);
        QSignalSpy changes(&watcher, &FolderWatcher::contentChanged);
        QFile file(m_documents + QStringLiteral("/download.odt"));
        // The rest arrives as the first size is announced, before the watcher can look again,
        // however slowly this test runs. Writing into an open file notifies nothing about the
        // folder itself, so only that next look can see it.
        bool grew = false;
        connect(&watcher, &FolderWatcher::contentChanged, this, [&file, &grew] {
            if (!grew)
                grew = file.write(QByteArray(4096, 'x')) == 4096 && file.flush();
        });
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("start") == 5 && file.flush());
        QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 2, budget());
        QVERIFY(grew);
    }

    // Reading a file, or putting its access time back afterwards, changes nothing a list shows.
    void accessTimesAloneAnnounceNothing()
    {
        const QString path = m_documents + QStringLiteral("/read.txt");
        QVERIFY(writeFile(path, "read me"));
        FolderWatcher watcher;
        watcher.setDelay(50);
        QSignalSpy changes(&watcher, &FolderWatcher::contentChanged);
        QSignalSpy looks(gatherOf(watcher), &QTimer::timeout);
        QVERIFY(looks.isValid());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.readAll() == "read me");
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-3),
                                 QFileDevice::FileAccessTime));
        file.close();
        // Neither a read nor an access time set alone reaches the folder's watch, but tools
        // that put access times back set both times at once, the modification time as it was,
        // and of that the watch is told. The look it leads to finds nothing to announce.
        const QByteArray name = QFile::encodeName(path);
        struct stat status;
        QVERIFY(::stat(name.constData(), &status) == 0);
        const struct timespec times[2] = {{status.st_atim.tv_sec - 86400, 0}, status.st_mtim};
        QVERIFY(::utimensat(AT_FDCWD, name.constData(), times, 0) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(!looks.isEmpty(), budget());
        QCOMPARE(changes.count(), 0);

        QVERIFY(file.setPermissions(QFileDevice::ReadOwner));
        QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 1, budget());
    }

    void folderMadeLaterIsWatched()
    {
        QVERIFY(QDir(m_documents).removeRecursively());
        FolderWatcher watcher;
        QSignalSpy changes(&watcher, &FolderWatcher::contentChanged);
        QSignalSpy looks(gatherOf(watcher), &QTimer::timeout);
        QVERIFY(looks.isValid());
        QVERIFY(QDir().mkpath(m_documents));
        // The parent tells of the new folder; after that look the folder itself is watched,
        // and an empty folder lists as nothing, like a missing one.
        QTRY_VERIFY_WITH_TIMEOUT(!looks.isEmpty(), budget());
        QCOMPARE(changes.count(), 0);
        // Only the folder's own watch tells of this file.
        QVERIFY(writeFile(m_documents + QStringLiteral("/first.odt"), "odt"));
        QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 1, budget());

        QVERIFY(QDir(m_documents).removeRecursively());
        QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 2, budget());
    }
};

QTEST_GUILESS_MAIN(TestFolderWatcher)
#include "tst_folderwatcher.moc"
