#include "nfce/NfcePage.h"

#include "db/DataModule.h"
#include "nfce/BookPrefetch.h"
#include "nfce/DocumentSizeSetting.h"
#include "nfce/GridColumns.h"
#include "nfce/NfceFileReader.h"
#include "nfce/PageSettings.h"
#include "nfce/RunText.h"
#include "nfce/StoreMatch.h"
#include "util/CPS.h"
#include "util/Csv.h"
#include "util/IniFile.h"
#include "util/Paths.h"
#include "util/Regional.h"
#include "util/SaveFile.h"

#include <QDir>
#include <QFileInfo>

namespace {

// A grid reset to its header row and one empty row.
void resetRows(TextGrid& grid) {
    grid.SetRowCount(1);
    grid.SetRowCount(2);
    grid.FixedRows = 1;
}

// The message for a stored period bound that is no date: it names the key, and the default stays.
QString storedDateMessage(const QString& key, const QString& text) {
    return QStringLiteral("Conf.ini, [%1] %2: \"%3\" não é uma data; vale o período padrão.")
        .arg(pagesettings::kSection, key, text);
}

bool isBucket5102(const QString& cfop) {
    return cfop == QLatin1String("5102") || cfop == QLatin1String("5101");
}

} // namespace

NfcePage::NfcePage(TDM& dm, PageHost& host) : NfcePage(dm, host, dm.Frente) {}

NfcePage::NfcePage(TDM& dm, PageHost& host, db::PosBook& pos) : NfcePage(dm, host, pos, dm) {}

NfcePage::NfcePage(TDM& dm, PageHost& host, db::PosBook& pos, db::BackOffice& office)
    : m_dm(dm), m_host(host), m_pos(pos), m_office(office) {
    m_dm.setPointOfSaleCancelFlag(m_cancel);
    resetRows(view.StringGrid2);
    resetRows(view.StringGrid1);
    writeGridHeaders();
}

NfcePage::~NfcePage() = default;

void NfcePage::writeGridHeaders() {
    const auto write = [](TextGrid& grid, std::span<const nfce::GridColumn> columns) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            grid.SetCell(static_cast<int>(c), 0, QString::fromUtf16(columns[c].header));
            grid.ColWidths[c] = columns[c].width;
        }
    };
    write(view.StringGrid1, nfce::documentColumns());
    write(view.StringGrid2, nfce::bookColumns());
}

// ---------------------------------------------------------------------------------------------
// Showing the window and the page

void NfcePage::Show(const QDate& today, NfceShowOptions options) {
    try {
        TabSheet2Show();
    } catch (const std::exception& e) {
        Host().ShowError(errorText(e));
    }
    FormShow(today, options);
}

void NfcePage::TabSheet2Show() {
    view.FileListBox1.Mask = QStringLiteral("*.xml");
    view.FileListBox1.ItemIndex = view.FileListBox1.Count() > 0 ? 0 : -1;
    resetRows(view.StringGrid2);
    resetRows(view.StringGrid1);
    writeGridHeaders();
    view.StringGrid1.ClearRows(1);
    const QString stored = PageSettings().folder();
    if (!stored.isEmpty() && QFileInfo(stored).isDir())
        input.setFolderText(stored);
    setFolder(input.folder());
}

void NfcePage::FormShow(const QDate& today, NfceShowOptions options) {
    try {
        view.Memo1.clear();
        const QDate firstOfMonth(today.year(), today.month(), 1);
        input.DTi = firstOfMonth.addMonths(-1);
        input.DTf = firstOfMonth.addDays(-1);
        if (options.backOffice) {
            DM().DSTerminal.rows.clear();
            DM().DSTerminal.current = 0;
            DM().DSTerminal.rows = Office().activeTerminals();
        }
        if (options.storedPeriod) {
            const PageSettings settings;
            // A stored bound that is no date counts as absent: the default bound stays.
            const auto read = [&](const QString& key, const QString& text, QDate& date) {
                if (text.isEmpty())
                    return;
                if (const std::optional<QDate> d = regional::parseDate(text))
                    date = *d;
                else
                    Host().ShowMessage(storedDateMessage(key, text));
            };
            read(pagesettings::kFrom, settings.from(), input.DTi);
            read(pagesettings::kTo, settings.to(), input.DTf);
        }
        view.StatusPanel1 = Office().location();
        if (!options.backOffice)
            return;
    } catch (const std::exception& e) {
        Host().ShowError(errorText(e));
        return;
    }
    try {
        const std::optional<db::CompanyRow> company = Office().company();
        view.StatusPanel0 = company ? company->nome : QString();
    } catch (...) {
        // The company name is optional: without an EMPRESA table or row, panel 0 keeps its text
        // and no message is shown (the page's rule).
    }
}

