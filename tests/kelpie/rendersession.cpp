#include "rendersession.h"

#include "tilesegment.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString WorkerWithDouble = QStringLiteral(KELPIE_DOUBLE_PROGRAM);

// Capture 1 is the paint's number, capture 2 its rectangle in the form tileText() produces. Both
// paintTile and paintPartTile lines match.
const QRegularExpression PaintBegin(
        QStringLiteral("^paint(?:Part)?Tile begin #(\\d+).* tile=(-?\\d+,-?\\d+,-?\\d+,-?\\d+) "));

// Key codes of the marker key events sync() sends; far from anything a test types.
constexpr int SyncKeyCode = 7000;

} // namespace

RenderSession::RenderSession() = default;

bool RenderSession::start(LokDoubleScript script, bool waitForLoad)
{
    if (!m_sandbox.isValid())
        return false;
    // The gate has to be in the script before it is written, since the worker gets the script as a
    // file.
    script.setGate(m_sandbox.gate().directory());
    if (!m_sandbox.writeScript(script))
        return false;
    // The worker only tests that its document exists; the stand-in loads whatever it is given.
    const QString document = QFileInfo(m_sandbox.scriptPath())
                                     .dir()
                                     .filePath(QStringLiteral("document.odt"));
    QFile file(document);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.close();
    QProcessEnvironment environment = m_sandbox.environment();
    // Inserted last, so a variable set by the test replaces the sandbox's one of the same name.
    environment.insert(m_variables);
    m_client.setProcessEnvironment(environment);
    if (!m_client.start(WorkerWithDouble, document, 30000)) {
        qWarning() << "worker did not start:" << m_client.errorString();
        return false;
    }
    // A script that holds the load needs waitForLoad false: LoadStatus marks the end of the load,
    // and the caller can release it only after this returns.
    return m_client.waitForMessages(waitForLoad ? LoEvent::LoadStatus : LoEvent::OfficeReady, 1,
                                    30000);
}

void RenderSession::setWorkerVariable(const QString &name, const QString &value)
{
    m_variables.insert(name, value);
}

// Valid for the current process only; without a process the key is built with process id 0.
QString RenderSession::key(int n) const
{
    const qint64 pid = m_client.process() ? m_client.process()->processId() : 0;
    return TileSegment::workerKey(pid, n);
}

LoEvent::PayloadMakePage RenderSession::request(int page, const QRect &rect, const QSize &canvas,
                                                qreal zoom, LoEvent::RenderRequestFlags flags)
{
    return KelpieClient::renderRequest(page, rect, canvas, zoom, flags);
}

LoEvent::PayloadMakePage RenderSession::low(const QRect &rect)
{
    return request(0, rect, rect.size());
}

LoEvent::PayloadMakePage RenderSession::high(const QRect &rect)
{
    return request(0, rect, rect.size() / 2);
}

void RenderSession::make(const LoEvent::PayloadMakePage &request)
{
    m_client.makeTile(request);
}

void RenderSession::stop(const LoEvent::PayloadMakePage &request)
{
    m_client.stopRender(request);
}

QRect RenderSession::blockerRect()
{
    return QRect(0, 90000, 256, 256);
}

int RenderSession::holdRenderThread()
{
    // Counted before the request is sent: with three paints logged, the blocker is paint 4. This
    // holds only while no other request is waiting, as that one could take the number.
    const int number = paints() + 1;
    make(low(blockerRect()));
    return waitForPaint(number) ? number : -1;
}

bool RenderSession::waitForTiles(int count, int timeoutMs)
{
    // Counts all answers in the client's log, the blocker's included: four tiles queued behind it
    // need a count of 5.
    return client().waitFor([this, count] { return tiles().size() >= count; }, timeoutMs);
}

int RenderSession::paints() const
{
    int count = 0;
    for (const QString &line : log().lines()) {
        if (PaintBegin.match(line).hasMatch())
            ++count;
    }
    return count;
}

