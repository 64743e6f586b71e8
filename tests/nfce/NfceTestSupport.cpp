/*
 * Builds the input files of the NFC-e tests as bytes and drives a page over them without a window.
 * The document builders turn one Doc into XML or TXT, Folder puts the bytes on disk, and
 * PageFixture scans that folder and gives back grid rows and messages as plain text to compare.
 * The builders insert values as they are, without escaping, so texts must not contain markup or
 * the "|" separator.
 */
#include "tests/nfce/NfceTestSupport.h"

#include "util/Regional.h"

#include <QDir>
#include <QFile>

namespace nfcetest {

// 25 fixed digits, the number padded to nine and ten fixed digits make 44. The prefix contains the
// default CNPJ of Doc, so changing cnpj in a document does not change its key.
QString keyOf(int nNF) {
    return QStringLiteral("3526031234567800019065001") + QString::number(nNF).rightJustified(9, QLatin1Char('0')) +
           QStringLiteral("1000000017");
}

QByteArray nfceXml(const Doc& d) {
    QString dets;
    int n = 0;
    for (const Item& it : d.items)
        dets += QStringLiteral("<det nItem=\"%1\"><prod><cProd>%1</cProd><xProd>ITEM</xProd><CFOP>%2</CFOP>"
                               "<vProd>%3</vProd><vDesc>%4</vDesc></prod></det>")
                    .arg(++n)
                    .arg(it.cfop, it.vProd, it.vDesc);
    const QString xml =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<nfeProc versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
                       "<NFe><infNFe Id=\"NFe%1\" versao=\"4.00\"><ide><mod>65</mod><nNF>%2</nNF></ide>"
                       "<emit><CNPJ>%3</CNPJ><xNome>%4</xNome></emit>%5"
                       "<total><ICMSTot><vProd>%6</vProd><vDesc>%7</vDesc><vNF>%8</vNF></ICMSTot></total>"
                       "</infNFe></NFe>"
                       "<protNFe versao=\"4.00\"><infProt><chNFe>%1</chNFe><dhRecbto>%9</dhRecbto></infProt></protNFe>"
                       "</nfeProc>\n")
            .arg(keyOf(d.nNF), QString::number(d.nNF), d.cnpj, d.xNome, dets, d.vProd, d.vDesc, d.vNF, d.dhRecbto);
    return xml.toUtf8();
}

// Fields are found by position, so the empty ones between separators must stay. The receipt time
// of the document is not written, as the layout has no place for it; dhEmi goes into the B line.
QByteArray nfceTxt(const Doc& d, const QString& dhEmi) {
    QStringList lines;
    lines << QStringLiteral("NOTAFISCAL|1|") << QStringLiteral("A|4.00|NFe%1|").arg(keyOf(d.nNF))
          << QStringLiteral("B|35|00000001|VENDA|65|1|%1|%2||1|1|3550308|4|1|0|2|1|1|1|0|1.0|||")
                 .arg(QString::number(d.nNF), dhEmi)
          << QStringLiteral("C|%1||123||||1|").arg(d.xNome) << QStringLiteral("C02|%1|").arg(d.cnpj);
    int n = 0;
    for (const Item& it : d.items) {
        lines << QStringLiteral("H|%1||").arg(++n);
        lines << QStringLiteral("I|%1|SEM GTIN|ITEM|21069090||%2|UN|1.0000|%3|%3|SEM GTIN|UN|1.0000|%3|||%4||1||||||")
                     .arg(QString::number(n), it.cfop, it.vProd, it.vDesc);
    }
    lines << QStringLiteral("W|")
          << QStringLiteral("W02|0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00|%1|0.00|0.00|%2|0.00|0.00|0.00|0.00|0.00|"
                            "0.00|%3|0.00|")
                 .arg(d.vProd, d.vDesc, d.vNF);
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

// The root is an event, with no infNFe inside, so a reader finds valid XML but no document.
QByteArray eventXml() {
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<procEventoNFe versao=\"1.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><evento versao=\"1.00\">"
        "<infEvento Id=\"ID1101113526031234567800019065001000000002100000001701\"><tpEvento>110111</tpEvento>"
        "</infEvento></evento></procEventoNFe>\n");
}

Folder::Folder() = default;

// An existing file of that name is replaced. The QFile is closed when the function returns, so the
// bytes are on disk before a scan starts.
QString Folder::write(const QString& name, const QByteArray& bytes) const {
    const QString p = QDir(m_dir.path()).filePath(name);
    QFile f(p);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return p;
}

PageFixture::PageFixture() {
    // m_home is the last member to be constructed, after the page, so the fresh settings folder
    // exists only from this body on. That is why Show is called here, and the formats are set
    // before it.
    regional::set(RegionalSettings::brazilianPortuguese());
    page.Show(QDate(2026, 4, 10), {.storedPeriod = false, .backOffice = false});
}

PageFixture::~PageFixture() = default;

// Goes straight to the scan, without the dialog and without the test having to store a folder
// first.
void PageFixture::scan(const QString& folder) {
    page.setFolder(folder);
    page.Alimentar_Tabela_XML(QStringLiteral("Aguarde, alimentando tabela"));
}

namespace {
QString rowOf(const TextGrid& g, int r) {
    QStringList cells;
    for (int c = 0; c < g.ColCount(); ++c)
        cells << g.Cells(c, r);
    return cells.join(QLatin1Char(';'));
}
} // namespace

QString PageFixture::xmlRow(int r) const {
    return rowOf(page.view.StringGrid1, r);
}
QString PageFixture::bookRow(int r) const {
    return rowOf(page.view.StringGrid2, r);
}

// Keeps the order of the calls and drops other kinds, such as focus changes and file dialogs.
QStringList PageFixture::messages() const {
    QStringList out;
    for (const auto& c : host.Calls())
        if (c.kind == HeadlessHost::Kind::Message || c.kind == HeadlessHost::Kind::Box ||
            c.kind == HeadlessHost::Kind::Error)
            out << c.text;
    return out;
}

} // namespace nfcetest
