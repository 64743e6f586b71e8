#pragma once

#include "db/DataModule.h"

#include <QAbstractTableModel>

// The terminal grid's model over the data module's terminal list: first "Todos os terminais" (the
// whole store), then the two fields TERMINAL and ENDERECO of each active terminal. Row r is the
// list's entry r - 1 (row 0: TerminalList::All).
class TerminalModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TerminalModel(TerminalList& list, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Re-reads the list when its rows changed since the last refresh.
    void refresh();

    // The list's `current` of a row, and the row of a `current`.
    static int entryOfRow(int row) { return row - 1; }
    static int rowOfEntry(int current) { return current + 1; }

private:
    TerminalList& m_list;
    std::vector<TerminalRow> m_shown;
};
