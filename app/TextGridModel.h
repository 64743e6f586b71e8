#pragma once

#include "TextGrid.h"

#include <QAbstractTableModel>

// A table model over a text grid's cell data. The grid's row 0 (its one fixed row) is the view's
// horizontal header; model row r is grid row r + 1. The grid's change callbacks only mark the model
// dirty; the view learns of all changes at once in flush(), which runs when control returns to the
// event loop (or the status window pumps it) or when the window calls it. So an operation that
// writes 30 000 rows costs one reset, not one signal per cell.
class TextGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TextGridModel(TextGrid& grid, QObject* parent = nullptr);
    ~TextGridModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    TextGrid& grid() { return m_grid; }

public slots:
    // Tells the view about every change since the last flush; nothing when there was none.
    void flush();

private:
    void markDirty(bool rowsChanged, bool headerChanged);
    int gridDataRows() const;

    TextGrid& m_grid;
    int m_rows = 0; // the data row count the view knows
    bool m_flushQueued = false;
    bool m_rowsChanged = false;
    bool m_cellsChanged = false;
    bool m_headerChanged = false;
};
