#include "nfce/NfcePage.h"

#include "db/DataModule.h"
#include "db/Statements.h"
#include "nfce/BookPrefetch.h"
#include "nfce/DocumentSizeSetting.h"
#include "nfce/NfceFileReader.h"
#include "nfce/StoreMatch.h"
#include "util/CPS.h"
#include "util/Cp1252.h"
#include "util/FileAccess.h"
#include "util/IniFile.h"
#include "util/Paths.h"
#include "util/Regional.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString kSectionNfe = QStringLiteral("NFE");
const QString kKeyFolder = QStringLiteral("CAMINHOIMP_NFCe");
const QString kKeyDataIni = QStringLiteral("DATA_INI");
const QString kKeyDataFin = QStringLiteral("DATA_FIN");

struct ColumnHeader {
    const char16_t* text;
    int width;
};

// The XML grid's headers and widths.
const ColumnHeader kXmlColumns[13] = {
    {u"Data Aut.", 72}, {u"  NFCe", 70}, {u"Tot Produto", 73}, {u"  Desconto", 65}, {u"  Vr XML", 59},
    {u"Chave", 277},    {u"Conf.", 40},  {u"Vr BD", 50},       {u"Vr Dif", 51},     {u"     5102", 52},
    {u"vr 5102", 58},   {u"5405", 54},   {u"vr 5405", 64},
};

// The comparison grid's headers (every column 52 pixels wide).
const char16_t* const kBookHeaders[18] = {
    u"NFCe BD",   u"5102",        u"Vr 5102", u"5405",        u"Vr 5405", u"Desc",
    u"Rat. Desc", u"Tot Produto", u"",        u"NFCe XML",    u"5102",    u"Vr 5102",
    u"5405",      u"vr 5405",     u"Desc",    u"Tot Produto", u"",        u"DIF",
};

IniFile confIni() {
    return IniFile(paths::confIni());
}

// A grid reset to its header row and one empty row.
void resetRows(TextGrid& grid) {
    grid.SetRowCount(1);
    grid.SetRowCount(2);
    grid.FixedRows = 1;
}

// The message for a stored period bound that is no date: it names the key, and the default stays.
QString storedDateMessage(const QString& key, const QString& text) {
    return QStringLiteral("Conf.ini, [%1] %2: \"%3\" não é uma data; vale o período padrão.")
        .arg(kSectionNfe, key, text);
}

// An amount cell text right-aligned in 12 characters.
QString amountCell(Amount value) {
    return PadL(regional::formatPlain2(value), 12, QLatin1Char(' '));
}

bool isBucket5102(const QString& cfop) {
    return cfop == QLatin1String("5102") || cfop == QLatin1String("5101");
}

} // namespace

NfcePage::NfcePage(TDM& dm, PageHost& host) : NfcePage(dm, host, dm.Frente) {}

NfcePage::NfcePage(TDM& dm, PageHost& host, db::PosBook& pos) : m_dm(dm), m_host(host), m_pos(pos) {
    resetRows(StringGrid2);
    resetRows(StringGrid1);
    writeGridHeaders();
}

NfcePage::~NfcePage() = default;

std::vector<std::pair<QString, PageLabel*>> NfcePage::Labels() {
    return {
        {QStringLiteral("LBContXML"), &LBContXML},
        {QStringLiteral("LBContBD"), &LBContBD},
        {QStringLiteral("LBContDif"), &LBContDif},
        {QStringLiteral("LBTotNFCe"), &LBTotNFCe},
        {QStringLiteral("LBTotalLivroSaida"), &LBTotalLivroSaida},
        {QStringLiteral("LBDifXMLxLivro"), &LBDifXMLxLivro},
        {QStringLiteral("LBTotalNFCeBD"), &LBTotalNFCeBD},
        {QStringLiteral("Lbdesc"), &Lbdesc},
        {QStringLiteral("LBTot_5102"), &LBTot_5102},
        {QStringLiteral("LBTot_5405"), &LBTot_5405},
        {QStringLiteral("Label3"), &Label3},
        {QStringLiteral("Label22"), &Label22},
        {QStringLiteral("LBNomeTerminal"), &LBNomeTerminal},
        {QStringLiteral("Label15"), &Label15},
        {QStringLiteral("Label18"), &Label18},
        {QStringLiteral("Label21"), &Label21},
        {QStringLiteral("Label23"), &Label23},
        {QStringLiteral("LBQtde"), &LBQtde},
        {QStringLiteral("LBToltalNFCe"), &LBToltalNFCe},
    };
}

