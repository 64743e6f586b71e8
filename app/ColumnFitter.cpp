/*
 * Sets the column widths of a table view from its contents. Signals of the model start a short
 * timer in scheduleFit, whose end calls fit, and fit gives each column either the width the user
 * dragged it to or the larger of its starting width and neededWidth. The header's sectionResized
 * signal is how user widths are learned, so m_fitting marks the resizes made by fit itself.
 */
#include "app/ColumnFitter.h"

#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kFitDelayMs = 250;
// Texts measured per column: those of the longest few lengths (digits are of one width in the
// fonts in use, so the longest texts are the widest but for a few characters).
constexpr int kLengthSlack = 2;

int textWidth(const QFontMetrics& fm, const QString& text) {
    return fm.horizontalAdvance(text);
}

} // namespace

// The view must already have its model here, since the model's signals are connected only once.
ColumnFitter::ColumnFitter(QTableView* view) : QObject(view), m_view(view) {
    const auto follow = [this](QAbstractItemModel* model) {
        if (!model)
            return;
        connect(model, &QAbstractItemModel::modelReset, this, &ColumnFitter::scheduleFit);
        connect(model, &QAbstractItemModel::layoutChanged, this, &ColumnFitter::scheduleFit);
        connect(model, &QAbstractItemModel::rowsInserted, this, &ColumnFitter::scheduleFit);
        connect(model, &QAbstractItemModel::columnsInserted, this, &ColumnFitter::scheduleFit);
        connect(model, &QAbstractItemModel::dataChanged, this, &ColumnFitter::scheduleFit);
        connect(model, &QAbstractItemModel::headerDataChanged, this, &ColumnFitter::scheduleFit);
    };
    follow(view->model());
    // Without the m_fitting test each automatic resize would be stored as the user's choice, and
    // the column would stop following its texts.
    connect(view->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        if (!m_fitting)
            m_userWidths[column] = width;
    });
}

void ColumnFitter::setStartingWidths(const std::vector<int>& widths) {
    m_starting = widths;
    fit();
}

// The map is replaced whole, so a column missing from it goes back to the automatic width.
void ColumnFitter::setUserWidths(const std::map<int, int>& widths) {
    m_userWidths = widths;
    fit();
}

// Changes at 0, 100 and 200 ms lead to one fit at about 250 ms, as later calls neither add a timer
// nor extend it.
void ColumnFitter::scheduleFit() {
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(kFitDelayMs, this, [this] {
        m_scheduled = false;
        fit();
    });
}

int ColumnFitter::neededWidth(const QTableView* view, int column) {
    const QAbstractItemModel* model = view->model();
    if (!model)
        return 0;
    const QStyle* style = view->style();
    // The item delegate's margins on both sides, and the grid line.
    const int cellMargin = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) + 1;
    const QHeaderView* header = view->horizontalHeader();
    int width = 0;
    if (header && !header->isHidden()) {
        const QString heading = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        const QVariant headerFont = model->headerData(column, Qt::Horizontal, Qt::FontRole);
        const QFontMetrics fm(headerFont.isValid() ? headerFont.value<QFont>() : header->font());
        width = textWidth(fm, heading) + 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 4;
    }
    const int rows = model->rowCount();
    qsizetype longest = 0;
    std::vector<int> candidates;
    // Rows are picked by text length first, which spares measuring every text in its font. With
    // lengths 5, 9, 7 and 6, the 9 drops the row of 5, the 7 stays because it is within 9 - 2, and
    // the 6 is passed over, so two rows are measured.
    for (int r = 0; r < rows; ++r) {
        const qsizetype length = model->index(r, column).data(Qt::DisplayRole).toString().size();
        if (length > longest) {
            longest = length;
            std::erase_if(candidates, [&](int row) {
                return model->index(row, column).data(Qt::DisplayRole).toString().size() < longest - kLengthSlack;
            });
        }
        if (length >= longest - kLengthSlack && length > 0)
            candidates.push_back(r);
    }
    const QFontMetrics cells(view->font());
    for (const int r : candidates) {
        const QModelIndex index = model->index(r, column);
        const QVariant font = index.data(Qt::FontRole);
        const QFontMetrics fm = font.isValid() ? QFontMetrics(font.value<QFont>()) : cells;
        width = std::max(width, textWidth(fm, index.data(Qt::DisplayRole).toString()) + cellMargin);
    }
    return width;
}

void ColumnFitter::fit() {
    if (!m_view || !m_view->model())
        return;
    m_fitting = true;
    const int columns = m_view->model()->columnCount();
    for (int c = 0; c < columns; ++c) {
        const auto user = m_userWidths.find(c);
        if (user != m_userWidths.end()) {
            if (m_view->columnWidth(c) != user->second)
                m_view->setColumnWidth(c, user->second);
            continue;
        }
        // Columns past the end of m_starting have no minimum. A start of 80 gives 80 for a needed
        // 60 and 95 for a needed 95.
        const int starting = c < static_cast<int>(m_starting.size()) ? m_starting[static_cast<std::size_t>(c)] : 0;
        const int wanted = std::max(starting, neededWidth(m_view, c));
        if (m_view->columnWidth(c) != wanted)
            m_view->setColumnWidth(c, wanted);
    }
    m_fitting = false;
}
