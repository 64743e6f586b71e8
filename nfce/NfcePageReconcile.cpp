// The reconciliation run of the NFC-e page: "Comparar BD x XML", the sales book comparison and
// the period total.
#include "nfce/NfcePage.h"

#include "db/DataModule.h"
#include "db/PosBook.h"
#include "db/Statements.h"
#include "nfce/BookPrefetch.h"
#include "util/CPS.h"
#include "util/DateTime.h"
#include "util/Error.h"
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
    if (view.Running)
        return;
    view.Running = true;
    view.RunCompleted = false;
    m_cancel = false; // "Sair" pressed from here on, in any step, stops the book comparison
    try {
        // The book does not depend on the folder: it is read meanwhile, on a connection of its own
        // (for the whole store, each terminal's on its own).
        m_prefetch.reset();
        view.Store = StoreOutcome();
        view.Bridges.clear();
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
    if (!input.m_folder.isEmpty()) {
        m_run.vValorBD = Amount();
        Alimentar_Tabela_XML(QStringLiteral("Aguarde, alimentando tabela com dados dos XMLs"));
    }
    if (view.StringGrid2.RowCount() > 3)
        view.StringGrid2.ClearRows(1);
    if (view.StringGrid1.RowCount() == 2) {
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
    if (digitsOf(cpfCgc) != digitsOf(view.vCNPJ_Emit)) {
        Host().ShowStopMessage(QStringLiteral("Diferença XML Emitente x Empresa ") + QStringLiteral("\r\r") +
                               QStringLiteral("Emitente XML.: ") + view.vEmit_nome + QLatin1Char('\r') +
                               QStringLiteral("Empresa KERU.: ") + nome);
        return false;
    }
    view.StatusPanel0 = nome;

    // The period is stored as the regional date format writes it (and read back the same way).
    const QString from = regional::formatDate(input.DTi);
    const QString to = regional::formatDate(input.DTf);
    const IniFile ini(paths::confIni());
    ini.WriteString(kSectionNfe, QStringLiteral("DATA_INI"), from);
    ini.WriteString(kSectionNfe, QStringLiteral("DATA_FIN"), to);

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

void NfcePage::ComparePointOfSale() {
    view.RunCompleted = false;
    m_from = input.DTi;
    m_to = input.DTf;
    Host().Status(QStringLiteral("Aguarde, comparando com banco de dados"));
    const QString endereco = DM().DSTerminal.Endereco();
    view.StatusPanel1 = endereco;
    try {
        Pos().connect(endereco);
    } catch (const std::exception& e) {
        Host().Status(QString());
        Host().ShowStopMessage(errorText(e));
        return;
    }
    view.Bridges.clear();
    m_bookCompared = false;
    compareXmlRows();
    Comprar_BD_x_XML();
    Host().Status(QString());
    Total_NFCe();
    view.RunCompleted = true;
    buildBridge();
}

// Each XML row against the sale of the same number: the totals of all the folder's numbers are read
// at once, then the rows are marked in order.
void NfcePage::compareXmlRows() {
    std::vector<qint64> numbers;
    for (int L = 1; L < view.StringGrid1.RowCount(); ++L) {
        const QString cell = view.StringGrid1.Cells(1, L);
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
    for (int L = 1; L <= view.StringGrid1.RowCount(); ++L)
        lookups += view.StringGrid1.Cells(1, L).isEmpty() ? 0 : 1;
    m_progress.start(QStringLiteral("Comparando com banco de dados"), lookups);
    for (int L = 1; L <= view.StringGrid1.RowCount(); ++L) {
        m_run.vnNFCe = view.StringGrid1.Cells(1, L);
        if (m_run.vnNFCe.isEmpty())
            continue;
        m_progress.advance(looked++);
        Host().Status(QStringLiteral("Comparando com banco de dados: ") + m_run.vnNFCe);
        const auto found = totals.find(*numberOf(m_run.vnNFCe));
        const QString vValor = regional::formatPlain2(found == totals.end() ? Amount() : found->second);
        const Amount valor = parsed(vValor);
        m_run.vValorBD += valor;
        const QString xmlTotal = view.StringGrid1.Cells(4, L).trimmed();
        view.StringGrid1.SetCell(7, L, regional::formatPlain2(valor));
        if (xmlTotal == vValor) {
            view.StringGrid1.SetCell(6, L, QStringLiteral("OK"));
            continue;
        }
        view.StringGrid1.SetCell(6, L, QStringLiteral("DIF"));
        view.StringGrid1.SetCell(8, L, regional::formatPlain2(parsed(xmlTotal) - valor));
        view.Memo1.append(QStringLiteral("NFC-e com diferença: ") + view.StringGrid1.Cells(1, L) +
                          QStringLiteral("  XML: ") + xmlTotal + QStringLiteral("  BD: ") +
                          view.StringGrid1.Cells(7, L) + QStringLiteral("  Dif") + view.StringGrid1.Cells(8, L));
        vDif = true;
    }
    m_progress.finish();
    Host().Status(QString());
    view.LBTotalNFCeBD.Caption = regional::formatPlain2(m_run.vValorBD);
    if (vDif)
        view.Memo1.append(QString(61, QLatin1Char('_')));
}

// ---------------------------------------------------------------------------------------------
// The sales book

void NfcePage::Comprar_BD_x_XML() {
    Host().Status(QStringLiteral("Comparando LIVRO DE SAÍDA  x  XML"));
    view.Memo1.append(QStringLiteral("Comparado LIVRO DE SAÍDA  x  XML"));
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

    m_run.k = 1;
    m_run.vValorBD = m_run.vVrNFCe = m_run.ContBD = m_run.vDescItem_TotalGeral = m_run.vRATEIO_VALORDESC_TotalGeral =
        Amount();
    m_zero = regional::formatPlain2(Amount());
    const XmlRowIndex xmlRows = xmlRowsByNumber();
    QSet<QString> listed; // the NFC-e numbers of the sales listed so far
    view.BookDays.assign(1, QDate());
    m_progress.start(QStringLiteral("Comparando LIVRO DE SAÍDA  x  XML"), static_cast<std::int64_t>(book.size()));
    std::int64_t done = 0;
    for (const db::PosBookSale& row : book) {
        if (CancelRequested()) {
            m_progress.stop();
            Host().Status(QString());
            Host().MessageBox(QStringLiteral("Processo cancelado pelo usuário!"),
                              QStringLiteral("::: Cancelado pelo usuário :::"), PageHost::Icon::Error);
            m_book.clear();
            return;
        }
        if (row.nfceNumNull) {
            // A sale without its number can be set against no document: said and left out.
            view.Memo1.append(QStringLiteral("Venda sem número de NFC-e no livro, ignorada: cod_ven ") +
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
        view.BookDays.push_back(sale.day);
        compareSale(sale, groups.of(sale.codVen), xmlRows);
        m_progress.advance(++done);
    }
    m_progress.finish();
    m_book = std::move(book);
    m_groups = std::move(groups);
    m_bookCompared = true;
    summariseBook();
}

// The first XML-grid row of each NFC-e number (rows with a blank number cell are skipped).
NfcePage::XmlRowIndex NfcePage::xmlRowsByNumber() const {
    XmlRowIndex rows;
    for (int L = 1; L < view.StringGrid1.RowCount(); ++L) {
        const QString cell = view.StringGrid1.Cells(1, L);
        if (cell.trimmed().isEmpty())
            continue;
        if (const std::optional<qint64> n = numberOf(cell))
            rows.emplace(*n, L); // keeps the first row of a number
    }
    return rows;
}

void NfcePage::compareSale(const BookSale& sale, std::span<const db::PosItemGroup> groups, const XmlRowIndex& xmlRows) {
    TextGrid& g = view.StringGrid2;
    const QString& nfceNum = sale.nfceNum;
    m_run.vDescItem = m_run.vRATEIO_VALORDESC = Amount();
    g.SetCell(0, m_run.k, nfceNum);
    Amount total5102; // the 5101 and 5102 groups together, as the XML side counts them
    Amount totalAll;  // every group whatever its CFOP, as the document's total covers every item
    for (const db::PosItemGroup& group : groups) {
        const QString& cfop = group.cfop;
        const Amount vTotal = group.total;
        totalAll += vTotal;
        if (cfop == QLatin1String("5102") || cfop == QLatin1String("5101")) {
            total5102 += vTotal;
            g.SetCell(1, m_run.k, QStringLiteral("5102"));
            g.SetCell(2, m_run.k, regional::formatPlain2(total5102));
        } else if (cfop == QLatin1String("5405")) {
            g.SetCell(3, m_run.k, QStringLiteral("5405"));
            g.SetCell(4, m_run.k, regional::formatPlain2(vTotal));
        }
        const Amount desconto = group.desconto;
        const Amount rateio = group.rateio;
        m_run.vDescItem += desconto;
        m_run.vDescItem_TotalGeral += desconto;
        m_run.vRATEIO_VALORDESC += rateio;
        m_run.vRATEIO_VALORDESC_TotalGeral += rateio;
    }
    for (int c : {2, 4, 5, 14})
        if (g.Cells(c, m_run.k).isEmpty())
            g.SetCell(c, m_run.k, QStringLiteral("0"));
    g.SetCell(5, m_run.k, regional::formatPlain2(m_run.vDescItem));
    g.SetCell(6, m_run.k, regional::formatPlain2(m_run.vRATEIO_VALORDESC));
    g.SetCell(7, m_run.k, regional::formatPlain2(totalAll));
    for (int c : {2, 4})
        if (g.Cells(c, m_run.k) == m_zero || g.Cells(c, m_run.k) == QLatin1String("0"))
            g.SetCell(c, m_run.k, QString());
    m_run.ContBD += Amount::fromUnits(1);
    if (sale.numberListedBefore)
        view.Memo1.append(QStringLiteral("NFC-e em duplicidade no livro: ") + nfceNum);

    try {
        m_run.vAchei = QStringLiteral("N");
        // The sale's number equals the XML row's nine-digit number as a number.
        const std::optional<qint64> number = numberOf(nfceNum);
        const auto match = number ? xmlRows.find(*number) : xmlRows.end();
        if (match != xmlRows.end()) {
            fillXmlSide(match->second);
            m_run.vAchei = QStringLiteral("S");
        }
        if (m_run.vAchei == QLatin1String("N"))
            view.Memo1.append(QStringLiteral("XML não encontrado:  NFCe:") + nfceNum + QStringLiteral("     Valor: ") +
                              regional::formatPlain2(sale.total));
    } catch (const std::exception& e) {
        Host().ShowMessage(QStringLiteral("Erro: ") + errorText(e));
    }
    ++m_run.k;
    g.AddRow();
}

// The XML half of row k from XML-grid row L, and the difference test.
void NfcePage::fillXmlSide(int L) {
    TextGrid& g = view.StringGrid2;
    const TextGrid& x = view.StringGrid1;
    const auto bucket = [&](int xmlCol, int col) {
        const QString text = x.Cells(xmlCol, L);
        if (text.trimmed().isEmpty())
            return;
        const std::optional<Amount> v = parsedGrouped(text);
        g.SetCell(col, m_run.k, v ? regional::formatPlain2(v->roundedTo2()) : text);
    };
    g.SetCell(9, m_run.k, x.Cells(1, L));
    g.SetCell(10, m_run.k, x.Cells(9, L));
    bucket(10, 11);
    g.SetCell(12, m_run.k, x.Cells(11, L));
    bucket(12, 13);
    g.SetCell(14, m_run.k, x.Cells(3, L));
    g.SetCell(15, m_run.k, x.Cells(4, L));
    g.SetCell(16, m_run.k, QString());
    m_run.vValorBD += parsed(g.Cells(7, m_run.k).trimmed());
    m_run.vVrNFCe += parsed(g.Cells(15, m_run.k).trimmed());

    const auto same = [&](int a, int b) { return g.Cells(a, m_run.k).trimmed() == g.Cells(b, m_run.k).trimmed(); };
    // The document's discount includes each item's share of the sale discount: the book side is
    // "Desc" plus "Rat. Desc".
    const Amount bookDiscount = parsed(g.Cells(5, m_run.k)) + parsed(g.Cells(6, m_run.k));
    const std::optional<Amount> xmlDiscount = regional::parseAmount(g.Cells(14, m_run.k).trimmed());
    const bool discountsAgree = xmlDiscount && *xmlDiscount == bookDiscount;
    if (same(2, 11) && same(4, 13) && discountsAgree && same(7, 15))
        return;
    g.SetCell(17, m_run.k, QStringLiteral("<- DIF"));
    const QString diff = regional::formatPlain2(bookDiscount - parsed(g.Cells(14, m_run.k).trimmed()));
    g.SetCell(16, m_run.k, diff == m_zero ? QString() : diff);
}

void NfcePage::summariseBook() {
    view.Memo1.append(QString());
    view.LBContBD.Caption = regional::formatCount(m_run.ContBD);
    view.LBContDif.Caption = regional::formatCount(m_run.ContBD - m_run.ContXML);
    view.LBTotalLivroSaida.Caption = regional::formatPlain2(m_run.vValorBD);
    view.LBDifXMLxLivro.Caption = regional::formatPlain2(m_run.vValorBD - m_run.vVrNFCe);
    view.Label3.Caption = regional::formatPlain2(m_run.vDescItem_TotalGeral);
    view.Label22.Caption = regional::formatPlain2(m_run.vRATEIO_VALORDESC_TotalGeral);
    view.Label15.Caption = regional::formatPlain2(m_run.vValorBD);
    view.Label18.Caption = regional::formatPlain2(m_run.vVrNFCe);
    if (m_run.vValorBD != m_run.vVrNFCe) {
        view.Label21.Visible = view.Label23.Visible = true;
        view.Label23.Caption = regional::formatPlain2(m_run.vValorBD - m_run.vVrNFCe);
        view.Memo1.append(QStringLiteral("NFC-e com diferença:  XML: ") + view.Label18.Caption +
                          QStringLiteral("  BD: ") + view.Label15.Caption + QStringLiteral("  Dif: ") +
                          view.Label23.Caption);
    }
    view.LBNomeTerminal.Caption = DM().DSTerminal.Terminal();
    Host().Status(QString());
}

// ---------------------------------------------------------------------------------------------
// The period total

void NfcePage::Total_NFCe() {
    m_run.vTotal_NFCE = Amount();
    m_run.vCont = 0;
    Pos().disconnect();
    Pos().connect(DM().DSTerminal.Endereco());
    const Amount total = Pos().periodTotal(m_from, m_to);
    ++m_run.vCont;
    m_run.vTotal_NFCE += total;
    showPeriodTotal();
}

void NfcePage::showPeriodTotal() {
    view.LBToltalNFCe.Caption = regional::formatPlain2(m_run.vTotal_NFCE);
    view.LBQtde.Caption = regional::formatCount(Amount::fromUnits(m_run.vCont));
    Host().Repaint();
    view.Memo1.append(QStringLiteral("Encontrado..........: ") + view.LBQtde.Caption +
                      QStringLiteral(" terminal NFC-e"));
    view.Memo1.append(QStringLiteral("Valor total da NFC-e.: ") + view.LBToltalNFCe.Caption);
}
