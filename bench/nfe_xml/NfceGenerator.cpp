/*
 * Builds invented NFC-e documents as text, one for each call of next(). The varying content comes
 * from one xorshift state, so in one build the same seed and the same sequence of calls give the
 * same documents, and an added draw changes what follows it. next() writes the items first,
 * because their sums feed the totals, the payment and the closing text. Digests, signature and
 * certificate are random characters of fixed length: the document can be parsed, but its signature
 * would not verify.
 */
#include "bench/nfe_xml/NfceGenerator.h"

#include <string>

namespace {

// Writes cents as a decimal with two places: 1205 gives "12.05" and 7 gives "0.07". Expects zero
// or more, since a negative remainder would put a second minus sign after the point.
std::string money(long cents) {
    const std::string c = std::to_string(cents % 100);
    return std::to_string(cents / 100) + '.' + (c.size() < 2 ? "0" + c : c);
}

// next() picks an entry with random() % 10, so that number must follow the length of this table.
// The names go into the XML unescaped and therefore must not contain & or <.
const char* const kProducts[] = {"REFRIGERANTE COLA 2L",   "PAO FRANCES KG",     "LEITE INTEGRAL 1L",
                                 "CAFE TORRADO 500G",      "ARROZ TIPO 1 5KG",   "FEIJAO CARIOCA 1KG",
                                 "BISCOITO RECHEADO 140G", "AGUA MINERAL 500ML", "CHOCOLATE AO LEITE 90G",
                                 "DETERGENTE NEUTRO 500ML"};

} // namespace

// A 32-bit xorshift step. A state of zero would stay zero for good, which is why the constructor
// turns a zero seed into 1; from any other state zero is never reached.
std::uint32_t NfceGenerator::random() {
    m_state ^= m_state << 13;
    m_state ^= m_state >> 17;
    m_state ^= m_state << 5;
    return m_state;
}

// Returns text rather than a number so that leading zeros keep the field at its full width. Uses
// one draw per digit.
std::string NfceGenerator::digits(int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += char('0' + random() % 10);
    return out;
}

// The count is of characters, not of encoded bytes, and no "=" padding is added. The 64 in the
// index is the size of the alphabet and leaves out the closing null of the array.
std::string NfceGenerator::base64(int count) {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (int i = 0; i < count; ++i)
        out += kChars[random() % 64];
    return out;
}

