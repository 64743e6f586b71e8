/*
 * Feeds the terminal grid from a private copy of the data module's rows. Reads go through m_shown,
 * and refresh() is the one place that copies the list, inside a model reset, so the row count the
 * view was told and the rows it reads stay in step.
 */
#include "app/TerminalModel.h"

TerminalModel::TerminalModel(TerminalList& list, QObject* parent) : QAbstractTableModel(parent), m_list(list) {
    refresh();
}

int TerminalModel::rowCount(const QModelIndex& parent) const {
    // "Todos os terminais" only when there is a terminal.
    return parent.isValid() || m_shown.empty() ? 0 : static_cast<int>(m_shown.size()) + 1;
}

int TerminalModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant TerminalModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= rowCount())
        return QVariant();
    if (entryOfRow(index.row()) == TerminalList::All)
        return index.column() == 0 ? kAllTerminals : QString();
    const TerminalRow& row = m_shown[static_cast<std::size_t>(entryOfRow(index.row()))];
    return index.column() == 0 ? row.TERMINAL : row.ENDERECO;
}

QVariant TerminalModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    return section == 0 ? QStringLiteral("TERMINAL") : QStringLiteral("ENDERECO");
}

void TerminalModel::refresh() {
    // The size test comes first because this form of std::equal takes no end for its second range.
    // An unchanged list causes no reset, which would drop the view's selection.
    const bool same =
        m_shown.size() == m_list.rows.size() &&
        std::equal(m_shown.begin(), m_shown.end(), m_list.rows.begin(), [](const TerminalRow& a, const TerminalRow& b) {
            return a.TERMINAL == b.TERMINAL && a.ENDERECO == b.ENDERECO;
        });
    if (same)
        return;
    beginResetModel();
    m_shown = m_list.rows;
    endResetModel();
}
