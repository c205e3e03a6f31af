#pragma once

#include "documentprovider.h"

#include <QQmlParserStatus>

class TrackerDocumentProvider;

/*!
    \class FolderDocumentsProvider
    \brief Lists every document of the documents folder that the viewer opens: the office and
    text documents of a TrackerDocumentProvider together with the folder's PDF files.

    The provider owns a DocumentListModel of its own. Whenever its \l source has scanned (the
    source announces every scan with countChanged()), the provider refreshes its model
    incrementally from the source's rows and the PDF files it finds in the same folder, by
    the same rules: regular, visible files directly in the folder, the suffix as the type,
    the MIME type by name and content. The source itself is left as it is and still lists no
    PDF.

    startSearch() asks the source to scan, so the refreshes that a page wires to it (the
    folder watcher, a pull, a document read) reach both kinds of rows.

    \code
    TrackerDocumentProvider { id: officeDocuments }
    FolderDocumentsProvider { id: documents; source: officeDocuments }
    DocumentsPage { provider: documents }
    \endcode
*/
class FolderDocumentsProvider : public DocumentProvider, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(DocumentProvider QQmlParserStatus)
    /// The provider whose rows are listed beside the PDF files; not owned.
    Q_PROPERTY(TrackerDocumentProvider *source READ source WRITE setSource NOTIFY sourceChanged)

public:
    explicit FolderDocumentsProvider(QObject *parent = nullptr);
    ~FolderDocumentsProvider() override;

    TrackerDocumentProvider *source() const;
    void setSource(TrackerDocumentProvider *source);

    int count() const override;
    QUrl icon() const override;
    QString title() const override;
    QString description() const override;
    QObject *model() const override;
    QUrl thumbnail() const override;
    /// True once the rows of a scan of a ready source (or of the PDFs alone) are in the model.
    bool isReady() const override;
    /*!
        Removes the local file \a file and then its row; a row of the source is removed
        through the source, so that both lists agree. A file that does not exist, or a URL
        that is not local, changes nothing; when the removal fails the row stays.
    */
    void deleteFile(const QUrl &file) override;

    void classBegin() override;
    /// Lists the folder unless a source still has to make its first scan.
    void componentComplete() override;

public Q_SLOTS:
    /// Scans the folder now, synchronously: through the source when there is one.
    void startSearch();
    /// Scans are synchronous, so there is nothing to stop.
    void stopSearch();

Q_SIGNALS:
    void sourceChanged();

private:
    void refresh();

    class Private;
    Private *const d;
    Q_DISABLE_COPY(FolderDocumentsProvider)
};
