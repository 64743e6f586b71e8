// The fields the folder audit reads from a document, beside those of the NFC-e page.
#include "nfe/NotasFiscais.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace {

// The returned reference is taken out of the caller's list, so that list has to outlive it; this
// is why each test declares the list itself. The count is checked with EXPECT_EQ because gtest's
// ASSERT macros compile only in functions that return void.
const TNFe& readOne(TNotasFiscais& list, const QByteArray& xml) {
    list.LoadFromBytes(xml, QStringLiteral("x.xml"));
    EXPECT_EQ(list.Count(), 1);
    return list.Items(0).NFe();
}

// Seventeen of the totals carry consecutive amounts, 1.01 to 1.17, so a field filled from a
// neighbour's element shows up as a wrong value. The two payments share one pag group, with vTroco
// beside them.
const QByteArray kFull = R"(<?xml version="1.0" encoding="UTF-8"?>
<nfeProc versao="4.00" xmlns="http://www.portalfiscal.inf.br/nfe"><NFe><infNFe versao="4.00" Id="NFe35260311222333000181650010000000011100000013">
<ide><cUF>35</cUF><cNF>10000001</cNF><natOp>VENDA</natOp><mod>65</mod><serie>0</serie><nNF>1</nNF>
<dhEmi>2026-03-02T10:01:00-03:00</dhEmi><tpNF>1</tpNF><tpEmis>9</tpEmis><cDV>3</cDV><tpAmb>2</tpAmb></ide>
<emit><CPF>12345678901</CPF><xNome>Loja</xNome></emit>
<det nItem="1"><prod><CFOP>5102</CFOP><vProd>10.00</vProd><vDesc>1.00</vDesc></prod></det>
<total><ICMSTot><vBC>1.01</vBC><vICMS>1.02</vICMS><vICMSDeson>1.03</vICMSDeson><vFCP>1.04</vFCP><vBCST>1.05</vBCST>
<vST>1.06</vST><vFCPST>1.07</vFCPST><vFCPSTRet>1.08</vFCPSTRet><vProd>10.00</vProd><vFrete>1.09</vFrete><vSeg>1.10</vSeg>
<vDesc>1.00</vDesc><vII>1.11</vII><vIPI>1.12</vIPI><vIPIDevol>1.13</vIPIDevol><vPIS>1.14</vPIS><vCOFINS>1.15</vCOFINS>
<vOutro>1.16</vOutro><vNF>9.00</vNF><vTotTrib>1.17</vTotTrib></ICMSTot><ISSQNtot><vServ>2.50</vServ></ISSQNtot></total>
<pag><detPag><tPag>01</tPag><vPag>5.00</vPag></detPag><detPag><tPag>03</tPag><vPag>6.00</vPag></detPag><vTroco>2.00</vTroco></pag>
</infNFe></NFe><protNFe versao="4.00"><infProt><tpAmb>2</tpAmb><chNFe>35260311222333000181650010000000011100000013</chNFe>
<dhRecbto>2026-03-02T10:01:05-03:00</dhRecbto><nProt>135260000000001</nProt><digVal>x</digVal><cStat>150</cStat>
<xMotivo>Autorizado fora de prazo</xMotivo></infProt></protNFe></nfeProc>)";

} // namespace

