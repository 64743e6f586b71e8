/*
 * Turns demo sales into the documents a point of sale leaves on disk: the authorised NFC-e, its
 * cancellation event, the voiding of a number range and the text form of the invoice. Each is
 * built as one string, from the first element to the last, and encoded at the end. Totals are
 * added up from the same items and the same per-item tax rule that write the item elements, so the
 * two agree as long as the regime flag does not change in between. That flag is shared by the
 * whole process and has to be set before the first document is built.
 */
#include "tools/demo/NfceFiles.h"

#include "util/Cp1252.h"

#include <QCryptographicHash>

namespace demo {

namespace {

QString money(Amount a) {
    return a.toPlainString(2);
}
QString quant(Amount a) {
    return a.toPlainString(4);
}
// Ten decimals, made by adding six zeros to the four that quant() also writes: 12.5 becomes
// "12.5000000000".
QString unit(Amount a) {
    return a.toPlainString(4) + QStringLiteral("000000");
}

// The ampersand has to go first; done last, it would turn the "&lt;" just written into "&amp;lt;".
// Quotes are left alone, so the result is for element text and not for attribute values.
QString esc(const QString& s) {
    QString out = s;
    out.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    out.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    out.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return out;
}

// The offset is fixed text and nothing is converted: the date's own clock time is written as it
// stands and declared to be at -03:00.
QString dateTime(const QDateTime& d) {
    return d.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QStringLiteral("-03:00");
}

// Read by totals, itemXml and nfceXml. All three must see the same value within one document, or
// the tax totals, the item groups and the CRT code would contradict each other.
bool g_normalRegime = false;

// The base and the ICMS stay zero outside the normal regime, where items are written without those
// amounts.
struct Totals {
    Amount vProd, vDesc, vBC, vICMS;
};

// Cancelled items are skipped here just as nfceXml and nfceTxt skip them. Taxes are added after
// each item has been rounded, so the total equals the sum of the written values and not the rate
// applied to the summed base.
Totals totals(const Sale& s) {
    Totals t;
    for (const Item& it : s.itens) {
        if (it.cancelado)
            continue;
        t.vProd += it.vProd;
        // An item's discount has two parts, its own and its share in `rateio`; itemXml writes the
        // same sum as one vDesc.
        t.vDesc += it.desconto + it.rateio;
        if (g_normalRegime) {
            const ItemIcms icms = itemIcms(it);
            t.vBC += icms.base;
            t.vICMS += icms.icms;
        }
    }
    return t;
}

// Pseudo signature material: base64 of hashes of the key, so every file differs as real ones do.
QString filler(const QString& seed, int blocks) {
    // Each round hashes the previous hash and adds 32 bytes, so equal seeds give equal text. One
    // block gives 44 base64 characters, enough for the 40 and 28 that callers cut off; 8 blocks
    // give 256 bytes, or exactly 344 characters. A caller that needs more has to raise `blocks`,
    // since left() returns a shorter string without complaint.
    QByteArray bytes;
    QByteArray h = seed.toUtf8();
    for (int i = 0; i < blocks; ++i) {
        h = QCryptographicHash::hash(h, QCryptographicHash::Sha256);
        bytes += h;
    }
    return QString::fromLatin1(bytes.toBase64());
}

// The value goes in as it is, so free text must pass through esc() first; numbers, codes and
// ready-made markup need not.
QString tag(const char* name, const QString& value) {
    return QLatin1Char('<') + QLatin1String(name) + QLatin1Char('>') + value + QStringLiteral("</") +
           QLatin1String(name) + QLatin1Char('>');
}

// The element name comes from the CST, so each branch has to close the name that `head` opened.
// itemIcms gives 00, 20, 60 or 40, and the last return serves 40; a new code there needs its own
// branch here.
QString icmsXml(const Item& it) {
    const ItemIcms i = itemIcms(it);
    const QString head = QStringLiteral("<ICMS%1><orig>0</orig><CST>%1</CST>").arg(i.cst);
    if (i.cst == QLatin1String("00"))
        return head + QStringLiteral("<modBC>3</modBC>") + tag("vBC", money(i.base)) + tag("pICMS", quant(i.rate)) +
               tag("vICMS", money(i.icms)) + QStringLiteral("</ICMS00>");
    // The reduction is fixed text and has to match the 3333 used by itemIcms to work out the base.
    if (i.cst == QLatin1String("20"))
        return head + QStringLiteral("<modBC>3</modBC><pRedBC>33.3300</pRedBC>") + tag("vBC", money(i.base)) +
               tag("pICMS", quant(i.rate)) + tag("vICMS", money(i.icms)) + QStringLiteral("</ICMS20>");
    if (i.cst == QLatin1String("60"))
        return head + QStringLiteral("<vBCSTRet>0.00</vBCSTRet><pST>0.0000</pST><vICMSSubstituto>0.00"
                                     "</vICMSSubstituto><vICMSSTRet>0.00</vICMSSTRet></ICMS60>");
    return head + QStringLiteral("</ICMS40>");
}

QString itemXml(const Item& it, int nItem) {
    // Holds the whole tax group and not just a code. In the normal regime it comes from itemIcms;
    // otherwise the CFOP decides, with 5405 giving CSOSN 500 and the others 102.
    const QString cst = g_normalRegime ? icmsXml(it)
                        : it.cfop == QLatin1String("5405")
                            ? QStringLiteral("<ICMSSN500><orig>0</orig><CSOSN>500</CSOSN>"
                                             "<vBCSTRet>0.00</vBCSTRet><pST>0.0000</pST>"
                                             "<vICMSSubstituto>0.00</vICMSSubstituto>"
                                             "<vICMSSTRet>0.00</vICMSSTRet></ICMSSN500>")
                            : QStringLiteral("<ICMSSN102><orig>0</orig><CSOSN>102</CSOSN>"
                                             "</ICMSSN102>");
    const Amount vDesc = it.desconto + it.rateio;
    QString x = QStringLiteral("<det nItem=\"%1\"><prod>").arg(nItem);
    // A product code that starts with 2 is declared as having no GTIN; other codes serve as the
    // barcode themselves. The cEANTrib test below repeats this one, and the two must stay alike.
    x += tag("cProd", it.cProd) +
         tag("cEAN", it.cProd.startsWith(QLatin1Char('2')) ? QStringLiteral("SEM GTIN") : it.cProd);
    x += tag("xProd", esc(it.xProd)) + tag("NCM", it.ncm) + tag("CFOP", it.cfop) + tag("uCom", it.unidade) +
         tag("qCom", quant(it.quant)) + tag("vUnCom", unit(it.valor)) + tag("vProd", money(it.vProd));
    // The taxable unit repeats the commercial one, so quantity and unit price are the same in both
    // groups.
    x += tag("cEANTrib", it.cProd.startsWith(QLatin1Char('2')) ? QStringLiteral("SEM GTIN") : it.cProd) +
         tag("uTrib", it.unidade) + tag("qTrib", quant(it.quant)) + tag("vUnTrib", unit(it.valor));
    // The element is left out altogether when there is no discount, instead of being written as
    // 0.00.
    if (!vDesc.isZero())
        x += tag("vDesc", money(vDesc));
    x += tag("indTot", QStringLiteral("1")) + QStringLiteral("</prod><imposto>");
    // 31.15 % of the net value, cut down to whole centavos. For 10.00 the raw value is 100000:
    // times 3115 and divided by 10000 it is 31150, and dividing by 100 and multiplying back drops
    // the rest to 31100, or 3.11. Multiplying first keeps the digits that an early division would
    // lose.
    x += tag("vTotTrib", money(Amount::fromRaw((it.vProd - vDesc).raw() * 3115 / 10000 / 100 * 100)));
    x += QStringLiteral("<ICMS>") + cst + QStringLiteral("</ICMS>");
    x += QStringLiteral("<PIS><PISOutr><CST>99</CST><vBC>0.00</vBC><pPIS>0.0000</pPIS><vPIS>0.00</vPIS></PISOutr></PIS>"
                        "<COFINS><COFINSOutr><CST>99</CST><vBC>0.00</vBC><pCOFINS>0.0000</pCOFINS><vCOFINS>0.00"
                        "</vCOFINS></COFINSOutr></COFINS></imposto></det>");
    return x;
}

} // namespace

// Stays in force for all later documents until it is called again, so switch it between documents
// and not while one is being built.
void setNormalRegime(bool normal) {
    g_normalRegime = normal;
}

// Gives an item its tax group and amounts from its own data alone, with no random choice. That
// matters because totals and icmsXml each call it for the same item and must get the same answer.
// It does not look at the regime flag; the callers do.
ItemIcms itemIcms(const Item& it) {
    ItemIcms i;
    const std::int64_t net = (it.vProd - it.desconto - it.rateio).raw() / 100; // centavos
    int pick = 0;
    // digitValue() gives -1 for a character that is not a digit, so letters and signs add nothing.
    // Code "123" with item number 4 gives 6 + 4 = 10, so the pick is 0.
    for (QChar ch : it.cProd)
        pick += ch.digitValue() > 0 ? ch.digitValue() : 0;
    pick = (pick + it.numero) % 10;
    // Tested before the pick, so an item with CFOP 5405 gets 60 whatever its code; base and rate
    // are not set.
    if (it.cfop == QLatin1String("5405")) {
        i.cst = QStringLiteral("60");
    } else if (pick <= 5 || pick == 9) {
        // Picks 0 to 5 and 9, seven values out of ten: the full net value is the base.
        i.cst = QStringLiteral("00");
        i.rate = Amount::fromUnits(18);
        i.base = Amount::fromRaw(net * 100);
    } else if (pick <= 7) {
        i.cst = QStringLiteral("20");
        i.rate = Amount::fromUnits(18);
        // The reduction is rounded to the nearest centavo and then taken off. For a net of 10.00,
        // 1000 * 3333 + 5000 is 3338000, which divided by 10000 gives 333; the base is 667
        // centavos, or 6.67.
        i.base = Amount::fromRaw((net - (net * 3333 + 5000) / 10000) * 100); // base reduced by 33.33 %
    } else {
        // Pick 8 is the remaining case, without base or rate.
        i.cst = QStringLiteral("40");
    }
    // 18 % of the base in centavos, where + 50 rounds half up: 667 * 18 + 50 is 12056, which gives
    // 120 centavos, or 1.20. The rate is written out here, so it has to change together with the
    // two fromUnits(18) above. Groups with no base come out as zero.
    i.icms = Amount::fromRaw((i.base.raw() / 100 * 18 + 50) / 100 * 100);
    return i;
}

// Writes the complete nfeProc, the signed invoice together with its authorisation, in the order
// the elements appear in the file. The sale must already have its key and protocol, since the
// numbers, the Id, the QR code and the signature filler are all taken from them.
QByteArray nfceXml(const Company& c, const Sale& s) {
    const Totals t = totals(s);
    // xmlDiferenca is added to the total alone, so a value other than zero makes vNF differ from
    // what the items add up to. The payment below uses the same vNF.
    const Amount vNF = t.vProd - t.vDesc + s.xmlDiferenca;
    // Digits 36 to 43 of the key, the random code; the last digit, the 44th, goes into cDV.
    const QString cNF = s.chave.mid(35, 8);
    QString x;
    // Room for a typical document up front, so that the many small additions seldom have to move
    // the string; longer ones still grow.
    x.reserve(9000);
    x += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                        "<nfeProc versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
                        "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">");
    x += QStringLiteral("<infNFe versao=\"4.00\" Id=\"NFe%1\"><ide>").arg(s.chave);
    x += tag("cUF", QString::number(c.cUF)) + tag("cNF", cNF) + tag("natOp", QStringLiteral("VENDA AO CONSUMIDOR")) +
         tag("mod", QStringLiteral("65")) + tag("serie", QString::number(s.serie)) +
         tag("nNF", QString::number(s.nfceNum)) + tag("dhEmi", dateTime(s.emissao)) + tag("tpNF", QStringLiteral("1")) +
         tag("idDest", QStringLiteral("1")) + tag("cMunFG", QString::number(c.cMun)) +
         tag("tpImp", QStringLiteral("4")) + tag("tpEmis", s.offline ? QStringLiteral("9") : QStringLiteral("1")) +
         tag("cDV", s.chave.right(1)) + tag("tpAmb", QStringLiteral("1")) + tag("finNFe", QStringLiteral("1")) +
         tag("indFinal", QStringLiteral("1")) + tag("indPres", QStringLiteral("1")) +
         tag("procEmi", QStringLiteral("0")) + tag("verProc", QStringLiteral("PDV 4.2.17"));
    // Contingency details go with tpEmis 9 and have to stay inside <ide>, which is closed just
    // below.
    if (s.offline)
        x +=
            tag("dhCont", dateTime(s.emissao)) + tag("xJust", QStringLiteral("Sem comunicação com a SEFAZ no momento"));
    x += QStringLiteral("</ide><emit>") + tag("CNPJ", c.cnpj) + tag("xNome", esc(c.nome)) +
         tag("xFant", esc(c.fantasia));
    x += QStringLiteral("<enderEmit>") + tag("xLgr", esc(c.rua)) + tag("nro", QStringLiteral("1500")) +
         tag("xBairro", esc(c.bairro)) + tag("cMun", QString::number(c.cMun)) + tag("xMun", esc(c.cidade)) +
         tag("UF", QStringLiteral("SP")) + tag("CEP", QStringLiteral("04567000")) +
         tag("cPais", QStringLiteral("1058")) + tag("xPais", QStringLiteral("BRASIL")) +
         tag("fone", QStringLiteral("1135550000")) + QStringLiteral("</enderEmit>");
    x += tag("IE", c.ie) + tag("CRT", g_normalRegime ? QStringLiteral("3") : QStringLiteral("1")) +
         QStringLiteral("</emit>");
    // Without a CPF the buyer is unnamed and the whole <dest> element is left out, instead of
    // being written empty.
    if (!s.clienteCpf.isEmpty())
        x += QStringLiteral("<dest>") + tag("CPF", s.clienteCpf) + tag("indIEDest", QStringLiteral("9")) +
             QStringLiteral("</dest>");
    // Counts written items and not positions in the sale: with the second of three cancelled, the
    // others become 1 and 2 with no gap.
    int n = 0;
    for (const Item& it : s.itens)
        if (!it.cancelado)
            x += itemXml(it, ++n);
    x += QStringLiteral("<total><ICMSTot>") + tag("vBC", money(t.vBC)) + tag("vICMS", money(t.vICMS)) +
         QStringLiteral("<vICMSDeson>0.00</vICMSDeson><vFCP>0.00</vFCP><vBCST>0.00</vBCST><vST>0.00</vST>"
                        "<vFCPST>0.00</vFCPST><vFCPSTRet>0.00</vFCPSTRet>");
    x += tag("vProd", money(t.vProd)) + QStringLiteral("<vFrete>0.00</vFrete><vSeg>0.00</vSeg>") +
         tag("vDesc", money(t.vDesc)) +
         QStringLiteral("<vII>0.00</vII><vIPI>0.00</vIPI><vIPIDevol>0.00</vIPIDevol><vPIS>0.00</vPIS>"
                        "<vCOFINS>0.00</vCOFINS><vOutro>0.00</vOutro>") +
         tag("vNF", money(vNF)) + QStringLiteral("</ICMSTot></total>");
    // The payment type follows the sale code, so every third code gets 03 and the rest 01: 9 gives
    // 03 and 10 gives 01. It is the same each time the file is made.
    x += QStringLiteral("<transp><modFrete>9</modFrete></transp><pag><detPag>") +
         tag("tPag", s.codVen % 3 == 0 ? QStringLiteral("03") : QStringLiteral("01")) + tag("vPag", money(vNF)) +
         QStringLiteral("</detPag></pag>");
    x += QStringLiteral("<infAdic>") +
         tag("infCpl", QStringLiteral("Obrigado pela preferência! Volte sempre. Caixa %1").arg(s.serie)) +
         QStringLiteral("</infAdic></infNFe>");
    // CDATA lets the address go through tag() without escaping. The key and the hash text are
    // passed in one arg() call, which fills both places at once.
    x += QStringLiteral("<infNFeSupl>") +
         tag("qrCode", QStringLiteral("<![CDATA[https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=%1|2|1|1|%2]]>")
                           .arg(s.chave, filler(s.chave, 1).left(40))) +
         tag("urlChave", QStringLiteral("https://www.nfce.fazenda.sp.gov.br/consulta")) +
         QStringLiteral("</infNFeSupl>");
    // 28 characters, the base64 length of a 20-byte SHA-1 digest, as the method named below
    // implies. The same string is written again as digVal in the protocol, so both must come from
    // this variable. The added "d" and "s" give digest and signature different text for one key.
    const QString digest = filler(s.chave + QStringLiteral("d"), 1).left(28);
    x += QStringLiteral("<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
                        "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
                        "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>"
                        "<Reference URI=\"#NFe%1\"><Transforms>"
                        "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
                        "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms>"
                        "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/>"
                        "<DigestValue>%2</DigestValue></Reference></SignedInfo>")
             .arg(s.chave, digest);
    x += tag("SignatureValue", filler(s.chave + QStringLiteral("s"), 8).left(344));
    // The seed is constant, so the certificate text is the same in all invoices, as it would be
    // for one issuer.
    x += QStringLiteral("<KeyInfo><X509Data>") + tag("X509Certificate", filler(QStringLiteral("certificado"), 27)) +
         QStringLiteral("</X509Data></KeyInfo></Signature></NFe>");
    // The authority's reply: it repeats the key and the digest, and its time is three seconds
    // after the issue.
    x += QStringLiteral("<protNFe versao=\"4.00\"><infProt>") + tag("tpAmb", QStringLiteral("1")) +
         tag("verAplic", QStringLiteral("SP_NFCE_PL_009_V400")) + tag("chNFe", s.chave) +
         tag("dhRecbto", dateTime(s.emissao.addSecs(3))) + tag("nProt", s.protocolo) + tag("digVal", digest) +
         tag("cStat", QStringLiteral("100")) + tag("xMotivo", QStringLiteral("Autorizado o uso da NF-e")) +
         QStringLiteral("</infProt></protNFe></nfeProc>");
    return x.toUtf8();
}

// The total as nfceXml and nfceTxt write it, for callers that need the figure without the
// document. The formula stands in all three places and has to change in all of them.
Amount documentTotal(const Sale& s) {
    const Totals t = totals(s);
    return t.vProd - t.vDesc + s.xmlDiferenca;
}

// The event is dated half an hour after the sale and registered two seconds later. It refers to
// the invoice by its key and its authorisation protocol, so both have to be the ones written by
// nfceXml.
QByteArray cancellationXml(const Company& c, const Sale& s) {
    const QDateTime at = s.emissao.addSecs(1800);
    QString x = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                               "<procEventoNFe versao=\"1.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
                               "<evento versao=\"1.00\"><infEvento Id=\"ID110111") +
                s.chave + QStringLiteral("01\">");
    x += tag("cOrgao", QString::number(c.cUF)) + tag("tpAmb", QStringLiteral("1")) + tag("CNPJ", c.cnpj) +
         tag("chNFe", s.chave) + tag("dhEvento", dateTime(at)) + tag("tpEvento", QStringLiteral("110111")) +
         tag("nSeqEvento", QStringLiteral("1")) + tag("verEvento", QStringLiteral("1.00"));
    x += QStringLiteral("<detEvento versao=\"1.00\">") + tag("descEvento", QStringLiteral("Cancelamento")) +
         tag("nProt", s.protocolo) + tag("xJust", QStringLiteral("Venda cancelada a pedido do cliente")) +
         QStringLiteral("</detEvento></infEvento></evento>");
    x += QStringLiteral("<retEvento versao=\"1.00\"><infEvento>") + tag("tpAmb", QStringLiteral("1")) +
         tag("verAplic", QStringLiteral("SP_EVENTOS_PL_100")) + tag("cOrgao", QString::number(c.cUF)) +
         tag("cStat", QStringLiteral("135")) + tag("xMotivo", QStringLiteral("Evento registrado e vinculado a NF-e")) +
         tag("chNFe", s.chave) + tag("tpEvento", QStringLiteral("110111")) +
         tag("xEvento", QStringLiteral("Cancelamento registrado")) + tag("nSeqEvento", QStringLiteral("1")) +
         tag("dhRegEvento", dateTime(at.addSecs(2))) + tag("nProt", QStringLiteral("1%1").arg(s.protocolo.mid(1))) +
         QStringLiteral("</infEvento></retEvento></procEventoNFe>");
    return x.toUtf8();
}

