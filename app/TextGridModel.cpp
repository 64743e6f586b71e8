/*
 * Shows a text grid as a table and batches its changes. The constructor hooks the grid's three
 * callbacks, which only set flags and start a single-shot timer; flush() turns the flags into one
 * reset or one dataChanged and clears them. The grid must outlive the model, because the
 * destructor still writes to it.
 */
#include "app/TextGridModel.h"

TextGridModel::TextGridModel(TextGrid& grid, QObject* parent) : QAbstractTableModel(parent), m_grid(grid) {
    m_rows = gridDataRows();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TextGridModel::flush);
    m_grid.onRowCountChanged = [this] { markDirty(true, false); };
    m_grid.onCellChanged = [this](int, int row) { markDirty(false, row < m_grid.FixedRows); };
    m_grid.onCellsReset = [this] { markDirty(false, false); };
}

TextGridModel::~TextGridModel() {
    m_grid.onRowCountChanged = nullptr;
    m_grid.onCellChanged = nullptr;
    m_grid.onCellsReset = nullptr;
}

int TextGridModel::gridDataRows() const {
    return qMax(0, m_grid.RowCount() - m_grid.FixedRows);
}

int TextGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int TextGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_grid.ColCount();
}

QVariant TextGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole)
        return QVariant();
    // Cells outside the grid read as empty, so a view that is one flush behind is harmless.
    return m_grid.Cells(index.column(), index.row() + m_grid.FixedRows);
}

QVariant TextGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    return m_grid.Cells(section, 0);
}

void TextGridModel::markDirty(bool rowsChanged, bool headerChanged) {
    m_rowsChanged = m_rowsChanged || rowsChanged;
    m_headerChanged = m_headerChanged || headerChanged;
    m_cellsChanged = true;
    if (!m_timer.isActive()) {
        const qint64 since = m_sinceFlush.isValid() ? m_sinceFlush.elapsed() : MinInterval;
        // Waits out the rest of the interval: 30 ms after a flush the timer gets 70 ms. At 250 ms
        // after it, or before the first flush, it gets 0 and fires on the next pass of the event
        // loop.
        m_timer.start(static_cast<int>(qMax<qint64>(0, MinInterval - since)));
    }
}

void TextGridModel::flush() {
    m_timer.stop();
    m_sinceFlush.restart();
    // A reset makes the view read its cells again, so dataChanged is needed only while the row
    // count holds.
    if (m_rowsChanged || gridDataRows() != m_rows) {
        beginResetModel();
        m_rows = gridDataRows();
        endResetModel();
    } else if (m_cellsChanged && m_rows > 0) {
        emit dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1), {Qt::DisplayRole});
    }
    if (m_headerChanged)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    m_rowsChanged = m_cellsChanged = m_headerChanged = false;
}
