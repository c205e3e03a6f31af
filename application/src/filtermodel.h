#pragma once

#include "documentlistmodel.h"

#include <QSortFilterProxyModel>

/*!
    \class FilterModel
    \brief The sorted view of a DocumentListModel shown by the QML layer.

    All ordering is the base's comparison of the values of the role that the sort
    parameter selects; sorting stays dynamic, so inserted and changed rows take their
    sorted place at once. The filter role is the file name, so QML can narrow the list
    by name through the base's filter properties (filterRegExp, filterRegularExpression).
*/
class FilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
    /// The list model being sorted; not owned.
    Q_PROPERTY(DocumentListModel *sourceModel READ sourceModel WRITE setSourceModel NOTIFY
                       sourceModelChanged)
    /// The SortParameter last applied; any integer is stored, only Name, Type and Date pick a role.
    Q_PROPERTY(
            int sortParameter READ sortParameter WRITE setSortParameter NOTIFY sortParameterChanged)

public:
    /// What the rows are ordered by.
    enum SortParameter {
        None, ///< keep the current sort role, ascending
        Name, ///< by file name, ascending
        Type, ///< by type, "_" and file name, ascending
        Date, ///< by last-read time, newest first
    };
    Q_ENUM(SortParameter)

    explicit FilterModel(QObject *parent = nullptr);
    ~FilterModel() override;

    DocumentListModel *sourceModel() const;

    int sortParameter() const;
    /*!
        Stores \a sortParameter, selects its sort role (other values keep the current
        role) and sorts again: descending for Date, ascending otherwise. Setting the
        value already stored does nothing.
    */
    void setSortParameter(int sortParameter);

public Q_SLOTS:
    void setSourceModel(DocumentListModel *model);

Q_SIGNALS:
    void sourceModelChanged();
    void sortParameterChanged();

private:
    void applySortParameter(int sortParameter);

    int m_sortParameter = None;
};