void NfcePage::writeGridHeaders() {
    for (int c = 0; c < 13; ++c) {
        StringGrid1.SetCell(c, 0, QString::fromUtf16(kXmlColumns[c].text));
        StringGrid1.ColWidths[static_cast<std::size_t>(c)] = kXmlColumns[c].width;
    }
    for (int c = 0; c < 18; ++c) {
        StringGrid2.SetCell(c, 0, QString::fromUtf16(kBookHeaders[c]));
        StringGrid2.ColWidths[static_cast<std::size_t>(c)] = 52;
    }
}

void NfcePage::pointFileList() {
    try {
        FileListBox1.SetDirectory(Edit1);
    } catch (...) {
        // No such folder: the list keeps what it showed, without a message (the page's rule for a
        // folder text that names no folder).
    }
}

// ---------------------------------------------------------------------------------------------
// Showing the window and the page

void NfcePage::FormShow(const QDate& today, bool storedPeriod) {
    try {
        Memo1.clear();
        const QDate firstOfMonth(today.year(), today.month(), 1);
        DTi = firstOfMonth.addMonths(-1);
        DTf = firstOfMonth.addDays(-1);
        DM().OpenTerminalList();
        if (storedPeriod) {
            const IniFile ini = confIni();
            // A stored bound that is no date counts as absent: the default bound stays.
            const auto read = [&](const QString& key, QString& text, QDate& date) {
                text = ini.ReadString(kSectionNfe, key);
                if (text.isEmpty())
                    return;
                if (const std::optional<QDate> d = regional::parseDate(text))
                    date = *d;
                else
                    Host().ShowMessage(storedDateMessage(key, text));
            };
            read(kKeyDataIni, vData1, DTi);
            read(kKeyDataFin, vData2, DTf);
        }
        StatusPanel1 = DM().IbConexaoNFe.databaseName();
    } catch (const std::exception& e) {
        Host().ShowError(errorText(e));
        return;
    }
    try {
        DM().IBEmpresa.close();
        DM().IBEmpresa.setSQL(statements::Empresa);
        DM().IBEmpresa.open();
        StatusPanel0 = DM().IBEmpresa.eof() ? QString() : DM().IBEmpresa.fieldAsString(QStringLiteral("nome"));
    } catch (...) {
        // The company name is optional: without an EMPRESA table or row, panel 0 keeps its text
        // and no message is shown (the page's rule).
    }
}

void NfcePage::TabSheet2Show() {
    FileListBox1.Mask = QStringLiteral("*.xml");
    FileListBox1.ItemIndex = FileListBox1.Count() > 0 ? 0 : -1;
    resetRows(StringGrid2);
    resetRows(StringGrid1);
    writeGridHeaders();
    StringGrid1.ClearRows(1);
    vCaminhoXML = confIni().ReadString(kSectionNfe, kKeyFolder);
    if (!vCaminhoXML.isEmpty() && QFileInfo(vCaminhoXML).isDir())
        Edit1 = vCaminhoXML;
    pointFileList();
}

// ---------------------------------------------------------------------------------------------
// Loading the folder

