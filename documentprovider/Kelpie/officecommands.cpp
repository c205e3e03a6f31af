// The client's office commands: dispatch of every message the client sends, and the commands
// that act on the document, which run on the render thread one at a time, before any waiting
// render request.

#include "officeworker.h"

#include "commandcheck.h"
#include "tsanhandoff.h"
#include "workerthread.h"

#include <LibreOfficeKit/LibreOfficeKit.hxx>

#include <QByteArray>
#include <QDataStream>
#include <QDebug>
#include <QString>

// Called with each client message. Commands that act on the document are only queued here, for
// processingLoCmd() to run on the render thread; the others are handled at once. A type with no
// case is dropped without a reply.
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
    // These nine types are the ones processingLoCmd() has a case for. A type added here without a
    // case there would be queued and then silently ignored.
    case LoEvent::PostUnoCommand:
    case LoEvent::PostKeyEvent:
    case LoEvent::PostMouseEvent:
    case LoEvent::PostSelectEvent:
    case LoEvent::GetTextSelection:
    case LoEvent::SetPart:
    case LoEvent::SaveAs:
    case LoEvent::GetUnoCommandValues:
    case LoEvent::Paste:
        addLoCmd(message);
        break;
    case LoEvent::LoadDocument:
        loadRequested(message);
        break;
    // Not queued: the loader thread is blocked in askPassword() until passwordReplied() wakes it.
    // processingLoCmd() has no case for a reply, so a queued one would be lost and the load would
    // go on waiting.
    case LoEvent::PasswordReply:
        passwordReplied(message);
        break;
    default:
        break;
    }
}

void OfficeWorker::addLoCmd(const LoEvent::Message &cmd)
{
    // The worker thread's mutex guards m_queueCommands. Commands are appended, so a SetPart sent
    // before a PostKeyEvent stays ahead of it. The lock is released before wake() is called.
    m_workerThread->mutex()->lock();
    m_queueCommands.enqueue(cmd);
    m_workerThread->mutex()->unlock();
    m_workerThread->wake();
}

void OfficeWorker::processingLoCmd(const LoEvent::Message &cmd)
{
    // Read once, so the whole command works with one pointer. It stays null until documentLoaded()
    // stores a loaded document, and for good if the load fails.
    lok::Document *document = m_document.load();
    QDataStream stream(cmd.payload);
    const quint8 type = quint8(cmd.header.commandType);

    LoEvent::PayloadUnoEvent unoEvent;
    // Only these two types are decoded here; for the rest the stream still stands at its start,
    // and their own branches read the payload. The refusal comes before the document check, so a
    // refused query is answered exactly once, document or not.
    if (type == LoEvent::PostUnoCommand || type == LoEvent::GetUnoCommandValues) {
        stream >> unoEvent;
        if (isRefusedCommand(unoEvent.command)) {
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
        // SaveAs and the two queries get a reply; posted events, SetPart and Paste have none and
        // just go.
        if (type == LoEvent::GetTextSelection) {
            sendMessage(LoEvent::Message(LoEvent::CallbackTextSelection, QString()));
        } else if (type == LoEvent::SaveAs) {
            // Decoded only to echo the path and format, which tell the client which save failed.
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
        // Has to follow the search, whose text edit it ends; endFindTextEdit() itself decides
        // whether the document and the marks setting call for it.
        if (unoEvent.command == ".uno:ExecuteSearch")
            endFindTextEdit(document);
        break;
    case LoEvent::PostKeyEvent: {
        LoEvent::PayloadKeyEvent event;
        stream >> event;
        if (isRefusedKeyEvent(event.keyCode)) {
            qDebug() << "Refused key event" << event.type << event.charCode << event.keyCode;
            break;
        }
        document->postKeyEvent(event.type, event.charCode, event.keyCode);
        break;
    }
    case LoEvent::PostMouseEvent: {
        LoEvent::PayloadMouseEvent event;
        stream >> event;
        // A mouse event carries no part of its own into the kit, so the page it was meant for must
        // be current first.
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
        // A null text becomes a null string, the same answer as without a document; an empty
        // selection text stays non-null.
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
        // The pointers given to saveAs() point into these three arrays, which must outlive the
        // call.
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
        // The reply reuses the request: the command stays for the client to match, and the result
        // replaces the arguments, null when the kit returns nothing.
        unoEvent.arguments = takeKitText(document->getCommandValues(unoEvent.command.constData()));
        sendMessage(LoEvent::Message(LoEvent::CallbakUnoCommand, unoEvent));
        break;
    case LoEvent::Paste: {
        LoEvent::PayloadPaste paste;
        stream >> paste;
        // The client's type only decides refusal; what passes is handed to the kit as
        // PlainTextPaste whatever type it named.
        if (isRefusedPasteType(paste.mimeType)) {
            qDebug() << "Refused Paste of" << paste.mimeType;
            break;
        }
        // The kit says no when it cannot make the data into a paste; a read-only document
        // takes nothing, and the kit says yes all the same.
        if (!document->paste(PlainTextPaste, paste.data.constData(), size_t(paste.data.size())))
            qDebug() << "Paste not taken by the office," << paste.data.size() << "bytes";
        break;
    }
    default:
        break;
    }
}
