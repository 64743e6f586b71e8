#pragma once

#include "db/DataModule.h"

#include <QAbstractTableModel>

// The terminal grid's model over the data module's terminal list: the two fields TERMINAL and
// ENDERECO of each active terminal.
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

private:
    TerminalList& m_list;
    std::vector<TerminalRow> m_shown;
};
