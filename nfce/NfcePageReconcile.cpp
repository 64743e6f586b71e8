// The reconciliation run of the NFC-e page: "Comparar BD x XML", the sales book comparison and
// the period total.
#include "nfce/NfcePage.h"

#include "db/BlockingCall.h"
#include "db/DataModule.h"
#include "db/PosBook.h"
#include "nfce/BookPrefetch.h"
#include "nfce/PageSettings.h"
#include "nfce/Reconcile.h"
#include "nfce/RunText.h"
#include "util/CPS.h"
#include "util/DateTime.h"
#include "util/Error.h"
#include "util/Regional.h"

#include <utility>

namespace {

const QString kCancelledText = QStringLiteral("Processo cancelado pelo usuário!");
const QString kCancelledCaption = QStringLiteral("::: Cancelado pelo usuário :::");
// The whole store where the page shows a terminal's name (beside "SEM DIFERENÇA:").
const QString kAllTerminalsShort = QStringLiteral("TODOS");

} // namespace

void NfcePage::Button3Click() {
    if (view.Running)
        return;
    view.Running = true;
    view.RunCompleted = false;
    view.clearDifference(); // a run starts from a cleared result
    std::unique_ptr<StoreRun> store;
    try {
        // The last run's book reader ends before the flag is cleared: a cancelled one has then
        // given up its reads.
        if (m_prefetch)
            db::runBlockingCall([&] { m_prefetch.reset(); });
        *m_cancel = false; // "Sair" pressed from here on, in any step, stops the book comparison
        // The book does not depend on the folder: it is read meanwhile, on a connection of its own
        // (for the whole store, each terminal's on its own).
        view.Store = StoreOutcome();
        view.Bridges.clear();
        if (DM().DSTerminal.AllSelected())
            store = std::make_unique<StoreRun>(DM().DSTerminal.rows, Pos(), input.DTi, input.DTf);
        else
            prefetchBook();
        if (prepareRun()) {
            if (store)
                compareStore(*store);
            else
                ComparePointOfSale();
        }
        // The readers of the terminals that were not reached end their reads.
        if (store)
            db::runBlockingCall([&] { store.reset(); });
    } catch (const std::exception& e) {
        Host().Status(QString());
        Host().ShowError(errorText(e));
    }
    view.Running = false;
}

void NfcePage::prefetchBook() {
    m_prefetch.reset();
    const QString endereco = DM().DSTerminal.Endereco();
    if (!endereco.isEmpty() && input.DTi.isValid() && input.DTf.isValid())
        m_prefetch = std::make_unique<BookPrefetch>(Pos().another(), endereco, input.DTi, input.DTf);
}

// The steps up to the period's check; false when the run stops.
bool NfcePage::prepareRun() {
    if (!input.folder().isEmpty()) {
        m_run.vValorBD = Amount();
        Alimentar_Tabela_XML(QStringLiteral("Aguarde, alimentando tabela com dados dos XMLs"));
    }
    if (view.StringGrid2.RowCount() > 3)
        view.StringGrid2.ClearRows(1);
    if (view.StringGrid1.RowCount() == 2) {
        Host().ShowStopMessage(QStringLiteral("XML não carregado no GRID, VERIFIQUE!"));
        return false;
    }

    const std::optional<db::CompanyRow> company = Office().company();
    const QString cpfCgc = company ? company->cpfCgc : QString();
    const QString nome = company ? company->nome : QString();
    if (!db::sameIssuer(cpfCgc, view.vCNPJ_Emit)) {
        Host().ShowStopMessage(QStringLiteral("Diferença XML Emitente x Empresa ") + QStringLiteral("\r\r") +
                               QStringLiteral("Emitente XML.: ") + view.vEmit_nome + QLatin1Char('\r') +
                               QStringLiteral("Empresa KERU.: ") + nome);
        return false;
    }
    view.StatusPanel0 = nome;

    // The period is stored as the regional date format writes it (and read back the same way).
    const QString from = regional::formatDate(input.DTi);
    const QString to = regional::formatDate(input.DTf);
    PageSettings().setPeriod(from, to);

    view.LBTotalNFCeBD.Caption = regional::formatPlain2(Amount());
    view.Memo1.clear();
    if (!input.DTi.isValid() || !regional::parseDate(from)) {
        Host().ShowStopMessage(QStringLiteral("Data inicial inválida"));
        return false;
    }
    if (!input.DTf.isValid() || !regional::parseDate(to)) {
        Host().ShowStopMessage(QStringLiteral("Data final inválida"));
        return false;
    }
    view.LBContBD.Caption = view.LBContDif.Caption = regional::formatCount(Amount());
    m_run.vValorBD = Amount();

    return true;
}

nfce::ReconcileHooks NfcePage::runHooks() {
    nfce::ReconcileHooks hooks;
    hooks.status = [this](const QString& text) { Host().Status(text); };
    hooks.progress = &m_progress;
    hooks.cancelRequested = [this] { return CancelRequested(); };
    hooks.cancelled = [this] { Host().MessageBox(kCancelledText, kCancelledCaption, PageHost::Icon::Error); };
    hooks.runRead = [](const std::function<void()>& read) { db::runBlockingCall(read); };
    return hooks;
}

