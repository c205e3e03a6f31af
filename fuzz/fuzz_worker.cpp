// The worker's incoming framing and command dispatch fed arbitrary bytes, in this process,
// against the stand-in office kit with a loaded document: render requests are painted and
// office commands run on the real render thread. Every input starts from fresh framing and
// leaves the worker as it found it: render thread idle, answers delivered, segments released,
// keys, pending set and send queue emptied.

#include "framereader.h"
#include "fuzzsupport.h"
#include "lokdoublecontrol.h"
#include "officeworker.h"
#include "workerthread.h"

#include <LibreOfficeKit/LibreOfficeKit.hxx>

#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSharedMemory>
#include <QThread>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Painted bytes one input may ask for. The stand-in writes every pixel and the worker prefaults
// every shared segment, so a few canvases near 2 GiB would end the run on the memory limit
// rather than on a fault; such inputs are skipped.
constexpr qint64 paintBudget = 32 * 1024 * 1024;

// What the worker's painter would allocate for a request: 0 where it refuses the canvas.
qint64 paintBytes(const QSize &canvas)
{
    if (canvas.width() <= 0 || canvas.height() <= 0)
        return 0;
    const qint64 pixels = qint64(canvas.width()) * canvas.height();
    return pixels > INT_MAX / 4 ? 0 : pixels * 4;
}

// Cuts the frames as the worker's framing does and adds up the canvases asked for.
qint64 requestedPaintBytes(const QByteArray &input)
{
    qint64 total = 0;
    for (const LoEvent::Message &message : LoEvent::FrameReader::split(input)) {
        const quint8 type = quint8(message.header.commandType);
        if (type == LoEvent::MakePage || type == LoEvent::MakeTile) {
            LoEvent::PayloadMakePage request;
            QDataStream stream(message.payload);
            stream >> request;
            total += paintBytes(request.canvasSize);
        }
    }
    return total;
}

void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // The worker forwards its log to the client; here nobody reads it.
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "fatal: %s\n", qPrintable(message));
        std::abort();
    }
}

[[noreturn]] void fail(const char *what)
{
    FuzzSupport::fail("fuzz_worker", what);
}

} // namespace

// Reaches into the worker through its friend declaration: the framing hook and the state that
// has to be put back between inputs.
class WorkerFuzzHarness
{
public:
    bool start();
    void run(const QByteArray &input);

private:
    bool renderThreadHasWork();
    void settle();
    void checkBookkeeping();
    void reset();

    std::unique_ptr<LokDoubleSandbox> m_sandbox;
    std::unique_ptr<OfficeWorker> m_worker;
};

bool WorkerFuzzHarness::start()
{
    m_sandbox = std::make_unique<LokDoubleSandbox>();
    if (!m_sandbox->isValid())
        return false;
    // Key, mouse and UNO input make the stand-in call back from the render thread, and both
    // queries answer with text, so those paths carry data too.
    const LokDoubleScript script = LokDoubleScript()
                                           .addCallback(LokDoubleScript::OnKeyEvent, 0,
                                                        "0, 0, 1000, 1000")
                                           .addCallback(LokDoubleScript::OnMouseEvent, 1, "")
                                           .addCallback(LokDoubleScript::OnUnoCommand, 8,
                                                        ".uno:Bold=true")
                                           .setTextSelection("selected")
                                           .setCommandValues("{\"commandName\":\".uno:X\"}");
    if (!m_sandbox->writeScript(script))
        return false;
    m_sandbox->applyToThisProcess();
    // The stand-in appends a line per call to its log: millions of them in a fuzzing run.
    qunsetenv("LOKDOUBLE_LOG");

    // Under a package's name the worker would refuse these bytes, which are no package.
    const QString document = QFileInfo(m_sandbox->scriptPath()).absolutePath()
            + QStringLiteral("/document.txt");
    QFile file(document);
    if (!file.open(QIODevice::WriteOnly) || file.write("stand-in") < 0)
        return false;
    file.close();

    m_worker = std::make_unique<OfficeWorker>(
            QStringLiteral("kelpie-fuzz-%1").arg(QCoreApplication::applicationPid()));
    QByteArray url = QFile::encodeName(document);
    m_worker->loadDocument(url.data());
    QElapsedTimer timer;
    timer.start();
    while (!m_worker->m_document.load() && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!m_worker->m_document.load())
        return false;
    reset();
    return true;
}

void WorkerFuzzHarness::run(const QByteArray &input)
{
    FuzzSupport::frameInput("fuzz_worker", input,
                            [this](QIODevice *device) { m_worker->drainFrames(device); });
    settle();
    checkBookkeeping();
    reset();
}

void WorkerFuzzHarness::checkBookkeeping()
{
    // With the render thread idle and its answers delivered, only requests for page -1 (never
    // rendered) may still be pending, and the status the client was told says whether any is.
    for (const OfficeWorker::Task &task : qAsConst(m_worker->m_pendingTasks)) {
        if (task.pageNumber != -1)
            fail("a request stays pending after it was answered");
    }
    if (m_worker->m_processing == m_worker->m_pendingTasks.isEmpty())
        fail("the processing status disagrees with the pending requests");
}

bool WorkerFuzzHarness::renderThreadHasWork()
{
    QMutexLocker locker(m_worker->m_workerThread->mutex());
    return !m_worker->m_queueCommands.isEmpty() || !m_worker->m_highRenderCommands.isEmpty()
            || !m_worker->m_lowRenderCommands.isEmpty();
}

void WorkerFuzzHarness::settle()
{
    // Part 0 again for the next input; as an office command it runs on the render thread.
    m_worker->addLoCmd(LoEvent::Message(LoEvent::SetPart, 0));
    while (renderThreadHasWork()) {
        QCoreApplication::sendPostedEvents();
        QThread::yieldCurrentThread();
    }
    // The loop takes one item at a time: once this no-op is taken, the item before it has
    // finished and queued its answer.
    m_worker->addLoCmd(LoEvent::Message());
    while (renderThreadHasWork())
        QThread::yieldCurrentThread();
    QCoreApplication::sendPostedEvents();
}

void WorkerFuzzHarness::reset()
{
    // As if the client had given back every key it holds.
    const QStringList keys = m_worker->m_sharedMemoryList.keys();
    for (const QString &key : keys)
        m_worker->removeSharedMem(key);
    // Their segments go too, so that no input paints into one an earlier input left.
    m_worker->m_keptSegments.clear();
    m_worker->m_availableKeyList.clear();
    m_worker->m_countKey = 0;
    m_worker->m_pendingTasks.clear();
    m_worker->m_processing = false;
    m_worker->m_sendQueue.clear();
}

namespace {
WorkerFuzzHarness *s_harness = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Q_UNUSED(argc)
    qInstallMessageHandler(quietMessages);
    FuzzSupport::makeApplication((*argv)[0]);
    s_harness = new WorkerFuzzHarness;
    if (!s_harness->start())
        fail("the worker did not load its document from the stand-in kit");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data),
                                                     int(qMin<size_t>(size, INT_MAX)));
    if (requestedPaintBytes(input) > paintBudget)
        return -1;
    s_harness->run(input);
    return 0;
}
