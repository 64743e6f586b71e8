#include "nfce/StoreRun.h"

#include "db/BlockingCall.h"
#include "nfce/BookPrefetch.h"
#include "nfce/PageLabels.h"
#include "nfce/Reconcile.h"
#include "nfce/RunText.h"
#include "nfce/StoreMatch.h"
#include "util/Error.h"
#include "util/Parallel.h"
#include "util/Regional.h"

#include <algorithm>

namespace {

const QString kCancelledText = QStringLiteral("Processo cancelado pelo usuário!");
const QString kCancelledCaption = QStringLiteral("::: Cancelado pelo usuário :::");
// What a terminal's thread records for an error that is no std::exception (none is known to occur;
// recorded rather than letting the thread end the program).
const QString kUnexpected = QStringLiteral("erro inesperado");

// A terminal's book whose lookups of the folder's numbers (the comparison's first read) come from
// the sales read for the attribution, which are those very numbers' sales: one read of them instead
// of two. Every other read goes to the database.
class AttributedBook : public db::PosBook {
public:
    explicit AttributedBook(std::unique_ptr<db::PosBook> book) : m_book(std::move(book)) {}

    // The sales of `numbers` (the folder's), kept for the lookups.
    std::vector<db::PosNfceSale> readSales(std::span<const qint64> numbers) {
        std::vector<db::PosNfceSale> sales = m_book->salesByNumber(numbers);
        m_totals = db::totalsOf(sales);
        m_read.assign(numbers.begin(), numbers.end());
        std::sort(m_read.begin(), m_read.end());
        return sales;
    }