std::optional<nfce::BookRead> NfcePage::preReadBook(const QString& location) {
    if (!m_prefetch || !m_prefetch->serves(location, m_from, m_to))
        return std::nullopt;
    BookPrefetch::Result read = m_prefetch->take();
    return nfce::BookRead{std::move(read.book), std::move(read.groups)};
}

void NfcePage::ComparePointOfSale() {
    view.RunCompleted = false;
    view.clearDifference();
    m_from = input.DTi;
    m_to = input.DTf;
    Host().Status(QStringLiteral("Aguarde, comparando com banco de dados"));
    const QString endereco = DM().DSTerminal.Endereco();
    view.StatusPanel1 = endereco;
    // Every wait on the server (connecting, each read: runHooks) is made off the window's thread
    // (db::runBlockingCall), so that "Sair" answers while a stalled server is waited on and gives up
    // the read through the connection's cancel flag.
    try {
        db::runBlockingCall([&] { Pos().connect(endereco); });
    } catch (const db::ReadCancelled&) {
        showCancelled();
        return;
    } catch (const std::exception& e) {
        Host().Status(QString());
        Host().ShowStopMessage(errorText(e));
        return;
    }
    const nfce::ReconcileRequest request{m_from, m_to, endereco, [this, endereco] { return preReadBook(endereco); }};
    nfce::ReconcileHooks hooks = runHooks();
    try {
        try {
            nfce::lookUpDocuments(m_result, Pos(), hooks);
            showLookups();
            showLog();
            const bool complete = nfce::compareBook(m_result, Pos(), request, hooks);
            m_prefetch.reset();
            showBook();
            if (complete)
                view.showBook(m_result.totals, DM().DSTerminal.Terminal());
            showLog();
        } catch (...) {
            showLog();
            throw;
        }
        Host().Status(QString());
        hooks.runRead([&] { nfce::readPeriodTotal(m_result, Pos(), request); });
    } catch (const db::ReadCancelled&) {
        // The book's reader shares the flag: it has given up too.
        if (m_prefetch)
            db::runBlockingCall([&] { m_prefetch.reset(); });
        showCancelled();
        return;
    } catch (const VexiloError& e) {
        // A server that stopped answering: the run fails naming the terminal.
        if (!dynamic_cast<const db::ReadTimedOut*>(&e))
            throw;
        throw VexiloError(QStringLiteral("Terminal %1: %2").arg(DM().DSTerminal.Terminal().trimmed(), e.message()));
    }
    showPeriodTotal();
    view.RunCompleted = true;
    buildBridge();
}

void NfcePage::showCancelled() {
    m_progress.stop();
    Host().Status(QString());
    Host().MessageBox(kCancelledText, kCancelledCaption, PageHost::Icon::Error);
}

void NfcePage::compareStore(StoreRun& store) {
    view.RunCompleted = false;
    view.clearDifference();
    view.StatusPanel1 = DM().DSTerminal.Terminal();
    store.compare(m_result, view.Store, Host(), DM().DSTerminal.Terminal(), [this] { return CancelRequested(); });
    showLookups();
    showBook();
    if (!view.Store.cancelled) {
        view.showBook(m_result.totals, kAllTerminalsShort);
        Host().Status(QString());
    }
    showPeriodTotal();
    view.RunCompleted = true;
    buildStoreBridges();
}

void NfcePage::showLookups() {
    TextGrid& g = view.StringGrid1;
    for (std::size_t i = 0; i < m_result.documents.size(); ++i) {
        const nfce::DocumentRow& d = m_result.documents[i];
        if (d.lookup == nfce::Lookup::None)
            continue;
        const std::array<QString, 3> cells = nfce::lookupCells(d);
        for (int c = 0; c < 3; ++c)
            g.SetCell(6 + c, static_cast<int>(i) + 1, cells[static_cast<std::size_t>(c)]);
    }
    view.showLookups(m_result.totals);
    syncValues();
}

void NfcePage::showBook() {
    TextGrid& g = view.StringGrid2;
    m_run.k = 1;
    for (const nfce::BookRow& sale : m_result.book) {
        const QStringList cells = nfce::bookCells(sale, m_result);
        for (int c = 0; c < g.ColCount(); ++c)
            g.SetCell(c, m_run.k, cells[c]);
        ++m_run.k;
        g.AddRow();
    }
    syncValues();
}

void NfcePage::showPeriodTotal() {
    view.showPeriod(m_result.totals);
    syncValues();
    Host().Repaint();
    showLog();
}

void NfcePage::showLog() {
    for (; m_logShown < m_result.log.size(); ++m_logShown)
        view.Memo1.append(m_result.log[m_logShown].text);
}

void NfcePage::syncValues() {
    const nfce::RunTotals& t = m_result.totals;
    m_run.vValorBD = m_result.stages.bookCompared || !m_result.book.empty() ? t.bookTotal : t.lookupTotal;
    m_run.ContBD = Amount::fromUnits(t.bookSales);
    m_run.vDescItem_TotalGeral = t.itemDiscounts;
    m_run.vRATEIO_VALORDESC_TotalGeral = t.apportionedDiscounts;
    if (m_result.stages.bookCompared || !m_result.book.empty())
        m_run.vVrNFCe = t.bookDocumentsTotal;
    m_run.vTotal_NFCE = t.periodTotal;
    m_run.vCont = t.terminalsRead;
}
