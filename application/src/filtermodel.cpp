/*
 * Sorts and filters a DocumentListModel by turning the chosen sort parameter into a role and a
 * direction for the base proxy.
 */
#include "filtermodel.h"

FilterModel::FilterModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    setFilterRole(DocumentListModel::FileNameRole);
    applySortParameter(Date);
    setSortCaseSensitivity(Qt::CaseInsensitive);
}

FilterModel::~FilterModel() = default;

DocumentListModel *FilterModel::sourceModel() const
{
    // The cast is unchecked and relies on the source having been set as a DocumentListModel.
    return static_cast<DocumentListModel *>(QSortFilterProxyModel::sourceModel());
}

void FilterModel::setSourceModel(DocumentListModel *model)
{
    QSortFilterProxyModel::setSourceModel(model);
    emit sourceModelChanged();
}

int FilterModel::sortParameter() const
{
    return m_sortParameter;
}

void FilterModel::setSortParameter(int sortParameter)
{
    if (sortParameter == m_sortParameter)
        return;
    applySortParameter(sortParameter);
}

void FilterModel::applySortParameter(int sortParameter)
{
    m_sortParameter = sortParameter;
    switch (sortParameter) {
    case Name:
        setSortRole(DocumentListModel::FileNameRole);
        break;
    case Type:
        setSortRole(DocumentListModel::FileTypeAndNameRole);
        break;
    case Date:
        setSortRole(DocumentListModel::FileReadRole);
        break;
    default:
        break;
    }
    // Receivers already read the new parameter here, but the new direction is applied only by the
    // sort() call that follows.
    emit sortParameterChanged();
    sort(0, sortParameter == Date ? Qt::DescendingOrder : Qt::AscendingOrder);
}
