#include "nfe/TxtLayouts.h"

#include <array>

namespace {

struct VersionTable {
    const char* versao;
    const char* ids; // record IDs after the header and version rows, in table order
};

constexpr std::array<VersionTable, 4> kIds{{
    {"1.10", "B B13 B14 C C02 C02A C05 D E E02 E03 E05 F G H I I18 I25 J K L L01 L105 L109 L114 L117 M N N02 N03 "
             "N04 N05 N06 N07 N08 N09 N10 O O07 O10 O11 O08 P Q Q02 Q03 Q04 Q05 Q07 Q10 R R02 R04 S S02 S03 S04 S05 "
             "S07 S09 T T02 T04 U W W02 W17 W23 X X03 X04 X05 X11 X18 X22 X26 X33 Y Y02 Y07 Z Z04 Z10 ZA ZB"},
    {"2.00", "B B13 B14 B20A B20D B20E B20I B20J C C02 C02A C05 D E E02 E03 E05 F F02 F02A G G02 G02A H I I18 I25 J "
             "K L L01 L105 L109 L114 L117 M N N02 N03 N04 N05 N06 N07 N08 N09 N10 N10A N10B N10C N10D N10E N10F N10G "
             "N10H O O07 O10 O11 O08 P Q Q02 Q03 Q04 Q05 Q07 Q10 R R02 R04 S S02 S03 S04 S05 S07 S09 T T02 T04 U W W02 "
             "W17 W23 X X03 X04 X05 X11 X18 X22 X26 X33 Y Y02 Y07 Z Z04 Z07 Z10 ZA ZB"},
    {"3.10", "B BA02 BA03 BA10 BA13 BA14 BA20 C C02 C02A C05 D E E02 E03 E03A E05 F F02 F02A G G02 G02A GA02 GA03 H "
             "I I05A I05C I18 I25 I50 I52 JA K L LA LA07 LB M N N02 N03 N04 N05 N06 N07 N08 N09 N10 N10A N10B N10C "
             "N10D N10E N10F N10G N10H NA O O07 O10 O11 O08 P Q Q02 Q03 Q04 Q05 Q07 Q10 R R02 R04 S S02 S03 S04 S05 "
             "S07 S09 T T02 T04 U UA W W02 W04C W04E W04G W17 W23 X X03 X04 X05 X11 X18 X22 X26 X33 Y Y02 Y07 YA Z "
             "Z04 Z07 Z10 ZA ZB ZC ZC04 ZC10"},
    {"4.00", "B BA02 BA03 BA10 BA13 BA14 BA20 C C02 C02A C05 D E E02 E03 E03A E05 F F02 F02A F02B G G02 G02A G02B "
             "GA02 GA03 H I I05A I05C I18 I25 I50 I52 I80 JA K L LA LA07 LA11 LB M N N02 N03 N04 N05 N06 N07 N08 N09 "
             "N10 N10A N10B N10C N10D N10E N10F N10G N10H NA O O07 O10 O11 O08 P Q Q02 Q03 Q04 Q05 Q07 Q10 R R02 R04 "
             "S S02 S03 S04 S05 S07 S09 T T02 T04 U UA UA3 W W02 W04C W04E W04G W17 W23 X X03 X04 X05 X11 X18 X22 "
             "X25A X25B X26 X33 Y Y02 Y07 YA YA01 YA04 YA09 Z Z04 Z07 Z10 ZA ZB ZC ZC04 ZC10 ZD01 ZD07"},
}};

// Tag lists of the records the reader fills, by version.
const char* const kB110 = "cUF cNF NatOp indPag mod serie nNF dEmi dSaiEnt tpNF cMunFG TpImp TpEmis CDV TpAmb FinNFe "
                          "ProcEmi VerProc";
const char* const kB200 = "cUF cNF NatOp indPag mod serie nNF dEmi dSaiEnt hSaiEnt tpNF cMunFG TpImp TpEmis CDV TpAmb "
                          "FinNFe ProcEmi VerProc dhCont xJust";
const char* const kB310 = "cUF cNF NatOp indPag mod serie nNF dhEmi dhSaiEnt tpNF idDest cMunFG tpImp tpEmis CDV tpAmb "
                          "finNFe indFinal indPres procEmi verProc dhCont xJust";
const char* const kB400 = "cUF cNF NatOp mod serie nNF dhEmi dhSaiEnt tpNF idDest cMunFG tpImp tpEmis CDV tpAmb finNFe "
                          "indFinal indPres procEmi verProc dhCont xJust";
const char* const kC110 = "XNome XFant IE IEST IM CNAE";
const char* const kC200 = "XNome XFant IE IEST IM CNAE CRT";
const char* const kC02 = "CNPJ";
const char* const kC02A = "CPF";
const char* const kH = "NItem InfAdProd";
const char* const kI110 = "CProd CEAN XProd NCM EXTIPI Genero CFOP UCom QCom VUnCom VProd CEANTrib UTrib QTrib VUnTrib "
                          "VFrete VSeg VDesc";
const char* const kI200 = "CProd CEAN XProd NCM EXTIPI CFOP UCom QCom VUnCom VProd CEANTrib UTrib QTrib VUnTrib VFrete "
                          "VSeg VDesc VOutro indTot xPed nItemPed nFCI";
const char* const kI400 = "CProd CEAN XProd NCM EXTIPI CFOP UCom QCom VUnCom VProd CEANTrib UTrib QTrib VUnTrib VFrete "
                          "VSeg VDesc VOutro indTot xPed nItemPed nFCI indEscala CNPJFab cBenef";
const char* const kW02_110 = "VBC VICMS VBCST VST VProd VFrete VSeg VDesc VII VIPI VPIS VCOFINS VOutro VNF VTotTrib";
const char* const kW02_310 = "vBC vICMS vICMSDeson vBCST vST vProd vFrete vSeg vDesc vII vIPI vPIS vCOFINS vOutro vNF "
                             "vTotTrib";
const char* const kW02_400 = "vBC vICMS vICMSDeson vFCP vBCST vST vFCPST vFCPSTRet vProd vFrete vSeg vDesc vII vIPI "
                             "vIPIDevol vPIS vCOFINS vOutro vNF vTotTrib";

// The other field lists of the records the reader reads, by version, each checked against real files
// of its version. The field count alone picks a list, so a record has one list per count: where real
// files fill one count in two orders, the list kept is the one of the table's row or of the schema,
// and a line of the other order stops at a field of the wrong kind rather than read another value.
constexpr unsigned k110 = 1, k200 = 2, k310 = 4, k400 = 8;

struct LaterRow {
    unsigned versions;
    const char* id;
    const char* tags;
};

const LaterRow kLaterRows[] = {
    // The item's additional information (infAdProd) is optional: "H|1|".
    {k110 | k200 | k310 | k400, "H", "NItem"},
    // The contingency pair (dhCont, xJust) is filled only when the document was issued in
    // contingency; writers leave it out.
    {k200, "B",
     "cUF cNF NatOp indPag mod serie nNF dEmi dSaiEnt hSaiEnt tpNF cMunFG TpImp TpEmis CDV TpAmb FinNFe ProcEmi "
     "VerProc"},
    {k310, "B",
     "cUF cNF NatOp indPag mod serie nNF dhEmi dhSaiEnt tpNF idDest cMunFG tpImp tpEmis CDV tpAmb finNFe indFinal "
     "indPres procEmi verProc"},
    {k400, "B",
     "cUF cNF NatOp mod serie nNF dhEmi dhSaiEnt tpNF idDest cMunFG tpImp tpEmis CDV tpAmb finNFe indFinal indPres "
     "procEmi verProc"},
    // The intermediary indicator (indIntermed) after indPres, technical note 2020.006.
    {k400, "B",
     "cUF cNF NatOp mod serie nNF dhEmi dhSaiEnt tpNF idDest cMunFG tpImp tpEmis CDV tpAmb finNFe indFinal indPres "
     "indIntermed procEmi verProc dhCont xJust"},
    // The consumption-tax reform, technical note 2025.002: the IBS/CBS municipality (cMunFGIBS) after cMunFG,
    // the debit and credit note types (tpNFDebito, tpNFCredito) after finNFe, and in its later form the
    // expected delivery date (dPrevEntrega) after dhSaiEnt.
    {k400, "B",
     "cUF cNF NatOp mod serie nNF dhEmi dhSaiEnt tpNF idDest cMunFG cMunFGIBS tpImp tpEmis CDV tpAmb finNFe "
     "tpNFDebito tpNFCredito indFinal indPres indIntermed procEmi verProc dhCont xJust"},
    {k400, "B",
     "cUF cNF NatOp mod serie nNF dhEmi dhSaiEnt dPrevEntrega tpNF idDest cMunFG cMunFGIBS tpImp tpEmis CDV tpAmb "
     "finNFe tpNFDebito tpNFCredito indFinal indPres indIntermed procEmi verProc dhCont xJust"},
    // The item without the purchase order (xPed, nItemPed) and the import content number (nFCI,
    // technical note 2013.006), all optional.
    {k200, "I",
     "CProd CEAN XProd NCM EXTIPI CFOP UCom QCom VUnCom VProd CEANTrib UTrib QTrib VUnTrib VFrete VSeg VDesc VOutro "
     "indTot"},
    {k200 | k310, "I",
     "CProd CEAN XProd NCM EXTIPI CFOP UCom QCom VUnCom VProd CEANTrib UTrib QTrib VUnTrib VFrete VSeg VDesc VOutro "
     "indTot xPed nItemPed"},
    // The 4.00 item without the optional fields the version added at the end of the row: all three,
    // or only the last (cBenef).
    {k400, "I",
     "CProd CEAN XProd NCM EXTIPI CFOP UCom QCom VUnCom VProd CEANTrib UTrib QTrib VUnTrib VFrete VSeg VDesc VOutro "
     "indTot xPed nItemPed nFCI"},
    {k400, "I",
     "CProd CEAN XProd NCM EXTIPI CFOP UCom QCom VUnCom VProd CEANTrib UTrib QTrib VUnTrib VFrete VSeg VDesc VOutro "
     "indTot xPed nItemPed nFCI indEscala CNPJFab"},
    // The tax-benefit code (cBenef) in the item, before EXTIPI and CFOP as the schema orders it.
    {k400, "I",
     "CProd CEAN XProd NCM cBenef EXTIPI CFOP UCom QCom VUnCom VProd CEANTrib UTrib QTrib VUnTrib VFrete VSeg VDesc "
     "VOutro indTot xPed nItemPed nFCI"},
    // The item in the schema's order: NVE, CEST with indEscala and CNPJFab, and cBenef between NCM and
    // EXTIPI; once without nFCI, once with it.
    {k400, "I",
     "CProd CEAN XProd NCM NVE CEST indEscala CNPJFab cBenef EXTIPI CFOP UCom QCom VUnCom VProd CEANTrib UTrib QTrib "
     "VUnTrib VFrete VSeg VDesc VOutro indTot xPed nItemPed"},
    {k400, "I",
     "CProd CEAN XProd NCM NVE CEST indEscala CNPJFab cBenef EXTIPI CFOP UCom QCom VUnCom VProd CEANTrib UTrib QTrib "
     "VUnTrib VFrete VSeg VDesc VOutro indTot xPed nItemPed nFCI"},
    // The same with the bar codes other than GTIN (cBarra after cEAN, cBarraTrib after cEANTrib).
    {k400, "I",
     "CProd CEAN cBarra XProd NCM NVE CEST indEscala CNPJFab cBenef EXTIPI CFOP UCom QCom VUnCom VProd CEANTrib "
     "cBarraTrib UTrib QTrib VUnTrib VFrete VSeg VDesc VOutro indTot xPed nItemPed nFCI"},
    // The totals before the approximate tax total (vTotTrib, technical note 2013.003).
    {k110 | k200, "W02", "VBC VICMS VBCST VST VProd VFrete VSeg VDesc VII VIPI VPIS VCOFINS VOutro VNF"},
    // The interstate sharing totals (vFCPUFDest, vICMSUFDest, vICMSUFRemet, technical note 2015.003)
    // after vICMSDeson, as the schema orders them; then also the single-phase fuel ICMS totals
    // (technical note 2023.001) after vFCPSTRet.
    {k400, "W02",
     "vBC vICMS vICMSDeson vFCPUFDest vICMSUFDest vICMSUFRemet vFCP vBCST vST vFCPST vFCPSTRet vProd vFrete vSeg "
     "vDesc vII vIPI vIPIDevol vPIS vCOFINS vOutro vNF vTotTrib"},
    {k400, "W02",
     "vBC vICMS vICMSDeson vFCPUFDest vICMSUFDest vICMSUFRemet vFCP vBCST vST vFCPST vFCPSTRet qBCMono vICMSMono "
     "qBCMonoReten vICMSMonoReten qBCMonoRet vICMSMonoRet vProd vFrete vSeg vDesc vII vIPI vIPIDevol vPIS vCOFINS "
     "vOutro vNF vTotTrib"},
};

// The tag list of a filled record in the given table (0: 1.10 .. 3: 4.00), or nullptr.
const char* tagsOf(const QString& id, int table) {
    if (id == u"B")
        return std::array{kB110, kB200, kB310, kB400}[table];
    if (id == u"C")
        return table == 0 ? kC110 : kC200;
    if (id == u"C02")
        return kC02;
    if (id == u"C02A")
        return kC02A;
    if (id == u"H")
        return kH;
    if (id == u"I")
        return std::array{kI110, kI200, kI200, kI400}[table];
    if (id == u"W02")
        return std::array{kW02_110, kW02_110, kW02_310, kW02_400}[table];
    return nullptr;
}

QStringList words(const char* text) {
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QString tagRow(const QString& id, const char* tags) {
    QString r = QLatin1Char('<') + id + QStringLiteral(">   ") + id;
    for (const QString& tag : words(tags))
        r += QLatin1Char('|') + tag + QChar(0x00A8);
    return r;
}

QString row(const QString& id, int table) {
    if (const char* tags = tagsOf(id, table))
        return tagRow(id, tags);
    return QLatin1Char('<') + id + QStringLiteral(">   ") + id + QLatin1Char('|');
}

QStringList buildLaterRows(int table) {
    const QString versao = QString::fromLatin1(kIds[table].versao);
    // The version line without the identifier, which the program that converts the file computes.
    QStringList rows{QStringLiteral("A|") + versao};
    for (const LaterRow& later : kLaterRows)
        if (later.versions & (1u << table))
            rows << tagRow(QString::fromLatin1(later.id), later.tags);
    return rows;
}

QStringList buildTable(int table) {
    const QString versao = QString::fromLatin1(kIds[table].versao);
    QStringList rows{QStringLiteral("NOTA FISCAL|1"), QStringLiteral("A|") + versao + QStringLiteral("|^id^")};
    for (const QString& id : words(kIds[table].ids))
        rows << row(id, table);
    return rows;
}

} // namespace

namespace TxtLayouts {

const QStringList& Rows(const QString& versao) {
    // Built once and never destroyed: a reader still running on another thread while the process
    // exits must not see the tables go away.
    static const auto* const tables =
        new std::array<QStringList, 4>{buildTable(0), buildTable(1), buildTable(2), buildTable(3)};
    static const auto* const none = new QStringList;
    for (int t = 0; t < 4; ++t)
        if (versao == QLatin1String(kIds[t].versao))
            return (*tables)[t];
    return *none;
}

const QStringList& LaterRows(const QString& versao) {
    // Built once and never destroyed, as the tables above.
    static const auto* const rows =
        new std::array<QStringList, 4>{buildLaterRows(0), buildLaterRows(1), buildLaterRows(2), buildLaterRows(3)};
    static const auto* const none = new QStringList;
    for (int t = 0; t < 4; ++t)
        if (versao == QLatin1String(kIds[t].versao))
            return (*rows)[t];
    return *none;
}

} // namespace TxtLayouts
