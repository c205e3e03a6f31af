#include "pdfexport.h"

#include "converter.h"
#include "pdfname.h"
#include "tsanhandoff.h"

#include <QDir>
#include <QFileInfo>

/*!
    Lives in the export's thread with the converter it makes there. Reached only by queued
    calls by name and answering only by queued signals, whose arguments Qt copies across.
*/
class ConverterHost : public QObject
{
    Q_OBJECT

public:
    /// Starts the kit from \a kitPath (empty: the build's own) and tells started().
    Q_INVOKABLE void start(const QString &kitPath)
    {
        TsanHandOff::delivered();
        // Constructed here, the converter belongs to this thread and so do its state reports.
        m_converter = kitPath.isEmpty() ? new Converter(this) : new Converter(kitPath, this);
        connect(m_converter, &Converter::stateChanged, this, [this] {
            TsanHandOff::queued();
            emit stateReported(m_converter->state());
        });
        TsanHandOff::queued();
        emit started(m_converter->state());
    }

    Q_INVOKABLE void convert(const QString &source, const QString &target)
    {
        TsanHandOff::delivered();
        m_converter->convert(source, target);
    }

signals:
    /// The kit has started, or not: \a state is the converter's first state.
    void started(int state);
    void stateReported(int state);

private:
    Converter *m_converter = nullptr;
};

PdfExport::PdfExport(QObject *parent)
    : QObject(parent)
{
    m_thread.setObjectName(QStringLiteral("PdfExport"));
}

PdfExport::~PdfExport()
{
    if (!m_thread.isRunning())
        return;
    // A conversion still on the pool then reports to nobody; the kit it uses stays for the
    // life of the process. The converter goes with its host once the thread has ended.
    m_thread.quit();
    m_thread.wait();
    delete m_host;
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
    return freePdfPath(source.absolutePath(), source.fileName());
}

void PdfExport::startConverter()
{
    m_host = new ConverterHost;
    m_host->moveToThread(&m_thread);
    connect(m_host, &ConverterHost::started, this, [this](int state) {
        TsanHandOff::delivered();
        m_kitStarted = true;
        m_kitFailed = state == Converter::Failed;
        if (m_kitFailed) {
            setStatus(Failed, OfficeFailed);
            return;
        }
        setStatus(Opening);
        convert();
    });
    connect(m_host, &ConverterHost::stateReported, this, [this](int state) {
        TsanHandOff::delivered();
        takeState(state);
    });
    m_thread.start();
    TsanHandOff::queued();
    QMetaObject::invokeMethod(m_host, "start", Qt::QueuedConnection,
                              Q_ARG(QString, m_officeKitPath));
}

void PdfExport::convert()
{
    TsanHandOff::queued();
    QMetaObject::invokeMethod(m_host, "convert", Qt::QueuedConnection,
                              Q_ARG(QString, m_sourcePath), Q_ARG(QString, m_targetPath));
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

#include "pdfexport.moc"