QByteArray NfceGenerator::next(int number) {
    const std::string nNF = std::to_string(number);
    // The key has 44 digits: 25 fixed, nine for the number and ten random. Number 42 becomes
    // 000000042. The min keeps the unsigned subtraction from wrapping round when the number has
    // more than nine digits; the key then grows longer than 44.
    const std::string key =
        "3524051234567800019065001" + std::string(9 - std::min<std::size_t>(9, nNF.size()), '0') + nNF + digits(10);
    const int items = between(5, 7);
    std::string det;
    long total = 0, discount = 0;
    for (int i = 1; i <= items; ++i) {
        // All amounts are whole cents, which keeps the sums exact. About one item in four gets a
        // discount of 1 to 99 cents. As the lowest price is 150 cents, an item is always worth
        // more than its discount and the document total stays positive.
        const long price = between(150, 4999), qty = between(1, 4), desc = random() % 4 == 0 ? between(1, 99) : 0;
        const long value = price * qty;
        total += value;
        discount += desc;
        // One draw decides both the CFOP and the ICMS group, so the two agree within an item: 5405
        // goes with CSOSN 500, and 5102 with CSOSN 102.
        const bool st = random() % 3 == 0;
        // A price of 1999 cents and a quantity of 3 give vUnCom 19.9900, where the added "00"
        // makes four decimals, vProd 59.97 and vTotTrib 14.99, a quarter rounded down. vDesc is
        // left out when there is no discount, so readers meet items with and without it.
        det += "<det nItem=\"" + std::to_string(i) + "\"><prod><cProd>" + digits(6) + "</cProd><cEAN>789" + digits(10) +
               "</cEAN><xProd>" + kProducts[random() % 10] + "</xProd><NCM>" + digits(8) + "</NCM><CEST>" + digits(7) +
               "</CEST><CFOP>" + (st ? "5405" : "5102") + "</CFOP><uCom>UN</uCom><qCom>" + std::to_string(qty) +
               ".0000</qCom><vUnCom>" + money(price) + "00</vUnCom><vProd>" + money(value) +
               "</vProd><cEANTrib>SEM GTIN</cEANTrib><uTrib>UN</uTrib><qTrib>" + std::to_string(qty) +
               ".0000</qTrib><vUnTrib>" + money(price) + "00</vUnTrib>" +
               (desc ? "<vDesc>" + money(desc) + "</vDesc>" : std::string()) +
               "<indTot>1</indTot></prod><imposto><vTotTrib>" + money(value / 4) + "</vTotTrib><ICMS>" +
               (st ? std::string("<ICMSSN500><orig>0</orig><CSOSN>500</CSOSN></ICMSSN500>")
                   : std::string("<ICMSSN102><orig>0</orig><CSOSN>102</CSOSN></ICMSSN102>")) +
               "</ICMS><PIS><PISOutr><CST>99</CST><vBC>0.00</vBC><pPIS>0.0000</pPIS><vPIS>0.00</vPIS></PISOutr></PIS>"
               "<COFINS><COFINSOutr><CST>99</CST><vBC>0.00</vBC><pCOFINS>0.0000</pCOFINS><vCOFINS>0.00</vCOFINS>"
               "</COFINSOutr></COFINS></imposto></det>\n";
    }
    // The payment below is this value plus 500 cents, matching the fixed change of 5.00. With a
    // total of 10000 and a discount of 50, vNF is 99.50 and vPag 104.50.
    const long vnf = total - discount;
    std::string x;
    // The same key goes into the Id, the QR code, the signature's Reference and chNFe, so these
    // four places must be changed together.
    x += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
         "versao=\"4.00\"><NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe" +
         key + "\" versao=\"4.00\"><ide><cUF>35</cUF><cNF>" + digits(8) +
         "</cNF><natOp>VENDA AO CONSUMIDOR</natOp><mod>65</mod><serie>1</serie><nNF>" + nNF +
         "</nNF><dhEmi>2024-05-10T14:29:12-03:00</dhEmi><tpNF>1</tpNF><idDest>1</idDest><cMunFG>3550308</cMunFG>"
         "<tpImp>4</tpImp><tpEmis>1</tpEmis><cDV>" +
         digits(1) +
         "</cDV><tpAmb>1</tpAmb><finNFe>1</finNFe>"
         "<indFinal>1</indFinal><indPres>1</indPres><procEmi>0</procEmi><verProc>PDV 5.2.1</verProc></ide>\n"
         "<emit><CNPJ>12345678000190</CNPJ><xNome>Padaria São João Ltda</xNome><xFant>Padaria São João</xFant>"
         "<enderEmit><xLgr>Rua das Flores</xLgr><nro>123</nro><xBairro>Centro</xBairro><cMun>3550308</cMun>"
         "<xMun>São Paulo</xMun><UF>SP</UF><CEP>01001000</CEP><cPais>1058</cPais><xPais>BRASIL</xPais>"
         "<fone>1133334444</fone></enderEmit><IE>123456789110</IE><CRT>1</CRT></emit>\n" +
         det +
         "<total><ICMSTot><vBC>0.00</vBC><vICMS>0.00</vICMS><vICMSDeson>0.00</vICMSDeson><vFCP>0.00</vFCP>"
         "<vBCST>0.00</vBCST><vST>0.00</vST><vFCPST>0.00</vFCPST><vFCPSTRet>0.00</vFCPSTRet><vProd>" +
         money(total) + "</vProd><vFrete>0.00</vFrete><vSeg>0.00</vSeg><vDesc>" + money(discount) +
         "</vDesc><vII>0.00</vII><vIPI>0.00</vIPI><vIPIDevol>0.00</vIPIDevol><vPIS>0.00</vPIS><vCOFINS>0.00"
         "</vCOFINS><vOutro>0.00</vOutro><vNF>" +
         money(vnf) + "</vNF><vTotTrib>" + money(total / 4) +
         "</vTotTrib></ICMSTot></total><transp><modFrete>9</modFrete></transp>"
         "<pag><detPag><indPag>0</indPag><tPag>01</tPag><vPag>" +
         money(vnf + 500) +
         "</vPag></detPag><vTroco>5.00"
         "</vTroco></pag><infAdic><infCpl>Trib aprox R$ " +
         money(total / 4) +
         " Federal e Estadual Fonte: IBPT. Obrigado pela preferencia, volte sempre!</infCpl></infAdic>"
         "<infRespTec><CNPJ>98765432000110</CNPJ><xContato>Suporte PDV</xContato><email>suporte@example.com"
         "</email><fone>1140044004</fone></infRespTec></infNFe>\n<infNFeSupl><qrCode><![CDATA["
         "https://www.nfce.fazenda.sp.gov.br/qrcode?p=" +
         key + "|2|1|1|" + base64(40) +
         "]]></qrCode><urlChave>"
         "https://www.nfce.fazenda.sp.gov.br/consulta</urlChave></infNFeSupl>\n"
         "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo><CanonicalizationMethod "
         "Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/><SignatureMethod Algorithm="
         "\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/><Reference URI=\"#NFe" +
         key +
         "\"><Transforms>"
         "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/><Transform Algorithm="
         "\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms><DigestMethod Algorithm="
         "\"http://www.w3.org/2000/09/xmldsig#sha1\"/><DigestValue>" +
         base64(28) + "</DigestValue></Reference></SignedInfo><SignatureValue>" + base64(344) +
         "</SignatureValue><KeyInfo><X509Data><X509Certificate>" + base64(400) +
         "</X509Certificate></X509Data></KeyInfo></Signature></NFe>\n<protNFe versao=\"4.00\"><infProt><tpAmb>1"
         "</tpAmb><verAplic>SP_NFCE_PL_009_V400</verAplic><chNFe>" +
         key + "</chNFe><dhRecbto>2024-05-10T14:29:14-03:00</dhRecbto><nProt>1352400" + digits(8) + "</nProt><digVal>" +
         base64(28) +
         "</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e"
         "</xMotivo></infProt></protNFe></nfeProc>\n";
    // Copies the bytes without converting them, so the encoding declared in the XML header holds
    // only while the accented literals above are compiled as UTF-8.
    return QByteArray::fromStdString(x);
}
