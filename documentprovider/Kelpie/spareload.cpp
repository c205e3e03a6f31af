// The spare worker: started with the socket name alone, it brings the office up before anyone
// has chosen a document, so that a document then costs only its own load. The document comes
// as LoadDocument; from there on the worker is the one that main starts with a document.

#include "officeworker.h"

#include <QByteArray>
#include <QDataStream>
#include <QDebug>
#include <QString>

void OfficeWorker::awaitDocument()
{
    m_awaitingDocument = true;
}

void OfficeWorker::loadRequested(const LoEvent::Message &message)
{
    QDataStream stream(message.payload);
    QString document;
    stream >> document;
    // One worker holds one document for its whole life: the kit's state, the lock file and
    // the render queues are all that document's.
    if (!m_awaitingDocument) {
        qDebug() << "Refused LoadDocument" << document << "- the worker has its document";
        return;
    }
    m_awaitingDocument = false;
    // As the command line would have given it; loadDocument reads the bytes as UTF-8.
    QByteArray url = document.toUtf8();
    loadDocument(url.data());
}
