#pragma once

#include "nfce/TextGrid.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QTimer>

// A table model over a text grid's cell data. The grid's row 0 (its one fixed row) is the view's
// horizontal header; model row r is grid row r + 1. The grid's change callbacks only mark the model
// dirty; the view learns of all changes at once in flush(), which the window calls at the end of
// an operation and which otherwise runs from the event loop at most every MinInterval ms (the
// status window pumps the loop once per sale of a long run). So an operation that writes 30 000
// rows costs one reset, not one signal per cell, and a run repaints its grids a few times a second.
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

    static constexpr int MinInterval = 100;

public slots:
    // Tells the view about every change since the last flush; nothing when there was none.
    void flush();

private:
    void markDirty(bool rowsChanged, bool headerChanged);
    int gridDataRows() const;

    TextGrid& m_grid;
    int m_rows = 0; // the data row count the view knows
    QTimer m_timer;
    QElapsedTimer m_sinceFlush;
    bool m_rowsChanged = false;
    bool m_cellsChanged = false;
    bool m_headerChanged = false;
};
