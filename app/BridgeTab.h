#pragma once

#include "nfce/Bridge.h"

#include <QWidget>

#include <vector>

class QLabel;
class QStandardItemModel;
class QTableView;
class QTreeView;

// The "Conciliação" tab: the last run's walk from the folder's total to the period total, each line
// with its count and amount and opening into its documents or sales, what no line explains (red
// when it is not zero), and the lines per day. Its reports are the NFC-e page's.
class BridgeTab : public QWidget {
    Q_OBJECT
public:
    explicit BridgeTab(QWidget* parent = nullptr);

    // Shows `bridges` (a run's: a terminal's, or the terminals' and the store's); empty clears.
    void setBridges(const std::vector<bridge::Bridge>& bridges);

    QStandardItemModel* linesModel() const { return m_lines; }
    QStandardItemModel* daysModel() const { return m_days; }
    QLabel* residueLabel() const { return m_residue; }

private:
    QStandardItemModel* m_lines = nullptr;
    QStandardItemModel* m_days = nullptr;
    QTreeView* m_tree = nullptr;
    QTableView* m_dayTable = nullptr;
    QLabel* m_residue = nullptr;
};
