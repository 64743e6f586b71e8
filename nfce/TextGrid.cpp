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
    QString& cell = r[static_cast<std::size_t>(col)];
    cell = text;
    // A month's grid repeats its texts down a column (the day, the model, "OK", a zero amount): a
    // cell equal to the one above shares that cell's text instead of holding a copy of its own.
    if (row > 0 && !cell.isEmpty()) {
        const auto& above = m_rows[static_cast<std::size_t>(row) - 1];
        if (!above.empty() && above[static_cast<std::size_t>(col)] == cell)
            cell = above[static_cast<std::size_t>(col)];
    }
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
