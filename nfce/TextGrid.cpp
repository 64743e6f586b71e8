#include "nfce/TextGrid.h"

void TextGrid::SetRowCount(int n) {
    if (n < 0)
        n = 0;
    if (n == RowCount())
        return;
    m_rows.resize(static_cast<std::size_t>(n));
    if (onRowCountChanged)
        onRowCountChanged();
}

QString TextGrid::Cells(int col, int row) const {
    if (row < 0 || row >= RowCount() || col < 0 || col >= m_colCount)
        return QString();
    const auto& r = m_rows[static_cast<std::size_t>(row)];
    if (r.empty())
        return QString();
    return r[static_cast<std::size_t>(col)];
}

void TextGrid::SetCell(int col, int row, const QString& text) {
    if (row < 0 || col < 0 || col >= m_colCount)
        return;
    if (row >= RowCount())
        return; // cells exist only inside the grid
    auto& r = m_rows[static_cast<std::size_t>(row)];
    if (r.empty()) {
        if (text.isEmpty())
            return;
        r.resize(static_cast<std::size_t>(m_colCount));
    }
    r[static_cast<std::size_t>(col)] = text;
    if (onCellChanged)
        onCellChanged(col, row);
}

void TextGrid::ClearRows(int from) {
    if (from < 0)
        from = 0;
    for (int i = from; i < RowCount(); ++i)
        m_rows[static_cast<std::size_t>(i)].clear();
    if (onCellsReset)
        onCellsReset();
}
