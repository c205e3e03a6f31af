#include "pdfexport.h"

#include "converter.h"

#include <QDir>
#include <QFileInfo>

PdfExport::PdfExport(QObject *parent)
    : QObject(parent)
{
    m_thread.setObjectName(QStringLiteral("PdfExport"));
}

PdfExport::~PdfExport()
{
    if (!m_thread.isRunning())
        return;
    // The converter goes in its own thread; a conversion still on the pool then reports to
    // nobody, and the kit it uses stays for the life of the process.
    // The converter, a child of the context, may still be on its way to this thread.
    QObject *context = m_threadContext;
    QMetaObject::invokeMethod(context, [context] { qDeleteAll(context->children()); },
                              Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_threadContext;
}

PdfExport::Status PdfExport::status() const
{
    return m_status;
}

qreal PdfExport::progress() const
{
    switch (m_status) {
    case Idle:
    case Failed:
        return 0;
    case Starting:
        return 0.1;
    case Opening:
        return 0.3;
    case Saving:
        return 0.7;
    case Finished:
        return 1;
    }
    return 0;
}

bool PdfExport::isRunning() const
{
    return m_status == Starting || m_status == Opening || m_status == Saving;
}

PdfExport::Failure PdfExport::failure() const
{
    return m_failure;
}

QString PdfExport::sourcePath() const
{
    return m_sourcePath;
}

QString PdfExport::targetPath() const
{
    return m_targetPath;
}

QString PdfExport::officeKitPath() const
{
    return m_officeKitPath;
}

void PdfExport::setOfficeKitPath(const QString &path)
{
    if (path == m_officeKitPath)
        return;
    m_officeKitPath = path;
    emit officeKitPathChanged();
}

bool PdfExport::exportDocument(const QString &sourcePath)
{
    if (isRunning() || !QFileInfo(sourcePath).isFile())
        return false;
    m_sourcePath = QFileInfo(sourcePath).absoluteFilePath();
    m_targetPath = freeTargetPath(m_sourcePath);
    if (!m_kitStarted) {
        setStatus(Starting);
        startConverter();
    } else if (m_kitFailed) {
        // The kit starts once per process; a failed start stays failed.
        setStatus(Failed, OfficeFailed);
    } else {
        setStatus(Opening);
        convert();
    }
    return true;
}

QString PdfExport::freeTargetPath(const QString &sourcePath)
{
    const QFileInfo source(sourcePath);
    const QDir folder = source.absoluteDir();
    const QString base = source.completeBaseName();
    QString name = base + QStringLiteral(".pdf");
    for (int n = 2; QFileInfo::exists(folder.filePath(name)); ++n)
        name = QStringLiteral("%1 (%2).pdf").arg(base).arg(n);
    return folder.filePath(name);
}

void PdfExport::startConverter()
{
    m_threadContext = new QObject;
    m_threadContext->moveToThread(&m_thread);
    m_thread.start();
    const QString kitPath = m_officeKitPath;
    QMetaObject::invokeMethod(m_threadContext, [this, kitPath] {
        // Constructed here, the converter belongs to this thread and so do its state reports.
        auto *converter = kitPath.isEmpty() ? new Converter(m_threadContext)
                                             : new Converter(kitPath, m_threadContext);
        const int state = converter->state();
        connect(converter, &Converter::stateChanged, converter, [this, converter] {
            const int state = converter->state();
            QMetaObject::invokeMethod(this, [this, state] { takeState(state); },
                                      Qt::QueuedConnection);
        });
        QMetaObject::invokeMethod(this, [this, converter, state] {
            m_converter = converter;
            m_kitStarted = true;
            m_kitFailed = state == Converter::Failed;
            if (m_kitFailed) {
                setStatus(Failed, OfficeFailed);
                return;
            }
            setStatus(Opening);
            convert();
        }, Qt::QueuedConnection);
    });
}

void PdfExport::convert()
{
    Converter *converter = m_converter;
    const QString source = m_sourcePath;
    const QString target = m_targetPath;
    QMetaObject::invokeMethod(m_threadContext, [converter, source, target] {
        converter->convert(source, target);
    });
}

void PdfExport::takeState(int converterState)
{
    if (!isRunning())
        return;
    switch (converterState) {
    case Converter::Opening:
        setStatus(Opening);
        break;
    case Converter::Opened:
    case Converter::Saving:
        setStatus(Saving);
        break;
    case Converter::Saved:
        setStatus(Finished);
        break;
    case Converter::Failed:
        // The kit reports no reason; how far the conversion came tells which step failed.
        setStatus(Failed, m_status == Saving ? SaveFailed : OpenFailed);
        break;
    default:
        break;
    }
}

void PdfExport::setStatus(Status status, Failure failure)
{
    if (status == m_status && failure == m_failure)
        return;
    m_status = status;
    m_failure = failure;
    emit statusChanged();
    if (status == Finished || status == Failed)
        emit finished(status == Finished);
}