    void connect(const QString& location) override { m_book->connect(location); }
    void disconnect() override { m_book->disconnect(); }
    std::unique_ptr<db::PosBook> another() const override { return m_book->another(); }
    void setCancelFlag(std::shared_ptr<const std::atomic<bool>> flag) override {
        m_book->setCancelFlag(std::move(flag));
    }
    std::unordered_map<qint64, Amount> totalsByNumber(std::span<const qint64> numbers) override {
        std::unordered_map<qint64, Amount> totals;
        std::vector<qint64> unread;
        for (qint64 n : numbers) {
            if (!std::binary_search(m_read.begin(), m_read.end(), n))
                unread.push_back(n);
            else if (const auto found = m_totals.find(n); found != m_totals.end())
                totals.emplace(n, found->second);
        }
        if (!unread.empty())
            totals.merge(m_book->totalsByNumber(unread));
        return totals;
    }
    std::vector<db::PosBookSale> salesBook(const QDate& from, const QDate& to) override {
        return m_book->salesBook(from, to);
    }
    db::PosItemGroups itemGroups(const QDate& from, const QDate& to) override { return m_book->itemGroups(from, to); }
    Amount periodTotal(const QDate& from, const QDate& to) override { return m_book->periodTotal(from, to); }
    std::vector<db::PosNfceSale> salesByNumber(std::span<const qint64> numbers) override {
        return m_book->salesByNumber(numbers);
    }
    std::vector<db::PosNfceSale> nfceSales(const QDate& from, const QDate& to) override {
        return m_book->nfceSales(from, to);
    }
    std::vector<db::PosNfceSale> salesOutsideBook(const QDate& from, const QDate& to) override {
        return m_book->salesOutsideBook(from, to);
    }

private:
    std::unique_ptr<db::PosBook> m_book;
    std::vector<qint64> m_read; // the numbers whose sales were read, ascending
    std::unordered_map<qint64, Amount> m_totals;
};

// The documents of the folder that hold a document (their index in the run), and what each is
// known by.
struct FolderDocuments {
    std::vector<int> rows;
    std::vector<store::MatchDocument> documents;
    std::vector<qint64> numbers;
};

FolderDocuments folderDocuments(const nfce::RunResult& run) {
    FolderDocuments f;
    for (std::size_t i = 0; i < run.documents.size(); ++i) {
        const nfce::DocumentRow& d = run.documents[i];
        if (!d.hasDocument())
            continue;
        f.rows.push_back(static_cast<int>(i));
        f.documents.push_back({d.key, d.number, d.model, d.series});
        f.numbers.push_back(d.number);
    }
    std::sort(f.numbers.begin(), f.numbers.end());
    f.numbers.erase(std::unique(f.numbers.begin(), f.numbers.end()), f.numbers.end());
    return f;
}

// A message on one line: its line breaks become spaces.
QString singleLine(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

QString count(int n) {
    return regional::formatCount(Amount::fromUnits(n));
}

QString money(Amount a) {
    return regional::formatPlain2(a);
}

// The terminal's figures as one log line.
QString terminalLine(const StoreTerminal& t) {
    if (!t.reached)
        return QStringLiteral("Terminal %1: não comparado").arg(t.name);
    return QStringLiteral("Terminal %1: XML %2  Livro %3  Dif. %4  Vr XML %5  Vr Livro %6  Total NFC-e %7")
        .arg(t.name, count(static_cast<int>(t.rows.size())), count(t.sales), count(t.differences),
             money(t.documentsTotal), money(t.bookTotal), money(t.periodTotal));
}

// The scan's totals of a set of files.
void addScanTotals(nfce::RunTotals& totals, const nfce::DocumentRow& d) {
    totals.documents += d.documents;
    totals.documentsTotal += d.sumVNF;
    totals.discount += d.sumVDesc;
    totals.total5102 += d.sum5102;
    totals.total5405 += d.sum5405;
}

// runSideBySide with a lone terminal's work made off the calling thread too, while the window goes
// on answering (db::runBlockingCall): its reads may wait on a stalled server, and "Sair" must reach
// the readers' cancel flag meanwhile.
void eachTerminal(int n, const std::function<void(int)>& work, const std::function<void(int)>& waiting) {
    if (n == 1)
        db::runBlockingCall([&] { work(0); });
    else
        runSideBySide(n, work, waiting);
}

// Whether a terminal's error is a read given up on "Sair" (a stalled server).
bool isCancelled(const std::exception& e) {
    return dynamic_cast<const db::ReadCancelled*>(&e) != nullptr;
}

} // namespace

int StoreOutcome::unreachable() const {
    return static_cast<int>(
        std::count_if(terminals.begin(), terminals.end(), [](const StoreTerminal& t) { return !t.reached; }));
}

// One terminal's side of the run: its reader, the book read ahead, its documents and its result.
struct StoreRun::Terminal {
    StoreTerminal out; // moved into the outcome when the comparison is done
    QString terminal;  // TERMINAL as the list has it
    std::unique_ptr<AttributedBook> book;
    std::unique_ptr<BookPrefetch> prefetch;
    std::vector<db::PosNfceSale> sales; // its sales with an access key and one of the folder's numbers
    nfce::RunResult result;
    bool completed = false;
    bool cancelled = false;
};

StoreRun::StoreRun(const std::vector<TerminalRow>& terminals, const db::PosBook& pos, const QDate& from,
                   const QDate& to)
    : m_from(from), m_to(to) {
    for (const TerminalRow& row : terminals) {
        auto terminal = std::make_unique<Terminal>();
        terminal->out.name = row.TERMINAL.trimmed();
        terminal->out.location = row.ENDERECO;
        terminal->terminal = row.TERMINAL;
        terminal->book = std::make_unique<AttributedBook>(pos.another());
        if (!row.ENDERECO.isEmpty() && from.isValid() && to.isValid())
            terminal->prefetch = std::make_unique<BookPrefetch>(terminal->book->another(), row.ENDERECO, from, to);
        m_terminals.push_back(std::move(terminal));
    }
}

StoreRun::~StoreRun() = default;

void StoreRun::compare(nfce::RunResult& run, StoreOutcome& store, PageHost& host, const QString& storeName,
                       const std::function<bool()>& cancelRequested) {
    store = StoreOutcome();
    store.ran = true;
    host.Status(QStringLiteral("Aguarde, comparando com banco de dados"));

    const FolderDocuments folder = folderDocuments(run);
    std::vector<std::unique_ptr<Terminal>>& runs = m_terminals;
    const int n = static_cast<int>(runs.size());
    const auto waiting = [&](const QString& what) {
        return
            [&, what](int done) { host.Status(QStringLiteral("%1: %2 de %3 terminais").arg(what).arg(done).arg(n)); };
    };

    // Each terminal's sales with the folder's numbers, then each document to its terminal.
    eachTerminal(
        n,
        [&](int t) {
            Terminal& term = *runs[static_cast<std::size_t>(t)];
            try {
                term.book->connect(term.out.location);
                term.sales = term.book->readSales(folder.numbers);
                // A sale without an access key issued no NFC-e: no document is its.
                std::erase_if(term.sales, [](const db::PosNfceSale& s) { return s.key.isEmpty(); });
            } catch (const std::exception& e) {
                term.out.error = errorText(e);
                term.cancelled = term.cancelled || isCancelled(e);
            } catch (...) {
                term.out.error = kUnexpected;
            }
        },
        waiting(QStringLiteral("Lendo as vendas dos terminais")));
    std::vector<std::vector<db::PosNfceSale>> sales(runs.size());
    for (std::size_t t = 0; t < runs.size(); ++t)
        sales[t] = std::move(runs[t]->sales);
    const store::StoreMatch match = store::matchDocuments(folder.documents, sales);
    std::vector<int> unattributed; // document indices
    for (std::size_t d = 0; d < folder.documents.size(); ++d) {
        const int t = match.documents[d].terminal;
        if (t >= 0)
            runs[static_cast<std::size_t>(t)]->out.rows.push_back(folder.rows[d] + 1);
        else
            unattributed.push_back(folder.rows[d]);
    }

    // Each terminal's comparison on its documents alone, as the folder scan would leave them had the
    // folder held them alone.
    for (auto& term : runs) {
        for (int r : term->out.rows) {
            const nfce::DocumentRow& d = run.documents[static_cast<std::size_t>(r - 1)];
            term->result.documents.push_back(d);
            addScanTotals(term->result.totals, d);
        }
        term->result.stages.scanned = true;
        term->out.documentsTotal = term->result.totals.documentsTotal;
    }
    eachTerminal(
        n,
        [&](int t) {
            Terminal& term = *runs[static_cast<std::size_t>(t)];
            if (!term.out.error.isEmpty())
                return;
            try {
                term.book->connect(term.out.location);
                nfce::ReconcileRequest request{m_from, m_to, term.out.location, {}};
                request.preRead = [&]() -> std::optional<nfce::BookRead> {
                    std::unique_ptr<BookPrefetch> prefetch = std::move(term.prefetch);
                    if (!prefetch || !prefetch->serves(term.out.location, m_from, m_to))
                        return std::nullopt;
                    BookPrefetch::Result read = prefetch->take();
                    return nfce::BookRead{std::move(read.book), std::move(read.groups)};
                };
                nfce::ReconcileHooks hooks;
                hooks.cancelRequested = cancelRequested;
                hooks.cancelled = [&] { term.cancelled = true; };
                nfce::reconcile(term.result, *term.book, request, hooks);
                term.completed = true;
            } catch (const std::exception& e) {
                term.out.error = errorText(e);
                term.cancelled = term.cancelled || isCancelled(e);
            } catch (...) {
                term.out.error = kUnexpected;
            }
        },
        waiting(QStringLiteral("Comparando com banco de dados")));

    // The terminals' results merged, one after the other.
    run.book.clear();
    run.terminals.clear();
    nfce::RunTotals& totals = run.totals;
    totals.bookSales = 0;
    totals.bookTotal = totals.bookDocumentsTotal = totals.itemDiscounts = totals.apportionedDiscounts =
        totals.periodTotal = totals.lookupTotal = Amount();
    totals.lookupDifferences = false;
    int reached = 0;
    store.terminals.reserve(runs.size());
    for (std::size_t t = 0; t < runs.size(); ++t) {
        Terminal& term = *runs[t];
        StoreTerminal& out = store.terminals.emplace_back(std::move(term.out));
        store.cancelled = store.cancelled || term.cancelled;
        out.reached = out.error.isEmpty() && term.completed;
        run.terminals.push_back({out.name, out.location, out.reached, out.error, term.cancelled});
        run.say(nfce::LogEntry::Kind::Terminal, QString(61, QLatin1Char('_')));
        run.say(nfce::LogEntry::Kind::Terminal, QStringLiteral("Terminal: ") + out.name);
        if (!out.reached) {
            run.say(nfce::LogEntry::Kind::Terminal,
                    QStringLiteral("Não foi possível conectar no banco do terminal: ") + singleLine(out.error));
            continue;
        }
        ++reached;
        const nfce::RunResult& sub = term.result;
        const int bookOffset = static_cast<int>(run.book.size());
        const auto documentOf = [&](int j) { return j < 0 ? -1 : out.rows[static_cast<std::size_t>(j)] - 1; };
        for (const nfce::LogEntry& e : sub.log)
            run.log.push_back({e.kind, e.text, documentOf(e.document), e.sale < 0 ? -1 : bookOffset + e.sale});
        out.log = sub.logLines();
        PageLabels labels;
        labels.showScan(sub.totals);
        labels.showLookups(sub.totals);
        if (sub.stages.bookCompared)
            labels.showBook(sub.totals, term.terminal);
        labels.showPeriod(sub.totals);
        out.labels = runLabels(labels);
        out.sales = static_cast<int>(sub.totals.bookSales);
        out.bookTotal = sub.totals.bookTotal;
        out.periodTotal = sub.totals.periodTotal;
        for (std::size_t j = 0; j < sub.documents.size(); ++j) {
            nfce::DocumentRow& d = run.documents[static_cast<std::size_t>(out.rows[j] - 1)];
            d.lookup = sub.documents[j].lookup;
            d.saleFound = sub.documents[j].saleFound;
            d.saleTotal = sub.documents[j].saleTotal;
            if (d.lookup == nfce::Lookup::Different)
                ++out.differences;
        }
        for (const nfce::BookRow& sale : sub.book) {
            nfce::BookRow& merged = run.book.emplace_back(sale);
            merged.document = documentOf(sale.document);
            merged.terminal = static_cast<int>(t);
            if (!sale.matched()) {
                ++out.missing;
                store.missingSales.push_back({static_cast<int>(t), sale.nfceNum, sale.itemsTotal.roundedTo2()});
            }
        }
        totals.bookSales += sub.totals.bookSales;
        totals.bookTotal += sub.totals.bookTotal;
        totals.bookDocumentsTotal += sub.totals.bookDocumentsTotal;
        totals.itemDiscounts += sub.totals.itemDiscounts;
        totals.apportionedDiscounts += sub.totals.apportionedDiscounts;
        totals.periodTotal += sub.totals.periodTotal;
    }
    // A document no terminal holds is marked as the comparison marks a number without a sale.
    for (int i : unattributed) {
        nfce::DocumentRow& d = run.documents[static_cast<std::size_t>(i)];
        d.saleFound = false;
        d.saleTotal = Amount();
        d.lookup = nfce::sameAsShown(d.vNF, Amount()) ? nfce::Lookup::Equal : nfce::Lookup::Different;
        store.unattributedRows.push_back(i + 1);
    }
    for (const nfce::DocumentRow& d : run.documents)
        if (d.lookup != nfce::Lookup::None)
            totals.lookupTotal += d.saleTotal.roundedTo2();
    run.stages.lookedUp = true;

    // The store.
    run.say(nfce::LogEntry::Kind::Text, QString(61, QLatin1Char('_')));
    run.say(nfce::LogEntry::Kind::Text, storeName);
    for (int i : unattributed) {
        const nfce::DocumentRow& d = run.documents[static_cast<std::size_t>(i)];
        run.say(nfce::LogEntry::Kind::Text,
                QStringLiteral("NFC-e sem terminal: ") + nfce::shownNumberText(d) + QStringLiteral("  XML: ") +
                    money(d.vNF),
                i);
    }
    for (const StoreTerminal& t : store.terminals)
        run.say(nfce::LogEntry::Kind::Terminal, terminalLine(t));
    run.say(nfce::LogEntry::Kind::Text,
            QStringLiteral("NFC-e sem terminal...: ") + count(static_cast<int>(store.unattributedRows.size())));
    run.say(nfce::LogEntry::Kind::Text,
            QStringLiteral("Vendas sem XML.......: ") + count(static_cast<int>(store.missingSales.size())));
    QStringList unreachable;
    for (const StoreTerminal& t : store.terminals)
        if (!t.reached)
            unreachable << t.name;
    if (!unreachable.isEmpty())
        run.say(nfce::LogEntry::Kind::Text,
                QStringLiteral("Terminais não comparados: ") + unreachable.join(QStringLiteral(", ")));

    host.Status(QString());
    // A terminal whose read was given up on "Sair" is said by the cancellation's message alone.
    for (std::size_t t = 0; t < store.terminals.size(); ++t)
        if (!store.terminals[t].reached && !runs[t]->cancelled)
            host.ShowMessage(QStringLiteral("Não foi possível conectar no banco do terminal %1: %2")
                                 .arg(store.terminals[t].name, store.terminals[t].error));
    run.stages.cancelled = store.cancelled;
    run.stages.bookCompared = !store.cancelled;
    if (store.cancelled)
        host.MessageBox(kCancelledText, kCancelledCaption, PageHost::Icon::Error);
    else
        nfce::summariseBook(run);
    totals.terminalsRead = reached;
    run.stages.periodRead = true;
    nfce::sayPeriodTotal(run);
}
