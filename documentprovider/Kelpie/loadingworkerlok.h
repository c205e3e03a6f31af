#pragma once

#include "loevent.h"

#include <QByteArray>
#include <QObject>
#include <QRunnable>
#include <QString>
#include <QVector>

#include <functional>

namespace lok {
class Document;
class Office;
} // namespace lok

/*!
    Loads the worker's document on a pool thread and sets it up there.

    The office kit blocks in its load call for as long as the load takes, so it runs off the
    main thread; progress and the result come back as queued signals, in emission order.
    Every kit call of the load, the set-up included, is made on this one thread and is over
    before the result is handed on, so the thread that takes the document over is the only one
    in the kit from then on, and the main thread never waits for the kit.
    The pool deletes the item once run() has returned.
*/
class LoadingWorkerLok : public QObject, public QRunnable
{
    Q_OBJECT
public:
    /// Sets a loaded document up on the loader's thread and describes it to the client.
    using SetUp = std::function<QVector<LoEvent::Message>(lok::Document *)>;
    /*!
        Asks for the password of a LoEvent::PasswordKind on the loader's thread and waits for
        it: its UTF-8 bytes, or a null array for none.
    */
    using AskPassword = std::function<QByteArray(int kind)>;

    /*!
        \a office is borrowed; \a url is handed to the kit unchanged (a path or a file URL);
        \a setUp runs on the loader's thread after a load that gave a document; \a askPassword
        answers the kit's password questions (none when it is empty).
    */
    LoadingWorkerLok(lok::Office *office, const QByteArray &url, SetUp setUp,
                     AskPassword askPassword = AskPassword());

    void run() override;

    /// The office callback while loading; \a pData is the LoadingWorkerLok.
    static void progressCallback(int nType, const char *pPayload, void *pData);

Q_SIGNALS:
    /// Load progress in percent, as the kit reports it.
    void progress(int percent);
    /// The kit asked for the password that opens the document; emitted before documentReady().
    void passwordRequested();
    /// The kit's error text of a failed load; emitted just before documentReady(nullptr).
    void loadFailed(const QString &errorText);
    /*!
        The loaded lok::Document, heap-allocated and never freed, set up and described by
        \a description; or null and an empty description when loading failed. The loader is
        done with the kit when it emits this.
    */
    void documentReady(void *pointer, const QVector<LoEvent::Message> &description);

private:
    void answerPasswordRequest(int nType, const char *pPayload);

    lok::Office *m_office = nullptr;
    QByteArray m_url;
    SetUp m_setUp;
    AskPassword m_askPassword;
};
