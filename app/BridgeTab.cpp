/*
 * Shows the reconciliation of a run in three parts: a tree of bridge lines whose children are the
 * documents behind them, a table of amounts per day, and a label with the amount left unexplained.
 * The constructor builds the empty widgets and their two models once; setBridges then empties and
 * refills the models on each call. The tree takes the lines of every bridge, while the day table
 * takes only the last one, so the order of the vector matters.
 */
#include "app/BridgeTab.h"

#include "util/Regional.h"

#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The order is that of the header labels and of the child rows built in setBridges, so a new
// column must be added in all three places. ColCount is the quantity column; ColCount_ comes last
// and equals the number of columns, 8.
enum Column { ColTerminal, ColCode, ColDescription, ColNumber, ColKey, ColDate, ColCount, ColAmount, ColCount_ };

QStandardItem* cell(const QString& text, bool number = false) {
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    if (number)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

QStandardItem* amountCell(Amount a) {
    QStandardItem* item = cell(regional::formatThousands2(a), true);
    item->setData(a.toDouble(), Qt::UserRole); // for sorting; the text is the exact value
    return item;
}

} // namespace

BridgeTab::BridgeTab(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TabConciliacao"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Conciliação do período"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);

    m_lines = new QStandardItemModel(0, ColCount_, this);
    m_lines->setHorizontalHeaderLabels({QStringLiteral("Terminal"), QStringLiteral("Código"),
                                        QStringLiteral("Descrição"), QStringLiteral("NFC-e"), QStringLiteral("Chave"),
                                        QStringLiteral("Data"), QStringLiteral("Qtde"), QStringLiteral("Valor")});
    m_days = new QStandardItemModel(this);

    auto* split = new QSplitter(Qt::Vertical, this);
    m_tree = new QTreeView(split);
    m_tree->setObjectName(QStringLiteral("BridgeLines"));
    m_tree->setModel(m_lines);
    m_tree->setUniformRowHeights(true);
    m_tree->setAlternatingRowColors(true);
    m_dayTable = new QTableView(split);
    m_dayTable->setObjectName(QStringLiteral("BridgeDays"));
    m_dayTable->setModel(m_days);
    m_dayTable->verticalHeader()->hide();
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);

    m_residue = new QLabel(this);
    m_residue->setObjectName(QStringLiteral("BridgeResidue"));
    layout->addWidget(m_residue);
}

void BridgeTab::setBridges(const std::vector<bridge::Bridge>& bridges) {
    // removeRows keeps the fixed headers of the tree, while clear also drops the headers of the
    // day table, whose columns depend on the data and are set again below.
    m_lines->removeRows(0, m_lines->rowCount());
    m_days->clear();
    m_residue->clear();
    if (bridges.empty())
        return;

    Amount residue;
    for (const bridge::Bridge& b : bridges) {
        for (const bridge::Line& l : b.lines) {
            QList<QStandardItem*> row;
            for (int c = 0; c < ColCount_; ++c)
                row << cell(QString());
            row[ColTerminal]->setText(b.terminal);
            row[ColCode]->setText(l.code);
            row[ColDescription]->setText(l.description);
            // The placeholder is not yet owned by a model, so it must be deleted by hand before
            // its slot is reused.
            delete row[ColCount];
            row[ColCount] = cell(QString::number(l.count), true);
            delete row[ColAmount];
            row[ColAmount] = amountCell(l.amount);
            if (l.isTotal())
                for (QStandardItem* item : row) {
                    QFont f = item->font();
                    f.setBold(true);
                    item->setFont(f);
                }
            if (l.kind == bridge::LineKind::Residue && !l.amount.isZero())
                for (QStandardItem* item : row)
                    item->setForeground(Qt::red);
            for (const bridge::Item& i : l.items) {
                QList<QStandardItem*> child;
                child << cell(i.terminal.isEmpty() ? b.terminal : i.terminal) << cell(QString()) << cell(QString())
                      << cell(i.number ? QString::number(*i.number) : QString(), true) << cell(i.key)
                      << cell(i.date.isValid() ? i.date.toString(QStringLiteral("dd/MM/yyyy")) : QString())
                      << cell(QString()) << amountCell(i.amount);
                // Children hang from the first column's item, because a tree view expands only the
                // children of column 0.
                row[0]->appendRow(child);
            }
            m_lines->appendRow(row);
        }
        residue += b.residue();
    }
    m_tree->resizeColumnToContents(ColCode);
    m_tree->resizeColumnToContents(ColDescription);

    // The lines per day of the run's own bridge (the store's in a whole-store run).
    const bridge::Bridge& b = bridges.back();
    QStringList headers{QStringLiteral("Dia"), QStringLiteral("XML")};
    std::vector<const bridge::Line*> shown;
    // A line gets a column when it is no total and has a non-zero amount on at least one day. The
    // pointers refer to `bridges`, which outlives them here. Two such lines give 2 + 2 + 2 = 6
    // columns.
    for (const bridge::Line& l : b.lines)
        if (!l.isTotal() && std::any_of(l.byDay.begin(), l.byDay.end(), [](Amount a) { return !a.isZero(); })) {
            shown.push_back(&l);
            headers << l.code;
        }
    headers << QStringLiteral("Soma das linhas") << QStringLiteral("Período (BD)");
    m_days->setColumnCount(static_cast<int>(headers.size()));
    m_days->setHorizontalHeaderLabels(headers);
    const bridge::Line* start = b.line(QString::fromLatin1(bridge::StartCode));
    const bridge::Line* end = b.line(QString::fromLatin1(bridge::EndCode));
    // The same index reads days and byDay, so a line's byDay must be as long as b.days.
    for (std::size_t d = 0; d < b.days.size(); ++d) {
        QList<QStandardItem*> row;
        row << cell(b.days[d].isValid() ? b.days[d].toString(QStringLiteral("dd/MM/yyyy"))
                                        : QStringLiteral("sem data"));
        row << amountCell(start ? start->byDay[d] : Amount());
        // The lines left out are zero on every day, so the sum still covers all lines that are not
        // totals.
        Amount sum;
        for (const bridge::Line* l : shown) {
            row << amountCell(l->byDay[d]);
            sum += l->byDay[d];
        }
        row << amountCell(sum) << amountCell(end ? end->byDay[d] : Amount());
        m_days->appendRow(row);
    }
    m_dayTable->resizeColumnsToContents();

    m_residue->setText(QStringLiteral("Não explicado: %1").arg(regional::formatThousands2(residue)));
    QPalette p = m_residue->palette();
    // The normal colour is set explicitly too, and taken from the tab, so a label turned red by
    // one run goes back on the next.
    p.setColor(QPalette::WindowText, residue.isZero() ? palette().color(QPalette::WindowText) : QColor(Qt::red));
    m_residue->setPalette(p);
}
