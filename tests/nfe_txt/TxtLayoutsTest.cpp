/*
 * Checks the layout tables behind the TXT reader: for each version, a list of rows that name a
 * record and its fields in position order. The table rows are compared with a fixed list of record
 * IDs and, for the records that fill the model, with their tags. LaterRows, the additional rows of
 * the same records, are checked against the table for the rule that a field count picks one row.
 * The last tests cover the two static functions of TNFeRTXT that turn rows into prepared text and
 * find a tag's position in one. The helpers take written rows such as "<W02>   W02|vBC¨|vICMS¨"
 * apart.
 */
#include "nfe/TxtLayouts.h"
#include "nfe/NFeRTXT.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// The tag mark "¨" and "§" take two bytes in UTF-8 and must come out as one character each, since
// tagsOf removes exactly one.
QString s(const char* text) {
    return QString::fromUtf8(text);
}

QStringList words(const char* text) {
    return s(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The record ID of a written row: the text after "> " up to the first "|".
QString idOf(const QString& row) {
    // In a row without ">", such as "A|2.00|^id^", indexOf gives -1, so mid starts at 0 and the
    // whole row is kept; the ID is then "A".
    const QString afterRef = row.mid(row.indexOf(QLatin1Char('>')) + 1).trimmed();
    return afterRef.left(afterRef.indexOf(QLatin1Char('|')));
}

// The tags of a written row, without "¨".
QStringList tagsOf(const QString& row) {
    QStringList parts = row.split(QLatin1Char('|'));
    // The first piece holds the reference and the record ID, not a tag.
    parts.removeFirst();
    QStringList tags;
    for (const QString& p : parts)
        if (!p.isEmpty())
            tags << p.chopped(1);
    // Each tag lost its last character without a look at it, so rows whose fields do not end in
    // "¨", like the version row, would give shortened names.
    return tags;
}

QString rowOf(const QString& versao, const QString& id) {
    for (const QString& row : TxtLayouts::Rows(versao))
        if (idOf(row) == id)
            return row;
    // An ID that is not in the table gives an empty row, from which tagsOf makes an empty list, so
    // the comparison in the calling test fails and does not pass by chance.
    return {};
}

// rows counts the header and version rows, which ids leaves out: 87 rows in 1.10 mean 85 IDs.
struct TableCase {
    const char* versao;
    int rows;
    const char* ids;
};

// The IDs are in table order, which is not sorted: O11 comes before O08. A new record has to be
// added at its place here and in the count.
const TableCase kTables[] = {
    {"1.10", 87,
     "B B13 B14 C C02 C02A C05 D E E02 E03 E05 F G H I I18 I25 J K L L01 L105 L109 L114 L117 M N N02 N03 N04 N05 N06 "
     "N07 N08 N09 N10 O O07 O10 O11 O08 P Q Q02 Q03 Q04 Q05 Q07 Q10 R R02 R04 S S02 S03 S04 S05 S07 S09 T T02 T04 U "
     "W W02 W17 W23 X X03 X04 X05 X11 X18 X22 X26 X33 Y Y02 Y07 Z Z04 Z10 ZA ZB"},
    {"2.00", 105,
     "B B13 B14 B20A B20D B20E B20I B20J C C02 C02A C05 D E E02 E03 E05 F F02 F02A G G02 G02A H I I18 I25 J K L L01 "
     "L105 L109 L114 L117 M N N02 N03 N04 N05 N06 N07 N08 N09 N10 N10A N10B N10C N10D N10E N10F N10G N10H O O07 O10 "
     "O11 O08 P Q Q02 Q03 Q04 Q05 Q07 Q10 R R02 R04 S S02 S03 S04 S05 S07 S09 T T02 T04 U W W02 W17 W23 X X03 X04 X05 "
     "X11 X18 X22 X26 X33 Y Y02 Y07 Z Z04 Z07 Z10 ZA ZB"},
    {"3.10", 118,
     "B BA02 BA03 BA10 BA13 BA14 BA20 C C02 C02A C05 D E E02 E03 E03A E05 F F02 F02A G G02 G02A GA02 GA03 H I I05A "
     "I05C I18 I25 I50 I52 JA K L LA LA07 LB M N N02 N03 N04 N05 N06 N07 N08 N09 N10 N10A N10B N10C N10D N10E N10F "
     "N10G N10H NA O O07 O10 O11 O08 P Q Q02 Q03 Q04 Q05 Q07 Q10 R R02 R04 S S02 S03 S04 S05 S07 S09 T T02 T04 U UA W "
     "W02 W04C W04E W04G W17 W23 X X03 X04 X05 X11 X18 X22 X26 X33 Y Y02 Y07 YA Z Z04 Z07 Z10 ZA ZB ZC ZC04 ZC10"},
    {"4.00", 130,
     "B BA02 BA03 BA10 BA13 BA14 BA20 C C02 C02A C05 D E E02 E03 E03A E05 F F02 F02A F02B G G02 G02A G02B GA02 GA03 H "
     "I I05A I05C I18 I25 I50 I52 I80 JA K L LA LA07 LA11 LB M N N02 N03 N04 N05 N06 N07 N08 N09 N10 N10A N10B N10C "
     "N10D N10E N10F N10G N10H NA O O07 O10 O11 O08 P Q Q02 Q03 Q04 Q05 Q07 Q10 R R02 R04 S S02 S03 S04 S05 S07 S09 T "
     "T02 T04 U UA UA3 W W02 W04C W04E W04G W17 W23 X X03 X04 X05 X11 X18 X22 X25A X25B X26 X33 Y Y02 Y07 YA YA01 "
     "YA04 YA09 Z Z04 Z07 Z10 ZA ZB ZC ZC04 ZC10 ZD01 ZD07"},
};

TEST(TxtLayouts, EachVersionHasItsRowCountHeaderVersionRowAndRecordOrder) {
    for (const TableCase& t : kTables) {
        SCOPED_TRACE(t.versao);
        const QString versao = s(t.versao);
        const QStringList& rows = TxtLayouts::Rows(versao);
        // ASSERT, because the next lines index rows 0 and 1.
        ASSERT_EQ(rows.size(), t.rows);
        EXPECT_EQ(rows[0], s("NOTA FISCAL|1"));
        EXPECT_EQ(rows[1], s("A|") + versao + s("|^id^"));
        QStringList ids;
        // Starts at 2 to pass over the header and version rows checked above.
        for (qsizetype i = 2; i < rows.size(); ++i)
            ids << idOf(rows[i]);
        EXPECT_EQ(ids, words(t.ids));
        for (const QString& row : rows) // "§" marks only the start of a prepared row
            EXPECT_FALSE(row.contains(QChar(0x00A7))) << row.toStdString();
    }
}

TEST(TxtLayouts, RowsOfTheFilledRecordsCarryTheirTagsInPositionOrder) {
    // Spelling matters in these lists, because they are compared with regard to case: 2.00 writes
    // TpImp where 3.10 writes tpImp.
    const char* b200 = "cUF cNF NatOp indPag mod serie nNF dEmi dSaiEnt hSaiEnt tpNF cMunFG TpImp TpEmis CDV TpAmb "
                       "FinNFe ProcEmi VerProc dhCont xJust";
    // Shared by 2.00 and 3.10; the 4.00 row is the same with three tags added at the end, which
    // makes 25.
    const char* i200 =
        "CProd CEAN XProd NCM EXTIPI CFOP UCom QCom VUnCom VProd CEANTrib UTrib QTrib VUnTrib VFrete VSeg "
        "VDesc VOutro indTot xPed nItemPed nFCI";
    const char* w02old = "VBC VICMS VBCST VST VProd VFrete VSeg VDesc VII VIPI VPIS VCOFINS VOutro VNF VTotTrib";
    const struct {
        const char* versao;
        const char* id;
        QString tags;
    } cases[] = {
        {"1.10", "B",
         s("cUF cNF NatOp indPag mod serie nNF dEmi dSaiEnt tpNF cMunFG TpImp TpEmis CDV TpAmb FinNFe ProcEmi "
           "VerProc")},
        {"2.00", "B", s(b200)},
        {"3.10", "B",
         s("cUF cNF NatOp indPag mod serie nNF dhEmi dhSaiEnt tpNF idDest cMunFG tpImp tpEmis CDV tpAmb finNFe "
           "indFinal indPres procEmi verProc dhCont xJust")},
        {"4.00", "B",
         s("cUF cNF NatOp mod serie nNF dhEmi dhSaiEnt tpNF idDest cMunFG tpImp tpEmis CDV tpAmb finNFe indFinal "
           "indPres procEmi verProc dhCont xJust")},
        {"1.10", "C", s("XNome XFant IE IEST IM CNAE")},
        {"2.00", "C", s("XNome XFant IE IEST IM CNAE CRT")},
        {"3.10", "C", s("XNome XFant IE IEST IM CNAE CRT")},
        {"4.00", "C", s("XNome XFant IE IEST IM CNAE CRT")},
        {"1.10", "C02", s("CNPJ")},
        {"4.00", "C02A", s("CPF")},
        {"2.00", "H", s("NItem InfAdProd")},
        {"1.10", "I",
         s("CProd CEAN XProd NCM EXTIPI Genero CFOP UCom QCom VUnCom VProd CEANTrib UTrib QTrib VUnTrib VFrete VSeg "
           "VDesc")},
        {"2.00", "I", s(i200)},
        {"3.10", "I", s(i200)},
        {"4.00", "I", s(i200) + s(" indEscala CNPJFab cBenef")},
        {"1.10", "W02", s(w02old)},
        {"2.00", "W02", s(w02old)},
        {"3.10", "W02",
         s("vBC vICMS vICMSDeson vBCST vST vProd vFrete vSeg vDesc vII vIPI vPIS vCOFINS vOutro vNF vTotTrib")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.versao) + " " + c.id);
        EXPECT_EQ(tagsOf(rowOf(s(c.versao), s(c.id))), c.tags.split(QLatin1Char(' ')));
    }
    // Compared as a whole, this row also fixes what tagsOf drops: the reference, the blanks after
    // it and the "¨" behind each tag.
    EXPECT_EQ(rowOf(s("4.00"), s("W02")),
              s("<W02>   W02|vBC¨|vICMS¨|vICMSDeson¨|vFCP¨|vBCST¨|vST¨|vFCPST¨|vFCPSTRet¨|vProd¨|vFrete¨|vSeg¨|vDesc¨|"
                "vII¨|vIPI¨|vIPIDevol¨|vPIS¨|vCOFINS¨|vOutro¨|vNF¨|vTotTrib¨"));
}

// A record's rows must differ in field count, the only thing that picks one; and a row of a record
// the model takes fields from must name them, or those fields would read as empty.
TEST(TxtLayouts, LaterRowsGiveEachReadRecordOneRowPerFieldCountNamingTheModelsFields) {
    // A and H have empty lists because no tag is asked of their rows; they are still held to the
    // rule on field counts.
    const std::map<QString, QStringList> modelTags = {
        {s("A"), {}},
        {s("B"), {s("nNF")}},
        {s("C"), {s("XNome")}},
        {s("C02"), {s("CNPJ")}},
        {s("C02A"), {s("CPF")}},
        {s("H"), {}},
        {s("I"), words("CFOP VProd VDesc")},
        {s("W02"), words("vProd vDesc vNF")},
    };
    for (const TableCase& t : kTables) {
        SCOPED_TRACE(t.versao);
        const QString versao = s(t.versao);
        std::map<QString, std::set<int>> counts;
        for (qsizetype i = 1; i < TxtLayouts::Rows(versao).size(); ++i) {
            const QString& row = TxtLayouts::Rows(versao)[i];
            // A written row has no final bar, so its number of bars is its number of fields: the
            // 4.00 row of W02 has 20 of both. The loop starts at 1 because the header row is no
            // record.
            if (modelTags.count(idOf(row)))
                counts[idOf(row)].insert(static_cast<int>(row.count(QLatin1Char('|'))));
        }
        for (const QString& row : TxtLayouts::LaterRows(versao)) {
            SCOPED_TRACE(row.toStdString());
            const QString id = idOf(row);
            // ASSERT, since modelTags.at below throws for an ID that is not in the map.
            ASSERT_TRUE(modelTags.count(id));
            // insert answers false in second when the count is already there. For B in 4.00, whose
            // table row has 22 fields, a later row of 23 passes, but another of 22 or a second of
            // 23 fails. Each count is added as it is checked, so later rows are also compared with
            // one another.
            EXPECT_TRUE(counts[id].insert(static_cast<int>(row.count(QLatin1Char('|')))).second);
            QStringList tags = tagsOf(row);
            // Case is ignored because the rows differ in spelling (XNome, vProd, VProd) and the
            // reader finds a tag in either.
            for (const QString& tag : modelTags.at(id))
                EXPECT_TRUE(tags.contains(tag, Qt::CaseInsensitive)) << tag.toStdString();
            // removeDuplicates returns how many entries it removed. A tag named twice in a row
            // would leave one of its two positions out of reach.
            EXPECT_EQ(tags.removeDuplicates(), 0);
        }
    }
    EXPECT_TRUE(TxtLayouts::LaterRows(s("4.01")).isEmpty());
}

TEST(TxtLayouts, CarregarLayoutTXTGivesUpperCaseRowsEachEndedByALineBreak) {
    const QString texto = TNFeRTXT::CarregarLayoutTXT(s("2.00"));
    const QStringList rows = texto.split(s("\r\n"));
    ASSERT_EQ(rows.size(), 106); // 105 rows, then the empty text after the last line break
    EXPECT_TRUE(rows.last().isEmpty());
    EXPECT_EQ(rows[0], s("NOTA FISCAL|1"));
    EXPECT_EQ(rows[1], s("A|2.00|^ID^"));
    // Holds for the whole text, so a tag left in mixed case in a single row fails here.
    EXPECT_EQ(texto, texto.toUpper());
    // An unknown or empty version gives an empty text, not an error, so the caller must check for
    // it.
    EXPECT_TRUE(TNFeRTXT::CarregarLayoutTXT(s("4.01")).isEmpty());
    EXPECT_TRUE(TNFeRTXT::CarregarLayoutTXT(QString()).isEmpty());
}

TEST(TxtLayouts, LocalizarPosicaoTAGCountsTheBarsUpToTheTag) {
    // A prepared row cut short after VFRETE, which is why vNF is not found below.
    const QString w02 = s("§W02|VBC¨|VICMS¨|VICMSDESON¨|VFCP¨|VBCST¨|VST¨|VFCPST¨|VFCPSTRET¨|VPROD¨|VFRETE¨");
    const struct {
        const char* tag;
        // The 1-based field position, with 0 for a tag that is not there. The whole tag must
        // match: vPro finds nothing although VPROD begins with it, and vFCPST gives 7 and not the
        // 8 of VFCPSTRET. Blanks around the tag are ignored, and the record ID does not count as a
        // tag.
        int n;
    } cases[] = {{"vBC", 1},   {"vProd", 9}, {" vprod ", 9}, {"vFCPST", 7}, {"vFCPSTRet", 8},
                 {"vBCST", 5}, {"vNF", 0},   {"vPro", 0},    {"W02", 0},    {"", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(TNFeRTXT::LocalizarPosicaoTAG(s(c.tag), w02), c.n);
    }
}

} // namespace
