/*
 * Sorts and searches in memory the rows read from a terminal's database. Item groups are appended,
 * put in order once by finish() and then found per sale by binary search, so of() relies on
 * finish() having run after the last add(). Two free functions judge PosNfceSale rows without a
 * query: which total a number gets and whether a sale falls in a period.
 */
#include "db/PosBook.h"

#include <algorithm>

namespace db {

namespace {

bool before(const PosItemGroup& a, const PosItemGroup& b) {
    return a.codVen != b.codVen ? a.codVen < b.codVen : a.cfop < b.cfop;
}

} // namespace

void PosItemGroups::finish() {
    if (!std::is_sorted(m_groups.begin(), m_groups.end(), before))
        std::stable_sort(m_groups.begin(), m_groups.end(), before);
}

std::unordered_map<qint64, Amount> totalsOf(const std::vector<PosNfceSale>& salesByNumber) {
    std::vector<const PosNfceSale*> sales;
    for (const PosNfceSale& s : salesByNumber)
        if (s.protocol && !s.nfceNumNull)
            sales.push_back(&s);
    // The lowest codVen of a number must come first: with sales 7 and 9 under one number, the
    // total of 7 stays.
    std::stable_sort(sales.begin(), sales.end(), [](const PosNfceSale* a, const PosNfceSale* b) {
        return a->nfceNum != b->nfceNum ? a->nfceNum < b->nfceNum : a->codVen < b->codVen;
    });
    std::unordered_map<qint64, Amount> totals;
    for (const PosNfceSale* s : sales)
        totals.try_emplace(s->nfceNum, s->total); // the first sale of a number is the one kept
    return totals;
}

bool inPeriod(const PosNfceSale& sale, const QDate& from, const QDate& to) {
    if (sale.authorisedDay.isValid())
        return sale.authorisedDay >= from && sale.authorisedDay <= to;
    // Access key: UF (2 digits), then year (2) and month (2) of issue.
    if (sale.key.size() != 44)
        return false;
    bool yearOk = false, monthOk = false;
    const int year = 2000 + sale.key.mid(2, 2).toInt(&yearOk);
    const int month = sale.key.mid(4, 2).toInt(&monthOk);
    if (!yearOk || !monthOk || month < 1 || month > 12)
        return false;
    const QDate first(year, month, 1);
    // The issue month must overlap the period: a key with 2403 gives 1 March 2024, which meets 31
    // March to 5 April but not a period starting 1 April.
    return first <= to && first.addMonths(1) > from;
}

std::span<const PosItemGroup> PosItemGroups::of(qint64 codVen) const {
    const auto first = std::lower_bound(m_groups.begin(), m_groups.end(), codVen,
                                        [](const PosItemGroup& g, qint64 v) { return g.codVen < v; });
    const auto last =
        std::upper_bound(first, m_groups.end(), codVen, [](qint64 v, const PosItemGroup& g) { return v < g.codVen; });
    return {first, last};
}

} // namespace db
