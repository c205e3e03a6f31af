// Render scheduling, painting into shared memory and the client's office commands.
// The render thread owns every call on the document once it is loaded; the main thread
// owns the pending set, the key bookkeeping and the segments handed to the client.

#include "officeworker.h"

#include "tilesegment.h"
#include "tsanhandoff.h"

#include <LibreOfficeKit/LibreOfficeKit.hxx>

#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QMutexLocker>
#include <QSharedMemory>
#include <QStringList>

#include <climits>
#include <memory>
#include <new>


namespace {

// A short payload leaves the fields it does not reach as they are preset here. The stream
// zeroes what it cannot read, so the presets go back in by where the payload ends.
LoEvent::PayloadMakePage readRenderRequest(const LoEvent::Message &message)
{
    LoEvent::PayloadMakePage payload;
    QDataStream stream(message.payload);
    stream >> payload;

    // Wire offsets: pageIndex 0, rect 4, canvasSize 20, zoom 28, renderRequest 36, end 40.
    const int size = message.payload.size();
    if (size < 20)
        payload.rect = QRect();
    if (size < 28)
        payload.canvasSize = QSize();
    if (size < 40)
        payload.renderRequest = LoEvent::Visible;
    return payload;
}

// right - left + 1 without QRect::width()'s int overflow: the edges come from the client and
// may lie up to 2^32 apart.
qint64 span(int first, int last)
{
    return qint64(last) - first + 1;
}

// The span as the kit's int parameters take it: the low 32 bits, as int arithmetic gave them.
int kitSpan(int first, int last)
{
    return int(quint32(span(first, last)));
}

// A canvas that is not the rectangle's own size means the client zooms: it waits for that one.
bool isHighPriority(const LoEvent::PayloadMakePage &payload)
{
    const QRect &rect = payload.rect;
    return payload.canvasSize.width() != span(rect.left(), rect.right())
            || payload.canvasSize.height() != span(rect.top(), rect.bottom());
}

// Byte count of a canvas, or 0 when no segment or buffer can hold it.
int canvasBytes(const QSize &canvas)
{
    if (canvas.width() <= 0 || canvas.height() <= 0)
        return 0;
    // Both sides may be near 2^31: their product fits in 64 bits, four times it does not.
    const qint64 pixels = qint64(canvas.width()) * canvas.height();
    return pixels > INT_MAX / 4 ? 0 : int(pixels * 4);
}

// The answered segment stays with the main thread until the client gives its key back.
void keepSegment(QMap<QString, QSharedMemory *> &segments, const RenderCommand &cmd)
{
    QSharedMemory *previous = segments.value(cmd.keySharedMem);
    if (previous != cmd.mem)
        delete previous;
    segments.insert(cmd.keySharedMem, cmd.mem);
}

// The fields a page answer and a tile answer share, echoed from the request.
template<typename Payload>
Payload answerFor(const RenderCommand &cmd)
{
    Payload payload;
    payload.pageIndex = cmd.pageIndex;
    payload.zoom = cmd.zoom;
    payload.sharedMemKey = cmd.keySharedMem;
    payload.renderRequest = cmd.renderRequest;
    return payload;
}

// Commands that close the document, its window or frame, or the office itself. The worker's
// document lives as long as the process, so after any of these the next call on it crashes in
// the kit or hangs; the client ends a worker by closing its link instead. The names are
// matched as the office's dispatcher matches them: without arguments, in any case.
bool endsTheDocument(const QByteArray &command)
{
    static const QList<QByteArray> refused {
            ".uno:quit",      ".uno:exitapp",   ".uno:exit",     ".uno:logout",
            ".uno:closedoc",  ".uno:closedocs", ".uno:closewin", ".uno:closeframe",
            ".uno:safemode",
    };
    const int arguments = command.indexOf('?');
    const QByteArray name = (arguments < 0 ? command : command.left(arguments)).trimmed().toLower();
    return refused.contains(name);
}

} // namespace