bool RenderSession::waitForPaint(int number, int timeoutMs) const
{
    // The space after the number keeps paint 1 from matching "#12".
    return log().waitFor(
            QRegularExpression(QStringLiteral("^paint(?:Part)?Tile begin #%1 ").arg(number)),
            timeoutMs);
}

void RenderSession::release(int from, int to)
{
    // What the test sent before must be accepted before a paint ends, or the answer could
    // overtake it.
    if (!m_client.waitUntilRead())
        qWarning() << "the worker did not read what was sent";
    for (int number = from; number <= to; ++number)
        m_sandbox.gate().release(number);
}

QStringList RenderSession::paintedAfter(int after) const
{
    QStringList painted;
    for (const QString &line : log().lines()) {
        const QRegularExpressionMatch match = PaintBegin.match(line);
        // Numbers are compared, not positions in the log, so 0 gives every paint.
        if (match.hasMatch() && match.captured(1).toInt() > after)
            painted << match.captured(2);
    }
    return painted;
}

QStringList RenderSession::callsAfter(int after, const QRegularExpression &pattern) const
{
    QStringList calls;
    // With 0 there is no paint to look for, so calls logged before the first paint count too.
    // Otherwise collecting starts on the line after that paint's begin, and a paint that never
    // began gives an empty list.
    bool counting = after == 0;
    for (const QString &line : log().lines()) {
        const QRegularExpressionMatch paint = PaintBegin.match(line);
        if (!counting && paint.hasMatch() && paint.captured(1).toInt() == after) {
            counting = true;
            continue;
        }
        if (counting && pattern.match(line).hasMatch())
            calls << line;
    }
    return calls;
}

QList<bool> RenderSession::statuses() const
{
    QList<bool> values;
    for (const LoEvent::Message &message : m_client.messages(LoEvent::ProcessingStatus))
        values << LoEvent::decode<bool>(message);
    return values;
}

QVector<LoEvent::PayloadNewTile> RenderSession::tiles() const
{
    QVector<LoEvent::PayloadNewTile> answers;
    for (const LoEvent::Message &message : m_client.messages(LoEvent::NewTile))
        answers << LoEvent::decode<LoEvent::PayloadNewTile>(message);
    return answers;
}

bool RenderSession::giveBackAll()
{
    // The keys are known only from the client's log, so it must not be cleared before they are all
    // given back.
    for (const LoEvent::PayloadNewTile &tile : tiles())
        m_client.removeSharedMem(tile.sharedMemKey);
    const bool synced = sync();
    m_client.clearLog();
    return synced;
}

bool RenderSession::sync(int timeoutMs)
{
    // Every call uses a new code, 7001 first, then 7002; a repeated one would be found in the log
    // at once from the earlier call, and nothing would be waited for.
    const int code = SyncKeyCode + ++m_syncs;
    m_client.postKeyEvent(1, 0, code);
    return log().waitFor(QRegularExpression(QStringLiteral("^postKeyEvent 1 0 %1$").arg(code)),
                         timeoutMs);
}

bool RenderSession::settle()
{
    // Release files stay, so only paints already begun are released: a later test's paints
    // must still wait for it.
    m_client.clearTasks();
    // A further paint may begin after paints() was counted and then hang in the gate. If 3 were
    // released and paint 4 has begun since, the next attempt counts again and releases 4 as well.
    // Twenty attempts of 500 ms bound the waiting in sync() to about ten seconds.
    for (int attempt = 0; attempt < 20; ++attempt) {
        release(1, paints());
        if (sync(500))
            return giveBackAll();
    }
    return false;
}

QString RenderSession::tileText(const QRect &rect)
{
    return QStringLiteral("%1,%2,%3,%4")
            .arg(rect.left())
            .arg(rect.top())
            .arg(rect.width())
            .arg(rect.height());
}