void NfcePage::SpeedButton1Click() {
    // The folder already chosen when it still exists, else where the point of sale keeps its files.
    const QString initialDir =
        !Edit1.trimmed().isEmpty() && QFileInfo(Edit1).isDir() ? Edit1 : paths::keruFrente(QStringLiteral("XMLs"));
    QString chosen;
    if (Host().OpenFile(initialDir, &chosen) && !chosen.isEmpty())
        vCaminhoXML = QDir::toNativeSeparators(QFileInfo(chosen).absolutePath()) + QDir::separator();
    Edit1 = vCaminhoXML;
    try {
        const IniFile ini = confIni();
        ini.WriteString(kSectionNfe, kKeyFolder, vCaminhoXML);
        vCaminhoXML = ini.ReadString(kSectionNfe, kKeyFolder);
    } catch (const std::exception& e) {
        Host().ShowError(errorText(e));
        return;
    }
    pointFileList();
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
        vVrDesc = vVrNFCe = ContXML = vTotalGeral_5102 = vTotalGeral_5405 = Amount();
        LBContXML.Caption = LBContBD.Caption = LBContDif.Caption = regional::formatCount(Amount());
        Host().Repaint();
        StringGrid1.ClearRows(1);
        StringGrid2.ClearRows(1);
        XmlRowDocuments.clear();
        FileListBox1.ItemIndex = FileListBox1.Count() > 0 ? 0 : -1;
        LBTotNFCe.Caption = regional::formatPlain2(Amount());
        vdesconto = Amount();
        k = 1;
        const qint64 maxBytes = documentSizeLimit();
        BookDays.clear();
        Host().Status(text);

        std::vector<NfceFile> files;
        files.reserve(static_cast<std::size_t>(FileListBox1.Count()));
        for (int i = 0; i < FileListBox1.Count(); ++i)
            files.push_back({FileListBox1.NativePath(i), FileListBox1.FullPath(i)});
        m_progress.start(text, static_cast<qsizetype>(files.size()));
        readNfceFilesInOrder(files, maxBytes, ScanThreads, [&](int index, NfceReadResult& result) {
            CurrentFile = files[static_cast<std::size_t>(index)].text;
            // A file that could not be read is reported after the walk, with the others of its cause.
            if (!result.cause.isEmpty()) {
                NotasFiscais.Clear();
                unreadable.add(result.cause, CurrentFile);
            } else {
                applyReadResult(result);
            }
            vdesconto = vVrDesc;
            FileListBox1.ItemIndex = index + 1 < FileListBox1.Count() ? index + 1 : index;
            StringGrid1.AddRow();
            ++k;
            m_progress.advance(index + 1);
        });
        m_progress.finish();
        CurrentFile.clear();

        showScanTotals();
        Host().Status(QString());
        reportUnreadable();
        Host().FocusDTi();
    } catch (const AmountOverflow& e) {
        // A sum that no longer fits stops the scan, and the operation that ran it, with the file
        // that took it out of range; the files that could not be read so far are still reported.
        const QString file = CurrentFile;
        CurrentFile.clear();
        Host().Status(QString());
        reportUnreadable();
        throw AmountOverflow(QStringLiteral("%1: %2\nThe folder scan stopped; its totals are incomplete.")
                                 .arg(QDir::toNativeSeparators(file), e.message()));
    } catch (...) {
        // An error outside the file readers (which turn theirs into "Arquivo NFe Inválido") ends the
        // scan where it happened, without a message: the page's rule; rows already filled stay.
        m_progress.stop();
        CurrentFile.clear();
        Host().Status(QString());
        reportUnreadable();
    }
}

void NfcePage::showScanTotals() {
    LBTotNFCe.Caption = regional::formatPlain2(vVrNFCe);
    LBContXML.Caption = regional::formatCount(ContXML);
    Lbdesc.Caption = regional::formatThousands2(vdesconto);
    LBTot_5102.Caption = regional::formatThousands2(vTotalGeral_5102);
    LBTot_5405.Caption = regional::formatThousands2(vTotalGeral_5405);
}