bool NfcePage::setFolder(const QString& folder) {
    input.setFolderText(folder);
    try {
        view.FileListBox1.SetDirectory(folder);
        return true;
    } catch (...) {
        // No such folder: the list keeps what it showed, without a message (the page's rule for a
        // folder text that names no folder); the caller learns it from the result.
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Loading the folder

void NfcePage::SpeedButton1Click() {
    // The folder already chosen when it still exists, else where the point of sale keeps its files.
    const QString initialDir = !input.folder().trimmed().isEmpty() && QFileInfo(input.folder()).isDir()
                                   ? input.folder()
                                   : paths::keruFrente(QStringLiteral("XMLs"));
    QString chosen;
    const bool picked = Host().OpenFile(initialDir, &chosen) && !chosen.isEmpty();
    try {
        // The chosen file's folder, or the stored one when the dialog was cancelled; stored again.
        const PageSettings settings;
        input.setFolderText(picked ? QDir::toNativeSeparators(QFileInfo(chosen).absolutePath()) + QDir::separator()
                                   : settings.folder());
        settings.setFolder(input.folder());
    } catch (const std::exception& e) {
        Host().ShowError(errorText(e));
        return;
    }
    setFolder(input.folder());
    Alimentar_Tabela_XML(QStringLiteral("Aguarde, alimentando tabela"));
}

void NfcePage::Alimentar_Tabela_XML(const QString& text) {
    UnreadableFiles unreadable;
    const auto reportUnreadable = [&] {
        for (const QString& message : unreadable.messages())
            Host().ShowMessage(message);
        unreadable.clear();
    };
    try {
        m_run.vVrDesc = m_run.vVrNFCe = m_run.ContXML = m_run.vTotalGeral_5102 = m_run.vTotalGeral_5405 = Amount();
        view.LBContXML.Caption = view.LBContBD.Caption = view.LBContDif.Caption = regional::formatCount(Amount());
        Host().Repaint();
        view.StringGrid1.ClearRows(1);
        view.StringGrid2.ClearRows(1);
        m_result = nfce::RunResult();
        view.Bridges.clear();
        m_logShown = 0;
        view.FileListBox1.ItemIndex = view.FileListBox1.Count() > 0 ? 0 : -1;
        view.LBTotNFCe.Caption = regional::formatPlain2(Amount());
        m_run.vdesconto = Amount();
        m_run.k = 1;
        const qint64 maxBytes = documentSizeLimit();
        Host().Status(text);

        std::vector<NfceFile> files;
        files.reserve(static_cast<std::size_t>(view.FileListBox1.Count()));
        for (int i = 0; i < view.FileListBox1.Count(); ++i)
            files.push_back({view.FileListBox1.NativePath(i), view.FileListBox1.FullPath(i)});
        m_result.documents.reserve(files.size());
        m_progress.start(text, static_cast<qsizetype>(files.size()));
        readNfceFilesInOrder(files, maxBytes, input.ScanThreads, [&](int index, NfceReadResult& result) {
            view.CurrentFile = files[static_cast<std::size_t>(index)].text;
            documentRow().file = view.FileListBox1.Items()[index];
            // A file that could not be read is reported after the walk, with the others of its cause.
            if (!result.cause.isEmpty()) {
                m_run.NotasFiscais.Clear();
                unreadable.add(result.cause, view.CurrentFile);
            } else {
                applyReadResult(result);
            }
            m_run.vdesconto = m_run.vVrDesc;
            view.FileListBox1.ItemIndex = index + 1 < view.FileListBox1.Count() ? index + 1 : index;
            view.StringGrid1.AddRow();
            ++m_run.k;
            m_progress.advance(index + 1);
        });
        m_progress.finish();
        view.CurrentFile.clear();
        m_result.stages.scanned = true;

        showScanTotals();
        Host().Status(QString());
        reportUnreadable();
        Host().FocusDTi();
    } catch (const AmountOverflow& e) {
        // A sum that no longer fits stops the scan, and the operation that ran it, with the file
        // that took it out of range; the files that could not be read so far are still reported.
        const QString file = view.CurrentFile;
        view.CurrentFile.clear();
        Host().Status(QString());
        reportUnreadable();
        throw AmountOverflow(QStringLiteral("%1: %2\nA leitura da pasta parou; os totais estão incompletos.")
                                 .arg(QDir::toNativeSeparators(file), e.message()));
    } catch (...) {
        // An error outside the file readers (which turn theirs into "Arquivo NFe Inválido") ends the
        // scan where it happened, without a message: the page's rule; rows already filled stay.
        m_progress.stop();
        view.CurrentFile.clear();
        Host().Status(QString());
        reportUnreadable();
    }
}

void NfcePage::showScanTotals() {
    view.showScan(m_result.totals);
}

qint64 NfcePage::documentSizeLimit() {
    DocumentSizeSetting setting;
    try {
        setting = readDocumentSizeSetting(PageSettings().file());
    } catch (const std::exception& e) {
        // Settings that cannot be read keep the scan going with the default limit.
        setting.maxBytes = kDefaultMaxDocumentFileSize;
        setting.problem = errorText(e);
    }
    if (!setting.problem.isEmpty())
        Host().ShowMessage(setting.problem);
    return setting.maxBytes;
}

void NfcePage::ImportarNFCe(const QString& path) {
    view.CurrentFile = path;
    documentRow().file = QFileInfo(path).fileName();
    NfceReadResult result = readNfceFile(path, documentSizeLimit());
    if (!result.cause.isEmpty()) {
        m_run.NotasFiscais.Clear();
        UnreadableFiles unreadable;
        unreadable.add(result.cause, path);
        Host().ShowMessage(unreadable.messages().front());
    } else {
        applyReadResult(result);
    }
    view.CurrentFile.clear();
}

void NfcePage::applyReadResult(NfceReadResult& result) {
    m_run.NotasFiscais = std::move(result.notas);
    m_result.cancelledKeys.insert(m_result.cancelledKeys.end(), result.cancelledKeys.begin(),
                                  result.cancelledKeys.end());
    if (result.kind == NfceReadResult::Kind::Invalid) {
        Host().ShowMessage(QStringLiteral("Arquivo NFe Inválido"));
        return;
    }
    documentRow().layout = result.layout;
    for (int i = 0; i < m_run.NotasFiscais.Count(); ++i)
        writeDocumentRow(m_run.NotasFiscais.Items(i).NFe());
}

nfce::DocumentRow& NfcePage::documentRow() {
    const std::size_t i = static_cast<std::size_t>(std::max(m_run.k, 1) - 1);
    if (m_result.documents.size() <= i)
        m_result.documents.resize(i + 1);
    return m_result.documents[i];
}

void NfcePage::showDocumentRow(int k) {
    const QStringList cells = nfce::documentCells(m_result.documents[static_cast<std::size_t>(k - 1)]);
    for (int c = 0; c < view.StringGrid1.ColCount(); ++c)
        view.StringGrid1.SetCell(c, k, cells[c]);
}

void NfcePage::writeDocumentRow(const TNFe& nfe) {
    view.vEmit_nome = nfe.Emit.xNome;
    view.vCNPJ_Emit = nfe.Emit.CNPJCPF;
    const TICMSTot& tot = nfe.Total.ICMSTot;
    nfce::DocumentRow& d = documentRow();
    ++d.documents;
    d.authorised = nfe.procNFe.dhRecbto;
    d.status = nfe.procNFe.cStat;
    d.protocol = nfe.procNFe.dhRecbto != 0 || !nfe.procNFe.nProt.trimmed().isEmpty();
    d.number = nfe.Ide.nNF;
    d.protocolKey = nfe.procNFe.chNFe;
    const QString& id = nfe.infNFe.ID;
    d.key = id.startsWith(QLatin1String("NFe")) ? id.mid(3) : id;
    if (d.key.isEmpty() || d.key == d.protocolKey)
        d.key = nfe.procNFe.chNFe; // one copy of the text where both are the same
    d.model = nfe.Ide.mod;
    d.series = nfe.Ide.serie;
    if (d.model < 0 || d.series < 0)
        store::keySeries(d.key, &d.model, &d.series);
    d.vProd = tot.vProd;
    d.vDesc = tot.vDesc;
    d.vNF = tot.vNF;

    m_run.vTotal_5102 = m_run.vTotal_5405 = Amount();
    for (int i = 0; i < nfe.Det.Count(); ++i) {
        const TProd& prod = nfe.Det.Items(i).Prod;
        const Amount net = (prod.vProd - prod.vDesc).roundedTo2();
        if (isBucket5102(prod.CFOP)) {
            d.has5102 = true;
            m_run.vTotal_5102 += net;
        } else if (prod.CFOP == QLatin1String("5405")) {
            d.has5405 = true;
            m_run.vTotal_5405 += net;
        }
    }
    nfce::RunTotals& totals = m_result.totals;
    if (m_run.vTotal_5102 > Amount()) {
        d.net5102 = m_run.vTotal_5102;
        d.sum5102 += m_run.vTotal_5102;
        m_run.vTotalGeral_5102 += m_run.vTotal_5102;
        totals.total5102 += m_run.vTotal_5102;
    }
    if (m_run.vTotal_5405 > Amount()) {
        d.net5405 = m_run.vTotal_5405;
        d.sum5405 += m_run.vTotal_5405;
        m_run.vTotalGeral_5405 += m_run.vTotal_5405;
        totals.total5405 += m_run.vTotal_5405;
    }
    d.sumVNF += tot.vNF;
    d.sumVDesc += tot.vDesc;
    m_run.ContXML += Amount::fromUnits(1);
    m_run.vVrDesc += tot.vDesc;
    m_run.vVrNFCe += tot.vNF;
    ++totals.documents;
    totals.discount += tot.vDesc;
    totals.documentsTotal += tot.vNF;
    showDocumentRow(m_run.k);
}

// ---------------------------------------------------------------------------------------------
// "Limpar" and "Gerar CSV"

void NfcePage::SpeedButton2Click() {
    m_run.vVrDesc = m_run.vVrNFCe = m_run.ContXML = Amount();
    view.LBContXML.Caption = view.LBContBD.Caption = view.LBContDif.Caption = regional::formatCount(Amount());
    const QString zero = regional::formatPlain2(Amount());
    view.LBTotNFCe.Caption = view.LBTotalNFCeBD.Caption = view.LBTotalLivroSaida.Caption = view.LBDifXMLxLivro.Caption =
        zero;
    view.StringGrid1.ClearRows(1);
    view.StringGrid2.ClearRows(1);
    resetRows(view.StringGrid2);
    resetRows(view.StringGrid1);
    view.Memo1.clear();
    view.Store = StoreOutcome();
    view.Bridges.clear();
    m_result = nfce::RunResult();
    m_logShown = 0;
    setFolder(input.folder());
}

void NfcePage::Button2Click() {
    // Windows-1252, ";", CR LF and no byte-order mark, as the back office reads it; the grid's
    // texts go through the CSV writer, which changes none of the dates, numbers and amounts.
    csv::Writer text({.separator = u';', .encoding = csv::Encoding::Windows1252});
    for (int r = 0; r < view.StringGrid1.RowCount(); ++r) {
        QStringList fields;
        for (std::size_t c = 0; c < nfce::documentColumns().size(); ++c)
            if (nfce::documentColumns()[c].csv)
                fields.append(view.StringGrid1.Cells(static_cast<int>(c), r));
        text.add(fields);
    }
    // A temporary file that replaces the old one when complete; where the folder (the program's
    // folder, usually) allows no new file but the file itself may be written, in place.
    QString error;
    if (!savefile::saveBytes(paths::csvExport(), text.bytes(), &error, {.inPlaceFallback = true, .keepOwner = true}))
        Host().ShowError(error);
}

// ---------------------------------------------------------------------------------------------
// The comparison grid's colours

CellStyle StringGrid2DrawCell(int col, const QString& text, CellState state) {
    CellStyle style;
    if (col == 17 && text == QLatin1String("<- DIF")) {
        style.fillBrush = true;
        style.brushRgb = 0xFF0000;
        style.whiteFont = true;
    }
    if (state.fixed) {
        style.fillBrush = true;
        style.brushRgb = 0xC0C0C0;
    } else if (!state.selected && col >= 0 && static_cast<std::size_t>(col) < nfce::bookColumns().size()) {
        if (const unsigned band = nfce::bookColumns()[static_cast<std::size_t>(col)].band) {
            style.fillBrush = true;
            style.brushRgb = band;
        }
    }
    return style;
}
