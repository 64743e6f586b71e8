/*
 * Builds a small store for the tests: a Firebird database for each of three tills, a back office
 * whose TERMINAL table lists four, and a folder of XML documents to hold against their sales.
 * Sales and documents meet through the access key, which keyOf derives for both from series,
 * number, emission type and code; the tables of sales and documents differ on purpose in chosen
 * rows. The constructor makes the tills first, since the back office stores their connection
 * names, and the page last. A test then calls prepare before it runs the page.
 */
#include "tests/store/StoreFixture.h"

#include "db/Schemas.h"
#include "util/IniFile.h"
#include "util/Paths.h"

#include <QDir>
#include <QFile>

#include <map>
#include <tuple>

// GoogleTest finds PrintTo by the argument's namespace, so this stands in the global one, where
// QString is; inside storetest it would not be found and failures would show no readable text.
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace storetest {

namespace {

// Pads with zeros on the left, 7 at width 3 being 007; a longer value is not cut.
QString padded(qint64 v, int width) {
    return QString::number(v).rightJustified(width, QLatin1Char('0'));
}

// Keys as the sales' rows hold them: one lasting text per key.
const char* keyText(int series, qint64 number, int tpEmis = 1, int code = 1) {
    // Callers keep the bare pointer, so the texts live in a static map, whose entries do not move
    // when others are added.
    static std::map<std::tuple<int, qint64, int, int>, QByteArray> keys;
    // The first request for a key creates an empty entry, which the test below fills; later
    // requests return the same text.
    QByteArray& k = keys[{series, number, tpEmis, code}];
    if (k.isEmpty())
        k = keyOf(series, number, tpEmis, code).toLatin1();
    return k.constData();
}

// The sale's or document's number doubles as its day in March 2026, so it must lie between 1 and
// 31.
QString day(qint64 number) {
    return QStringLiteral("2026-03-%1").arg(padded(number, 2));
}

// Sale `number` of a month, authorised on day `number` at 10:00, with one item of its total.
struct Sale {
    int cod;
    qint64 number;
    const char* total;
    int series;
    bool authorised = true; // protocol and NFCE_DATA_AUT
    int offline = 0;
    int cancelled = 0;
    int tpEmis = 1;
    // Part of the key: a sale and a document with the same number but different codes have
    // different keys.
    int code = 1;
    int cli = 1;
};

testsupport::PosMonth monthOf(std::initializer_list<Sale> sales) {
    // PosSale takes its date as a bare pointer, so the texts must outlast this function. A list
    // keeps its elements in place as it grows, where a vector could move them.
    static std::list<QByteArray> dates;
    testsupport::PosMonth m;
    for (const Sale& s : sales) {
        dates.push_back((day(s.number) + QStringLiteral(" 10:00:00")).toLatin1());
        testsupport::PosSale p;
        p.cod = s.cod;
        p.num = s.number;
        // A sale never authorised has neither date nor protocol, though its key still places it in
        // March.
        p.aut = s.authorised ? dates.back().constData() : nullptr;
        p.protocol = s.authorised;
        p.offline = s.offline;
        p.cancelled = s.cancelled;
        // One switch sets both marks of a cancelled sale, the till's and the NFC-e's.
        p.nfceCancelled = s.cancelled ? "S" : "N";
        p.total = s.total;
        p.cli = s.cli;
        p.chave = keyText(s.series, s.number, s.tpEmis, s.code);
        m.sale(p);
        testsupport::PosSaleItem i;
        i.cod = s.cod;
        i.valor = s.total;
        m.item(i);
    }
    return m;
}

// After the total come protocol, tpEmis and code where they differ from the defaults. Series 1 has
// no row for numbers 5 and 7, which are therefore sales without a document. Number 2 differs from
// its sale by 1,00, and number 8 only by its code, 2 against the sale's 1.
const Document kDocuments[] = {
    {1, 1, "10.00"},
    {1, 2, "21.00"},             // the sale is 20,00
    {1, 3, "5.00"},              // the sale is cancelled at the till
    {1, 4, "7.00"},              // cancelled (eventos/), the sale still counts
    {1, 6, "9.00", true, 9},     // issued offline and transmitted
    {1, 8, "12.00", true, 1, 2}, // another key than the sale's
    {1, 9, "4.00"},              // cancelled both ways
    {1, 10, "3.00"},             //
    {1, 11, "6.00", false, 9},   // issued offline, never transmitted
    {2, 1, "30.00"},
    {2, 2, "40.00"},
    {2, 3, "50.00"},
    {2, 4, "15.00"}, // no sale of series 2 has it
    {3, 1, "70.00"}, // of the terminal that cannot be reached
    {4, 1, "60.00"}, // of the deactivated terminal
};

// Series 1, number 4 gives 1-000000004.xml; a cancellation takes the same name under eventos/.
QString fileName(int series, qint64 number) {
    return QStringLiteral("%1-%2.xml").arg(series).arg(padded(number, 9));
}

} // namespace

QStringList texts(std::initializer_list<const char*> utf8) {
    QStringList out;
    for (const char* t : utf8)
        out << QString::fromUtf8(t);
    return out;
}

// The parts add up to 43 digits: 6 for state, year and month, 14 for the CNPJ, 2 for the model, 3
// for the series, 9 for the number, 1 for tpEmis and 8 for the code. Since padding cuts nothing, a
// part wider than its field would make the key too long.
QString keyOf(int series, qint64 number, int tpEmis, int code) {
    const QString first43 = QStringLiteral("352603") + QStringLiteral("12345678000190") + QStringLiteral("65") +
                            padded(series, 3) + padded(number, 9) + QString::number(tpEmis) + padded(code, 8);
    int weight = 2, sum = 0;
    // From the last digit leftwards the weights run 2 to 9 and start again at 2.
    for (qsizetype i = first43.size() - 1; i >= 0; --i) {
        sum += (first43[i].unicode() - u'0') * weight;
        weight = weight == 9 ? 2 : weight + 1;
    }
    // Series 1, number 1, tpEmis 1 and code 1 give the sum 437; 437 % 11 is 8, so the digit is 3.
    // Remainders 0 and 1 would give 11 and 10, which become 0.
    const int digit = 11 - sum % 11;
    return first43 + QString::number(digit >= 10 ? 0 : digit);
}

QByteArray documentXml(const Document& d) {
    const QString key = keyOf(d.series, d.number, d.tpEmis, d.code);
    const QString total = QString::fromLatin1(d.total);
    const QString at = day(d.number) + QStringLiteral("T10:00:00-03:00");
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    // Only a document with a protocol gets the nfeProc envelope; the matching block below closes
    // it. Without one the result is a bare NFe, as for a sale never transmitted.
    if (d.protocol)
        xml += QStringLiteral("<nfeProc versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">");
    // The fields in ide repeat the values the key was built from, and cDV is the key's last digit,
    // so document and key agree. One total fills the item, the products and the invoice, with no
    // discount.
    xml += QStringLiteral("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe%1\" versao=\"4.00\">"
                          "<ide><cUF>35</cUF><cNF>%2</cNF><mod>65</mod><serie>%3</serie><nNF>%4</nNF>"
                          "<dhEmi>%5</dhEmi><tpEmis>%6</tpEmis><cDV>%7</cDV><tpAmb>1</tpAmb></ide>"
                          "<emit><CNPJ>12345678000190</CNPJ><xNome>PADARIA SAO JOAO LTDA</xNome></emit>"
                          "<det nItem=\"1\"><prod><cProd>1</cProd><xProd>ITEM</xProd><CFOP>5102</CFOP>"
                          "<vProd>%8</vProd></prod></det>"
                          "<total><ICMSTot><vProd>%8</vProd><vDesc>0.00</vDesc><vNF>%8</vNF></ICMSTot></total>"
                          "</infNFe></NFe>")
               .arg(key, padded(d.code, 8), QString::number(d.series), QString::number(d.number), at,
                    QString::number(d.tpEmis), key.right(1), total);
    // The protocol number ends in series * 100 + number, 106 for series 1, number 6, which keeps
    // it distinct for each document here.
    if (d.protocol)
        xml += QStringLiteral("<protNFe versao=\"4.00\"><infProt><tpAmb>1</tpAmb><chNFe>%1</chNFe>"
                              "<dhRecbto>%2</dhRecbto><nProt>135260000000%3</nProt><cStat>100</cStat>"
                              "<xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe></nfeProc>")
                   .arg(key, at, padded(d.series * 100 + d.number, 3));
    return (xml + QLatin1Char('\n')).toUtf8();
}

// Built from the same Document as documentXml, so both carry the same key. The event is dated one
// hour after the issue, and its Id joins the event type, the key and the sequence 01.
QByteArray cancellationXml(const Document& d) {
    const QString key = keyOf(d.series, d.number, d.tpEmis, d.code);
    const QString at = day(d.number) + QStringLiteral("T11:00:00-03:00");
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<procEventoNFe versao=\"1.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
                          "<evento versao=\"1.00\"><infEvento Id=\"ID110111%3\"><cOrgao>35</cOrgao>"
                          "<tpAmb>1</tpAmb><CNPJ>12345678000190</CNPJ><chNFe>%1</chNFe><dhEvento>%2</dhEvento>"
                          "<tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento>"
                          "<detEvento versao=\"1.00\"><descEvento>Cancelamento</descEvento><nProt>1</nProt>"
                          "<xJust>Venda cancelada a pedido do cliente</xJust></detEvento></infEvento></evento>"
                          "<retEvento versao=\"1.00\"><infEvento><tpAmb>1</tpAmb><cStat>135</cStat>"
                          "<xMotivo>Evento registrado e vinculado a NF-e</xMotivo><chNFe>%1</chNFe>"
                          "<tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><dhRegEvento>%2</dhRegEvento>"
                          "<nProt>135260000009999</nProt></infEvento></retEvento></procEventoNFe>\n")
        .arg(key, at, key + QStringLiteral("01"))
        .toUtf8();
}

// The fields are cod, number, total, series, authorised, offline, cancelled, tpEmis, code and cli,
// trailing ones left at their defaults. Change a row together with its line in kDocuments, since
// the tests rest on how the two compare.
testsupport::PosMonth caixa01() {
    return monthOf({
        {1, 1, "10.00", 1},
        {2, 2, "20.00", 1},
        {3, 3, "5.00", 1, true, 0, 1},       // cancelled at the till, its document not
        {4, 4, "7.00", 1},                   // its document cancelled
        {5, 5, "8.00", 1, false, 1, 0, 9},   // issued offline, never transmitted, no document
        {6, 6, "9.00", 1, true, 1, 0, 9},    // issued offline, transmitted
        {7, 7, "11.00", 1},                  // its document is missing
        {8, 8, "12.00", 1},                  // the document has another key
        {9, 9, "4.00", 1, true, 0, 1},       // cancelled, and its document too
        {10, 10, "3.00", 1},                 //
        {11, 11, "6.00", 1, false, 1, 0, 9}, // issued offline, its document never transmitted
    });
}

// Here cod and number differ, so a mix-up of the two would show. Document 4 of series 2 has no
// sale here.
testsupport::PosMonth caixa02() {
    return monthOf({
        {21, 1, "30.00", 2},
        {22, 2, "40.00", 2},
        {23, 3, "50.00", 2, true, 0, 0, 1, 1, 99}, // no customer row: not in the book
    });
}

// The terminal list marks this till as deactivated, yet its document is in the folder.
testsupport::PosMonth caixa04() {
    return monthOf({{41, 1, "60.00", 4}});
}

StoreFixture::StoreFixture() {
    frente01 = std::make_unique<testsupport::FbTestDatabase>(QStringLiteral("frente01"), caixa01().script());
    frente02 = std::make_unique<testsupport::FbTestDatabase>(QStringLiteral("frente02"), caixa02().script());
    frente04 = std::make_unique<testsupport::FbTestDatabase>(QStringLiteral("frente04"), caixa04().script());
    // The host is the real one but the path does not exist, so opening CAIXA 03 fails at the
    // database and leaves document 1 of series 3 without a sale to match.
    const QString unreachable = testsupport::fbHost() + QStringLiteral(":/nonexistent-vexilo/frente03.fdb");
    // DESATIVAR appears as NAO, null and SIM, so the list holds a terminal with no value as well
    // as the two plain answers.
    const QString terminals =
        QStringLiteral(
            "insert into TERMINAL (TERMINAL, ENDERECO, DESATIVAR, NREG) values ('CAIXA 01', '%1', 'NAO', 1);"
            "insert into TERMINAL (TERMINAL, ENDERECO, DESATIVAR, NREG) values ('CAIXA 02', '%2', null, 2);"
            "insert into TERMINAL (TERMINAL, ENDERECO, DESATIVAR, NREG) values ('CAIXA 03', '%3', 'NAO', 3);"
            "insert into TERMINAL (TERMINAL, ENDERECO, DESATIVAR, NREG) values ('CAIXA 04', '%4', 'SIM', 4);")
            .arg(frente01->connectionName(), frente02->connectionName(), unreachable, frente04->connectionName());
    backOffice = std::make_unique<testsupport::FbTestDatabase>(
        QStringLiteral("retaguarda"),
        db::schemas::backOffice() +
            QStringLiteral("insert into EMPRESA (CODIGO, NOME, CPF_CGC) values (1, 'PADARIA SAO JOAO LTDA', "
                           "'12.345.678/0001-90');") +
            terminals);
    for (const Document& d : kDocuments)
        folder.write(fileName(d.series, d.number), documentXml(d));
    QDir(folder.path()).mkpath(QStringLiteral("eventos"));
    // Cancels documents 4 and 9 of series 1: sale 4 still counts at the till, while sale 9 is
    // cancelled there too.
    for (const Document& d : kDocuments)
        if (d.series == 1 && (d.number == 4 || d.number == 9))
            folder.write(QStringLiteral("eventos/") + fileName(d.series, d.number), cancellationXml(d));
    f = std::make_unique<nfcetest::PageFixture>();
    backOffice->configure(f->dm.IbConexaoNFe);
    f->dm.IbConexaoNFe.open();
}

StoreFixture::~StoreFixture() {
    // The page and its open connection go first, while the databases they use still exist,
    // whatever the order of the members.
    f.reset();
}

void StoreFixture::writeConfIni() const {
    IniFile(paths::confIni())
        .WriteString(QStringLiteral("DADOS"), QStringLiteral("Caminho_Dados"), backOffice->connectionName());
}

// Terminal, folder and period are set after Show, so they replace whatever showing the page puts
// there. The page is shown as on 10 April, with all of March as the period.
void StoreFixture::prepare(int terminal) {
    NfcePage& page = f->page;
    page.Show(QDate(2026, 4, 10), {.storedPeriod = false});
    f->dm.DSTerminal.current = terminal;
    page.setFolder(folder.path());
    page.input.DTi = QDate(2026, 3, 1);
    page.input.DTf = QDate(2026, 3, 31);
}

QString StoreFixture::folderOf(const QStringList& files) {
    // A QTemporaryDir deletes its directory when destroyed, so it is kept in m_copies and the
    // returned path stays good after the call.
    QTemporaryDir& dir = m_copies.emplace_back();
    for (const QString& name : files)
        QFile::copy(QDir(folder.path()).filePath(name), QDir(dir.path()).filePath(name));
    return dir.path();
}

} // namespace storetest