void OfficeWorker::runCommand(const LoEvent::Message &message)
{
    switch (quint8(message.header.commandType)) {
    case LoEvent::MakePage:
    case LoEvent::MakeTile:
        acceptRenderRequest(message);
        break;
    case LoEvent::ClearTasks:
        clearTasks();
        break;
    case LoEvent::StopRender:
        stopRenderRequest(message);
        break;
    case LoEvent::RemoveSharedMem: {
        QDataStream stream(message.payload);
        QString key;
        stream >> key;
        removeSharedMem(key);
        break;
    }
    case LoEvent::PostUnoCommand:
    case LoEvent::PostKeyEvent:
    case LoEvent::PostMouseEvent:
    case LoEvent::PostSelectEvent:
    case LoEvent::GetTextSelection:
    case LoEvent::SetPart:
    case LoEvent::SaveAs:
    case LoEvent::GetUnoCommandValues:
        addLoCmd(message);
        break;
    default:
        break;
    }
}

void OfficeWorker::addLoCmd(const LoEvent::Message &cmd)
{
    m_workerThread->mutex()->lock();
    m_queueCommands.enqueue(cmd);
    m_workerThread->mutex()->unlock();
    m_workerThread->wake();
}

void OfficeWorker::processingLoCmd(const LoEvent::Message &cmd)
{
    lok::Document *document = m_document.load();
    QDataStream stream(cmd.payload);
    const quint8 type = quint8(cmd.header.commandType);

    LoEvent::PayloadUnoEvent unoEvent;
    if (type == LoEvent::PostUnoCommand || type == LoEvent::GetUnoCommandValues) {
        stream >> unoEvent;
        if (endsTheDocument(unoEvent.command)) {
            qDebug() << "Refused UNO command" << unoEvent.command;
            // A query still gets the answer of a kit that returned nothing.
            if (type == LoEvent::GetUnoCommandValues) {
                unoEvent.arguments = QByteArray();
                sendMessage(LoEvent::Message(LoEvent::CallbakUnoCommand, unoEvent));
            }
            return;
        }
    }

    if (!document) {
        // Nothing to act on: the queries still get the answer of a kit that returned nothing,
        // so a client waiting for a reply is not left hanging.
        qDebug() << "Office command without a document dropped, type" << type;
        if (type == LoEvent::GetTextSelection) {
            sendMessage(LoEvent::Message(LoEvent::CallbackTextSelection, QString()));
        } else if (type == LoEvent::SaveAs) {
            LoEvent::PayloadSaveAs request;
            stream >> request;
            LoEvent::PayloadSaveAsStatus status;
            status.path = request.path;
            status.format = request.format;
            status.status = false;
            sendMessage(LoEvent::Message(LoEvent::SaveAsStatus, status));
        } else if (type == LoEvent::GetUnoCommandValues) {
            unoEvent.arguments = QByteArray();
            sendMessage(LoEvent::Message(LoEvent::CallbakUnoCommand, unoEvent));
        }
        return;
    }

    switch (type) {
    case LoEvent::PostUnoCommand:
        // constData() of an empty array is an empty text, never a null pointer.
        document->postUnoCommand(unoEvent.command.constData(), unoEvent.arguments.constData(),
                                 unoEvent.notifyWhenFinished);
        break;
    case LoEvent::PostKeyEvent: {
        LoEvent::PayloadKeyEvent event;
        stream >> event;
        document->postKeyEvent(event.type, event.charCode, event.keyCode);
        break;
    }
    case LoEvent::PostMouseEvent: {
        LoEvent::PayloadMouseEvent event;
        stream >> event;
        if (event.pageIndex != document->getPart())
            document->setPart(event.pageIndex);
        document->postMouseEvent(event.type, event.x, event.y, event.count, event.buttons,
                                 event.modifier);
        break;
    }
    case LoEvent::PostSelectEvent: {
        LoEvent::PayloadSelectEvent event;
        stream >> event;
        document->setTextSelection(event.type, event.x, event.y);
        break;
    }
    case LoEvent::GetTextSelection: {
        QString mimeType;
        stream >> mimeType;
        const QByteArray text = takeKitText(
                document->getTextSelection(mimeType.toUtf8().constData(), nullptr));
        const QString selection = text.isNull() ? QString() : QString::fromUtf8(text);
        sendMessage(LoEvent::Message(LoEvent::CallbackTextSelection, selection));
        break;
    }
    case LoEvent::SetPart: {
        int part = 0;
        stream >> part;
        if (part != document->getPart())
            document->setPart(part);
        break;
    }
    case LoEvent::SaveAs: {
        LoEvent::PayloadSaveAs request;
        stream >> request;
        const QByteArray path = request.path.toUtf8();
        const QByteArray format = request.format.toUtf8();
        const QByteArray filterOptions = request.filterOptions.toUtf8();
        LoEvent::PayloadSaveAsStatus status;
        status.path = request.path;
        status.format = request.format;
        status.status = document->saveAs(
                path.constData(), format.isEmpty() ? nullptr : format.constData(),
                filterOptions.isEmpty() ? nullptr : filterOptions.constData());
        sendMessage(LoEvent::Message(LoEvent::SaveAsStatus, status));
        break;
    }
    case LoEvent::GetUnoCommandValues:
        unoEvent.arguments = takeKitText(document->getCommandValues(unoEvent.command.constData()));
        sendMessage(LoEvent::Message(LoEvent::CallbakUnoCommand, unoEvent));
        break;
    default:
        break;
    }
}

