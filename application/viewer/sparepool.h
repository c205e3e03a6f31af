#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class KelpieLink;
class QQuickWindow;
class QTimer;

namespace Viewer {

/*!
    \brief Keeps one spare office worker: started with the office kit up and no document, so
    that opening a document costs only the document's own load.

    The application owns one pool; current() finds it. warm() starts the spare (never more
    than one); a DocumentView takes it with take() when it opens a document, and the pool
    starts the next spare once the taken one has loaded its document (or failed to, or gone),
    so that starting it does not slow that load. The spare ends with the pool, and with the
    application: its link closes and KelpieLink's reaping sees the worker to its end.
*/
class SparePool : public QObject
{
    Q_OBJECT
public:
    /// How long the window must have drawn nothing before warmWhenIdle() starts the spare.
    static constexpr int DefaultIdleDelay = 500;

    /// A pool of spares of \a program (empty: the view's default worker).
    explicit SparePool(const QString &program = QString(), QObject *parent = nullptr);
    /// Closes the spare; its worker ends by itself and is reaped.
    ~SparePool() override;

    /// The application's pool: the first one made that still exists, or null.
    static SparePool *current();

    /// The worker program the spares run.
    QString program() const { return m_program; }

    /// How long after a taken spare's load the next one starts (milliseconds).
    void setRestartDelay(int milliseconds) { m_restartDelay = milliseconds; }
    int restartDelay() const { return m_restartDelay; }

    /*!
        Starts a spare unless one is there, starting, or the last one taken is still loading;
        from now on the pool keeps one.
    */
    void warm();
    /*!
        Calls warm() once \a window has shown a frame and then drawn nothing for \a idleMs: the
        list is on screen and the application has nothing else to do. With a null window
        (a prestarted application, whose window stays hidden) after \a idleMs.
    */
    void warmWhenIdle(QQuickWindow *window, int idleMs = DefaultIdleDelay);

    /// Whether a spare is up and waits for a document.
    bool isReady() const { return m_ready; }
    /// The spare's process id, 0 when there is none.
    qint64 spareProcessId() const;

    /*!
        Hands over the ready spare for \a program: the caller takes the link (and sets its
        parent) and names the document with KelpieLink::loadDocument(). Null when no spare of
        that program is ready.
    */
    KelpieLink *take(const QString &program);

Q_SIGNALS:
    /// A spare's office is up; take() can hand it over.
    void spareReady();

private:
    void startSpare();
    void dropSpare();
    void handedOutSettled();

    QString m_program;
    KelpieLink *m_spare = nullptr;
    bool m_ready = false;
    bool m_wanted = false;
    int m_restartDelay = DefaultIdleDelay;
    // The spare taken last, until its load has ended.
    QPointer<KelpieLink> m_loading;
    QTimer *m_idle = nullptr;
    QTimer *m_restart = nullptr;
};

} // namespace Viewer
