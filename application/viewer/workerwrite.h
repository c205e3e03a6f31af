#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

class KelpieLink;

namespace Viewer {

/*!
    \brief One file that the worker writes with SaveAs into a private folder, from which it is
    then moved to where it belongs.

    The office writes beside the file it stores: a temporary file of its own, and, when the
    worker ends early, whatever it had written so far. In a private folder none of that ever
    stands among the user's files, and all of it goes with the folder, which goes with the
    object. A subclass says where the folder lies (on the file system of the file's place, so
    that the finished file gets there in one rename) and what becomes of the written file in
    complete().

    send() asks the worker for the file and watches the link: the worker's answer to this
    write, or the worker's end before it, calls complete() once, and finished() follows with
    its result. The object lives on the thread of the link.

    \code
    auto *run = new SaveRun(path, this);
    connect(run, &WorkerWrite::finished, this, [run](bool ok, const QString &why) {
        if (!ok)
            qWarning() << why;
        run->deleteLater();
    });
    run->start(link);
    \endcode
*/
class WorkerWrite : public QObject
{
    Q_OBJECT
public:
    /// Removes the private folder and everything in it.
    ~WorkerWrite() override;

    /// Whether the private folder could be made.
    bool isValid() const { return !m_folder.isEmpty(); }
    /// The errno of the failed attempt to make the private folder, 0 when it was made.
    int folderError() const { return m_folderError; }
    /// The private folder, empty when it could not be made.
    QString folder() const { return m_folder; }
    /// Where the worker is to write the file.
    QString workingPath() const;
    /// Whether send() was called and complete() has not run yet.
    bool isRunning() const { return m_running; }

Q_SIGNALS:
    /// The write is over: \a ok when the file is where it belongs, else \a errorString says why.
    void finished(bool ok, const QString &errorString);

protected:
    /*!
        A write of the file \a fileName into a new folder \a folderTemplate (a path ending in
        "XXXXXX", made for the user alone).
    */
    WorkerWrite(const QString &folderTemplate, const QString &fileName, QObject *parent);

    /*!
        Asks the worker on \a link to store the document as workingPath() in \a format (the
        kit's name of a format, such as "docx") with \a filterOptions.
    */
    void send(KelpieLink *link, const QString &format, const QString &filterOptions = QString());
    /// Ends the write without asking the worker: finished(false, \a errorString), from the event
    /// loop.
    void fail(const QString &errorString);

    /*!
        The worker answered: \a saved says whether the kit wrote workingPath(); \a workerLost
        that the worker ended (or its link broke) before it answered. Returns the reason of a
        failure, empty when the file is where it belongs.
    */
    virtual QString complete(bool saved, bool workerLost) = 0;

    /// Removes the private folder now.
    void removeFolder();
    /// The link send() asked, while it is there and the write runs (in complete() too).
    KelpieLink *link() const;

private:
    void end(bool saved, bool workerLost);

    QString m_folder;
    QString m_fileName;
    int m_folderError = 0;
    bool m_running = false;
    // A KelpieLink; as a QObject so that the header does without the link's.
    QPointer<QObject> m_link;
    QMetaObject::Connection m_answer;
    QMetaObject::Connection m_lost;
    QMetaObject::Connection m_broken;
};

} // namespace Viewer
