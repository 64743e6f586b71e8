/*
 * Compares an audited folder with the sales books of the store's terminals and adds what differs
 * to the same AuditResult. The books are read side by side, one task per terminal, and
 * store::matchDocuments then pairs documents with sales. Two passes follow, one from the
 * documents' side and one from the sales' side, before the daily totals are merged and the
 * findings sorted and counted. Everything is tied together by index: a terminal has the same
 * position in the options, the books, the match and the result's summaries, so none of these lists
 * may be reordered on the way.
 */
#include "audit/PosChecks.h"

#include "audit/Checks.h"
#include "db/BackOffice.h"
#include "nfce/StoreMatch.h"
#include "util/Error.h"
#include "util/Parallel.h"
#include "util/Regional.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

namespace audit {

namespace {

// What one terminal's book gave.
struct TerminalBook {
    // Empty when the book was read to the end; run() takes that as the terminal having been
    // reached.
    QString error;
    std::vector<db::PosNfceSale> sales; // the period's sales with an NFC-e, then the others the folder's numbers bring
    std::size_t inPeriod = 0;           // the first `inPeriod` sales are the period's
    std::vector<db::PosBookSale> book;  // the period's sales book
};

QString money(Amount v) {
    return regional::formatThousands2(v);
}

QString dateText(const QDate& d) {
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

// "terminal CAIXA 01, venda 123".
QString saleText(const QString& terminal, const db::PosNfceSale& s) {
    return QStringLiteral("terminal %1, venda %2").arg(terminal).arg(s.codVen);
}

// Builds a finding for a sale that may have no document in the folder, so issuer, model and series
// come from the sale's own key. They stay at their defaults when the key cannot be parsed, and so
// does the number when the sale has none.
Finding saleFinding(const char* code, const db::PosNfceSale& s, const QString& message) {
    Finding f;
    f.code = QLatin1String(code);
    f.severity = severityOf(f.code);
    int model = -1, series = -1;
    if (store::keySeries(s.key, &model, &series)) {
        // An access key starts with 2 digits of state and 4 of year and month, so the issuer's
        // 14-digit CNPJ begins at index 6.
        f.cnpj = s.key.mid(6, 14);
        f.model = model;
        f.series = series;
    }
    if (!s.nfceNumNull)
        f.numberFrom = f.numberTo = s.nfceNum;
    f.key = s.key;
    f.message = message;
    return f;
}

// Reads one terminal from connection to disconnection, inside a task of its own. No exception
// leaves it: a failure becomes the error text of that terminal, and the other terminals are still
// compared.
TerminalBook readBook(const PosTerminal& terminal, const PosBookMaker& maker, const std::vector<qint64>& numbers,
                      const QDate& from, const QDate& to, const std::shared_ptr<const std::atomic<bool>>& cancel) {
    TerminalBook out;
    try {
        std::unique_ptr<db::PosBook> book = maker ? maker() : db::makePosBook();
        if (cancel)
            book->setCancelFlag(cancel);
        book->connect(terminal.location);
        // Without a period there is nothing to ask by date. Only the sales that carry the folder's
        // numbers are then fetched, and inPeriod stays 0.
        if (from.isValid()) {
            out.sales = book->nfceSales(from, to);
            out.book = book->salesBook(from, to);
        }
        out.inPeriod = out.sales.size();
        std::set<qint64> seen;
        for (const db::PosNfceSale& s : out.sales)
            seen.insert(s.codVen);
        // A document in the folder may belong to a sale outside the period, so sales are also
        // looked up by number. Those already read are left out: with sales 7 and 8 in the period
        // and 8 and 9 found by number, only 9 is appended and inPeriod stays 2.
        for (db::PosNfceSale& s : book->salesByNumber(numbers))
            if (!s.key.isEmpty() && seen.insert(s.codVen).second) // a sale without a key issued no NFC-e
                out.sales.push_back(std::move(s));
        book->disconnect();
    } catch (const std::exception& e) {
        // Drops what was read before the failure, so a half-read book does not pass for a complete
        // one.
        out = TerminalBook();
        out.error = errorText(e);
    } catch (...) {
        out = TerminalBook();
        out.error = QStringLiteral("erro inesperado");
    }
    return out;
}

// Documents that were transmitted: authorised, or authorised and then cancelled.
bool transmitted(DocumentState s) {
    return s == DocumentState::Authorised || s == DocumentState::Cancelled;
}

// Holds the state of one comparison. run() appends to its own lists and to the result, so an
// object serves for a single run.
class BookAudit {
public:
    BookAudit(AuditResult& result, const BookAuditOptions& options) : m_result(result), m_options(options) {}

    void run(const std::atomic<bool>* cancel) {
        // Must come first, as the readers below use the dates it sets.
        period();
        std::vector<qint64> numbers;
        for (const AuditDocument& d : m_result.documents) {
            // A document without a number cannot be searched by it, but it still enters
            // m_documents, whose positions must equal those in the result: m_match.documents is
            // read with the same index.
            if (d.number >= 0)
                numbers.push_back(d.number);
            m_documents.push_back({d.key, d.number, d.model, d.series});
        }
        std::sort(numbers.begin(), numbers.end());
        // unique removes only neighbours that are equal, hence the sort before it. NF-e and NFC-e
        // of several series often share numbers, and each is asked for once.
        numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());

        const std::vector<PosTerminal>& terminals = m_options.terminals;
        // Sized before the tasks start, so each one writes only its own element and no lock is
        // needed.
        m_books.resize(terminals.size());
        // The readers give up a read that waits on the server once the audit is cancelled. The flag
        // outlives them: they end before this returns.
        const std::shared_ptr<const std::atomic<bool>> readsCancelled(cancel, [](const std::atomic<bool>*) {});
        // With a null `cancel` the shared pointer holds null and tests false in readBook, which
        // then sets no flag.
        runSideBySide(static_cast<int>(terminals.size()), [&](int t) {
            const auto i = static_cast<std::size_t>(t);
            m_books[i] = readBook(terminals[i], m_options.books, numbers, m_from, m_to, readsCancelled);
        });
        // Nothing has been written to the result up to here, so a cancelled comparison leaves it
        // as it came in.
        if (cancel && cancel->load())
            return;

        std::vector<std::vector<db::PosNfceSale>> sales;
        for (TerminalBook& b : m_books)
            sales.push_back(b.sales);
        // A terminal that could not be read takes part with an empty list, which keeps the
        // terminal indices of the match in line with m_books.
        m_match = store::matchDocuments(m_documents, sales);
        // The summaries must exist before the checks, which count into them and take the names of
        // unread terminals from them. They are addressed by terminal index, so the result's list
        // has to be empty on entry.
        for (std::size_t t = 0; t < terminals.size(); ++t) {
            TerminalSummary s;
            s.name = terminals[t].name;
            s.reached = m_books[t].error.isEmpty();
            s.error = m_books[t].error;
            m_result.terminals.push_back(s);
        }
        documentChecks();
        saleChecks();
        days();
        finish();
    }

private:
    // Uses the period of the options only when both ends are valid. Otherwise it spans the
    // documents' issue dates: documents of 28 February and 3 March give exactly those two ends.
    // With no dated document both stay invalid, and the books are searched by number alone.
    void period() {
        m_from = m_options.from;
        m_to = m_options.to;
        if (m_from.isValid() && m_to.isValid())
            return;
        m_from = m_to = QDate();
        for (const AuditDocument& d : m_result.documents) {
            const QDate day = d.issued.date();
            if (!day.isValid())
                continue;
            if (!m_from.isValid() || day < m_from)
                m_from = day;
            if (!m_to.isValid() || day > m_to)
                m_to = day;
        }
    }

    // Only model 65, the NFC-e, is compared with the books. A document without a date is kept,
    // since it cannot be shown to lie outside the period.
    bool inScope(const AuditDocument& d) const {
        const QDate day = d.issued.date();
        return d.model == 65 && (!day.isValid() || !m_from.isValid() || (day >= m_from && day <= m_to));
    }

    // The terminal whose sales use each series (model, series); -1 when several do.
    std::map<std::pair<int, int>, int> terminalOfSeries() const {
        std::map<std::pair<int, int>, int> out;
        for (std::size_t t = 0; t < m_books.size(); ++t)
            for (const db::PosNfceSale& s : m_books[t].sales) {
                std::pair<int, int> series;
                if (!store::keySeries(s.key, &series.first, &series.second))
                    continue;
                const auto [at, added] = out.emplace(series, static_cast<int>(t));
                // Once a series is marked -1 it stays so, because no terminal index is negative.
                // If terminals 0 and 2 both sold in series 1, neither is named as its owner.
                if (!added && at->second != static_cast<int>(t))
                    at->second = -1;
            }
        return out;
    }

    // Added to the finding of a document without a sale, because the sale may be in a book that
    // could not be read. The text starts with a space, as it is joined to a sentence.
    QString unreadTerminals() const {
        QStringList names;
        for (const TerminalSummary& t : m_result.terminals)
            if (!t.reached)
                names << t.name;
        return names.isEmpty() ? QString()
                               : QStringLiteral(" Terminais não lidos: %1.").arg(names.join(QStringLiteral(", ")));
    }

    void documentChecks() {
        const std::map<std::pair<int, int>, int> series = terminalOfSeries();
        const QString unread = unreadTerminals();
        for (std::size_t i = 0; i < m_result.documents.size(); ++i) {
            const AuditDocument& d = m_result.documents[i];
            const store::DocumentMatch& m = m_match.documents[i];
            // Counted before the scope test, so a matched document outside the period still enters
            // the terminal's totals. Only authorised ones add to the value.
            if (m.terminal >= 0) {
                TerminalSummary& summary = m_result.terminals[static_cast<std::size_t>(m.terminal)];
                ++summary.documents;
                if (d.state == DocumentState::Authorised)
                    summary.documentsTotal += d.vNF;
            }
            if (!inScope(d))
                continue;
            if (m.terminal < 0) {
                const auto own = series.find({d.model, d.series}); // the terminal of its series
                // Only an authorised document is expected to have a sale. Unless wholeStore is
                // set, a series that no book read has used is passed over, since nothing ties it
                // to these terminals.
                if (d.state != DocumentState::Authorised || (!m_options.wholeStore && own == series.end()))
                    continue;
                // Stays -1 both for a series no terminal used and for one shared by several. The
                // finding is then listed without naming a terminal or counting against one.
                const int terminal = own == series.end() ? -1 : own->second;
                const QString whose = terminal < 0
                                          ? QString()
                                          : QStringLiteral(" A série é a do terminal %1.")
                                                .arg(m_options.terminals[static_cast<std::size_t>(terminal)].name);
                add(terminal, checks::findingFor(d, code::kDocumentWithoutSale,
                                                 QStringLiteral("NFC-e autorizada que nenhuma venda dos terminais tem "
                                                                "(nem pela chave, nem pelo número).") +
                                                     whose + unread));
                continue;
            }
            const QString& terminal = m_options.terminals[static_cast<std::size_t>(m.terminal)].name;
            // m.sale indexes the full list, including the sales appended by number, so a document
            // can match a sale outside the period.
            const db::PosNfceSale& s =
                m_books[static_cast<std::size_t>(m.terminal)].sales[static_cast<std::size_t>(m.sale)];
            // The three tests from here on exclude one another by the document's state and the
            // sale's cancelled flag, so a matched document gets one finding at most.
            if (d.state == DocumentState::Authorised && s.cancelled)
                add(m.terminal,
                    checks::findingFor(d, code::kPosCancelledDocumentAuthorised,
                                       QStringLiteral("Venda cancelada no caixa (%1), mas a NFC-e está autorizada e "
                                                      "não há cancelamento dela na pasta.")
                                           .arg(saleText(terminal, s))));
            if (d.state == DocumentState::Cancelled && s.valid)
                add(m.terminal, checks::findingFor(d, code::kDocumentCancelledSaleActive,
                                                   QStringLiteral("NFC-e cancelada na pasta, mas a venda continua "
                                                                  "valendo no livro (%1).")
                                                       .arg(saleText(terminal, s))));
            // Compared at two decimals, so a total kept with more digits, such as 10.004 against
            // 10.00, is no difference. A cancelled sale is left to the first test.
            if (d.state == DocumentState::Authorised && !s.cancelled && d.vNF.roundedTo2() != s.total.roundedTo2())
                add(m.terminal,
                    checks::findingFor(d, code::kValueDiffers,
                                       QStringLiteral("O valor da NFC-e %1 difere do total da venda %2 (%3).")
                                           .arg(money(d.vNF), money(s.total), saleText(terminal, s))));
        }
    }

    // Looks from the sales' side, for what the folder lacks. A terminal that was not read has no
    // sales here, so its error does not turn into a series of findings.
    void saleChecks() {
        for (std::size_t t = 0; t < m_books.size(); ++t) {
            const TerminalBook& b = m_books[t];
            TerminalSummary& summary = m_result.terminals[t];
            const QString& terminal = m_options.terminals[t].name;
            // Stops at inPeriod: the sales after it were fetched only to be matched, and would
            // distort the counts of the period.
            for (std::size_t i = 0; i < b.inPeriod; ++i) {
                const db::PosNfceSale& s = b.sales[i];
                ++summary.sales;
                if (s.valid)
                    summary.salesTotal += s.total;
                const int document = m_match.saleDocuments[t][i];
                const AuditDocument* d =
                    document >= 0 ? &m_result.documents[static_cast<std::size_t>(document)] : nullptr;
                // A cancelled document also counts as transmitted, since it had to be authorised
                // first. Having the file is not enough: one in any other state is reported with
                // that state.
                if (s.offline && (!d || !transmitted(d->state)))
                    add(static_cast<int>(t),
                        saleFinding(code::kPosOfflineNotTransmitted, s,
                                    d ? QStringLiteral("Venda emitida off-line (%1) cuja NFC-e na pasta está %2: não "
                                                       "transmitida.")
                                            .arg(saleText(terminal, s), stateCaption(d->state))
                                      : QStringLiteral("Venda emitida off-line (%1) sem NFC-e autorizada na pasta: não "
                                                       "transmitida.")
                                            .arg(saleText(terminal, s))));
                // Independent of the test above, so a valid off-line sale without a document gives
                // two findings.
                if (s.valid && !d)
                    add(static_cast<int>(t),
                        saleFinding(code::kPosSaleWithoutDocument, s,
                                    QStringLiteral("Venda válida no livro (%1, autorizada em %2, %3) sem a NFC-e na "
                                                   "pasta.")
                                        .arg(saleText(terminal, s), dateText(s.authorisedDay), money(s.total))));
            }
        }
    }

    // The books' sales per day of authorisation, beside the documents of that day.
    void days() {
        m_result.againstBooks = true;
        // Starts from the days the folder already has, so their document totals are kept. The map
        // also puts the days in date order when they are written back.
        std::map<QDate, DaySummary> days;
        for (DaySummary& d : m_result.days)
            days.emplace(d.day, d);
        for (const TerminalBook& b : m_books)
            for (const db::PosBookSale& s : b.book) {
                if (!s.day.isValid())
                    continue;
                // Creates the day when only the books have sales on it, which is why its date is
                // set again on the next line.
                DaySummary& d = days[s.day];
                d.day = s.day;
                d.book.add(s.total);
            }
        m_result.days.clear();
        for (auto& [day, d] : days)
            m_result.days.push_back(d);
    }

    // Has to run last, once both passes have added their findings.
    void finish() { sortAndCountFindings(m_result); }

    // The single way in for findings, so that a terminal's count of differences agrees with the
    // list. With -1 the finding is listed but counts for no terminal.
    void add(int terminal, Finding f) {
        if (terminal >= 0)
            ++m_result.terminals[static_cast<std::size_t>(terminal)].differences;
        m_result.findings.push_back(std::move(f));
    }

    AuditResult& m_result;
    const BookAuditOptions& m_options;
    QDate m_from, m_to;
    std::vector<store::MatchDocument> m_documents;
    std::vector<TerminalBook> m_books;
    store::StoreMatch m_match;
};

} // namespace

// Expects `result` to hold the folder's documents and days already. The options are kept by
// reference for the length of the call.
void auditAgainstBooks(AuditResult& result, const BookAuditOptions& options, const std::atomic<bool>* cancel) {
    BookAudit(result, options).run(cancel);
}

} // namespace audit
