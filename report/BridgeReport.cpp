#include "report/BridgeReport.h"

#include "util/Regional.h"

#include <algorithm>

namespace report {

namespace {

QString amountText(Amount a) {
    return regional::formatThousands2(a);
}

QString dateText(const QDate& d) {
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

QString numberText(const bridge::Item& i) {
    return i.number ? QString::number(*i.number) : QString();
}

RowMark markOf(const bridge::Line& l) {
    return l.kind == bridge::LineKind::Residue && !l.amount.isZero() ? RowMark::Difference : RowMark::None;
}

Table sheet(const std::vector<bridge::Bridge>& bridges) {
    Table t;
    t.name = QStringLiteral("Conciliação");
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
            t.rows.push_back({b.terminal, QString::number(++n), l.code, l.description, QString::number(l.count),
                              QString(), QString(), QString(), amountText(l.amount)});
            t.marks.push_back(markOf(l));
        }
    }
    // The items: of the store's bridge alone when there is one (it holds its terminals' items).
    const bridge::Bridge& items = bridges.back();
    for (const bridge::Line& l : items.lines)
        for (const bridge::Item& i : l.items) {
            t.rows.push_back({i.terminal.isEmpty() ? items.terminal : i.terminal, QString(), l.code, QString(),
                              QString(), numberText(i), i.key, dateText(i.date), amountText(i.amount)});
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
            lines.rows.push_back({b.terminal, l.code, l.description, QString::number(l.count), amountText(l.amount)});
            lines.marks.push_back(markOf(l));
        }
    out.push_back(std::move(lines));
    const bridge::Bridge& items = bridges.back();
    for (const bridge::Line& l : items.lines) {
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
            t.rows.push_back({i.terminal.isEmpty() ? items.terminal : i.terminal, numberText(i), i.key,
                              dateText(i.date), amountText(i.amount)});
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
        for (DaySeries& s : days.series) {
            s.counts.resize(days.days.size() - 1);
            s.totals.resize(days.days.size() - 1);
            s.counts.push_back(0);
            s.totals.push_back(Amount());
        }
    }
    const auto at = [&](const bridge::Line& l, const QDate& day) {
        const auto found = std::find(b.days.begin(), b.days.end(), day);
        return found == b.days.end() ? Amount() : l.byDay[static_cast<std::size_t>(found - b.days.begin())];
    };
    DayColumn sum{QStringLiteral("Conciliação (soma das linhas)"), std::vector<Amount>(days.days.size())};
    for (const bridge::Line& l : b.lines) {
        // A line with an amount on some day (one that moves an amount between days adds up to zero).
        if (l.isTotal() || std::all_of(l.byDay.begin(), l.byDay.end(), [](Amount a) { return a.isZero(); }))
            continue;
        DayColumn c{l.code, {}};
        for (std::size_t d = 0; d < days.days.size(); ++d) {
            c.totals.push_back(at(l, days.days[d]));
            sum.totals[d] += c.totals.back();
        }
        days.columns.push_back(std::move(c));
    }
    days.columns.push_back(std::move(sum));
}

} // namespace

void addBridges(Report& report, const std::vector<bridge::Bridge>& bridges) {
    if (bridges.empty())
        return;
    report.bridgeSheet = sheet(bridges);
    report.bridgeLists = lists(bridges);
    dayColumns(report.days, bridges.back());
}

} // namespace report
