#pragma once

#include "nfce/Bridge.h"
#include "nfce/FileList.h"
#include "nfce/PageHost.h"
#include "nfce/PageLabels.h"
#include "nfce/RunResult.h"
#include "nfce/StoreRun.h"
#include "nfce/TextGrid.h"
#include "nfe/NotasFiscais.h"
#include "util/Amount.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class BookPrefetch;
class TDM;
struct NfceReadResult;
namespace db {
class BackOffice;
class PosBook;
} // namespace db
namespace nfce {
struct BookRead;
struct ReconcileHooks;
} // namespace nfce

// What a run of the NFC-e page is given (the user's choices, or the headless command's options).
// The terminal is the current row of the data module's terminal list (TDM::DSTerminal).
class NfceInputs {
public:
    // The folder of the NFC-e files, as the box (Edit1) shows it; changed through
    // NfcePage::setFolder, which keeps the file list on it (setFolderText changes the text alone).
    const QString& folder() const { return m_folder; }
    void setFolderText(const QString& folder) { m_folder = folder; }
    QDate DTi, DTf; // the period
    // Worker threads that read and parse the files of a scan ahead of the page (0: one per core,
    // 1: everything on the calling thread). Results are applied strictly in file order.
    int ScanThreads = 0;

private:
    QString m_folder;
};

// What the NFC-e page shows: both grids as cell data, the file list, the labels, the log, the
// status bar, whether a run is in progress, and what the reports and the whole-store view take
// from the last run.
struct NfceView : PageLabels {
    TextGrid StringGrid1{13}; // the XML grid
    TextGrid StringGrid2{18}; // the comparison grid
    QStringList Memo1;        // the log
    FileList FileListBox1;    // the files of the folder

    // Status bar panels 0 and 1.
    QString StatusPanel0, StatusPanel1;
    // True while a run is in progress (the run's buttons are disabled meanwhile).
    bool Running = false;
    // True when the last "Comparar BD x XML" went through to the period total (not stopped by a
    // message or an error; a cancelled book comparison still ends with the period total).
    bool RunCompleted = false;
    // The file the scan is reading (empty outside a scan): lets a headless host name the file a
    // message concerns.
    QString CurrentFile;
    // The issuer of the last document read: the reports' company (when the status bar has none)
    // and CNPJ, and what the run checks against the company's registration.
    QString vEmit_nome, vCNPJ_Emit;
    // What the last whole-store run found.
    StoreOutcome Store;
    // The reconciliation of the last run from the folder's total to the period total: the terminal's;
    // for the whole store each reached terminal's, then the store's. Empty when the run did not go
    // through.
    std::vector<bridge::Bridge> Bridges;
};

// What a show of the NFC-e page leaves out: the stored period (the headless command takes its
// own), the back office (a page that only scans a folder has none: no terminal list, no company).
struct NfceShowOptions {
    bool storedPeriod = true;
    bool backOffice = true;
};

// The NFC-e page: its inputs, what it shows, and the running values its operations carry from one
// step to the next, with the operations of the page's buttons. It reaches the user only through
// PageHost and reads the terminal's point-of-sale database only through a db::PosBook.
class NfcePage {
public:
    // On the data module's point-of-sale database (dm.Frente).
    NfcePage(TDM& dm, PageHost& host);
    NfcePage(TDM& dm, PageHost& host, db::PosBook& pos);
    // The back office read through `office` instead of the data module's connection (the terminal
    // list is still dm.DSTerminal).
    NfcePage(TDM& dm, PageHost& host, db::PosBook& pos, db::BackOffice& office);
    ~NfcePage();
    NfcePage(const NfcePage&) = delete;
    NfcePage& operator=(const NfcePage&) = delete;

    NfceInputs input;
    NfceView view;

    // The values the operations carry from one step to the next: neither given nor shown.
    struct RunValues {
        int k = 1; // the next row of the grid being filled
        Amount ContXML, vVrDesc, vVrNFCe, vdesconto;
        Amount vTotal_5102, vTotal_5405, vTotalGeral_5102, vTotalGeral_5405;
        Amount vValorBD, ContBD, vDescItem_TotalGeral, vRATEIO_VALORDESC_TotalGeral;
        Amount vTotal_NFCE;
        int vCont = 0;
        TNotasFiscais NotasFiscais; // the document collection of the file being read (NFe1)
    };
    const RunValues& values() const { return m_run; }

