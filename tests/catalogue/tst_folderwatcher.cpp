/*
 * Runs the folder watcher against real files and waits for its change signal through the event
 * loop. Most tests use the watcher alone and count announcements; one connects it to a provider's
 * startSearch() and follows the resulting list. Before each test the working folder is set and the
 * documents folder emptied, and the watcher has to be created after that because it takes its path
 * from there. Waits are bounded at two seconds, while checks that nothing happens wait for a
 * multiple of the watcher's delay.
 */
#include "documentlistmodel.h"
#include "folderwatcher.h"
#include "trackerdocumentprovider.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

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

    void listFollowsTheFolderWithinTwoSeconds()
    {
        QVERIFY(writeFile(m_documents + QStringLiteral("/old.txt"), "old"));
        TrackerDocumentProvider provider;
        // Performs the first scan, so old.txt is listed before any change is announced.
        provider.componentComplete();
        FolderWatcher watcher;
        connect(&watcher, &FolderWatcher::contentChanged, &provider,
                &TrackerDocumentProvider::startSearch);
        QCOMPARE(namesOf(provider), QStringList {QStringLiteral("old.txt")});

        QVERIFY(QFile::copy(QFINDTESTDATA("tst_folderwatcher.cpp"),
                            m_documents + QStringLiteral("/copied.txt")));
        QTRY_COMPARE_WITH_TIMEOUT(namesOf(provider),
                                  (QStringList {QStringLiteral("copied.txt"),
                                                QStringLiteral("old.txt")}),
                                  2000);

        QVERIFY(QFile::remove(m_documents + QStringLiteral("/old.txt")));
        QTRY_COMPARE_WITH_TIMEOUT(namesOf(provider), QStringList {QStringLiteral("copied.txt")},
                                  2000);

        // One rescan has to drop the old name and add the new one.
        QVERIFY(QFile::rename(m_documents + QStringLiteral("/copied.txt"),
                              m_documents + QStringLiteral("/renamed.txt")));
        QTRY_COMPARE_WITH_TIMEOUT(namesOf(provider), QStringList {QStringLiteral("renamed.txt")},
                                  2000);
    }

    void burstIsAnnouncedOnce()
    {
        FolderWatcher watcher;
        QSignalSpy changes(&watcher, &FolderWatcher::contentChanged);
        // The loop does not return to the event loop, so the notifications of all 30 writes are
        // handled after the last file exists.
        for (int i = 0; i < 30; ++i)
            QVERIFY(writeFile(m_documents + QStringLiteral("/part%1.txt").arg(i), "x"));
        QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 1, 2000);
        // The look after the change finds the folder as it was announced.
        QTest::qWait(3 * watcher.delay());
        QCOMPARE(changes.count(), 1);
    }

    void growingFileIsSeenAtItsFinalSize()
    {
        FolderWatcher watcher;
        // Shorter than the default 300 ms, to keep the two waits brief.
        watcher.setDelay(100);
        QSignalSpy changes(&watcher, &FolderWatcher::contentChanged);
        QFile file(m_documents + QStringLiteral("/download.odt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("start") == 5 && file.flush());
        QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 1, 2000);
        // Writing into an open file notifies nothing about the folder itself.
        QVERIFY(file.write(QByteArray(4096, 'x')) == 4096 && file.flush());
        // The file has grown from 5 to 4101 bytes. With no folder notification for that, the
        // watcher must look again by itself after the first announcement.
        QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 2, 2000);
    }

    // Reading a file, or putting its access time back afterwards, changes nothing a list shows.
    void accessTimesAloneAnnounceNothing()
    {
        const QString path = m_documents + QStringLiteral("/read.txt");
        // Written before the watcher exists, so the file belongs to its starting state and is not
        // a change.
        QVERIFY(writeFile(path, "read me"));
        FolderWatcher watcher;
        watcher.setDelay(50);
        QSignalSpy changes(&watcher, &FolderWatcher::contentChanged);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.readAll() == "read me");
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-3),
                                 QFileDevice::FileAccessTime));
        file.close();
        // Ten times the delay set above, long enough for a wrong announcement to show up.
        QTest::qWait(500);
        QCOMPARE(changes.count(), 0);

        // The counter-check: a change of permissions is announced, so the silence before did not
        // come from a watcher that had stopped.
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner));
        QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 1, 2000);
    }

    void folderMadeLaterIsWatched()
    {
        QVERIFY(QDir(m_documents).removeRecursively());
        FolderWatcher watcher;
        QSignalSpy changes(&watcher, &FolderWatcher::contentChanged);
        QVERIFY(QDir().mkpath(m_documents));
        QTest::qWait(2 * watcher.delay());
        // An empty folder lists as nothing, like a missing one.
        QCOMPARE(changes.count(), 0);
        QVERIFY(writeFile(m_documents + QStringLiteral("/first.odt"), "odt"));
        QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 1, 2000);

        // Going from one listed file to no folder is a change, unlike the step from no folder to
        // an empty one.
        QVERIFY(QDir(m_documents).removeRecursively());
        QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 2, 2000);
    }
};

QTEST_GUILESS_MAIN(TestFolderWatcher)
#include "tst_folderwatcher.moc"