qint64 NfcePage::documentSizeLimit() {
    DocumentSizeSetting setting;
    try {
        setting = readDocumentSizeSetting(confIni());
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
    CurrentFile = path;
    NfceReadResult result = readNfceFile(path, documentSizeLimit());
    if (!result.cause.isEmpty()) {
        NotasFiscais.Clear();
        UnreadableFiles unreadable;
        unreadable.add(result.cause, path);
        Host().ShowMessage(unreadable.messages().front());
    } else {
        applyReadResult(result);
    }
    CurrentFile.clear();
}

void NfcePage::applyReadResult(NfceReadResult& result) {
    NotasFiscais = std::move(result.notas);
    if (result.kind == NfceReadResult::Kind::Invalid) {
        Host().ShowMessage(QStringLiteral("Arquivo NFe Inválido"));
        return;
    }
    for (int i = 0; i < NotasFiscais.Count(); ++i)
        writeDocumentRow(NotasFiscais.Items(i).NFe());
}

void NfcePage::writeDocumentRow(const TNFe& nfe) {
    vEmit_nome = nfe.Emit.xNome;
    vCNPJ_Emit = nfe.Emit.CNPJCPF;
    const TICMSTot& tot = nfe.Total.ICMSTot;
    StringGrid1.SetCell(0, k, regional::formatDate(nfe.procNFe.dhRecbto));
    StringGrid1.SetCell(1, k, StrZero(nfe.Ide.nNF, 9, 0));
    StringGrid1.SetCell(2, k, amountCell(tot.vProd));
    StringGrid1.SetCell(3, k, amountCell(tot.vDesc));
    StringGrid1.SetCell(4, k, amountCell(tot.vNF));
    StringGrid1.SetCell(5, k, nfe.procNFe.chNFe);

    vTotal_5102 = vTotal_5405 = Amount();
    for (int i = 0; i < nfe.Det.Count(); ++i) {
        const TProd& prod = nfe.Det.Items(i).Prod;
        const Amount net = (prod.vProd - prod.vDesc).roundedTo2();
        if (isBucket5102(prod.CFOP)) {
            StringGrid1.SetCell(9, k, QStringLiteral("5102"));
            vTotal_5102 += net;
        } else if (prod.CFOP == QLatin1String("5405")) {
            StringGrid1.SetCell(11, k, QStringLiteral("5405"));
            vTotal_5405 += net;
        }
    }
    if (vTotal_5102 > Amount()) {
        StringGrid1.SetCell(10, k, regional::formatThousands2(vTotal_5102));
        vTotalGeral_5102 += vTotal_5102;
    }
    if (vTotal_5405 > Amount()) {
        StringGrid1.SetCell(12, k, regional::formatThousands2(vTotal_5405));
        vTotalGeral_5405 += vTotal_5405;
    }
    ContXML += Amount::fromUnits(1);
    vVrDesc += tot.vDesc;
    vVrNFCe += tot.vNF;
    rememberDocument(nfe);
}

void NfcePage::rememberDocument(const TNFe& nfe) {
    if (k < 0)
        return;
    if (XmlRowDocuments.size() <= static_cast<std::size_t>(k))
        XmlRowDocuments.resize(static_cast<std::size_t>(k) + 1);
    XmlRowDocument& d = XmlRowDocuments[static_cast<std::size_t>(k)];
    ++d.documents;
    const QString& id = nfe.infNFe.ID;
    d.key = id.startsWith(QLatin1String("NFe")) ? id.mid(3) : id;
    if (d.key.isEmpty())
        d.key = nfe.procNFe.chNFe;
    d.number = nfe.Ide.nNF;
    d.model = nfe.Ide.mod;
    d.series = nfe.Ide.serie;
    if (d.model < 0 || d.series < 0)
        store::keySeries(d.key, &d.model, &d.series);
    d.vNF += nfe.Total.ICMSTot.vNF;
    d.vDesc += nfe.Total.ICMSTot.vDesc;
    if (vTotal_5102 > Amount())
        d.total5102 += vTotal_5102;
    if (vTotal_5405 > Amount())
        d.total5405 += vTotal_5405;
}

// ---------------------------------------------------------------------------------------------
// "Limpar" and "Gerar CSV"

void NfcePage::SpeedButton2Click() {
    vVrDesc = vVrNFCe = ContXML = Amount();
    LBContXML.Caption = LBContBD.Caption = LBContDif.Caption = regional::formatCount(Amount());
    const QString zero = regional::formatPlain2(Amount());
    LBTotNFCe.Caption = LBTotalNFCeBD.Caption = LBTotalLivroSaida.Caption = LBDifXMLxLivro.Caption = zero;
    StringGrid1.ClearRows(1);
    StringGrid2.ClearRows(1);
    resetRows(StringGrid2);
    resetRows(StringGrid1);
    BookDays.clear();
    Memo1.clear();
    XmlRowDocuments.clear();
    Store = StoreOutcome();
    pointFileList();
}

void NfcePage::Button2Click() {
    QByteArray text;
    for (int r = 0; r < StringGrid1.RowCount(); ++r) {
        QStringList fields;
        for (int c = 0; c <= 4; ++c)
            fields.append(StringGrid1.Cells(c, r));
        text += cp1252::encode(fields.join(QLatin1Char(';')));
        text += "\r\n";
    }
    const QString path = paths::csvExport();
    QSaveFile file(path);
    // A temporary file that replaces the old one when complete; where the folder (the program's
    // folder, usually) allows no new file but the file itself may be written, in place.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly)) {
        Host().ShowError(
            QStringLiteral("Cannot create file %1. %2").arg(QDir::toNativeSeparators(path), file.errorString()));
        return;
    }
    fileaccess::keepOwner(file.handle(), path);
    if (file.write(text) != text.size() || !file.commit())
        Host().ShowError(
            QStringLiteral("Cannot write file %1. %2").arg(QDir::toNativeSeparators(path), file.errorString()));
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
    } else if (!state.selected) {
        if (col >= 0 && col <= 7) {
            style.fillBrush = true;
            style.brushRgb = 0xC0DCC0;
        } else if (col >= 9 && col <= 15) {
            style.fillBrush = true;
            style.brushRgb = 0xA6CAF0;
        }
    }
    return style;
}
