/*
 * Holds the document rows in a list, paired with a hash from path to row so that refreshing a
 * known document rarely has to scan the list. Lookups go through Private::findRow(), which repairs
 * outdated row numbers only when it meets one. Inserting or removing a row changes the list and
 * the hash together and lowers the index mark with rowsShiftFrom(), all between the model's begin
 * and end calls. The MIME type given to addItem() is turned into a document class through a fixed
 * table, and data() hands out the stored values by role.
 */
#include "documentlistmodel.h"

#include <QFileInfo>
#include <QHash>
#include <QList>

namespace {

struct DocumentListModelEntry
{
    QString fileName;
    // The key of the row, compared as exact text: two spellings of the same file's path would give
    // two rows.
    QString filePath;
    QString fileType;
    qint64 fileSize;
    QDateTime fileRead;
    QString mimeType;
    DocumentListModel::DocumentClass documentClass;
    // The refresh mark. No role exposes it, so changing it needs no dataChanged().
    bool dirty;
};

struct MimeTypeClass
{
    const char *mimeType;
    DocumentListModel::DocumentClass documentClass;
};

// Matched in this order by exact text. The two truncated names are kept as they are because
// rows recorded with them must keep their class.
const MimeTypeClass mimeTypeClasses[] = {
        {"application/vnd.oasis.opendocument.text", DocumentListModel::TextDocument},
        {"application/msword", DocumentListModel::TextDocument},
        {"application/vnd.openxmlformats-officedocument.wordprocessing",
         DocumentListModel::TextDocument},
        {"application/vnd.openxmlformats-officedocument.wordprocessingml.document",
         DocumentListModel::TextDocument},
        {"application/vnd.openxmlformats-officedocument.wordprocessingml.template",
         DocumentListModel::TextDocument},
        {"application/vnd.ms-word.document.macroEnabled.12", DocumentListModel::TextDocument},
        {"application/vnd.ms-word.template.macroEnabled.12", DocumentListModel::TextDocument},
        {"application/rtf", DocumentListModel::TextDocument},
        {"text/plain", DocumentListModel::PlainTextDocument},
        {"application/vnd.oasis.opendocument.presentation",
         DocumentListModel::PresentationDocument},
        {"application/vnd.ms-powerpoint", DocumentListModel::PresentationDocument},
        {"application/vnd.openxmlformats-officedocument.presentationml.presentation",
         DocumentListModel::PresentationDocument},
        {"application/vnd.openxmlformats-officedocument.presentationml.template",
         DocumentListModel::PresentationDocument},
        {"application/vnd.openxmlformats-officedocument.presentationml.slideshow",
         DocumentListModel::PresentationDocument},
        {"application/vnd.ms-powerpoint.presentation.macroEnabled.12",
         DocumentListModel::PresentationDocument},
        {"application/vnd.ms-powerpoint.template.macroEnabled.12",
         DocumentListModel::PresentationDocument},
        {"application/vnd.ms-powerpoint.slideshow.macroEnabled.12",
         DocumentListModel::PresentationDocument},
        {"application/vnd.oasis.opendocument.spreadsheet", DocumentListModel::SpreadSheetDocument},
        {"application/vnd.ms-excel", DocumentListModel::SpreadSheetDocument},
        {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
         DocumentListModel::SpreadSheetDocument},
        {"application/vnd.openxmlformats-officedocument.spreadsheetml.template",
         DocumentListModel::SpreadSheetDocument},
        {"application/vnd.ms-excel.sheet.macroEnabled", DocumentListModel::SpreadSheetDocument},
        {"application/vnd.ms-excel.sheet.macroEnabled.12", DocumentListModel::SpreadSheetDocument},
        {"application/vnd.ms-excel.template.macroEnabled.12",
         DocumentListModel::SpreadSheetDocument},
        {"text/csv", DocumentListModel::SpreadSheetDocument},
        {"application/pdf", DocumentListModel::PDFDocument},
};

} // namespace

