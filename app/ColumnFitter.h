#pragma once

#include <QObject>
#include <QPointer>

#include <map>
#include <vector>

class QAbstractItemModel;
class QFontMetrics;
class QTableView;

// Keeps every column of a table view at least as wide as its widest text, header included, measured
// in the fonts the view and its header use (so at any font, fallback or scale factor), and never
// narrower than the starting width it was given. Works on whatever model feeds the view, and
// follows it as it changes. A column the user resizes keeps the user's width; those widths can be
// saved and given back (per user, see WindowMemory).
class ColumnFitter : public QObject {
    Q_OBJECT
public:
    explicit ColumnFitter(QTableView* view);

    // The starting widths (the designed layout); a column is never made narrower than its own.
    void setStartingWidths(const std::vector<int>& widths);
    // Fits every column now (the view also refits on its own shortly after the model changes).
    void fit();

    // The widths the user chose, by column, and giving them back.
    std::map<int, int> userWidths() const { return m_userWidths; }
    void setUserWidths(const std::map<int, int>& widths);

    // The width column `column` needs for its widest header or cell text.
    static int neededWidth(const QTableView* view, int column);

private:
    void scheduleFit();

    QPointer<QTableView> m_view;
    std::vector<int> m_starting;
    std::map<int, int> m_userWidths;
    bool m_fitting = false;
    bool m_scheduled = false;
};