void OfficeWorker::acceptRenderRequest(const LoEvent::Message &message)
{
    const LoEvent::PayloadMakePage payload = readRenderRequest(message);
    const Task task(payload);
    if (m_pendingTasks.contains(task))
        return;
    m_pendingTasks.insert(task);
    addRenderCmd(RenderCommand(payload, true, makeKey()), isHighPriority(payload));
    setProcessingStatus(true);
}

void OfficeWorker::stopRenderRequest(const LoEvent::Message &message)
{
    const LoEvent::PayloadMakePage payload = readRenderRequest(message);
    const Task task(payload);
    removeRenderCmd(task, isHighPriority(payload));
    m_pendingTasks.remove(task);
    if (m_pendingTasks.isEmpty())
        setProcessingStatus(false);
}

void OfficeWorker::clearTasks()
{
    clearRenderCmd();
    m_pendingTasks.clear();
    setProcessingStatus(false);
}

void OfficeWorker::addRenderCmd(const RenderCommand &cmd, bool high)
{
    m_workerThread->mutex()->lock();
    if (high)
        m_highRenderCommands.enqueue(cmd);
    else
        m_lowRenderCommands.push(cmd);
    m_workerThread->mutex()->unlock();
    m_workerThread->wake();
}

namespace {
template<typename Container>
void removeFirstMatch(Container &commands, const OfficeWorker::Task &task)
{
    for (int i = 0; i < commands.size(); ++i) {
        if (OfficeWorker::Task(commands.at(i)) == task) {
            commands.removeAt(i);
            return;
        }
    }
}
} // namespace

void OfficeWorker::removeRenderCmd(const Task &task, bool high)
{
    QMutexLocker locker(m_workerThread->mutex());
    if (high)
        removeFirstMatch(m_highRenderCommands, task);
    else
        removeFirstMatch(m_lowRenderCommands, task);
}

void OfficeWorker::clearRenderCmd()
{
    QMutexLocker locker(m_workerThread->mutex());
    m_highRenderCommands.clear();
    m_lowRenderCommands.clear();
}

