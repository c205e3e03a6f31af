/*
 * Merges two listings into one model: the rows of another provider, copied across, and the PDF
 * files found by scanning the documents folder. The source's countChanged() drives refresh(),
 * which updates the model in place; without a source, startSearch() and componentComplete() call
 * refresh() directly. Readiness is announced once, after the first refresh made with no source or
 * with a ready one, and is not withdrawn when the source changes later.
 */
#include "folderdocumentsprovider.h"

#include "documentlistmodel.h"
#include "documentscan.h"
#include "trackerdocumentprovider.h"

#include <QFile>
#include <QPointer>

namespace {

const QString pdfMimeType = QStringLiteral("application/pdf");

// Null both for a missing provider and for a model of another class; refresh() then lists the PDF
// files alone.
DocumentListModel *modelOf(const TrackerDocumentProvider *provider)
{
    return provider ? qobject_cast<DocumentListModel *>(provider->model()) : nullptr;
}

// Gives -1 for a null model or an unlisted path. The match is exact text, so the path must be
// spelled as the row holds it.
int rowOfPath(const DocumentListModel *model, const QString &path)
{
    if (!model)
        return -1;
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, 0).data(DocumentListModel::FilePathRole).toString() == path)
            return row;
    }
    return -1;
}

} // namespace

class FolderDocumentsProvider::Private
{
public:
    DocumentListModel *model = nullptr;
    // Turns null by itself when the source is destroyed; the provider then works as one that has
    // no source.
    QPointer<TrackerDocumentProvider> source;
    QMetaObject::Connection scans;
    bool ready = false;
};

FolderDocumentsProvider::FolderDocumentsProvider(QObject *parent)
    : DocumentProvider(parent)
    , d(new Private)
{
    d->model = new DocumentListModel;
    d->model->setObjectName(QStringLiteral("FolderDocumentList"));
}

FolderDocumentsProvider::~FolderDocumentsProvider()
{
    // QML may still hold the model in a binding that is torn down after us.
    d->model->deleteLater();
    delete d;
}

TrackerDocumentProvider *FolderDocumentsProvider::source() const
{
    return d->source;
}

void FolderDocumentsProvider::setSource(TrackerDocumentProvider *source)
{
    if (d->source == source)
        return;
    // Otherwise scans of the former source would go on refreshing this list.
    disconnect(d->scans);
    d->source = source;
    if (source) {
        // Every scan of the source ends with countChanged(), whoever started it.
        d->scans = connect(source, &DocumentProvider::countChanged, this,
                           &FolderDocumentsProvider::refresh);
        // A ready source may have announced its scan before the connection was made, so its rows
        // are fetched now.
        if (source->isReady())
            refresh();
    }
    emit sourceChanged();
}

int FolderDocumentsProvider::count() const
{
    return d->model->rowCount();
}

QUrl FolderDocumentsProvider::icon() const
{
    return QUrl();
}

QString FolderDocumentsProvider::title() const
{
    return qtTrId("mirelle-he-localfiles_title");
}

QString FolderDocumentsProvider::description() const
{
    return qtTrId("mirelle-la-localfiles_description");
}

QObject *FolderDocumentsProvider::model() const
{
    return d->model;
}

QUrl FolderDocumentsProvider::thumbnail() const
{
    return QUrl();
}

bool FolderDocumentsProvider::isReady() const
{
    return d->ready;
}

void FolderDocumentsProvider::classBegin() { }

void FolderDocumentsProvider::componentComplete()
{
    // A source declared after us scans later and brings the rows with it; listing the PDFs
    // alone now would call the folder ready with half its documents.
    if (!d->ready && (!d->source || d->source->isReady()))
        refresh();
}

void FolderDocumentsProvider::startSearch()
{
    if (d->source)
        d->source->startSearch();
    else
        refresh();
}

void FolderDocumentsProvider::stopSearch() { }

void FolderDocumentsProvider::refresh()
{
    // The marks are set before any row is added and swept only after both groups are in; sweeping
    // between the two would drop PDF rows whose files still exist.
    d->model->setAllItemsDirty(true);

    if (const DocumentListModel *rows = modelOf(d->source)) {
        for (int row = 0; row < rows->rowCount(); ++row) {
            const QModelIndex at = rows->index(row, 0);
            d->model->addItem(at.data(DocumentListModel::FileNameRole).toString(),
                              at.data(DocumentListModel::FilePathRole).toString(),
                              at.data(DocumentListModel::FileTypeRole).toString(),
                              at.data(DocumentListModel::FileSizeRole).toLongLong(),
                              at.data(DocumentListModel::FileReadRole).toDateTime(),
                              at.data(DocumentListModel::FileMimeTypeRole).toString());
        }
    }
    addDocumentsOfFolder(d->model, documentsDirectory(), {pdfMimeType});

    d->model->removeItemsDirty();

    if (!d->ready && (!d->source || d->source->isReady())) {
        d->ready = true;
        emit readyChanged();
    }
    emit countChanged();
}

void FolderDocumentsProvider::deleteFile(const QUrl &file)
{
    const QString localPath = file.toLocalFile();
    if (!QFile::exists(localPath))
        return;

    // The source's own deletion keeps its rows in step with the folder.
    if (d->source && rowOfPath(modelOf(d->source), localPath) >= 0)
        d->source->deleteFile(file);
    else if (!removeDocumentFile(localPath))
        return;
    if (QFile::exists(localPath))
        return;

    // The row is looked up after the deletion because a countChanged() from the source runs
    // refresh(), which can move or drop it; an earlier row number could be stale.
    d->model->removeAt(rowOfPath(d->model, localPath));
}
