#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QScopedPointer>
#include <QVariantMap>

/*!
    \class DocumentListModel
    \brief The rows of the document catalogue: one row per document found on disk.

    The model is filled by a provider with an incremental refresh: the provider marks every
    row dirty with setAllItemsDirty(), adds every file it finds again with addItem() (which
    refreshes a known row in place, or inserts a new row at its place in last-read order),
    and finally drops the rows still dirty with removeItemsDirty().

    QML reads the rows through the role names; ordering for display is left to a
    FilterModel on top of this model.
*/
class DocumentListModel : public QAbstractListModel
{
    Q_OBJECT
    /// The number of rows; announced after every inserted or removed row and after clear().
    Q_PROPERTY(int rowCount READ rowCount NOTIFY rowCountChanged)

public:
    /// The roles of a row. QML reaches them by the names that roleNames() gives.
    enum Roles {
        FileNameRole = Qt::UserRole + 1, ///< "fileName": file name without directory
        FilePathRole, ///< "filePath": full path, the identity of a row
        FileTypeRole, ///< "fileType": type label, the file name's suffix
        FileSizeRole, ///< "fileSize": size in bytes, a 64-bit integer
        FileReadRole, ///< "fileRead": last-read time
        FileMimeTypeRole, ///< "fileMimeType": MIME type name
        FileDocumentClass, ///< "fileDocumentClass": the DocumentClass as an int
        FileTypeAndNameRole, ///< "fileTypeAndNameRole": type, "_" and name
    };

    /// The kind of document a MIME type stands for.
    enum DocumentClass {
        UnknownDocument,
        TextDocument,
        PlainTextDocument,
        SpreadSheetDocument,
        PresentationDocument,
        PDFDocument,
    };
    Q_ENUM(DocumentClass)

    explicit DocumentListModel(QObject *parent = nullptr);
    ~DocumentListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// Sets the refresh mark of every row to \a status, without any notification.
    void setAllItemsDirty(bool status);
    /*!
        Refreshes the row whose path is \a path, or inserts a new row before the first row
        read earlier than \a lastRead. A refreshed row keeps its place and its file name and
        is announced with one dataChanged() for all roles; its refresh mark is cleared.
    */
    void addItem(QString name, QString path, QString type, qint64 size, QDateTime lastRead,
                 QString mimeType);
    /// Removes every row still marked dirty, one at a time, announcing each with fileDeleted().
    void removeItemsDirty();
    /// Removes the row \a index; an index out of range does nothing.
    void removeAt(int index);
    /// Removes all rows with a model reset.
    void clear();

    /// The DocumentClass of the MIME type name \a mimeType (exact, case-sensitive).
    Q_INVOKABLE int mimeTypeToDocumentClass(QString mimeType) const;
    /*!
        The parts of \a filePath: "filePath", "fileName", "baseName" (up to the first dot)
        and "suffix" (after the last dot). Only the text is used; the file need not exist.
    */
    Q_INVOKABLE static QVariantMap getFileInfo(const QString &filePath);

Q_SIGNALS:
    /// A row left dirty by a refresh is being removed; \a filePath is its path.
    void fileDeleted(const QString &filePath);
    void rowCountChanged();

private:
    class Private;
    QScopedPointer<Private> d;
    Q_DISABLE_COPY(DocumentListModel)
};
