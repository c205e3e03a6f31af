// The spare worker of the application: one, started when nothing else wants the machine, and
// handed to the next view that opens a document.

#include "sparepool.h"

#include "documentview.h"
#include "kelpielink.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QTimer>

#include <memory>

namespace Viewer {

namespace {

Q_LOGGING_CATEGORY(lcSpare, "mirelle.viewer.spare")

SparePool *s_current = nullptr;

} // namespace

SparePool::SparePool(const QString &program, QObject *parent)
    : QObject(parent)
    , m_program(program.isEmpty() ? DocumentView::defaultWorkerProgram() : program)
    , m_idle(new QTimer(this))
    , m_restart(new QTimer(this))
{
    if (!s_current)
        s_current = this;
    m_idle->setSingleShot(true);
    connect(m_idle, &QTimer::timeout, this, &SparePool::warm);
    m_restart->setSingleShot(true);
    connect(m_restart, &QTimer::timeout, this, &SparePool::warm);
    // The views close their workers then; a spare goes with them, not at the last moment.
    if (QCoreApplication::instance())
        connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
            m_wanted = false;
            m_idle->stop();
            m_restart->stop();
            dropSpare();
        });
}

SparePool::~SparePool()
{
    if (s_current == this)
        s_current = nullptr;
    dropSpare();
}

SparePool *SparePool::current()
{
    return s_current;
}

qint64 SparePool::spareProcessId() const
{
    return m_spare ? m_spare->workerProcessId() : 0;
}

void SparePool::warm()
{
    m_wanted = true;
    m_idle->stop();
    if (m_spare || m_loading)
        return;
    startSpare();
}

void SparePool::warmWhenIdle(QQuickWindow *window, int idleMs)
{
    m_idle->setInterval(idleMs);
    if (!window) {
        m_idle->start();
        return;
    }
    // Every frame puts it off: an animation or a load under way is not idle. Frames are
    // announced from the render thread, so they arrive queued.
    auto frames = std::make_shared<QMetaObject::Connection>();
    *frames = connect(window, &QQuickWindow::frameSwapped, this, [this, frames] {
        if (m_wanted) {
            disconnect(*frames);
            return;
        }
        m_idle->start();
    });
}

void SparePool::startSpare()
{
    m_ready = false;
    m_spare = new KelpieLink(this);
    KelpieLink *spare = m_spare;
    connect(spare, &KelpieLink::officeReady, this, [this] {
        m_ready = true;
        emit spareReady();
    });
    // A spare that could not start is not tried again until the next warm(): a worker that
    // fails at start would otherwise be started over and over.
    connect(spare, &KelpieLink::failed, this, [this](const QString &why) {
        qCWarning(lcSpare) << "The spare worker did not start:" << why;
        m_wanted = false;
        dropSpare();
    });
    connect(spare, &KelpieLink::disconnected, this, [this] {
        qCWarning(lcSpare) << "The spare worker went away";
        m_wanted = false;
        dropSpare();
    });
    spare->startSpare(m_program);
}

void SparePool::dropSpare()
{
    m_ready = false;
    if (!m_spare)
        return;
    KelpieLink *spare = m_spare;
    m_spare = nullptr;
    spare->disconnect(this);
    // The link's going closes the socket and hands the worker to the reaper.
    spare->deleteLater();
}

KelpieLink *SparePool::take(const QString &program)
{
    if (!m_ready || !m_spare || program != m_program || !m_spare->isConnected())
        return nullptr;
    KelpieLink *spare = m_spare;
    m_spare = nullptr;
    m_ready = false;
    spare->disconnect(this);
    spare->setParent(nullptr);
    m_loading = spare;
    // The next spare waits for this load, whatever its end, so that the two do not share
    // the machine while the user waits for the first page.
    connect(spare, &KelpieLink::loadStatus, this, &SparePool::handedOutSettled);
    connect(spare, &KelpieLink::error, this, &SparePool::handedOutSettled);
    connect(spare, &KelpieLink::disconnected, this, &SparePool::handedOutSettled);
    connect(spare, &QObject::destroyed, this, &SparePool::handedOutSettled);
    return spare;
}

void SparePool::handedOutSettled()
{
    if (m_loading)
        m_loading->disconnect(this);
    m_loading = nullptr;
    if (m_wanted && !m_spare)
        m_restart->start(m_restartDelay);
}

} // namespace Viewer