void OfficeWorker::processing()
{
    QMutex *mutex = m_workerThread->mutex();
    while (!m_workerThread->isStoped()) {
        LoEvent::Message officeCommand;
        bool haveOfficeCommand = false;
        RenderCommand renderCommand;

        mutex->lock();
        if (m_workerThread->isStoped()) {
            mutex->unlock();
            break;
        }
        if (m_queueCommands.isEmpty() && m_highRenderCommands.isEmpty()
            && m_lowRenderCommands.isEmpty())
            m_workerThread->waitCondition()->wait(mutex);
        if (!m_queueCommands.isEmpty()) {
            officeCommand = m_queueCommands.dequeue();
            haveOfficeCommand = true;
        } else if (!m_highRenderCommands.isEmpty()) {
            renderCommand = m_highRenderCommands.dequeue();
        } else if (!m_lowRenderCommands.isEmpty()) {
            renderCommand = m_lowRenderCommands.pop();
        }
        mutex->unlock();

        if (haveOfficeCommand)
            processingLoCmd(officeCommand);
        else if (renderCommand.pageIndex != -1)
            processingRenderCmd(renderCommand);
    }
}

void OfficeWorker::finishTask(const RenderCommand &cmd)
{
    m_pendingTasks.remove(Task(cmd));
    if (m_pendingTasks.isEmpty())
        setProcessingStatus(false);
}

void OfficeWorker::setProcessingStatus(bool processing)
{
    if (processing == m_processing)
        return;
    m_processing = processing;
    sendMessage(LoEvent::Message(LoEvent::ProcessingStatus, processing));
}

QString OfficeWorker::makeKey()
{
    if (!m_availableKeyList.isEmpty())
        return m_availableKeyList.dequeue();
    // Workers of one user share the temporary folder and with it the key space.
    return TileSegment::workerKey(QCoreApplication::applicationPid(), ++m_countKey);
}

void OfficeWorker::processingRenderCmd(const RenderCommand &cmd)
{
    lok::Document *document = m_document.load();
    const int bytes = canvasBytes(cmd.canvasSize);
    // A request that gets no answer must still leave the pending set, on the main thread.
    const auto finishUnanswered = [this, &cmd] {
        TsanHandOff::queued();
        QMetaObject::invokeMethod(this, "renderedNotVisible", Qt::AutoConnection,
                                  Q_ARG(RenderCommand, cmd));
    };
    if (!document || bytes == 0) {
        // Never hand the kit a canvas it cannot paint: its painters crash on those.
        if (document)
            qDebug() << "Bad canvas" << cmd.canvasSize << "for" << cmd.keySharedMem;
        finishUnanswered();
        return;
    }

    const bool visible = (cmd.renderRequest & LoEvent::Visible) == LoEvent::Visible;
    std::unique_ptr<TileSegment> mem;
    std::unique_ptr<unsigned char[]> privateBuffer;
    unsigned char *buffer = nullptr;
    if (visible) {
        // Our keys are ours alone and their files go with their segments, so a key file that
        // is there belongs to someone else, who may still be using it: it is left alone.
        mem = TileSegment::create(cmd.keySharedMem, bytes);
        if (!mem) {
            qDebug() << "Not make shared memory" << cmd.keySharedMem << cmd.canvasSize;
            finishUnanswered();
            return;
        }
        buffer = mem->pixels();
        mem->prefault();
        QMutexLocker locker(&m_paintingLock);
        m_painting = mem.get();
    } else {
        // Up to 2 GiB: a failed allocation is a failed request, not the end of the worker.
        privateBuffer.reset(new (std::nothrow) unsigned char[bytes]);
        buffer = privateBuffer.get();
        if (!buffer) {
            qDebug() << "Not make paint buffer" << cmd.keySharedMem << cmd.canvasSize;
            finishUnanswered();
            return;
        }
    }

    const int w = cmd.canvasSize.width();
    const int h = cmd.canvasSize.height();
    const QRect &r = cmd.rect;
    const int tileWidth = kitSpan(r.left(), r.right());
    const int tileHeight = kitSpan(r.top(), r.bottom());
    switch (document->getDocumentType()) {
    case LOK_DOCTYPE_SPREADSHEET:
        document->setClientZoom(w, h, tileWidth, tileHeight);
        document->paintPartTile(buffer, cmd.pageIndex, w, h, r.left(), r.top(), tileWidth,
                                tileHeight);
        break;
    case LOK_DOCTYPE_PRESENTATION:
        document->paintPartTile(buffer, cmd.pageIndex, w, h, r.left(), r.top(), tileWidth,
                                tileHeight);
        break;
    default:
        document->paintTile(buffer, w, h, r.left(), r.top(), tileWidth, tileHeight);
        break;
    }

    if (!visible) {
        finishUnanswered();
        return;
    }

    {
        QMutexLocker locker(&m_paintingLock);
        m_painting = nullptr;
    }
    RenderCommand answer(cmd);
    // From here on the handle belongs to the main thread, which deletes it.
    mem->moveToThread(thread());
    answer.mem = mem.release();
    TsanHandOff::queued();
    QMetaObject::invokeMethod(this, cmd.renderPart ? "partRendered" : "fullRendered",
                              Qt::AutoConnection, Q_ARG(RenderCommand, answer));
}