class DocumentListModel::Private
{
public:
    int findRow(const QString &path);
    // Call this after each insertion or removal with the first row that moved; the mark only goes
    // down here, and findRow() raises it again.
    void rowsShiftFrom(int row) { indexedRows = qMin(indexedRows, row); }

    QList<DocumentListModelEntry> entries;
    QHash<int, QByteArray> roles;

    // A refresh looks up every found path, so a lookup by scanning the rows would make a
    // refresh quadratic. The index maps a path to the row it had when it was recorded; rows
    // at or after indexedRows may have moved since and are re-recorded on demand.
    QHash<QString, int> rowOfPath;
    // Rows before this one have a correct record in rowOfPath. Rows from here on do have a record,
    // but its number may be outdated.
    int indexedRows = 0;
};

// Returns the row of a path, or -1 when the hash does not know it. For example, with A, B, C
// recorded at 0, 1, 2, inserting X at 1 lowers indexedRows to 1. A lookup of B then finds X at its
// recorded row 1, records rows 1 to 3 again, sets indexedRows to 4 and returns 2.
int DocumentListModel::Private::findRow(const QString &path)
{
    const auto found = rowOfPath.constFind(path);
    if (found == rowOfPath.constEnd())
        return -1;
    const int row = found.value();
    // Paths are unique, so a matching path at the recorded row proves the record right.
    if (row < entries.size() && entries.at(row).filePath == path)
        return row;
    for (int i = indexedRows; i < entries.size(); ++i)
        rowOfPath.insert(entries.at(i).filePath, i);
    indexedRows = entries.size();
    return rowOfPath.value(path, -1);
}

DocumentListModel::DocumentListModel(QObject *parent)
    : QAbstractListModel(parent)
    , d(new Private)
{
    d->roles.insert(FileNameRole, "fileName");
    d->roles.insert(FilePathRole, "filePath");
    d->roles.insert(FileTypeRole, "fileType");
    d->roles.insert(FileSizeRole, "fileSize");
    d->roles.insert(FileReadRole, "fileRead");
    d->roles.insert(FileMimeTypeRole, "fileMimeType");
    d->roles.insert(FileDocumentClass, "fileDocumentClass");
    d->roles.insert(FileTypeAndNameRole, "fileTypeAndNameRole");
}

// Defined here because QScopedPointer needs the complete Private type to delete it.
DocumentListModel::~DocumentListModel() = default;

int DocumentListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a row has no children of its own.
    return parent.isValid() ? 0 : d->entries.size();
}

