#pragma once

#include <QString>

#include <functional>
#include <vector>

// A text grid as cell data: ColCount columns, RowCount rows, row 0 the fixed header row.
// Cells outside the grid read as empty. The window binds a model to it; listeners learn of
// changes so a model can tell its view.
class TextGrid {
public:
    explicit TextGrid(int colCount) : m_colCount(colCount) { ColWidths.assign(static_cast<std::size_t>(colCount), 64); }

    int ColCount() const { return m_colCount; }
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    // Keeps the rows that stay; new rows are empty.
    void SetRowCount(int n);
    void AddRow() { SetRowCount(RowCount() + 1); }

    QString Cells(int col, int row) const;
    void SetCell(int col, int row, const QString& text);
    // Clears every cell of rows `from` to the last; the row count stays.
    void ClearRows(int from);

    int FixedRows = 1;
    int DefaultRowHeight = 18;
    std::vector<int> ColWidths;

    // Change notifications (optional).
    std::function<void()> onRowCountChanged;
    std::function<void(int col, int row)> onCellChanged;
    std::function<void()> onCellsReset; // many cells changed at once

private:
    int m_colCount;
    std::vector<std::vector<QString>> m_rows; // each row has m_colCount cells once written
};
