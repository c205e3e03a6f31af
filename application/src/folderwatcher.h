#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

/*!
    \class FolderWatcher
    \brief Tells when the files of one folder have changed, a short moment after the change.

    The watcher follows the folder with a QFileSystemWatcher. The notifications of one burst
    (a copy, a download, an archive unpacked) are gathered for \l delay milliseconds; then
    the folder's listing (names, sizes, modification times and permissions of its files) is
    compared with the last one, and contentChanged() is emitted only when it differs. Changes
    of access times alone therefore never announce anything, so a refresh that reads the
    files cannot set off another one. While the listing keeps changing (a file still being
    written) the watcher looks again after every \l delay until it stands still.

    A folder that does not exist yet is waited for: its nearest existing parent is watched
    until it appears.

    The timer that gathers the notifications is a child QTimer named "gather": each of its
    timeouts is one look at the listing.
*/
class FolderWatcher : public QObject
{
    Q_OBJECT
    /// The watched folder, absolute; the build's documents folder unless set otherwise.
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    /// The last part of \l path, as a user names the folder.
    Q_PROPERTY(QString folderName READ folderName NOTIFY pathChanged)
    /// Milliseconds to gather notifications before the listing is compared.
    Q_PROPERTY(int delay READ delay WRITE setDelay NOTIFY delayChanged)

public:
    explicit FolderWatcher(QObject *parent = nullptr);
    ~FolderWatcher() override;

    /// The folder the build's local documents provider lists, as an absolute path.
    static QString documentsFolder();

    QString path() const;
    void setPath(const QString &path);
    QString folderName() const;
    int delay() const;
    void setDelay(int milliseconds);

signals:
    /// The folder's files differ from the last listing: files came, went or were rewritten.
    void contentChanged();
    void pathChanged();
    void delayChanged();

private:
    void noticeChange();
    void compareListing();
    void watchNearestFolder();
    QStringList listing() const;

    QString m_path;
    QFileSystemWatcher m_watcher;
    QTimer m_gather;
    QStringList m_listing;
};