QVariant DocumentListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= d->entries.size())
        return QVariant();

    const DocumentListModelEntry &entry = d->entries.at(index.row());
    switch (role) {
    case FileNameRole:
        return entry.fileName;
    case FilePathRole:
        return entry.filePath;
    case FileTypeRole:
        return entry.fileType;
    case FileSizeRole:
        return entry.fileSize;
    case FileReadRole:
        return entry.fileRead;
    case FileMimeTypeRole:
        return entry.mimeType;
    case FileDocumentClass:
        return int(entry.documentClass);
    case FileTypeAndNameRole:
        // The two-argument arg() fills both places in one pass, so a "%1" inside a file name stays
        // as it is. Type "odt" and name "a.odt" give "odt_a.odt".
        return QStringLiteral("%1_%2").arg(entry.fileType, entry.fileName);
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> DocumentListModel::roleNames() const
{
    return d->roles;
}

void DocumentListModel::setAllItemsDirty(bool status)
{
    for (DocumentListModelEntry &entry : d->entries)
        entry.dirty = status;
}

void DocumentListModel::addItem(QString name, QString path, QString type, qint64 size,
                                QDateTime lastRead, QString mimeType)
{
    const int known = d->findRow(path);
    // A known row is updated where it stands even if its read time changed, so the rows need not
    // stay strictly in last-read order.
    if (known >= 0) {
        DocumentListModelEntry &entry = d->entries[known];
        entry.dirty = false;
        entry.fileType = type;
        entry.fileSize = size;
        entry.fileRead = lastRead;
        entry.mimeType = mimeType;
        entry.documentClass = DocumentClass(mimeTypeToDocumentClass(mimeType));
        const QModelIndex changed = index(known, 0);
        emit dataChanged(changed, changed);
        return;
    }

    DocumentListModelEntry entry;
    entry.dirty = false;
    entry.fileName = name;
    entry.filePath = path;
    entry.fileType = type;
    entry.fileSize = size;
    entry.fileRead = lastRead;
    entry.mimeType = mimeType;
    entry.documentClass = DocumentClass(mimeTypeToDocumentClass(mimeType));

    int row = 0;
    const int rows = d->entries.size();
    // Rows with an equal or later read time are passed over, so a new row lands behind its equals:
    // with rows read at 10:00, 09:00 and 08:00, a new one read at 09:00 becomes row 2.
    while (row < rows && !(d->entries.at(row).fileRead < lastRead))
        ++row;

    beginInsertRows(QModelIndex(), row, row);
    d->entries.insert(row, entry);
    d->rowsShiftFrom(row);
    // Recorded at once because findRow() takes a path missing from the hash as having no row;
    // otherwise adding the same path again would insert a duplicate.
    d->rowOfPath.insert(path, row);
    endInsertRows();
    emit rowCountChanged();
}

void DocumentListModel::removeItemsDirty()
{
    // The row number advances only past a kept row, since a removal moves the next row into the
    // current place. With A and C dirty and B not, A goes at row 0, B is kept at row 0, and C goes
    // at row 1.
    for (int row = 0; row < d->entries.size();) {
        if (!d->entries.at(row).dirty) {
            ++row;
            continue;
        }
        beginRemoveRows(QModelIndex(), row, row);
        // Sent while the row is still in the list, so directly connected receivers run in the
        // middle of the removal and must not change the model.
        emit fileDeleted(d->entries.at(row).filePath);
        d->rowOfPath.remove(d->entries.at(row).filePath);
        d->entries.removeAt(row);
        d->rowsShiftFrom(row);
        endRemoveRows();
        emit rowCountChanged();
    }
}

// Unlike removeItemsDirty(), this does not emit fileDeleted().
void DocumentListModel::removeAt(int index)
{
    if (index < 0 || index >= d->entries.size())
        return;
    beginRemoveRows(QModelIndex(), index, index);
    // The path is read from the entry, so its record has to go before the entry does.
    d->rowOfPath.remove(d->entries.at(index).filePath);
    d->entries.removeAt(index);
    d->rowsShiftFrom(index);
    endRemoveRows();
    emit rowCountChanged();
}

void DocumentListModel::clear()
{
    beginResetModel();
    d->entries.clear();
    d->rowOfPath.clear();
    d->indexedRows = 0;
    endResetModel();
    emit rowCountChanged();
}

int DocumentListModel::mimeTypeToDocumentClass(QString mimeType) const
{
    for (const MimeTypeClass &known : mimeTypeClasses) {
        // The whole name must match, so a longer name never falls under a shorter one that it
        // begins with. A name not in the table, the empty one included, gives UnknownDocument.
        if (mimeType == QLatin1String(known.mimeType))
            return known.documentClass;
    }
    return UnknownDocument;
}

QVariantMap DocumentListModel::getFileInfo(const QString &filePath)
{
    // For example, "/docs/report.final.odt" gives the base name "report" and the suffix "odt".
    const QFileInfo info(filePath);
    return {
            {QStringLiteral("filePath"), info.filePath()},
            {QStringLiteral("fileName"), info.fileName()},
            {QStringLiteral("baseName"), info.baseName()},
            {QStringLiteral("suffix"), info.suffix()},
    };
}
