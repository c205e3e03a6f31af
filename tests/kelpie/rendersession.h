#pragma once

#include "kelpieclient.h"
#include "lokdoublecontrol.h"

#include <QList>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QStringList>

/*!
    One worker process running on the stand-in kit, with a gate on every paint, and the
    client that drives it. Paints are numbered from 1 by the stand-in; a paint waits until
    the test releases its number, so the test decides what is queued while the render
    thread is busy.
*/
class RenderSession
{
public:
    RenderSession();

    /*!
        Starts the worker on \a script (a gate is added) and, with \a waitForLoad, waits
        for the end of the load; otherwise until the worker is ready.
    */
    bool start(LokDoubleScript script = LokDoubleScript(), bool waitForLoad = true);
    /// Sets \a name to \a value in the worker's environment; for start() to come.
    void setWorkerVariable(const QString &name, const QString &value);
    /// Lets a load held by LokDoubleScript::holdLoad() go on.
    void releaseLoad() const { m_sandbox.gate().releaseLoad(); }

    KelpieClient &client() { return m_client; }
    /// The \a n th new key the worker draws (1-based): "LOK_", its process id, the number.
    QString key(int n) const;
    LokDoubleLog log() const { return m_sandbox.log(); }

    /// A request for \a rect of \a page painted at \a canvas pixels.
    static LoEvent::PayloadMakePage request(int page, const QRect &rect, const QSize &canvas,
                                            qreal zoom = 1.0,
                                            LoEvent::RenderRequestFlags flags = LoEvent::Visible);
    /// A low-priority request: the canvas has the rectangle's own size.
    static LoEvent::PayloadMakePage low(const QRect &rect);
    /// A high-priority request: the canvas is half the rectangle's size.
    static LoEvent::PayloadMakePage high(const QRect &rect);

    void make(const LoEvent::PayloadMakePage &request);
    void stop(const LoEvent::PayloadMakePage &request);

    /// Far below every test's tiles: a paint there keeps the render thread busy.
    static QRect blockerRect();
    /*!
        Asks for blockerRect() at low priority and waits until its paint has begun and hangs in
        the gate, so that what a test asks for next waits in the containers. Returns the paint's
        number, or -1.
    */
    int holdRenderThread();
    /// Waits until at least \a count NewTile answers have come since the log was last cleared.
    bool waitForTiles(int count, int timeoutMs = 10000);

    /// Number of paints begun so far.
    int paints() const;
    /// Waits until paint \a number has begun (it then waits for its release).
    bool waitForPaint(int number, int timeoutMs = 10000) const;
    /// Releases the paints \a from to \a to, both included.
    void release(int from, int to);
    /// The tile rectangles ("x,y,w,h") of the paints after paint \a after, in paint order.
    QStringList paintedAfter(int after) const;
    /// The log lines after paint \a after that match \a pattern (paints and office calls).
    QStringList callsAfter(int after, const QRegularExpression &pattern) const;

    /// The ProcessingStatus values received since the client's log was last cleared.
    QList<bool> statuses() const;
    /// The NewTile answers received since the client's log was last cleared.
    QVector<LoEvent::PayloadNewTile> tiles() const;
    /// Gives every answered key back, waits for the worker to have read them, clears the log.
    bool giveBackAll();
    /*!
        Makes sure everything sent so far has been handled: an office command goes
        before any waiting render request, so once the stand-in logs it the main thread
        has dispatched all earlier messages.
    */
    bool sync(int timeoutMs = 10000);
    /*!
        Brings the worker back to idle after a test, also a failed one: clears its requests,
        lets the paints under way finish and gives every key back.
    */
    bool settle();

    /// "x,y,w,h" as the stand-in logs a tile.
    static QString tileText(const QRect &rect);

private:
    LokDoubleSandbox m_sandbox;
    KelpieClient m_client;
    QProcessEnvironment m_variables;
    int m_syncs = 0;
};
