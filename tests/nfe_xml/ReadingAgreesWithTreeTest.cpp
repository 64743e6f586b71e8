// A document read as it comes (TNFeXmlReader::lerXmlUtf8, no tree) gives exactly what the tree
// reader gives (XmlDocument + lerElemento, as the folder audit reads a file): every field, and the
// same failure first. Edge cases written for it, then every document of the shared fixtures.
#include "nfe/NFeXmlReader.h"
#include "nfe/XmlDocument.h"
#include "nfe/XmlText.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QStringList>

#include <string>

namespace {

QString amount(Amount a) {
    return a.toPlainString(4);
}

// Every field of the document, one line.
QString describe(const TNFe& n) {
    QStringList f;
    // Seventeen significant digits tell any two different doubles apart, so comparing the texts is
    // as strict as comparing the values.
    f << n.infNFe.ID << QString::number(n.infNFe.Versao, 'g', 17);
    const TIde& i = n.Ide;
    for (int v : {i.cUF, i.cNF, i.mod, i.serie, i.nNF, i.tpEmis, i.tpAmb, i.cDV})
        f << QString::number(v);
    f << QString::number(i.dhEmi, 'g', 17) << n.Emit.CNPJCPF << n.Emit.xNome;
    for (int d = 0; d < n.Det.Count(); ++d) {
        const TDetCollectionItem& item = n.Det.Items(d);
        const TProd& p = item.Prod;
        const TItemICMS& c = item.ICMS;
        // The "det" marker opens each item, so an item that one reader drops or adds shows up even
        // when its fields are empty or zero. "pag" and "prot" below mark their groups in the same
        // way.
        f << QStringLiteral("det") << p.CFOP << amount(p.vProd) << amount(p.vDesc) << amount(p.vFrete) << amount(p.vSeg)
          << amount(p.vOutro) << c.orig << c.CST << amount(c.vBC) << amount(c.pICMS) << amount(c.vICMS)
          << amount(c.vFCP) << amount(c.vICMSST) << amount(c.vFCPST);
    }
    const TICMSTot& t = n.Total.ICMSTot;
    // Only fields written here are compared. A total added to the reader has to be added to this
    // list too, or a difference in it goes unnoticed.
    for (Amount v : {t.vBC,          t.vICMS,        t.vICMSDeson, t.vFCPUFDest,   t.vICMSUFDest,
                     t.vICMSUFRemet, t.vFCP,         t.vBCST,      t.vST,          t.vFCPST,
                     t.vFCPSTRet,    t.qBCMono,      t.vICMSMono,  t.qBCMonoReten, t.vICMSMonoReten,
                     t.qBCMonoRet,   t.vICMSMonoRet, t.vProd,      t.vFrete,       t.vSeg,
                     t.vDesc,        t.vII,          t.vIPI,       t.vIPIDevol,    t.vPIS,
                     t.vCOFINS,      t.vOutro,       t.vNF,        t.vTotTrib,     n.Total.ISSQNtot.vServ})
        f << amount(v);
    f << QStringLiteral("pag") << QString::number(n.pag.presente) << amount(n.pag.vTroco);
    for (const TDetPag& p : n.pag.detPag)
        f << QString::number(p.tPag) << amount(p.vPag);
    const TProcNFe& r = n.procNFe;
    f << QStringLiteral("prot") << r.chNFe << QString::number(r.dhRecbto, 'g', 17) << QString::number(r.cStat)
      << r.nProt;
    return f.join(QLatin1Char('|'));
}

// Turns one reading into a text: the described document, or the exception's type and message. Two
// readings therefore agree only if both succeed with the same fields or both fail with the same
// type and the same words. Fields filled before a failure do not appear in the result.
template <typename Read> QString outcome(Read read) {
    TNFe nfe;
    try {
        read(nfe);
    } catch (const NFeError& e) {
        return QStringLiteral("NFeError: ") + e.message();
    } catch (const AmountOverflow& e) {
        return QStringLiteral("AmountOverflow: ") + e.message();
    }
    return describe(nfe);
}

// `document` without its declaration, read both ways. A text that is not well-formed leaves
// nothing of the document behind, whatever was read before its error.
void expectSameReading(const QByteArray& document) {
    // The streaming side gets the text with no declaration in front, while the tree side below has
    // one added.
    const QString streamed = outcome([&](TNFe& nfe) {
        try {
            TNFeXmlReader(nfe).lerXmlUtf8(document);
        } catch (const NFeError& e) {
            // The message prefix tells a malformed text from other failures. Only for a malformed
            // text must the target equal a fresh TNFe; after a bad amount or a missing attribute
            // nothing is required of the fields already read.
            if (e.message().startsWith(QStringLiteral("não é um XML bem formado"))) {
                EXPECT_EQ(describe(nfe).toStdString(), describe(TNFe()).toStdString());
            }
            // Rethrown so that outcome() still records the message for the comparison with the
            // tree reader.
            throw;
        }
    });
    const QString tree = outcome([&](TNFe& nfe) {
        const QByteArray whole = QByteArray(xmltext::kUtf8Declaration) + document;
        // Parsing happens inside the lambda, so an NFeError from a malformed text is caught by
        // outcome() just like one from the reader. `whole` is declared first and so outlives the
        // document built from it.
        const XmlDocument doc(whole);
        TNFeXmlReader(nfe).lerElemento(doc.root());
    });
    EXPECT_EQ(streamed.toStdString(), tree.toStdString());
}

const char* const kNs = "xmlns=\"http://www.portalfiscal.inf.br/nfe\"";

// Builds a bare document around `inf`. `attrs` replaces the whole default attribute list, so
// passing only versao="4.00" gives an infNFe with no Id.
std::string nfe(const std::string& inf, const std::string& attrs = "Id=\"NFe35\" versao=\"4.00\"") {
    return std::string("<NFe ") + kNs + "><infNFe " + attrs + ">" + inf + "</infNFe></NFe>";
}

const std::string kIde = "<ide><cUF>35</cUF><nNF>42</nNF><mod>65</mod><serie>1</serie>"
                         "<dhEmi>2026-03-07T14:45:38-03:00</dhEmi><tpAmb>1</tpAmb></ide>";
const std::string kProt = "<protNFe versao=\"4.00\"><infProt><chNFe>35</chNFe><dhRecbto>2026-03-07T14:46:00-03:00"
                          "</dhRecbto><nProt>135</nProt><cStat>100</cStat></infProt></protNFe>";

// Puts `inner` inside a wrapper element that declares the namespace. `root` changes the wrapper's
// name, as in the procNFe case.
std::string proc(const std::string& inner, const std::string& root = "nfeProc") {
    return "<" + root + " " + kNs + " versao=\"4.00\">" + inner + "</" + root + ">";
}

TEST(ReadingAgreesWithTree, EdgeCases) {
    // The amounts mix notations on purpose: vDesc is written 0,5 with a comma, while its
    // neighbours use a point or no decimals.
    const std::string det =
        "<det nItem=\"1\"><prod><CFOP>5102</CFOP><vProd>10.50</vProd><vDesc>0,5</vDesc><vOutro>1</vOutro></prod>"
        "<imposto><ICMS><ICMS00><orig>0</orig><CST>00</CST><vBC>10.00</vBC><pICMS>18.00</pICMS><vICMS>1.80</vICMS>"
        "</ICMS00></ICMS></imposto></det>";
    // vNF appears twice, 10.00 and then 99, so a reader that kept a different one of the two would
    // be found out.
    const std::string total = "<total><ICMSTot><vBC>10</vBC><vProd>10.50</vProd><vNF>10.00</vNF><vNF>99</vNF>"
                              "</ICMSTot><ISSQNtot><vServ>3.25</vServ></ISSQNtot></total>";
    const std::string doc = kIde + "<emit><CNPJ>12345678000195</CNPJ><xNome>Loja</xNome></emit>" + det + total +
                            "<pag><detPag><tPag>01</tPag><vPag>10.00</vPag></detPag><vTroco>0.50</vTroco></pag>";
    // No expected values are listed: each case asks only that both readers give the same outcome.
    // Where a case holds two errors, their texts differ so that the message tells which was
    // reported. For example, the totals carry 1e30 and the item after them 1e29. "text in pieces"
    // spreads one value over plain text, a child element, CDATA, a comment and a processing
    // instruction, which a streaming reader meets as separate events.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"bare document", nfe(doc)},
        {"protocol after the document", proc(nfe(doc) + kProt)},
        {"protocol first, procNFe", proc(kProt + nfe(doc), "procNFe")},
        {"first protocol and first infProt only",
         proc(nfe(doc) + kProt + "<protNFe><infProt><chNFe>99</chNFe></infProt></protNFe>")},
        {"wrapper without NFe", proc(kProt)},
        {"NFe without infNFe", proc("<NFe><ide/></NFe>" + kProt)},
        {"root that holds no infNFe", "<infNFe Id=\"NFe1\" versao=\"4.00\"/>"},
        {"second NFe of a wrapper ignored", proc(nfe(doc) + nfe(kIde, "Id=\"NFe99\" versao=\"3.10\""))},
        {"first of repeated groups", nfe(doc + "<ide><nNF>7</nNF></ide><emit><CPF>1</CPF></emit><total/>")},
        {"older date and CPF", nfe("<ide><dEmi>2010-01-02</dEmi></ide><emit><CNPJ/><CPF>123</CPF></emit>")},
        {"empty dhEmi beats dEmi", nfe("<ide><dhEmi/><dEmi>2010-01-02</dEmi></ide>")},
        {"det without prod keeps its taxes out",
         nfe("<det><imposto><ICMS><ICMS00><vICMS>5</vICMS></ICMS00></ICMS></imposto></det>" + det)},
        {"simplified regime and an empty ICMS", nfe("<det><prod><vProd>1</vProd></prod><imposto><ICMS><ICMSSN102>"
                                                    "<orig>0</orig><CSOSN>102</CSOSN></ICMSSN102><ICMS00><CST>00</CST>"
                                                    "</ICMS00></ICMS></imposto></det><det><prod/><imposto><ICMS/>"
                                                    "</imposto></det>")},
        {"text in pieces", nfe("<det><prod><CFOP> 51<b>0</b><![CDATA[2]]> </CFOP><vProd>1<!-- x -->0<?pi y?>.5</vProd>"
                               "</prod></det><ide><nNF>\n 12 \t</nNF></ide>")},
        {"escaped text", nfe("<emit><xNome>A &amp; B &lt;C&gt; &#65;&#x42;</xNome></emit>")},
        {"payments", nfe("<pag><detPag><tPag>03</tPag><vPag>5</vPag></detPag><vTroco>1</vTroco><vTroco>2</vTroco>"
                         "<vPag>9</vPag></pag><pag><tPag>01</tPag><vPag>7.5</vPag><tPag>02</tPag></pag><pag/>"
                         "<pag><tPag>04</tPag></pag>")},
        {"ISSQNtot without vServ", nfe("<total><ISSQNtot/><ICMSTot><vNF>1</vNF></ICMSTot></total>")},
        {"prefixed names", "<n:NFe xmlns:n=\"http://www.portalfiscal.inf.br/nfe\"><n:infNFe Id=\"NFe1\" versao=\"4\">"
                           "<n:ide><n:nNF>5</n:nNF></n:ide></n:infNFe></n:NFe>"},
        {"prefixed attribute before the plain one",
         nfe(kIde, "xmlns:a=\"urn:a\" a:Id=\"NFeA\" Id=\"NFeB\" versao=\"4.00\"")},
        {"escaped attribute", nfe(kIde, "Id=\"NFe&amp;1&#65;\" versao=\"4.00\"")},
        {"attribute with a tab", nfe(kIde, "Id=\"NFe\t1\" versao=\" 4.00 \"")},
        {"document type with an entity",
         "<!DOCTYPE NFe [<!ENTITY c \"5102\">]>" + nfe("<det><prod><CFOP>&c;</CFOP><vProd>1</vProd></prod></det>")},
        {"missing Id", nfe(doc, "versao=\"4.00\"")},
        {"missing versao", nfe(doc, "Id=\"NFe1\"")},
        {"versao that is no number", nfe(doc, "Id=\"NFe1\" versao=\"x\"")},
        {"amount out of range in the second item", nfe(det + "<det><prod><vProd>1e30</vProd></prod></det>" + det)},
        {"amount out of range in the totals after a bad item",
         nfe("<total><ICMSTot><vNF>1e30</vNF></ICMSTot></total><det><prod><vDesc>1e29</vDesc></prod></det>")},
        {"bad protocol date and a document without Id",
         proc(nfe(doc, "versao=\"4\"") + "<protNFe><infProt><dhRecbto>ontem</dhRecbto></infProt></protNFe>")},
        {"not well-formed after the document", proc(nfe(doc) + "<protNFe>")},
        {"extra content after the root", nfe(doc) + "<NFe/>"},
        {"undeclared prefix", "<a:NFe><infNFe Id=\"1\" versao=\"1\"/></a:NFe>"},
        {"undefined entity", nfe("<emit><xNome>&nada;</xNome></emit>")},
        {"empty text", ""},
    };
    for (const auto& c : cases) {
        // Adds the case's name to a failure, since the comparison itself happens in a shared
        // helper.
        SCOPED_TRACE(c.name);
        expectSameReading(QByteArray::fromStdString(c.text));
    }
}

TEST(ReadingAgreesWithTree, SharedFixtures) {
    // The folder's path is a macro set by the build. Without the folder the test is skipped rather
    // than failed.
    const QString shared = QStringLiteral(VEXILO_SHARED_FIXTURES);
    if (!QDir(shared).exists())
        GTEST_SKIP() << "shared fixtures folder absent: " << shared.toStdString();
    int documents = 0;
    QDirIterator it(shared, {QStringLiteral("*.xml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        SCOPED_TRACE(path.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // QByteArrayView owns no bytes, so both `bytes` and `storage` have to stay alive and
        // unchanged while `text` and its slices are in use.
        QByteArray storage;
        const QByteArrayView text = xmltext::fileBytesToUtf8View(bytes, storage);
        // One file may hold several documents. Each slice is copied out and compared by itself, so
        // an error in one does not hide the next.
        for (const xmltext::Slice& s : xmltext::cutDocuments(text)) {
            expectSameReading(text.sliced(s.from, s.size).toByteArray());
            ++documents;
        }
    }
    // Keeps the test from passing on an empty or nearly empty folder, where the loop would compare
    // little or nothing.
    EXPECT_GT(documents, 100);
}

} // namespace
