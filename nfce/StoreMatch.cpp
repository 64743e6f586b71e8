/*
 * Pairs documents with sales in two passes over lookup tables built from the terminals' sales. The
 * first pass settles documents by access key; the second tries the rest by number, within the
 * single terminal that has their series. The key pass must finish first, so that a number match
 * can't claim a sale that a later document owns by key. Both passes record matches in the same
 * result, whose per-sale entries tell the second pass which sales are taken.
 */
#include "nfce/StoreMatch.h"

#include <set>
#include <unordered_map>
#include <utility>

namespace store {

namespace {

bool isKey(const QString& key) {
    if (key.size() != 44)
        return false;
    for (QChar c : key)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

using Series = std::pair<int, int>; // model, series

// Every terminal's series, and its sales by number.
struct TerminalIndex {
    std::set<Series> series;
    std::unordered_map<qint64, std::vector<int>> byNumber; // sale indices in list order
};

} // namespace

// Leaves both outputs untouched on false. A key with 65001 at offset 20 gives model 65, series 1.
bool keySeries(const QString& key, int* model, int* series) {
    if (!isKey(key))
        return false;
    *model = key.mid(20, 2).toInt();
    *series = key.mid(22, 3).toInt();
    return true;
}

StoreMatch matchDocuments(std::span<const MatchDocument> documents,
                          std::span<const std::vector<db::PosNfceSale>> terminals) {
    StoreMatch out;
    out.documents.resize(documents.size());
    out.saleDocuments.resize(terminals.size());
    std::unordered_map<QString, std::pair<int, int>> byKey; // the first sale of each key
    std::vector<TerminalIndex> index(terminals.size());
    for (std::size_t t = 0; t < terminals.size(); ++t) {
        const std::vector<db::PosNfceSale>& sales = terminals[t];
        out.saleDocuments[t].assign(sales.size(), -1);
        for (std::size_t s = 0; s < sales.size(); ++s) {
            const db::PosNfceSale& sale = sales[s];
            // When a key repeats, the earliest sale in terminal and list order is kept.
            if (!sale.key.isEmpty())
                byKey.try_emplace(sale.key, static_cast<int>(t), static_cast<int>(s));
            Series series;
            if (keySeries(sale.key, &series.first, &series.second))
                index[t].series.insert(series);
            // A sale without a valid key adds no series, yet can still be matched by number.
            if (!sale.nfceNumNull)
                index[t].byNumber[sale.nfceNum].push_back(static_cast<int>(s));
        }
    }
    const auto take = [&](std::size_t d, int t, int s, MatchedBy by) {
        out.documents[d] = {t, s, by};
        int& first = out.saleDocuments[static_cast<std::size_t>(t)][static_cast<std::size_t>(s)];
        if (first < 0)
            first = static_cast<int>(d);
    };

    // By access key: a document with a key seen before goes where that one went.
    std::unordered_map<QString, std::size_t> firstWithKey;
    for (std::size_t d = 0; d < documents.size(); ++d) {
        const QString& key = documents[d].key;
        if (key.isEmpty())
            continue;
        const auto found = byKey.find(key);
        if (found != byKey.end())
            take(d, found->second.first, found->second.second, MatchedBy::Key);
        // Recorded even without a sale, because the second pass looks up every keyed document left
        // unmatched.
        firstWithKey.try_emplace(key, d);
    }

    // By number, within the one terminal of the document's series, on a sale no document took.
    for (std::size_t d = 0; d < documents.size(); ++d) {
        const MatchDocument& doc = documents[d];
        if (out.documents[d].by != MatchedBy::None)
            continue;
        if (!doc.key.isEmpty()) {
            const std::size_t first = firstWithKey.at(doc.key);
            if (first != d) { // a copy: it goes with the first document of its key
                // The first document has the lower index, so its result is already final, even if
                // it is None.
                out.documents[d] = out.documents[first];
                continue;
            }
        }
        Series series{doc.model, doc.series};
        if (doc.number < 0 || series.first < 0 || series.second < 0)
            continue;
        int terminal = -1, sale = -1, candidates = 0;
        for (std::size_t t = 0; t < index.size(); ++t) {
            if (!index[t].series.count(series))
                continue;
            // Counted before the number lookup: two terminals sharing the series leave the
            // document unmatched, even if just one has the number.
            ++candidates;
            const auto found = index[t].byNumber.find(doc.number);
            if (found == index[t].byNumber.end())
                continue;
            for (int s : found->second) {
                const db::PosNfceSale& candidate = terminals[t][static_cast<std::size_t>(s)];
                Series own;
                // One terminal may use number 120 in two series; a valid key of the other series
                // rules that sale out.
                const bool sameSeries = !keySeries(candidate.key, &own.first, &own.second) || own == series;
                // With free sales 3 and 7 under one number, the first document takes 3 and the
                // next takes 7.
                if (sameSeries && out.saleDocuments[t][static_cast<std::size_t>(s)] < 0) {
                    terminal = static_cast<int>(t);
                    sale = s;
                    break;
                }
            }
        }
        if (candidates == 1 && terminal >= 0)
            take(d, terminal, sale, MatchedBy::Number);
    }
    return out;
}

} // namespace store