// Voids the numbers first to last, both included; equal values void a single number. With
// `registered` the request is wrapped together with the authority's reply, otherwise the request
// stands alone as the root element.
QByteArray voidedRangeXml(const Company& c, const QDate& day, int serie, int first, int last, bool registered) {
    // Two digits with a leading zero: 2026 gives "26" and 2005 gives "05".
    const QString year = QStringLiteral("%1").arg(day.year() % 100, 2, 10, QLatin1Char('0'));
    // Built once and used in both the request and the reply, so the two cannot name different
    // ranges.
    const QString range = tag("cUF", QString::number(c.cUF)) + tag("ano", year) + tag("CNPJ", c.cnpj) +
                          tag("mod", QStringLiteral("65")) + tag("serie", QString::number(serie)) +
                          tag("nNFIni", QString::number(first)) + tag("nNFFin", QString::number(last));
    // The Id pads the series to 3 digits and the numbers to 9, while the elements in `range` are
    // unpadded: series 1 with number 42 ends in 001000000042000000042. The arg() calls belong to
    // the last literal alone, so the parts in front of it are not searched for placeholders.
    const QString request =
        QStringLiteral("<inutNFe versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infInut Id=\"ID") +
        QString::number(c.cUF) + year + c.cnpj + QStringLiteral("65") +
        QStringLiteral("%1%2%3\">")
            .arg(serie, 3, 10, QLatin1Char('0'))
            .arg(first, 9, 10, QLatin1Char('0'))
            .arg(last, 9, 10, QLatin1Char('0')) +
        tag("tpAmb", QStringLiteral("1")) + tag("xServ", QStringLiteral("INUTILIZAR")) + range +
        tag("xJust", QStringLiteral("Numeração pulada por falha de comunicação com a SEFAZ")) +
        QStringLiteral("</infInut></inutNFe>");
    QString x = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    // The bare request already declares its namespace, so it is a complete document once the XML
    // header is in front.
    if (!registered)
        return (x + request).toUtf8();
    x += QStringLiteral("<procInutNFe versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">") + request;
    // The reply is dated 22:00 on the given day. The protocol ends in the first number padded to 8
    // digits, so ranges that start at different numbers get different protocols.
    x += QStringLiteral("<retInutNFe versao=\"4.00\"><infInut>") + tag("tpAmb", QStringLiteral("1")) +
         tag("verAplic", QStringLiteral("SP_NFCE_PL_009_V400")) + tag("cStat", QStringLiteral("102")) +
         tag("xMotivo", QStringLiteral("Inutilização de número homologado")) + range +
         tag("dhRecbto", dateTime(QDateTime(day, QTime(22, 0)))) +
         tag("nProt", QStringLiteral("1352600%1").arg(first, 8, 10, QLatin1Char('0'))) +
         QStringLiteral("</infInut></retInutNFe></procInutNFe>");
    return x.toUtf8();
}

// The same sale as nfceXml in the text layout: one record per line, with fields set by their
// position between the bars. Empty fields must keep their bars, or the ones after them would be
// read as something else. Names are not XML-escaped here.
QByteArray nfceTxt(const Company& c, const Sale& s) {
    const Totals t = totals(s);
    const Amount vNF = t.vProd - t.vDesc + s.xmlDiferenca;
    QStringList l;
    l << QStringLiteral("NOTAFISCAL|1|");
    l << QStringLiteral("A|4.00|NFe%1|").arg(s.chave);
    l << QStringLiteral("B|%1|%2|VENDA AO CONSUMIDOR|65|%3|%4|%5||1|1|%6|4|%7|%8|1|1|1|1|0|PDV 4.2.17|||")
             .arg(c.cUF)
             .arg(s.chave.mid(35, 8))
             .arg(s.serie)
             .arg(s.nfceNum)
             .arg(dateTime(s.emissao))
             .arg(c.cMun)
             .arg(s.offline ? 9 : 1)
             .arg(s.chave.right(1));
    // The three names go into one arg() call, which replaces all places in a single pass; in a
    // chain of calls, a "%2" inside the first name would be taken for a placeholder.
    l << QStringLiteral("C|%1|%2|%3||||1|").arg(c.nome, c.fantasia, c.ie);
    l << QStringLiteral("C02|%1|").arg(c.cnpj);
    l << QStringLiteral("C05|%1|1500||%2|%3|%4|SP|04567000|1058|BRASIL|1135550000|")
             .arg(c.rua, c.bairro)
             .arg(c.cMun)
             .arg(c.cidade);
    int n = 0;
    // Skips cancelled items before the counter moves, so H numbers match nItem in the XML.
    for (const Item& it : s.itens) {
        if (it.cancelado)
            continue;
        const Amount vDesc = it.desconto + it.rateio;
        l << QStringLiteral("H|%1||").arg(++n);
        // Places 5 to 7 occur twice because the taxable unit repeats the commercial one. The
        // discount field is left empty when it is zero, where the XML omits the element.
        l << QStringLiteral("I|%1|SEM GTIN|%2|%3||%4|%5|%6|%7|%8|SEM GTIN|%5|%6|%7|||%9||1||||||")
                 .arg(it.cProd, it.xProd, it.ncm, it.cfop, it.unidade, quant(it.quant), unit(it.valor), money(it.vProd),
                      vDesc.isZero() ? QString() : money(vDesc));
        l << QStringLiteral("M|") << QStringLiteral("N|")
          << (it.cfop == QLatin1String("5405") ? QStringLiteral("N10d|0|500|") : QStringLiteral("N10d|0|102|"));
    }
    l << QStringLiteral("W|");
    // Goods, discount and document total are the only amounts filled in; the others are fixed at
    // zero, and their number keeps these three in position.
    l << QStringLiteral(
             "W02|0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00|%1|0.00|0.00|%2|0.00|0.00|0.00|0.00|0.00|0.00|%3|0.00|")
             .arg(money(t.vProd), money(t.vDesc), money(vNF));
    l << QStringLiteral("X|9|") << QStringLiteral("YA|0|01|%1|").arg(money(vNF))
      << QStringLiteral("Z||Obrigado pela preferência!|");
    // Written in the Windows code page, as the point-of-sale programs write these files.
    const QString text = l.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    return cp1252::encode(text);
}

} // namespace demo
