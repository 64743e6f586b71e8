/*
 * Puts the bridges of a run into a report in three shapes: one sheet with every line followed by
 * the items, a set of lists with one table per line that has items, and extra columns beside the
 * day table. Lines come from each bridge in turn, while items and daily amounts come from the last
 * bridge alone. addBridges drives the three builders and expects report.days to be filled already,
 * because the new columns take their length from it and an undated day may be appended to it.
 */
#include "report/BridgeReport.h"

#include <algorithm>

namespace report {

namespace {

Cell numberCell(const bridge::Item& i) {
    return i.number ? integerCell(*i.number) : Cell();
}

// Only a residue that is not zero is highlighted; a residue of exactly zero leaves its row plain.
RowMark markOf(const bridge::Line& l) {
    return l.kind == bridge::LineKind::Residue && !l.amount.isZero() ? RowMark::Difference : RowMark::None;
}

Table sheet(const std::vector<bridge::Bridge>& bridges) {
    Table t;
    t.name = QStringLiteral("Conciliação");
    // Zero-based, so 8 is "Valor", the last of the nine columns below; it has to move when a
    // column is added before it.
    t.markerColumn = 8;
    t.columns = {{QStringLiteral("Terminal")},
                 {QStringLiteral("Linha"), ColumnKind::Integer},
                 {QStringLiteral("Código")},
                 {QStringLiteral("Descrição")},
                 {QStringLiteral("Qtde"), ColumnKind::Integer, QStringLiteral("#,##0")},
                 {QStringLiteral("NFC-e"), ColumnKind::Integer, QStringLiteral("0")},
                 {QStringLiteral("Chave")},
                 {QStringLiteral("Data"), ColumnKind::Date},
                 {QStringLiteral("Valor"), ColumnKind::Amount}};
    for (const bridge::Bridge& b : bridges) {
        int n = 0;
        for (const bridge::Line& l : b.lines) {
            // Lines and items share the columns: a line leaves number, key and date blank, and an
            // item leaves line number, description and count blank. One mark is pushed per row so
            // that both vectors keep the same index.
            t.rows.push_back({b.terminal, integerCell(++n), l.code, l.description, integerCell(l.count), Cell(), Cell(),
                              Cell(), amountCell(l.amount)});
            t.marks.push_back(markOf(l));
        }
    }
    // The items: of the store's bridge alone when there is one (it holds its terminals' items).
    const bridge::Bridge& items = bridges.back();
    for (const bridge::Line& l : items.lines)
        for (const bridge::Item& i : l.items) {
            t.rows.push_back({i.terminal.isEmpty() ? items.terminal : i.terminal, Cell(), l.code, Cell(), Cell(),
                              numberCell(i), i.key, dateCell(i.date), amountCell(i.amount)});
            t.marks.push_back(RowMark::None);
        }
    return t;
}

std::vector<Table> lists(const std::vector<bridge::Bridge>& bridges) {
    std::vector<Table> out;
    Table lines;
    lines.name = QStringLiteral("Conciliação do período");
    lines.markerColumn = 4;
    lines.columns = {{QStringLiteral("Terminal")},
                     {QStringLiteral("Código")},
                     {QStringLiteral("Descrição")},
                     {QStringLiteral("Qtde"), ColumnKind::Integer, QStringLiteral("#,##0")},
                     {QStringLiteral("Valor"), ColumnKind::Amount}};
    for (const bridge::Bridge& b : bridges)
        for (const bridge::Line& l : b.lines) {
            lines.rows.push_back({b.terminal, l.code, l.description, integerCell(l.count), amountCell(l.amount)});
            lines.marks.push_back(markOf(l));
        }
    out.push_back(std::move(lines));
    const bridge::Bridge& items = bridges.back();
    for (const bridge::Line& l : items.lines) {
        // A line without items would give an empty table, so it appears in the first list only.
        if (l.items.empty())
            continue;
        Table t;
        t.name = QStringLiteral("Conciliação: ") + l.description;
        t.columns = {{QStringLiteral("Terminal")},
                     {QStringLiteral("NFC-e"), ColumnKind::Integer, QStringLiteral("0")},
                     {QStringLiteral("Chave")},
                     {QStringLiteral("Data"), ColumnKind::Date},
                     {QStringLiteral("Valor"), ColumnKind::Amount}};
        for (const bridge::Item& i : l.items)
            t.rows.push_back({i.terminal.isEmpty() ? items.terminal : i.terminal, numberCell(i), i.key,
                              dateCell(i.date), amountCell(i.amount)});
        out.push_back(std::move(t));
    }
    return out;
}

// The day summary's columns of the walk's lines that hold an amount, and their sum per day.
void dayColumns(DayTable& days, const bridge::Bridge& b) {
    if (days.empty())
        return;
    if (!b.days.empty() && !b.days.back().isValid() &&
        std::none_of(days.days.begin(), days.days.end(), [](const QDate& d) { return !d.isValid(); })) {
        days.days.push_back(QDate()); // "sem data"
        // The new day is already counted, so size() - 1 is the old length: with 30 days before,
        // each series is brought to 30 entries and the push makes 31, which puts the zero at the
        // undated day.
        for (DaySeries& s : days.series) {
            s.counts.resize(days.days.size() - 1);
            s.totals.resize(days.days.size() - 1);
            s.counts.push_back(0);
            s.totals.push_back(Amount());
        }
    }
    // Finds the amount by date and not by index, since the bridge's days and the table's may
    // differ; a day the bridge lacks counts as zero.
    const auto at = [&](const bridge::Line& l, const QDate& day) {
        const auto found = std::find(b.days.begin(), b.days.end(), day);
        return found == b.days.end() ? Amount() : l.byDay[static_cast<std::size_t>(found - b.days.begin())];
    };
    // The lines up to the book's subtotal add up to "Livro - XML", those after it to the period total.
    DayColumn toBook{QStringLiteral("Conciliação até o livro (Livro - XML)"), std::vector<Amount>(days.days.size())};
    DayColumn sum{QStringLiteral("Conciliação (soma das linhas)"), std::vector<Amount>(days.days.size())};
    bool beforeBook = true;
    for (const bridge::Line& l : b.lines) {
        // The subtotal column goes in at this line's place with what was summed so far; the line's
        // own amounts are not read.
        if (l.code == QLatin1String(bridge::BookItemsCode)) {
            days.columns.push_back(toBook);
            beforeBook = false;
            continue;
        }
        // A line with an amount on some day (one that moves an amount between days adds up to zero).
        if (l.isTotal() || std::all_of(l.byDay.begin(), l.byDay.end(), [](Amount a) { return a.isZero(); }))
            continue;
        DayColumn c{l.code, {}};
        for (std::size_t d = 0; d < days.days.size(); ++d) {
            c.totals.push_back(at(l, days.days[d]));
            sum.totals[d] += c.totals.back();
            if (beforeBook)
                toBook.totals[d] += c.totals.back();
        }
        days.columns.push_back(std::move(c));
    }
    days.columns.push_back(std::move(sum));
}

} // namespace

// The early return also guards the calls to back() in the helpers, which need at least one bridge.
void addBridges(Report& report, const std::vector<bridge::Bridge>& bridges) {
    if (bridges.empty())
        return;
    report.bridgeSheet = sheet(bridges);
    report.bridgeLists = lists(bridges);
    dayColumns(report.days, bridges.back());
}

} // namespace report
