#include "nfce/StoreRun.h"

#include "db/DataModule.h"
#include "nfce/NfcePage.h"
#include "nfce/StoreMatch.h"
#include "util/Error.h"
#include "util/Parallel.h"
#include "util/Regional.h"

#include <algorithm>

namespace {

const QString kCancelledText = QStringLiteral("Processo cancelado pelo usuário!");
const QString kCancelledCaption = QStringLiteral("::: Cancelado pelo usuário :::");
// The whole store where the page shows a terminal's name (beside "SEM DIFERENÇA:").
const QString kAllTerminalsShort = QStringLiteral("TODOS");
// What a terminal's thread records for an error that is no std::exception (none is known to occur;
// recorded rather than letting the thread end the program).
const QString kUnexpected = QStringLiteral("erro inesperado");

// The host of one terminal's comparison: nothing reaches the user from a terminal's thread; what
// its comparison says waits here for the page's thread.
class TerminalHost : public PageHost {
public:
    QStringList messages; // plain messages and error displays
    QStringList stops;    // messages that stopped its comparison
    bool cancelled = false;

    void ShowMessage(const QString& text) override { messages << text; }
    void ShowStopMessage(const QString& text) override { stops << text; }
    void MessageBox(const QString& text, const QString& caption, Icon) override {
        if (text == kCancelledText && caption == kCancelledCaption)
            cancelled = true;
        else
            messages << text;
    }
    void ShowError(const QString& text) override { messages << text; }
    void Status(const QString&) override {}
    bool OpenFile(const QString&, QString*) override { return false; }
};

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

// The XML-grid rows that hold a document, and what each is known by.
struct FolderDocuments {
    std::vector<int> rows;
    std::vector<store::MatchDocument> documents;
    std::vector<qint64> numbers;
};

FolderDocuments folderDocuments(const NfcePage& page) {
    FolderDocuments f;
    const int rows = std::min(page.view.StringGrid1.RowCount(), static_cast<int>(page.view.XmlRowDocuments.size()));
    for (int r = 1; r < rows; ++r) {
        const XmlRowDocument& d = page.view.XmlRowDocuments[static_cast<std::size_t>(r)];
        if (d.documents == 0 || page.view.StringGrid1.Cells(1, r).isEmpty())
            continue;
        f.rows.push_back(r);
        f.documents.push_back({d.key, d.number, d.model, d.series});
        f.numbers.push_back(d.number);
    }
    std::sort(f.numbers.begin(), f.numbers.end());
    f.numbers.erase(std::unique(f.numbers.begin(), f.numbers.end()), f.numbers.end());
    return f;
}

// A row no terminal holds, marked as the comparison marks a number without a sale.
void markUnattributed(NfcePage& page, int r) {
    const QString zero = regional::formatPlain2(Amount());
    const QString xmlTotal = page.view.StringGrid1.Cells(4, r).trimmed();
    page.view.StringGrid1.SetCell(7, r, zero);
    if (xmlTotal == zero) {
        page.view.StringGrid1.SetCell(6, r, QStringLiteral("OK"));
        return;
    }
    page.view.StringGrid1.SetCell(6, r, QStringLiteral("DIF"));
    const std::optional<Amount> v = regional::parseAmount(xmlTotal);
    page.view.StringGrid1.SetCell(8, r, v ? regional::formatPlain2(*v) : xmlTotal);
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

} // namespace

int StoreOutcome::unreachable() const {
    return static_cast<int>(
        std::count_if(terminals.begin(), terminals.end(), [](const StoreTerminal& t) { return !t.reached; }));
}

QStringList runLabelNames(bool withDifference) {
    QStringList names = {QStringLiteral("LBContXML"),
                         QStringLiteral("LBContBD"),
                         QStringLiteral("LBContDif"),
                         QStringLiteral("LBTotNFCe"),
                         QStringLiteral("LBTotalLivroSaida"),
                         QStringLiteral("LBDifXMLxLivro"),
                         QStringLiteral("LBTotalNFCeBD"),
                         QStringLiteral("Lbdesc"),
                         QStringLiteral("LBTot_5102"),
                         QStringLiteral("LBTot_5405"),
                         QStringLiteral("Label3"),
                         QStringLiteral("Label22"),
                         QStringLiteral("LBNomeTerminal"),
                         QStringLiteral("Label15"),
                         QStringLiteral("Label18")};
    if (withDifference)
        names.append(QStringLiteral("Label23"));
    names.append({QStringLiteral("LBQtde"), QStringLiteral("LBToltalNFCe")});
    return names;
}

std::vector<std::pair<QString, QString>> runLabels(NfcePage& page) {
    std::vector<std::pair<QString, QString>> out;
    const auto labels = page.view.Labels();
    for (const QString& name : runLabelNames(page.view.Label23.Visible))
        for (const auto& [labelName, label] : labels)
            if (labelName == name)
                out.emplace_back(name, label->Caption);
    return out;
}

// One terminal's side of the run: a page of its own over a data module whose terminal list holds
// this terminal alone, and its own reader.
struct StoreRun::Terminal {
    StoreTerminal out; // moved into the page's outcome when the comparison is done
    TDM dm;
    TerminalHost host;
    std::unique_ptr<AttributedBook> book;
    std::unique_ptr<NfcePage> page;
    std::vector<db::PosNfceSale> sales; // its sales with an access key and one of the folder's numbers
    Amount documentsTotal;
};

StoreRun::StoreRun(NfcePage& page) : m_page(page) {
    for (const TerminalRow& row : page.DM().DSTerminal.rows) {
        auto terminal = std::make_unique<Terminal>();
        terminal->out.name = row.TERMINAL.trimmed();
        terminal->out.location = row.ENDERECO;
        terminal->dm.DSTerminal.rows = {row};
        terminal->book = std::make_unique<AttributedBook>(page.Pos().another());
        terminal->page = std::make_unique<NfcePage>(terminal->dm, terminal->host, *terminal->book);
        terminal->page->input.DTi = page.input.DTi;
        terminal->page->input.DTf = page.input.DTf;
        terminal->page->m_parentCancel = &page.m_cancel; // "Sair" on the store's page stops every terminal
        terminal->page->prefetchBook();
        m_terminals.push_back(std::move(terminal));
    }
}

StoreRun::~StoreRun() = default;

// A terminal's page as the folder scan would leave it had the folder held its documents alone.
void StoreRun::loadRows(NfcePage& from, NfcePage& to, const std::vector<int>& rows, Amount* documentsTotal) {
    to.input.DTi = from.input.DTi;
    to.input.DTf = from.input.DTf;
    to.view.StringGrid1.SetRowCount(static_cast<int>(rows.size()) + 2);
    to.m_run.vVrDesc = to.m_run.vVrNFCe = to.m_run.ContXML = to.m_run.vTotalGeral_5102 = to.m_run.vTotalGeral_5405 =
        Amount();
    to.view.Documents.clear();
    to.view.DocumentRows.clear();
    int k = 1;
    for (int r : rows) {
        // Its documents for the bridge (rows come in the folder's order).
        const auto first = std::lower_bound(from.view.DocumentRows.begin(), from.view.DocumentRows.end(), r);
        for (auto at = first; at != from.view.DocumentRows.end() && *at == r; ++at) {
            to.view.Documents.push_back(
                from.view.Documents[static_cast<std::size_t>(at - from.view.DocumentRows.begin())]);
            to.view.DocumentRows.push_back(k);
        }
        for (int c = 0; c < from.view.StringGrid1.ColCount(); ++c)
            to.view.StringGrid1.SetCell(c, k, from.view.StringGrid1.Cells(c, r));
        const XmlRowDocument& d = from.view.XmlRowDocuments[static_cast<std::size_t>(r)];
        to.m_run.ContXML += Amount::fromUnits(d.documents);
        to.m_run.vVrNFCe += d.vNF;
        to.m_run.vVrDesc += d.vDesc;
        to.m_run.vTotalGeral_5102 += d.total5102;
        to.m_run.vTotalGeral_5405 += d.total5405;
        ++k;
    }
    to.m_run.k = k;
    to.m_run.vdesconto = to.m_run.vVrDesc;
    *documentsTotal = to.m_run.vVrNFCe;
    to.showScanTotals();
}

// The store's bridge: each reached terminal's, then the store's with the documents no terminal holds
// and the terminals not reached (with the documents given to them).
void StoreRun::mergeBridges(NfcePage& page, const std::vector<std::unique_ptr<Terminal>>& runs) {
    const StoreOutcome& store = page.view.Store;
    const auto documentsOf = [&](const std::vector<int>& rows) {
        std::vector<bridge::Document> docs;
        for (int r : rows) {
            const auto first = std::lower_bound(page.view.DocumentRows.begin(), page.view.DocumentRows.end(), r);
            for (auto at = first; at != page.view.DocumentRows.end() && *at == r; ++at)
                docs.push_back(page.view.Documents[static_cast<std::size_t>(at - page.view.DocumentRows.begin())]);
        }
        return docs;
    };
    std::vector<bridge::Bridge> terminals;
    std::vector<std::pair<QString, std::vector<bridge::Document>>> unreachable;
    for (std::size_t t = 0; t < runs.size() && t < store.terminals.size(); ++t) {
        const StoreTerminal& out = store.terminals[t];
        NfcePage& sub = *runs[t]->page;
        if (out.reached && !sub.view.Bridges.empty())
            terminals.push_back(std::move(sub.view.Bridges.front()));
        else
            unreachable.emplace_back(out.name, documentsOf(out.rows));
    }
    page.view.Bridges.clear();
    if (store.cancelled)
        return;
    page.view.Bridges = terminals;
    page.view.Bridges.push_back(bridge::merge(terminals, documentsOf(store.unattributedRows), unreachable));
}

void StoreRun::compare() {
    NfcePage& page = m_page;
    page.view.RunCompleted = false;
    StoreOutcome& store = page.view.Store;
    store = StoreOutcome();
    store.ran = true;
    PageHost& host = page.Host();
    const TerminalList& list = page.DM().DSTerminal;
    host.Status(QStringLiteral("Aguarde, comparando com banco de dados"));
    page.view.StatusPanel1 = list.Terminal();

    const FolderDocuments folder = folderDocuments(page);
    std::vector<std::unique_ptr<Terminal>>& runs = m_terminals;
    const int n = static_cast<int>(runs.size());
    const auto waiting = [&](const QString& what) {
        return
            [&, what](int done) { host.Status(QStringLiteral("%1: %2 de %3 terminais").arg(what).arg(done).arg(n)); };
    };

    // Each terminal's sales with the folder's numbers, then each document to its terminal.
    runSideBySide(
        n,
        [&](int t) {
            Terminal& run = *runs[static_cast<std::size_t>(t)];
            try {
                run.book->connect(run.out.location);
                run.sales = run.book->readSales(folder.numbers);
                // A sale without an access key issued no NFC-e: no document is its.
                std::erase_if(run.sales, [](const db::PosNfceSale& s) { return s.key.isEmpty(); });
            } catch (const std::exception& e) {
                run.out.error = errorText(e);
            } catch (...) {
                run.out.error = kUnexpected;
            }
        },
        waiting(QStringLiteral("Lendo as vendas dos terminais")));
    std::vector<std::vector<db::PosNfceSale>> sales(runs.size());
    for (std::size_t t = 0; t < runs.size(); ++t)
        sales[t] = std::move(runs[t]->sales);
    const store::StoreMatch match = store::matchDocuments(folder.documents, sales);
    for (std::size_t d = 0; d < folder.documents.size(); ++d) {
        const int t = match.documents[d].terminal;
        if (t >= 0)
            runs[static_cast<std::size_t>(t)]->out.rows.push_back(folder.rows[d]);
        else
            store.unattributedRows.push_back(folder.rows[d]);
    }

    // Each terminal's comparison on its documents alone.
    for (auto& run : runs)
        loadRows(page, *run->page, run->out.rows, &run->documentsTotal);
    runSideBySide(
        n,
        [&](int t) {
            Terminal& run = *runs[static_cast<std::size_t>(t)];
            if (!run.out.error.isEmpty())
                return;
            try {
                run.page->ComparePointOfSale();
            } catch (const std::exception& e) {
                run.host.stops << errorText(e);
            } catch (...) {
                run.host.stops << kUnexpected;
            }
        },
        waiting(QStringLiteral("Comparando com banco de dados")));

    // The terminals' results into the page, one after the other.
    TextGrid& grid1 = page.view.StringGrid1;
    TextGrid& grid2 = page.view.StringGrid2;
    page.m_run.k = 1;
    page.view.BookDays.assign(1, QDate()); // the day of each comparison row's sale, as a terminal's run keeps them
    Amount contBD, valorBD, vrNFCe, descItem, rateio, periodTotal, valorBDXml;
    int reached = 0;
    QStringList forwarded;
    store.terminals.reserve(runs.size());
    for (std::size_t t = 0; t < runs.size(); ++t) {
        Terminal& run = *runs[t];
        StoreTerminal& out = store.terminals.emplace_back(std::move(run.out));
        NfcePage& sub = *run.page;
        store.cancelled = store.cancelled || run.host.cancelled;
        if (out.error.isEmpty() && !run.host.stops.isEmpty())
            out.error = run.host.stops.first();
        out.reached = out.error.isEmpty() && sub.view.RunCompleted;
        for (const QString& m : run.host.messages)
            forwarded << out.name + QStringLiteral(": ") + m;
        page.view.Memo1.append(QString(61, QLatin1Char('_')));
        page.view.Memo1.append(QStringLiteral("Terminal: ") + out.name);
        if (!out.reached) {
            page.view.Memo1.append(QStringLiteral("Não foi possível conectar no banco do terminal: ") +
                                   singleLine(out.error));
            continue;
        }
        ++reached;
        page.view.Memo1.append(sub.view.Memo1);
        out.log = sub.view.Memo1;
        out.labels = runLabels(sub);
        out.documentsTotal = run.documentsTotal;
        out.sales = static_cast<int>(sub.m_run.ContBD.raw() / Amount::Scale);
        out.bookTotal = sub.m_run.vValorBD;
        out.periodTotal = sub.m_run.vTotal_NFCE;
        for (std::size_t j = 0; j < out.rows.size(); ++j) {
            const int r = out.rows[j];
            for (int c = 6; c <= 8; ++c)
                grid1.SetCell(c, r, sub.view.StringGrid1.Cells(c, static_cast<int>(j) + 1));
            if (sub.view.StringGrid1.Cells(6, static_cast<int>(j) + 1) == QLatin1String("DIF"))
                ++out.differences;
        }
        for (int i = 1; i < sub.m_run.k; ++i) {
            for (int c = 0; c < grid2.ColCount(); ++c)
                grid2.SetCell(c, page.m_run.k, sub.view.StringGrid2.Cells(c, i));
            grid2.SetCell(8, page.m_run.k, out.name);
            page.view.BookDays.push_back(static_cast<std::size_t>(i) < sub.view.BookDays.size() ? sub.view.BookDays[i]
                                                                                                : QDate());
            if (sub.view.StringGrid2.Cells(9, i).isEmpty()) {
                ++out.missing;
                store.missingSales.push_back(
                    {static_cast<int>(t), sub.view.StringGrid2.Cells(0, i),
                     regional::parseAmount(sub.view.StringGrid2.Cells(7, i)).value_or(Amount())});
            }
            grid2.AddRow();
            ++page.m_run.k;
        }
        contBD += sub.m_run.ContBD;
        valorBD += sub.m_run.vValorBD;
        vrNFCe += sub.m_run.vVrNFCe;
        descItem += sub.m_run.vDescItem_TotalGeral;
        rateio += sub.m_run.vRATEIO_VALORDESC_TotalGeral;
        periodTotal += sub.m_run.vTotal_NFCE;
    }
    for (int r : store.unattributedRows)
        markUnattributed(page, r);
    mergeBridges(page, runs);
    for (int r = 1; r < grid1.RowCount(); ++r)
        if (!grid1.Cells(7, r).isEmpty())
            valorBDXml += regional::parseAmount(grid1.Cells(7, r)).value_or(Amount());
    page.view.LBTotalNFCeBD.Caption = money(valorBDXml);

    // The store.
    page.view.Memo1.append(QString(61, QLatin1Char('_')));
    page.view.Memo1.append(list.Terminal());
    for (int r : store.unattributedRows)
        page.view.Memo1.append(QStringLiteral("NFC-e sem terminal: ") + grid1.Cells(1, r) + QStringLiteral("  XML: ") +
                               grid1.Cells(4, r).trimmed());
    for (const StoreTerminal& t : store.terminals)
        page.view.Memo1.append(terminalLine(t));
    page.view.Memo1.append(QStringLiteral("NFC-e sem terminal...: ") +
                           count(static_cast<int>(store.unattributedRows.size())));
    page.view.Memo1.append(QStringLiteral("Vendas sem XML.......: ") +
                           count(static_cast<int>(store.missingSales.size())));
    QStringList unreachable;
    for (const StoreTerminal& t : store.terminals)
        if (!t.reached)
            unreachable << t.name;
    if (!unreachable.isEmpty())
        page.view.Memo1.append(QStringLiteral("Terminais não comparados: ") + unreachable.join(QStringLiteral(", ")));

    host.Status(QString());
    for (const QString& m : forwarded)
        host.ShowMessage(m);
    for (const StoreTerminal& t : store.terminals)
        if (!t.reached)
            host.ShowMessage(
                QStringLiteral("Não foi possível conectar no banco do terminal %1: %2").arg(t.name, t.error));
    if (store.cancelled) {
        host.MessageBox(kCancelledText, kCancelledCaption, PageHost::Icon::Error);
    } else {
        page.m_run.ContBD = contBD;
        page.m_run.vValorBD = valorBD;
        page.m_run.vVrNFCe = vrNFCe;
        page.m_run.vDescItem_TotalGeral = descItem;
        page.m_run.vRATEIO_VALORDESC_TotalGeral = rateio;
        page.summariseBook();
        page.view.LBNomeTerminal.Caption = kAllTerminalsShort; // where a terminal's name stands
    }
    page.m_run.vTotal_NFCE = periodTotal;
    page.m_run.vCont = reached;
    page.showPeriodTotal();
    page.view.RunCompleted = true;
}
