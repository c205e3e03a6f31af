#pragma once

#include <QObject>
#include <QString>
#include <QThread>

class ConverterHost;

/*!
    \class PdfExport
    \brief Saves a document as a PDF file beside it, through the office kit, from QML.

    Nothing of the office kit is touched until the first export is asked for: then a
    Converter is made on a thread of the export's own, so that the kit's start does not
    hold up the interface, and kept for every later export. One export runs at a time.

    The PDF goes into the source's folder under the source's name with the suffix "pdf"; when
    that name is taken, " (2)", " (3)" ... is added before the suffix (freeTargetPath()).
    \l status follows the export step by step; a failed one tells in \l failure what went
    wrong.
*/
class PdfExport : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    /// Share of the steps done, 0 to 1.
    Q_PROPERTY(qreal progress READ progress NOTIFY statusChanged)
    Q_PROPERTY(bool running READ isRunning NOTIFY statusChanged)
    Q_PROPERTY(Failure failure READ failure NOTIFY statusChanged)
    /// The document of the latest export.
    Q_PROPERTY(QString sourcePath READ sourcePath NOTIFY statusChanged)
    /// The PDF file the latest export writes, or wrote.
    Q_PROPERTY(QString targetPath READ targetPath NOTIFY statusChanged)
    /// The office kit's program folder; empty is the build's own. Read at the first export.
    Q_PROPERTY(QString officeKitPath READ officeKitPath WRITE setOfficeKitPath NOTIFY
                       officeKitPathChanged)

public:
    /// The steps of an export, in the order a successful one passes them.
    enum Status {
        Idle, ///< no export asked for yet
        Starting, ///< the office kit is being started
        Opening, ///< the document is being loaded
        Saving, ///< the PDF is being written
        Finished, ///< the PDF was written to targetPath
        Failed, ///< see failure
    };
    Q_ENUM(Status)

    /// What went wrong in a Failed export.
    enum Failure {
        NoFailure,
        OfficeFailed, ///< the office kit did not start
        OpenFailed, ///< the document could not be loaded
        SaveFailed, ///< the PDF could not be written
    };
    Q_ENUM(Failure)

    explicit PdfExport(QObject *parent = nullptr);
    ~PdfExport() override;

    Status status() const;
    qreal progress() const;
    bool isRunning() const;
    Failure failure() const;
    QString sourcePath() const;
    QString targetPath() const;
    QString officeKitPath() const;
    void setOfficeKitPath(const QString &path);

    /*!
        Starts saving \a sourcePath as PDF and returns at once; false, doing nothing, while
        another export runs or when \a sourcePath is no file.
    */
    Q_INVOKABLE bool exportDocument(const QString &sourcePath);

    /// The first free name in \a sourcePath's folder for its PDF: "Report.pdf", "Report (2).pdf"...
    static QString freeTargetPath(const QString &sourcePath);

signals:
    void statusChanged();
    void officeKitPathChanged();
    /// The latest export ended, with the PDF written (\a succeeded) or not.
    void finished(bool succeeded);

private:
    void startConverter();
    void convert();
    void takeState(int converterState);
    void setStatus(Status status, Failure failure = NoFailure);

    QThread m_thread;
    // Lives in m_thread with the converter it makes; reached only through queued calls.
    ConverterHost *m_host = nullptr;
    bool m_kitStarted = false;
    bool m_kitFailed = false;
    Status m_status = Idle;
    Failure m_failure = NoFailure;
    QString m_sourcePath;
    QString m_targetPath;
    QString m_officeKitPath;
};