TEST(AuditFields, IdentificationTotalsPaymentsAndProtocol) {
    TNotasFiscais list;
    const TNFe& n = readOne(list, kFull);
    EXPECT_EQ(n.Ide.cUF, 35);
    EXPECT_EQ(n.Ide.cNF, 10000001);
    EXPECT_EQ(n.Ide.mod, 65);
    EXPECT_EQ(n.Ide.serie, 0);
    EXPECT_EQ(n.Ide.nNF, 1);
    // The expected time is built without an offset, so 10:01-03:00 must come out as 10:01 whatever
    // time zone the machine runs in.
    EXPECT_EQ(dt::toQDateTime(n.Ide.dhEmi), QDateTime(QDate(2026, 3, 2), QTime(10, 1)));
    EXPECT_EQ(n.Ide.tpEmis, 9);
    EXPECT_EQ(n.Ide.cDV, 3);
    EXPECT_EQ(n.Ide.tpAmb, 2);
    // The issuer gives a CPF here, which lands in the same field as a CNPJ.
    EXPECT_EQ(n.Emit.CNPJCPF, QStringLiteral("12345678901"));

    const TICMSTot& t = n.Total.ICMSTot;
    // The order must match that of the amounts in cents below: a field added here needs its amount
    // at the same position there.
    const Amount expected[] = {t.vBC,       t.vICMS,     t.vICMSDeson, t.vFCP,   t.vBCST,   t.vST,
                               t.vFCPST,    t.vFCPSTRet, t.vFrete,     t.vSeg,   t.vII,     t.vIPI,
                               t.vIPIDevol, t.vPIS,      t.vCOFINS,    t.vOutro, t.vTotTrib};
    const std::int64_t cents[] = {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117};
    // Amounts keep four decimals, so cents are multiplied by 100: 101 becomes raw 10100, which is
    // 1.01. The index is printed to tell which field failed.
    for (std::size_t i = 0; i < std::size(cents); ++i)
        EXPECT_EQ(expected[i], Amount::fromRaw(cents[i] * 100)) << i;
    EXPECT_EQ(t.vProd, Amount::fromUnits(10));
    EXPECT_EQ(t.vDesc, Amount::fromUnits(1));
    EXPECT_EQ(t.vNF, Amount::fromUnits(9));
    EXPECT_EQ(n.Total.ISSQNtot.vServ, Amount::fromRaw(25000));

    EXPECT_TRUE(n.pag.presente);
    // Fatal, because the lines below index both entries.
    ASSERT_EQ(n.pag.detPag.size(), 2u);
    EXPECT_EQ(n.pag.detPag[0].tPag, 1);
    EXPECT_EQ(n.pag.detPag[0].vPag, Amount::fromUnits(5));
    EXPECT_EQ(n.pag.detPag[1].tPag, 3);
    EXPECT_EQ(n.pag.detPag[1].vPag, Amount::fromUnits(6));
    EXPECT_EQ(n.pag.vTroco, Amount::fromUnits(2));

    EXPECT_EQ(n.procNFe.cStat, 150);
    EXPECT_EQ(n.procNFe.nProt, QStringLiteral("135260000000001"));
}

// Older layouts: dEmi for the issue date, one pag group per payment holding its own vPag; absent
// fields stay "not given" and a date that is no date stops nothing.
TEST(AuditFields, OlderLayoutsAndAbsentFields) {
    TNotasFiscais list;
    const TNFe& old =
        readOne(list, R"(<NFe><infNFe versao="2.00" Id="NFe1"><ide><nNF>7</nNF><dEmi>2012-05-31</dEmi></ide>
<pag><tPag>01</tPag><vPag>3.00</vPag></pag><pag><tPag>04</tPag><vPag>4.00</vPag></pag></infNFe></NFe>)");
    // dEmi has no time of day, so midnight is expected.
    EXPECT_EQ(dt::toQDateTime(old.Ide.dhEmi), QDateTime(QDate(2012, 5, 31), QTime(0, 0)));
    // Each old pag group becomes one detPag entry, in file order, just as the detPag elements of
    // 4.00 do.
    ASSERT_EQ(old.pag.detPag.size(), 2u);
    EXPECT_EQ(old.pag.detPag[1].tPag, 4);
    EXPECT_EQ(old.pag.detPag[1].vPag, Amount::fromUnits(4));
    // Absence is -1 and not 0 because 0 can be a real value, as serie is in the full document
    // above.
    EXPECT_EQ(old.Ide.cUF, -1);
    EXPECT_EQ(old.Ide.cNF, -1);
    EXPECT_EQ(old.Ide.mod, -1);
    EXPECT_EQ(old.Ide.serie, -1);
    EXPECT_EQ(old.Ide.tpEmis, -1);
    EXPECT_EQ(old.Ide.tpAmb, -1);
    EXPECT_EQ(old.Ide.cDV, -1);
    EXPECT_EQ(old.procNFe.cStat, 0);

    TNotasFiscais other;
    const TNFe& bad = readOne(
        other,
        R"(<NFe><infNFe versao="4.00" Id="NFe1"><ide><nNF>8</nNF><dhEmi>31/31/2026</dhEmi></ide></infNFe></NFe>)");
    // The number is still read, which shows that the impossible date did not end the reading; the
    // date itself stays 0.
    EXPECT_EQ(bad.Ide.nNF, 8);
    EXPECT_EQ(bad.Ide.dhEmi, 0);
    EXPECT_FALSE(bad.pag.presente);
    EXPECT_TRUE(bad.pag.detPag.empty());
}
