// The reconciliation run of the NFC-e page: "Comparar BD x XML", the sales book comparison and
// the period total.
#include "nfce/NfcePage.h"

#include "db/DataModule.h"
#include "db/PosBook.h"
#include "db/Statements.h"
#include "nfce/BookPrefetch.h"
#include "util/Error.h"
#include "util/CPS.h"
#include "util/DateTime.h"
#include "util/IniFile.h"
#include "util/Paths.h"
#include "util/Regional.h"

#include <QSet>

#include <utility>

namespace {

// A cell text read back as an amount; a text that is no plain number is an error.
Amount parsed(const QString& text) {
    const std::optional<Amount> v = regional::parseAmount(text);
    if (!v)
        throw VexiloError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return *v;
}

// A "#,##0.00" text read back: the thousands separators are dropped before parsing.
std::optional<Amount> parsedGrouped(QString text) {
    text.remove(regional::current().thousandSeparator);
    return regional::parseAmount(text);
}

QString digitsOf(const QString& text) {
    QString out;
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out += c;
    return out;
}

std::optional<qint64> numberOf(const QString& text) {
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

const QString kSectionNfe = QStringLiteral("NFE");

} // namespace

void NfcePage::Button3Click() {
    if (Running)
        return;
    Running = true;
    RunCompleted = false;
    vExit = false; // "Sair" pressed from here on, in any step, stops the book comparison
    try {
        // The book does not depend on the folder: it is read meanwhile, on a connection of its own
        // (for the whole store, each terminal's on its own).
        m_prefetch.reset();
        Store = StoreOutcome();
        std::unique_ptr<StoreRun> store;
        if (DM().DSTerminal.AllSelected())
            store = std::make_unique<StoreRun>(*this);
        else
            prefetchBook();
        if (prepareRun()) {
            if (store)
                store->compare();
            else
                ComparePointOfSale();
        }
    } catch (const std::exception& e) {
        Host().Status(QString());
        Host().ShowError(errorText(e));
    }
    Running = false;
}

void NfcePage::prefetchBook() {
    m_prefetch.reset();
    const QString endereco = DM().DSTerminal.Endereco();
    if (!endereco.isEmpty() && DTi.isValid() && DTf.isValid())
        m_prefetch = std::make_unique<BookPrefetch>(Pos().another(), endereco, DTi, DTf);
}

// The steps up to the period's check; false when the run stops.
bool NfcePage::prepareRun() {
    if (!Edit1.isEmpty()) {
        vValorBD = Amount();
        Alimentar_Tabela_XML(QStringLiteral("Aguarde, alimentando tabela com dados dos XMLs"));
    }
    if (StringGrid2.RowCount() > 3)
        StringGrid2.ClearRows(1);
    if (StringGrid1.RowCount() == 2) {
        Host().ShowStopMessage(QStringLiteral("XML não carregado no GRID, VERIFIQUE!"));
        return false;
    }

    db::FbQuery& empresa = DM().IBEmpresa;
    empresa.close();
    empresa.setSQL(statements::Empresa);
    empresa.open();
    const QString cpfCgc = empresa.eof() ? QString() : empresa.fieldAsString(QStringLiteral("CPF_CGC"));
    const QString nome = empresa.eof() ? QString() : empresa.fieldAsString(QStringLiteral("nome"));
    // The registration and the issuer number are compared by their digits ("12.345.678/0001-90"
    // is the issuer 12345678000190).
    if (digitsOf(cpfCgc) != digitsOf(vCNPJ_Emit)) {
        Host().ShowStopMessage(QStringLiteral("Diferença XML Emitente x Empresa ") + QStringLiteral("\r\r") +
                               QStringLiteral("Emitente XML.: ") + vEmit_nome + QLatin1Char('\r') +
                               QStringLiteral("Empresa KERU.: ") + nome);
        return false;
    }
    StatusPanel0 = nome;

    vData1 = regional::formatDate(DTi);
    vData2 = regional::formatDate(DTf);
    const IniFile ini(paths::confIni());
    ini.WriteString(kSectionNfe, QStringLiteral("DATA_INI"), vData1);
    ini.WriteString(kSectionNfe, QStringLiteral("DATA_FIN"), vData2);

    LBTotalNFCeBD.Caption = regional::formatPlain2(Amount());
    Memo1.clear();
    if (!DTi.isValid() || !regional::parseDate(vData1)) {
        Host().ShowStopMessage(QStringLiteral("Data inicial inválida"));
        return false;
    }
    if (!DTf.isValid() || !regional::parseDate(vData2)) {
        Host().ShowStopMessage(QStringLiteral("Data final inválida"));
        return false;
    }
    LBContBD.Caption = LBContDif.Caption = regional::formatCount(Amount());
    vValorBD = Amount();

    return true;
}

void NfcePage::ComparePointOfSale() {
    RunCompleted = false;
    m_from = DTi;
    m_to = DTf;
    Host().Status(QStringLiteral("Aguarde, comparando com banco de dados"));
    const QString endereco = DM().DSTerminal.Endereco();
    StatusPanel1 = endereco;
    try {
        Pos().connect(endereco);
    } catch (const std::exception& e) {
        Host().Status(QString());
        Host().ShowStopMessage(errorText(e));
        return;
    }
    compareXmlRows();
    Comprar_BD_x_XML();
    Host().Status(QString());
    Total_NFCe();
    RunCompleted = true;
}

// Each XML row against the sale of the same number: the totals of all the folder's numbers are read
// at once, then the rows are marked in order.
void NfcePage::compareXmlRows() {
    std::vector<qint64> numbers;
    for (int L = 1; L < StringGrid1.RowCount(); ++L) {
        const QString cell = StringGrid1.Cells(1, L);
        if (cell.isEmpty())
            continue;
        const std::optional<qint64> n = numberOf(cell);
        if (!n) // the server would refuse it as a number in the statement
            throw std::runtime_error(QStringLiteral("conversion error from string \"%1\"").arg(cell).toStdString());
        numbers.push_back(*n);
    }
    const std::unordered_map<qint64, Amount> totals = Pos().totalsByNumber(numbers);
    bool vDif = false;
    int lookups = 0, looked = 0;
    for (int L = 1; L <= StringGrid1.RowCount(); ++L)
        lookups += StringGrid1.Cells(1, L).isEmpty() ? 0 : 1;
    m_progress.start(QStringLiteral("Comparando com banco de dados"), lookups);
    for (int L = 1; L <= StringGrid1.RowCount(); ++L) {
        vnNFCe = StringGrid1.Cells(1, L);
        if (vnNFCe.isEmpty())
            continue;
        m_progress.advance(looked++);
        Host().Status(QStringLiteral("Comparando com banco de dados: ") + vnNFCe);
        const auto found = totals.find(*numberOf(vnNFCe));
        const QString vValor = regional::formatPlain2(found == totals.end() ? Amount() : found->second);
        const Amount valor = parsed(vValor);
        vValorBD += valor;
        const QString xmlTotal = StringGrid1.Cells(4, L).trimmed();
        StringGrid1.SetCell(7, L, regional::formatPlain2(valor));
        if (xmlTotal == vValor) {
            StringGrid1.SetCell(6, L, QStringLiteral("OK"));
            continue;
        }
        StringGrid1.SetCell(6, L, QStringLiteral("DIF"));
        StringGrid1.SetCell(8, L, regional::formatPlain2(parsed(xmlTotal) - valor));
        Memo1.append(QStringLiteral("NFC-e com diferença: ") + StringGrid1.Cells(1, L) + QStringLiteral("  XML: ") +
                     xmlTotal + QStringLiteral("  BD: ") + StringGrid1.Cells(7, L) + QStringLiteral("  Dif") +
                     StringGrid1.Cells(8, L));
        vDif = true;
    }
    m_progress.finish();
    Host().Status(QString());
    LBTotalNFCeBD.Caption = regional::formatPlain2(vValorBD);
    if (vDif)
        Memo1.append(QString(61, QLatin1Char('_')));
}

// ---------------------------------------------------------------------------------------------
// The sales book

void NfcePage::Comprar_BD_x_XML() {
    vData1 = BuscaTroca(vData1, QStringLiteral("/"), QStringLiteral("."));
    vData2 = BuscaTroca(vData2, QStringLiteral("/"), QStringLiteral("."));
    Host().Status(QStringLiteral("Comparando LIVRO DE SAÍDA  x  XML"));
    Memo1.append(QStringLiteral("Comparado LIVRO DE SAÍDA  x  XML"));
    std::vector<db::PosBookSale> book;
    db::PosItemGroups groups;
    if (m_prefetch && m_prefetch->serves(DM().DSTerminal.Endereco(), m_from, m_to)) {
        BookPrefetch::Result read = m_prefetch->take();
        book = std::move(read.book);
        groups = std::move(read.groups);
    } else {
        book = Pos().salesBook(m_from, m_to);
        groups = Pos().itemGroups(m_from, m_to);
    }
    m_prefetch.reset();

    k = 1;
    vValorBD = vVrNFCe = ContBD = vDescItem_TotalGeral = vRATEIO_VALORDESC_TotalGeral = Amount();
    m_zero = regional::formatPlain2(Amount());
    const XmlRowIndex xmlRows = xmlRowsByNumber();
    QSet<QString> listed; // the NFC-e numbers of the sales listed so far
    BookDays.assign(1, QDate());
    m_progress.start(QStringLiteral("Comparando LIVRO DE SAÍDA  x  XML"), static_cast<std::int64_t>(book.size()));
    std::int64_t done = 0;
    for (const db::PosBookSale& row : book) {
        if (vExit) {
            m_progress.stop();
            Host().Status(QString());
            Host().MessageBox(QStringLiteral("Processo cancelado pelo usuário!"),
                              QStringLiteral("::: Cancelado pelo usuário :::"), PageHost::Icon::Error);
            return;
        }
        if (row.nfceNumNull) {
            // A sale without its number can be set against no document: said and left out.
            Memo1.append(QStringLiteral("Venda sem número de NFC-e no livro, ignorada: cod_ven ") +
                         QString::number(row.codVen));
            m_progress.advance(++done);
            continue;
        }
        BookSale sale;
        sale.nfceNum = row.nfceNum;
        sale.codVen = row.codVen;
        sale.total = row.total;
        sale.day = row.day;
        sale.numberListedBefore = listed.contains(sale.nfceNum);
        listed.insert(sale.nfceNum);
        Host().Status(QStringLiteral("Comparando Livro de Saída: ") + sale.nfceNum);
        BookDays.push_back(sale.day);
        compareSale(sale, groups.of(sale.codVen), xmlRows);
        m_progress.advance(++done);
    }
    m_progress.finish();
    summariseBook();
}

// The first XML-grid row of each NFC-e number (rows with a blank number cell are skipped).
NfcePage::XmlRowIndex NfcePage::xmlRowsByNumber() const {
    XmlRowIndex rows;
    for (int L = 1; L < StringGrid1.RowCount(); ++L) {
        const QString cell = StringGrid1.Cells(1, L);
        if (cell.trimmed().isEmpty())
            continue;
        if (const std::optional<qint64> n = numberOf(cell))
            rows.emplace(*n, L); // keeps the first row of a number
    }
    return rows;
}

void NfcePage::compareSale(const BookSale& sale, std::span<const db::PosItemGroup> groups, const XmlRowIndex& xmlRows) {
    TextGrid& g = StringGrid2;
    const QString& nfceNum = sale.nfceNum;
    vDescItem = vRATEIO_VALORDESC = Amount();
    g.SetCell(0, k, nfceNum);
    Amount total5102; // the 5101 and 5102 groups together, as the XML side counts them
    Amount totalAll;  // every group whatever its CFOP, as the document's total covers every item
    for (const db::PosItemGroup& group : groups) {
        const QString& cfop = group.cfop;
        const Amount vTotal = group.total;
        totalAll += vTotal;
        if (cfop == QLatin1String("5102") || cfop == QLatin1String("5101")) {
            total5102 += vTotal;
            g.SetCell(1, k, QStringLiteral("5102"));
            g.SetCell(2, k, regional::formatPlain2(total5102));
        } else if (cfop == QLatin1String("5405")) {
            g.SetCell(3, k, QStringLiteral("5405"));
            g.SetCell(4, k, regional::formatPlain2(vTotal));
        }
        const Amount desconto = group.desconto;
        const Amount rateio = group.rateio;
        vDescItem += desconto;
        vDescItem_TotalGeral += desconto;
        vRATEIO_VALORDESC += rateio;
        vRATEIO_VALORDESC_TotalGeral += rateio;
    }
    for (int c : {2, 4, 5, 14})
        if (g.Cells(c, k).isEmpty())
            g.SetCell(c, k, QStringLiteral("0"));
    g.SetCell(5, k, regional::formatPlain2(vDescItem));
    g.SetCell(6, k, regional::formatPlain2(vRATEIO_VALORDESC));
    g.SetCell(7, k, regional::formatPlain2(totalAll));
    for (int c : {2, 4})
        if (g.Cells(c, k) == m_zero || g.Cells(c, k) == QLatin1String("0"))
            g.SetCell(c, k, QString());
    ContBD += Amount::fromUnits(1);
    if (sale.numberListedBefore)
        Memo1.append(QStringLiteral("NFC-e em duplicidade no livro: ") + nfceNum);

    try {
        vAchei = QStringLiteral("N");
        // The sale's number equals the XML row's nine-digit number as a number.
        const std::optional<qint64> number = numberOf(nfceNum);
        const auto match = number ? xmlRows.find(*number) : xmlRows.end();
        if (match != xmlRows.end()) {
            fillXmlSide(match->second);
            vAchei = QStringLiteral("S");
        }
        if (vAchei == QLatin1String("N"))
            Memo1.append(QStringLiteral("XML não encontrado:  NFCe:") + nfceNum + QStringLiteral("     Valor: ") +
                         regional::formatPlain2(sale.total));
    } catch (const std::exception& e) {
        Host().ShowMessage(QStringLiteral("Erro: ") + errorText(e));
    }
    ++k;
    g.AddRow();
}

// The XML half of row k from XML-grid row L, and the difference test.
void NfcePage::fillXmlSide(int L) {
    TextGrid& g = StringGrid2;
    const TextGrid& x = StringGrid1;
    const auto bucket = [&](int xmlCol, int col) {
        const QString text = x.Cells(xmlCol, L);
        if (text.trimmed().isEmpty())
            return;
        const std::optional<Amount> v = parsedGrouped(text);
        g.SetCell(col, k, v ? regional::formatPlain2(v->roundedTo2()) : text);
    };
    g.SetCell(9, k, x.Cells(1, L));
    g.SetCell(10, k, x.Cells(9, L));
    bucket(10, 11);
    g.SetCell(12, k, x.Cells(11, L));
    bucket(12, 13);
    g.SetCell(14, k, x.Cells(3, L));
    g.SetCell(15, k, x.Cells(4, L));
    g.SetCell(16, k, QString());
    vValorBD += parsed(g.Cells(7, k).trimmed());
    vVrNFCe += parsed(g.Cells(15, k).trimmed());

    const auto same = [&](int a, int b) { return g.Cells(a, k).trimmed() == g.Cells(b, k).trimmed(); };
    // The document's discount includes each item's share of the sale discount: the book side is
    // "Desc" plus "Rat. Desc".
    const Amount bookDiscount = parsed(g.Cells(5, k)) + parsed(g.Cells(6, k));
    const std::optional<Amount> xmlDiscount = regional::parseAmount(g.Cells(14, k).trimmed());
    const bool discountsAgree = xmlDiscount && *xmlDiscount == bookDiscount;
    if (same(2, 11) && same(4, 13) && discountsAgree && same(7, 15))
        return;
    g.SetCell(17, k, QStringLiteral("<- DIF"));
    const QString diff = regional::formatPlain2(bookDiscount - parsed(g.Cells(14, k).trimmed()));
    g.SetCell(16, k, diff == m_zero ? QString() : diff);
}

void NfcePage::summariseBook() {
    Memo1.append(QString());
    LBContBD.Caption = regional::formatCount(ContBD);
    LBContDif.Caption = regional::formatCount(ContBD - ContXML);
    LBTotalLivroSaida.Caption = regional::formatPlain2(vValorBD);
    LBDifXMLxLivro.Caption = regional::formatPlain2(vValorBD - vVrNFCe);
    Label3.Caption = regional::formatPlain2(vDescItem_TotalGeral);
    Label22.Caption = regional::formatPlain2(vRATEIO_VALORDESC_TotalGeral);
    Label15.Caption = regional::formatPlain2(vValorBD);
    Label18.Caption = regional::formatPlain2(vVrNFCe);
    if (vValorBD != vVrNFCe) {
        Label21.Visible = Label23.Visible = true;
        Label23.Caption = regional::formatPlain2(vValorBD - vVrNFCe);
        Memo1.append(QStringLiteral("NFC-e com diferença:  XML: ") + Label18.Caption + QStringLiteral("  BD: ") +
                     Label15.Caption + QStringLiteral("  Dif: ") + Label23.Caption);
    }
    LBNomeTerminal.Caption = DM().DSTerminal.Terminal();
    Host().Status(QString());
}

// ---------------------------------------------------------------------------------------------
// The period total

void NfcePage::Total_NFCe() {
    vTotal_NFCE = Amount();
    vCont = 0;
    Pos().disconnect();
    Pos().connect(DM().DSTerminal.Endereco());
    const Amount total = Pos().periodTotal(m_from, m_to);
    ++vCont;
    vTotal_NFCE += total;
    showPeriodTotal();
}

void NfcePage::showPeriodTotal() {
    LBToltalNFCe.Caption = regional::formatPlain2(vTotal_NFCE);
    LBQtde.Caption = regional::formatCount(Amount::fromUnits(vCont));
    Host().Repaint();
    Memo1.append(QStringLiteral("Encontrado..........: ") + LBQtde.Caption + QStringLiteral(" terminal NFC-e"));
    Memo1.append(QStringLiteral("Valor total da NFC-e.: ") + LBToltalNFCe.Caption);
}
