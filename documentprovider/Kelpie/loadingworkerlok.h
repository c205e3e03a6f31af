#pragma once

#include <QByteArray>
#include <QObject>
#include <QRunnable>
#include <QString>

namespace lok {
class Office;
} // namespace lok

/*!
    Loads the worker's document on a pool thread.

    The office kit blocks in its load call for as long as the load takes, so it runs off the
    main thread; progress and the result come back as queued signals, in emission order.
    The pool deletes the item once run() has returned.
*/
class LoadingWorkerLok : public QObject, public QRunnable
{
    Q_OBJECT
public:
    /// \a office is borrowed; \a url is handed to the kit unchanged (a path or a file URL).
    LoadingWorkerLok(lok::Office *office, const QByteArray &url);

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
    /// The loaded lok::Document, heap-allocated and never freed, or null when loading failed.
    void documentReady(void *pointer);

private:
    void answerPasswordRequest(int nType, const char *pPayload);

    lok::Office *m_office = nullptr;
    QByteArray m_url;
};
