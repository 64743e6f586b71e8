/*
 * Serves a two-column table straight from a row vector owned elsewhere, which must outlive the
 * model. Nothing is cached, so whoever changes the vector calls reload() to make the views read it
 * again.
 */
#include "app/ProfileListModel.h"

ProfileListModel::ProfileListModel(const std::vector<db::EmpresaRow>& rows, QObject* parent)
    : QAbstractTableModel(parent), m_rows(rows) {}

int ProfileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ProfileListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant ProfileListModel::data(const QModelIndex& index, int role) const {
    // The row is checked against the vector's present size, which can shrink before reload() tells
    // the views.
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= static_cast<int>(m_rows.size()))
        return QVariant();
    const db::EmpresaRow& row = m_rows[static_cast<std::size_t>(index.row())];
    // An id of 0 or less gives an empty cell: id 7 shows 7, id 0 shows nothing.
    if (index.column() == 0)
        return row.id > 0 ? QVariant(row.id) : QVariant();
    return row.razao;
}

QVariant ProfileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    return section == 0 ? QStringLiteral("#") : QStringLiteral("RAZÃO SOCIAL");
}

void ProfileListModel::reload() {
    beginResetModel();
    endResetModel();
}