void OfficeWorker::partRendered(RenderCommand cmd)
{
    TsanHandOff::delivered();
    keepSegment(m_sharedMemoryList, cmd);
    LoEvent::PayloadNewTile tile = answerFor<LoEvent::PayloadNewTile>(cmd);
    tile.rect = cmd.rect;
    tile.canvasSize = cmd.canvasSize;
    sendMessage(LoEvent::Message(LoEvent::NewTile, tile));
    finishTask(cmd);
}

void OfficeWorker::fullRendered(RenderCommand cmd)
{
    TsanHandOff::delivered();
    keepSegment(m_sharedMemoryList, cmd);
    LoEvent::PayloadNewPage page = answerFor<LoEvent::PayloadNewPage>(cmd);
    page.size = cmd.canvasSize;
    sendMessage(LoEvent::Message(LoEvent::NewPage, page));
    finishTask(cmd);
}

void OfficeWorker::renderedNotVisible(RenderCommand cmd)
{
    TsanHandOff::delivered();
    finishTask(cmd);
}

void OfficeWorker::removeSharedMem(const QString &key)
{
    // Queued for reuse, a key that is not ours or is free already would be handed out under
    // someone else's segment or twice; an empty one would never make a segment at all.
    const int number = TileSegment::workerKeyNumber(key, QCoreApplication::applicationPid());
    if (number == 0 || number > m_countKey || m_availableKeyList.contains(key)) {
        qDebug() << "RemoveSharedMem ignored, not a key handed out:" << key;
        return;
    }
    delete m_sharedMemoryList.take(key);
    m_availableKeyList.enqueue(key);
}

void OfficeWorker::releaseSharedMemory()
{
    // A tile may be in the painter's hands or already on its way here: let the render thread
    // finish its item (a tile takes milliseconds; an office command holds no segment, so we do
    // not wait long for one), then take in the answers it queued before dropping everything.
    m_workerThread->requestStop();
    if (!m_workerThread->wait(2000))
        removeSegmentInPaint();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    qDeleteAll(m_sharedMemoryList);
    m_sharedMemoryList.clear();
}

void OfficeWorker::removeSegmentInPaint()
{
    // System V segments outlive their process; the painter's mapping stays valid until we
    // exit, which is next. The lock is kept until then, so that the painter cannot hand the
    // segment over or drop it meanwhile. Our handles take no Qt lock, so no semaphore goes too.
    m_paintingLock.lock();
    if (!m_painting)
        return;
    TileSegment::removeByKeyFile(m_painting->nativeKey());
}
