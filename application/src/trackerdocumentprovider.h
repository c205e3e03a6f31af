#pragma once

#include "documentprovider.h"

#include <QQmlParserStatus>

/*!
    \class TrackerDocumentProvider
    \brief Lists the office and text documents of the build's documents folder.

    The provider owns a DocumentListModel and fills it when its QML component completes
    and again on every startSearch(). A scan refreshes the model incrementally: files found
    again keep their rows, new files are inserted, rows of vanished files are dropped.
    Only regular, visible files directly in the folder whose MIME type (by name and
    content) is one of the accepted office and text types are listed; PDF files are not.
*/
class TrackerDocumentProvider : public DocumentProvider, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(DocumentProvider QQmlParserStatus)

public:
    explicit TrackerDocumentProvider(QObject *parent = nullptr);
    ~TrackerDocumentProvider() override;

    int count() const override;
    QUrl icon() const override;
    QString title() const override;
    QString description() const override;
    QObject *model() const override;
    QUrl thumbnail() const override;
    bool isReady() const override;
    /*!
        Removes the local file \a file and then its row. A file that does not exist, or a
        URL that is not local, changes nothing; when the removal fails the row stays and a
        warning is written.
    */
    void deleteFile(const QUrl &file) override;

    void classBegin() override;
    /// Runs the first scan.
    void componentComplete() override;

    /// Whether the local file named by \a url begins with "%PDF-".
    Q_INVOKABLE bool isPdf(const QString &url) const;

public Q_SLOTS:
    /// Scans the documents folder now, synchronously.
    void startSearch();
    /// Scans are synchronous, so there is nothing to stop.
    void stopSearch();

private Q_SLOTS:
    void searchFinished();
    void trackerGraphChanged(const QString &graphName);

private:
    class Private;
    Private *const d;
    Q_DISABLE_COPY(TrackerDocumentProvider)
};
