// The NFC-e page's walk from the folder's total to the period total, after a run: from the run's
// result, with the reads only the walk needs (made off the window's thread, as the run's are).
#include "db/BlockingCall.h"
#include "db/DataModule.h"
#include "db/PosBook.h"
#include "nfce/NfcePage.h"

#include <set>

namespace {

// The documents of the result's rows `rows` (indices), as the walk takes them: the document a row
// shows, and the others of its file (which no row shows) as one more.
std::vector<bridge::Document> documentsOf(const nfce::RunResult& run, const std::vector<int>& rows) {
    const std::set<QString> cancelled(run.cancelledKeys.begin(), run.cancelledKeys.end());
    std::vector<bridge::Document> out;
    out.reserve(rows.size());
    for (int r : rows) {
        if (r < 0 || static_cast<std::size_t>(r) >= run.documents.size())
            continue;
        const nfce::DocumentRow& row = run.documents[static_cast<std::size_t>(r)];
        if (!row.hasDocument())
            continue;
        bridge::Document d;
        d.number = row.number;
        d.series = row.series;
        d.key = row.key;
        d.date = row.authorisedDay();
        d.amount = row.vNF;
        d.state = row.status == 0 && row.protocol ? bridge::DocumentState::Authorised : bridge::stateOf(row.status);
        if (cancelled.count(row.key) > 0)
            d.state = bridge::DocumentState::CancelledByEvent;
        if (row.documents > 1) {
            bridge::Document others = d;
            others.amount = row.sumVNF - row.vNF;
            others.listed = false;
            out.push_back(std::move(others));
        }
        out.push_back(std::move(d));
    }
    return out;
}

std::vector<int> allRows(const nfce::RunResult& run) {
    std::vector<int> rows(run.documents.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<int>(i);
    return rows;
}

// The book rows of terminal `terminal` (-1: every row) as the walk takes them.
std::vector<bridge::Sale> bookOf(const nfce::RunResult& run, int terminal) {
    std::vector<bridge::Sale> out;
    out.reserve(run.book.size());
    for (const nfce::BookRow& row : run.book) {
        if (terminal >= 0 && row.terminal != terminal)
            continue;
        bridge::Sale s;
        s.codVen = row.codVen;
        s.number = bridge::saleNumber(row.nfceNum);
        s.day = row.day;
        s.total = row.saleTotal;
        s.items = row.itemsTotal;
        out.push_back(std::move(s));
    }
    return out;
}

// The walk of one terminal, its reads made on `pos` (connected to its database).
bridge::Bridge walk(db::PosBook& pos, const QString& terminal, const QDate& from, const QDate& to,
                    std::vector<bridge::Document> documents, std::vector<bridge::Sale> book, Amount periodTotal) {
    bridge::Input in;
    in.terminal = terminal;
    in.from = from;
    in.to = to;
    in.documents = std::move(documents);
    in.book = std::move(book);
    in.periodTotal = periodTotal;
    db::runBlockingCall([&] { bridge::readTill(pos, in); });
    return bridge::build(in);
}

} // namespace

void NfcePage::buildBridge() {
    view.Bridges.clear();
    if (!m_result.stages.bookCompared || !m_result.stages.periodRead)
        return;
    try {
        view.Bridges.push_back(walk(Pos(), DM().DSTerminal.Terminal().trimmed(), m_from, m_to,
                                    documentsOf(m_result, allRows(m_result)), bookOf(m_result, -1),
                                    m_result.totals.periodTotal));
    } catch (...) {
        // The walk adds to the run and never stops it: a read that fails leaves the run without it.
        view.Bridges.clear();
    }
}

void NfcePage::buildStoreBridges() {
    view.Bridges.clear();
    const StoreOutcome& store = view.Store;
    if (!store.ran || store.cancelled)
        return;
    const auto rowsOf = [](const std::vector<int>& gridRows) {
        std::vector<int> rows;
        for (int r : gridRows)
            rows.push_back(r - 1);
        return rows;
    };
    std::vector<bridge::Bridge> terminals;
    std::vector<std::pair<QString, std::vector<bridge::Document>>> unreachable;
    for (std::size_t t = 0; t < store.terminals.size(); ++t) {
        const StoreTerminal& out = store.terminals[t];
        std::vector<bridge::Document> documents = documentsOf(m_result, rowsOf(out.rows));
        bool done = false;
        if (out.reached) {
            try {
                const std::unique_ptr<db::PosBook> pos = Pos().another();
                db::runBlockingCall([&] { pos->connect(out.location); });
                terminals.push_back(walk(*pos, out.name, input.DTi, input.DTf, documents,
                                         bookOf(m_result, static_cast<int>(t)), out.periodTotal));
                db::runBlockingCall([&] { pos->disconnect(); });
                done = true;
            } catch (...) {
                // Its walk is left out: the store's names the terminal with its documents.
            }
        }
        if (!done)
            unreachable.emplace_back(out.name, std::move(documents));
    }
    view.Bridges = terminals;
    view.Bridges.push_back(
        bridge::merge(terminals, documentsOf(m_result, rowsOf(store.unattributedRows)), unreachable));
}