    // --- operations -----------------------------------------------------------------------
    // Showing the page (the window's show handlers; the headless command and the tests alike):
    // the grids' headers, the stored folder when it still exists, the log cleared, the default
    // and the stored period, the terminal list and the status bar. A stored bound that is no date
    // is said and left out; other errors go to the general error display.
    void Show(const QDate& today, NfceShowOptions options = {});
    // The folder of the NFC-e files: the box shows `folder` and the file list lists it. False,
    // with the list as it was, when `folder` names no folder.
    bool setFolder(const QString& folder);
    // "Sair" during a run: the book comparison stops at its next sale, with the cancellation's
    // message. The next run starts afresh. Safe from any thread.
    // A read of the terminal's database that waits on a stalled server is given up too (the page's
    // flag is the cancel flag of its point-of-sale connection and of the readers made from it).
    void Cancel() { m_cancel->store(true); }
    std::shared_ptr<std::atomic<bool>> CancelFlag() const { return m_cancel; }
    bool CancelRequested() const { return m_cancel->load(); }

    void SpeedButton1Click(); // "Localizar"
    // The folder scan. A sum out of range stops it with AmountOverflow naming the file; other
    // errors end it where they happen, without a message.
    void Alimentar_Tabela_XML(const QString& text);
    void ImportarNFCe(const QString& path);
    void Button3Click(); // "Comparar BD x XML"
    // The run's second half, once the folder is loaded, the emitter checked and the period stored:
    // connects the selected terminal's database, compares the XML rows with its sales, the sales
    // book, and the period total, all over the period.
    void ComparePointOfSale();
    void SpeedButton2Click(); // "Limpar"
    void Button2Click();      // "Gerar CSV"

    TDM& DM() { return m_dm; }
    const TDM& DM() const { return m_dm; }
    PageHost& Host() { return m_host; }
    db::PosBook& Pos() { return m_pos; }
    db::BackOffice& Office() { return m_office; }
    // What the last scan and run found, as values: what the grids, labels and log show.
    const nfce::RunResult& result() const { return m_result; }

private:
    // The page's part of the show: grids, mask and the stored folder.
    void TabSheet2Show();
    // The window's part: log, period, terminal list, status bar.
    void FormShow(const QDate& today, NfceShowOptions options);
    void writeGridHeaders();
    // The largest document file read, from the settings (a message when the setting is unusable).
    qint64 documentSizeLimit();
    // Applies one file's reading to row k and the running values.
    void applyReadResult(NfceReadResult& result);
    void writeDocumentRow(const TNFe& nfe);
    // Keeps what the whole-store run needs of the document written to row k.
    // Starts reading the selected terminal's book of the period on a connection of its own
    // (Pos().another()) while the folder is scanned; the book comparison takes it.
    void prefetchBook();
    // The book read ahead, when it is the one this run of `location` needs.
    std::optional<nfce::BookRead> preReadBook(const QString& location);
    bool prepareRun();
    // The whole store's second half (Button3Click with "Todos os terminais").
    void compareStore(StoreRun& store);
    nfce::ReconcileHooks runHooks();
    // The cancellation's message box, as the book comparison shows it.
    void showCancelled();
    // The document row the scan is filling (grid row k), and its cells shown.
    nfce::DocumentRow& documentRow();
    void showDocumentRow(int k);
    // The scan's labels from its totals (documents, totals, discounts, CFOP totals).
    void showScanTotals();
    // The lookups' marks (XML grid) and total.
    void showLookups();
    // The book's rows (comparison grid) and days.
    void showBook();
    // The period total's labels, then the log.
    void showPeriodTotal();
    // The log entries not yet shown, appended to the log.
    void showLog();
    // The running values from the result.
    void syncValues();
    // The run's walk from the folder's total to the period total (view.Bridges): a terminal's, or
    // each reached terminal's and the store's; with the reads only the walk needs.
    void buildBridge();
    void buildStoreBridges();

    TDM& m_dm;
    PageHost& m_host;
    db::PosBook& m_pos;
    db::BackOffice& m_office;
    RunValues m_run;
    nfce::RunResult m_result;
    std::size_t m_logShown = 0; // entries of m_result.log shown in the log
    // The period of the run as dates (DTi and DTf when it began): what the statements are given,
    // whatever the regional date format.
    QDate m_from, m_to;
    // The book of the run, read while the folder is scanned (see Button3Click).
    std::unique_ptr<BookPrefetch> m_prefetch;
    ProgressMeter m_progress{[this](const ProgressInfo& info) { m_host.Progress(info); }};
    std::shared_ptr<std::atomic<bool>> m_cancel = std::make_shared<std::atomic<bool>>(false);
};

// The labels of a run of `page` with their captions (runLabelNames).
inline std::vector<std::pair<QString, QString>> runLabels(const NfcePage& page) {
    return runLabels(page.view);
}

// The colour rule of the comparison grid's cells.
struct CellStyle {
    bool fillBrush = false; // false: keep the grid's own brush
    unsigned brushRgb = 0;  // 0xRRGGBB when fillBrush
    bool whiteFont = false;
};
struct CellState {
    bool fixed = false;
    bool selected = false;
    bool focused = false;
};
CellStyle StringGrid2DrawCell(int col, const QString& text, CellState state);
