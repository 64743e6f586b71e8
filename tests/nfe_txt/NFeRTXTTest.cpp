/*
 * Checks how TNFeRTXT turns the TXT form of an invoice into a TNFe, from raw bytes to model
 * fields. Most tests pass bytes to ler, look at its lido and erro, and then at the model; a few
 * drive the reader directly to see its prepared lines or to convert one field. The order goes from
 * the outside in: recognition of the first two lines and the encoding, conversion of single
 * fields, then the effect of whole records. lido and erro are checked apart, because an
 * unrecognised text is refused without a message, while a record that cannot be read stops the
 * reading with one. Record lines are mostly built by registro from an ID, a field count and values
 * by 1-based position.
 */
#include "tests/nfe_txt/TxtTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace txttest;

namespace {

// Literals here hold "§" and accented letters, which take two bytes each in UTF-8; decoding them
// as Latin-1 would turn each into two characters and no comparison would match.
QString s(const char* text) {
    return QString::fromUtf8(text);
}

// Encodes text as UTF-16 with its byte-order mark in front. "N" (U+004E) becomes 4E 00 when
// littleEndian is set and 00 4E otherwise. The loop goes over code units, so a character beyond
// U+FFFF is written as its two surrogates.
QByteArray utf16(const QString& text, bool littleEndian) {
    QByteArray out(littleEndian ? "\xFF\xFE" : "\xFE\xFF", 2);
    for (QChar c : text) {
        const char lo = static_cast<char>(c.unicode() & 0xFF), hi = static_cast<char>(c.unicode() >> 8);
        out.append(littleEndian ? lo : hi).append(littleEndian ? hi : lo);
    }
    return out;
}

// Compares with the values a new TNFe has. Use it only on a model that was never filled, since it
// shows that a refused text left nothing behind, not even the version.
void expectUntouched(const TNFe& nfe) {
    EXPECT_TRUE(nfe.infNFe.ID.isEmpty());
    EXPECT_EQ(nfe.infNFe.Versao, 0);
    EXPECT_EQ(nfe.Ide.nNF, 0);
    EXPECT_EQ(nfe.Det.Count(), 0);
}

// ---- Recognition -------------------------------------------------------------------------------

TEST(NFeRTXTRecognition, AnswersFromTheHeaderAndVersionLines) {
    // The header must stand in the first line, in upper case, with or without the blank, but not
    // necessarily at its start: "X NOTAFISCAL|1" passes while a header on the second line does
    // not. The version is compared as text, so 4.0 is refused although it equals 4.00 as a number.
    const struct {
        const char* name;
        QByteArray bytes;
        bool lido;
    } cases[] = {
        {"XML on one line",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe "
         "versao=\"4.00\" Id=\"NFe1\"><ide><nNF>1</nNF></ide></infNFe></NFe>",
         false},
        {"XML declaration on the first line", "<?xml version=\"1.0\"?>\nNOTAFISCAL|1\nA|4.00|NFe1|\n", false},
        {"lower-case header", "notafiscal|1\nA|4.00|NFe1|\n", false},
        {"version 4.01", "NOTAFISCAL|1\nA|4.01|NFe1|\n", false},
        {"version 4.0 at the end of the line", "NOTAFISCAL|1\nA|4.0", false},
        {"empty file", "", false},
        {"byte-order mark only", "\xEF\xBB\xBF", false},
        {"header without a second line", "NOTAFISCAL|1", false},
        {"header and a line break only", "NOTAFISCAL|1\r\n", false},
        {"empty first line", "\nNOTAFISCAL|1\nA|4.00|NFe1|\n", false},
        {"header NOTA FISCAL, CR LF", "NOTA FISCAL|1\r\nA|4.00|NFe1|\r\n", true},
        {"header NOTAFISCAL without a bar", "NOTAFISCAL\nA|1.10|NFe1\n", true},
        {"NOTAFISCAL| inside the first line", "X NOTAFISCAL|1\nA|2.00|NFe1|", true},
        {"CR line ends", "NOTAFISCAL|1\rA|3.10|NFe1|\r", true},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBFNOTAFISCAL|1\nA|4.00|NFe1|\n", true},
        {"UTF-16 LE byte-order mark", utf16(s("NOTAFISCAL|1\r\nA|4.00|NFe1|\r\n"), true), true},
        {"UTF-16 BE byte-order mark", utf16(s("NOTA FISCAL|1\nA|2.00|NFe1|\n"), false), true},
        {"UTF-16 LE lower-case header", utf16(s("notafiscal|1\nA|4.00|NFe1|\n"), true), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TNFe nfe;
        const Leitura l = ler(nfe, c.bytes);
        EXPECT_EQ(l.lido, c.lido);
        // Refusal is an answer and not an error, so erro stays empty for the refused cases as
        // well.
        EXPECT_TRUE(l.erro.isEmpty()) << l.erro.toStdString();
        if (!c.lido)
            expectUntouched(nfe);
    }
}

TEST(NFeRTXTRecognition, VersionLineGivesVersionNumberAndIdentifier) {
    // The identifier is the version line's second field, blanks trimmed: the Id attribute of the
    // same document written in XML.
    const struct {
        // The final bar is optional: "A|3.10" and "A|3.10|" both give an empty identifier. The
        // last case has neither a bar nor a line break after it, only a blank, which is trimmed.
        const char* linha;
        double versao;
        const char* id;
    } cases[] = {{"A|1.10|NFe1", 1.1, "NFe1"},
                 {"A|2.00|NFe35100900266889000158550040000002271416110698|", 2,
                  "NFe35100900266889000158550040000002271416110698"},
                 {"A|3.10|", 3.1, ""},
                 {"A|3.10", 3.1, ""},
                 {"A|4.00|NFe|", 4, "NFe"},
                 {"A|4.00| NFe4 |", 4, "NFe4"},
                 {"A|4.00|NFe35260843209964000157656000000000016323801721 ", 4,
                  "NFe35260843209964000157656000000000016323801721"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.linha);
        TNFe nfe;
        // No line break follows the version line, so this also shows that an unterminated last
        // line counts as a line.
        const Leitura l = ler(nfe, QByteArray("NOTAFISCAL|1\n") + c.linha);
        EXPECT_TRUE(l.lido);
        EXPECT_TRUE(l.erro.isEmpty()) << l.erro.toStdString();
        EXPECT_DOUBLE_EQ(nfe.infNFe.Versao, c.versao);
        EXPECT_EQ(nfe.infNFe.ID, s(c.id));
    }
}

TEST(NFeRTXTRecognition, AVersionLineWithAFieldNoLayoutHasStopsTheReading) {
    TNFe nfe;
    // The final bar closes a field and opens none, so the fields of the A line are 4.00, NFe4 and
    // 9, which makes three.
    const Leitura l = ler(nfe, "NOTAFISCAL|1\nA|4.00|NFe4|9|\nB|35|1|VENDA|65|1|43|||||||||||||||\n");
    EXPECT_FALSE(l.lido);
    EXPECT_EQ(l.erro, s("Erro ao ler o registro A. Quantidade de campos inválida = 3"));
    // The version is already in the model when the A record is refused, so it stays at 4. The B
    // line, whose sixth field is 43, is not reached and nNF keeps its 0.
    EXPECT_DOUBLE_EQ(nfe.infNFe.Versao, 4);
    EXPECT_EQ(nfe.Ide.nNF, 0);
}

TEST(NFeRTXTRecognition, LinesArePreparedAndLastRecordIsKept) {
    TNFe nfe;
    TNFeRTXT reader(nfe);
    // The mixed line ends, the blank line and the missing final break are deliberate: the blank
    // line must remain as an empty entry, or the lines after it would shift.
    reader.CarregarConteudo("NOTAFISCAL|1\r\nA|4.00|NFe1|\r\n\r\nw|1|2");
    EXPECT_EQ(reader.ConteudoArquivo(), QStringList({s("NOTAFISCAL|1"), s("A|4.00|NFe1|"), QString(), s("w|1|2")}));
    ASSERT_TRUE(reader.LerTxt());
    // LerTxt puts "§" before and a bar after each line, even one that already ends in a bar:
    // "A|4.00|NFe1|" becomes "§A|4.00|NFe1||". Code that counts fields has to allow for that extra
    // bar.
    EXPECT_EQ(reader.ConteudoArquivo(), QStringList({s("§NOTAFISCAL|1|"), s("§A|4.00|NFe1||"), s("§|"), s("§w|1|2|")}));
    EXPECT_EQ(reader.Registro(), s("§w|1|2|"));
    // The ID is put in upper case while Registro keeps the line as written, so "w|1|2" is found as
    // record W.
    EXPECT_EQ(reader.ID(), s("W"));
    EXPECT_EQ(reader.LayoutArquivoTXT().size(), 130);
    // The layout rows are prepared like the lines, with "§" in front, and are in upper case too:
    // the written "^id^" shows up as "^ID^". Tags must therefore be looked up without regard to
    // case.
    EXPECT_EQ(reader.LayoutArquivoTXT()[0], s("§NOTA FISCAL|1"));
    EXPECT_EQ(reader.LayoutArquivoTXT()[1], s("§A|4.00|^ID^"));
    EXPECT_TRUE(reader.LayoutArquivoTXT()[2].startsWith(s("§B|CUF¨|CNF¨|")));
}

TEST(NFeRTXTRecognition, CarregarArquivoAnswersFalseForAMissingFileAndKeepsTheLines) {
    // A new temporary directory is empty, so missing.xml cannot exist in it.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TNFe nfe;
    TNFeRTXT reader(nfe);
    reader.CarregarConteudo("NOTAFISCAL|1\nA|4.00|NFe1|");
    EXPECT_FALSE(reader.CarregarArquivo(dir.filePath(s("missing.xml"))));
    // A failed load must not clear the two lines loaded before it.
    EXPECT_EQ(reader.ConteudoArquivo().size(), 2);

    // Without an earlier load the reader has no lines at all; LerTxt must then answer false and
    // leave the model as it was.
    TNFe vazio;
    TNFeRTXT outro(vazio);
    EXPECT_FALSE(outro.CarregarArquivo(dir.filePath(s("missing.xml"))));
    EXPECT_FALSE(outro.LerTxt());
    expectUntouched(vazio);
}

TEST(NFeRTXTRecognition, FileEncodingFollowsTheByteOrderMarkElseWindows1252) {
    // The first literal is split after \xDA because a hex escape takes in every hex digit that
    // follows, and the C and A of "CAR" are such digits. The byte \x80 is the euro sign in
    // Windows-1252 but a control character in Latin-1, so the case tells the two apart. Each C
    // line has seven fields, name first and CRT last, as the 4.00 row requires.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* xNome;
    } cases[] = {
        {"Windows-1252",
         "NOTAFISCAL|1\nA|4.00|\nC|A\xC7\xDA"
         "CAR \x80||||||3|\n",
         "AÇÚCAR €"},
        {"UTF-8 without a mark is read as Windows-1252", "NOTAFISCAL|1\nA|4.00|\nC|\xC3\x87||||||3|\n", "Ã‡"},
        {"UTF-8 mark", "\xEF\xBB\xBFNOTAFISCAL|1\nA|4.00|\nC|AÇÚCAR €||||||3|\n", "AÇÚCAR €"},
        {"UTF-16 LE mark", utf16(s("NOTAFISCAL|1\nA|4.00|\nC|AÇÚCAR €||||||3|\n"), true), "AÇÚCAR €"},
        {"UTF-16 BE mark", utf16(s("NOTAFISCAL|1\nA|4.00|\nC|AÇÚCAR €||||||3|\n"), false), "AÇÚCAR €"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TNFe nfe;
        const Leitura l = ler(nfe, c.bytes);
        EXPECT_TRUE(l.lido);
        EXPECT_TRUE(l.erro.isEmpty()) << l.erro.toStdString();
        EXPECT_EQ(nfe.Emit.xNome, s(c.xNome));
    }
}

// ---- Field conversion --------------------------------------------------------------------------

// A reader on a 4.00 document holding one item, positioned on `registro` (a line of the field count
// of its row). The record's handler runs as in a reading; an error it raises is not the point here.
struct Campo {
    TNFe nfe;
    // Declared after nfe because members are built in declaration order and the reader is given
    // nfe when it is built.
    TNFeRTXT reader{nfe};

    explicit Campo(const QString& registro) {
        reader.CarregarConteudo("NOTAFISCAL|1\nA|4.00|NFe1|\nH|1|");
        // EXPECT and not ASSERT, because the ASSERT macros return from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(reader.LerTxt());
        try {
            // LerRegistro takes a prepared line, so "§" and the closing bar are added here as
            // LerTxt would do. The record stays current even when its handler raises an error, and
            // LerCampo can then convert the same field again.
            reader.LerRegistro(s("§") + registro + s("|"));
        } catch (const NFeError&) {
        }
    }
};

// Puts one value in a 4.00 totals record. Position 9 is vProd, the field the decimal cases ask
// for.
QString w02At(int pos, const char* valor) {
    return registro("W02", kW02_400, {{pos, valor}});
}
// Puts one value in a 4.00 item record. Position 1 is cProd, which the cases use for text, whole
// numbers and times; position 6 is CFOP.
QString itemAt(int pos, const char* valor) {
    return registro("I", kI400, {{pos, valor}});
}
// Puts one value in a 4.00 identification record. Position 7 is dhEmi, used by the date cases.
QString ideAt(int pos, const char* valor) {
    return registro("B", kB400, {{pos, valor}});
}

TEST(NFeRTXTConversion, KindsConvertTheFieldFoundThroughTheLayout) {
    // The result of dt::encode is dereferenced without a test, so the parts must form a real date.
    // A time alone is expected on 1899-12-30, day zero of TDateTime: 10:30:15 is 37815 of 86400
    // seconds, about 0.4377.
    const auto date = [](int y, int mo, int d, int h = 0, int mi = 0, int sec = 0) {
        return TValorCampo(*dt::encode(y, mo, d, h, mi, sec));
    };
    // Each field holds its own position, so the value returned tells which field was read: VPROD
    // in upper case still gives 9, and a tag the row does not have gives 0.
    const QString numerado = s("W02|1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16|17|18|19|20");
    // With a comma present the dots only group digits, so "1.234,56" is 1234.56; without one the
    // dot is the decimal mark. Amounts keep four decimals even for tcDe2 (1234567.891 is not cut
    // to two), and a tie goes to the even digit: 0.00005 gives 0 and 0.00015 gives 0.0002. tcInt
    // keeps just the digits, so "00012a3" is 123 and "-7" is 7.
    const struct {
        QString registro;
        // tcStr trims both ends, while tcEsp drops only the leading blanks: "5102 " keeps its last
        // one. tcDat drops the time that tcDatHor keeps, and the offset -03:00 changes neither. An
        // empty or blank date becomes TDateTime 0.
        TpcnTipoCampo tipo;
        const char* tag;
        // References are decoded in one pass, so "&amp;lt;" ends as "&lt;" and not as "<". Decimal
        // references other than &#39;, unfinished ones and code points above 10FFFF stay as
        // written, and the content of a CDATA section is not decoded. Text that starts with "§"
        // reads as empty.
        TValorCampo esperado;
    } cases[] = {
        {w02At(9, "1.234,56"), tcDe2, "vProd", valor("1234.56")},
        {w02At(9, "1234.56"), tcDe4, "vProd", valor("1234.56")},
        {w02At(9, "1.234.567,891"), tcDe2, "vProd", valor("1234567.891")},
        {w02At(9, "  7,5  "), tcDe2, "vProd", valor("7.5")},
        {w02At(9, ",5"), tcDe2, "vProd", valor("0.5")},
        {w02At(9, "0.00005"), tcDe4, "vProd", valor("0")},
        {w02At(9, "0.00015"), tcDe4, "vProd", valor("0.0002")},
        {w02At(9, ""), tcDe2, "vProd", valor("0")},
        {numerado, tcDe2, "VPROD", valor("9")},
        {numerado, tcDe2, "vNoSuchTag", valor("0")},
        {itemAt(1, "00012a3"), tcInt, "cProd", std::int32_t(123)},
        {itemAt(1, "abc"), tcInt, "cProd", std::int32_t(0)},
        {itemAt(1, "-7"), tcInt, "cProd", std::int32_t(7)},
        {itemAt(1, "2147483647"), tcInt, "cProd", std::int32_t(2147483647)},
        {itemAt(1, "A &amp; B"), tcStr, "cProd", s("A & B")},
        {itemAt(1, "&lt;x&gt; &quot;y&quot; &#39;z&#39;"), tcStr, "cProd", s("<x> \"y\" 'z'")},
        {itemAt(1, "&amp;lt;"), tcStr, "cProd", s("&lt;")},
        {itemAt(1, "&#x41;&#xe7;&#x1F600;"), tcStr, "cProd", s("Aç😀")},
        {itemAt(1, "&#x0000000041;&#x110000;"), tcStr, "cProd", s("A&#x110000;")},
        {itemAt(1, "&#65; &#xZZ; &#x41"), tcStr, "cProd", s("&#65; &#xZZ; &#x41")},
        {itemAt(1, "<![CDATA[A &amp; <b>]]> ]]>"), tcStr, "cProd", s("A &amp; <b> ]]>")},
        {itemAt(1, "  texto com fim  "), tcStr, "cProd", s("texto com fim")},
        {itemAt(1, "§abc"), tcStr, "cProd", QString()},
        {itemAt(1, "  §abc"), tcEsp, "cProd", QString()},
        {itemAt(6, "5102 "), tcEsp, "CFOP", s("5102 ")},
        {itemAt(6, "  5102"), tcEsp, "CFOP", s("5102")},
        {registro("i", kI400, {{6, "5405"}}), tcEsp, "CFOP", s("5405")},
        {ideAt(7, "2024-05-17T10:30:00-03:00"), tcDatHor, "dhEmi", date(2024, 5, 17, 10, 30)},
        {ideAt(7, "2024-05-17T10:30:00-03:00"), tcDat, "dhEmi", date(2024, 5, 17)},
        {ideAt(7, ""), tcDatHor, "dhEmi", TValorCampo(TDateTime(0))},
        {ideAt(7, "   "), tcDat, "dhEmi", TValorCampo(TDateTime(0))},
        {itemAt(1, "10:30:15"), tcHor, "cProd", date(1899, 12, 30, 10, 30, 15)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.registro.toStdString() + " " + c.tag);
        Campo campo(c.registro);
        EXPECT_TRUE(campo.reader.LerCampo(c.tipo, s(c.tag)) == c.esperado);
    }
}

TEST(NFeRTXTConversion, AFieldThatCannotBeConvertedRaisesTheConversionError) {
    const struct {
        QString registro;
        TpcnTipoCampo tipo;
        const char* tag;
        // The message repeats the tag as the caller wrote it and the content untrimmed, hence the
        // two blanks before "1 2". Decimals refuse the minus sign that tcInt drops, and tcInt ends
        // at 2147483647, so 2147483648 is an error and does not wrap. tcDatHor refuses a date
        // without a time.
        const char* mensagem;
    } cases[] = {
        {ideAt(7, "2024-13-17T10:30:00"), tcDatHor, "dhEmi",
         "Erro ao ler o campo dhEmi. Conteúdo inválido = 2024-13-17T10:30:00"},
        {ideAt(7, "2024-05-17T25:00:00"), tcDatHor, "dhEmi",
         "Erro ao ler o campo dhEmi. Conteúdo inválido = 2024-05-17T25:00:00"},
        {ideAt(7, "2024-05-17"), tcDatHor, "dhEmi", "Erro ao ler o campo dhEmi. Conteúdo inválido = 2024-05-17"},
        {ideAt(7, "17/05/2024"), tcDat, "dhEmi", "Erro ao ler o campo dhEmi. Conteúdo inválido = 17/05/2024"},
        {ideAt(7, "2024-02-30"), tcDat, "dhEmi", "Erro ao ler o campo dhEmi. Conteúdo inválido = 2024-02-30"},
        {itemAt(1, "25:61:00"), tcHor, "cProd", "Erro ao ler o campo cProd. Conteúdo inválido = 25:61:00"},
        {itemAt(1, "10:30"), tcHor, "cProd", "Erro ao ler o campo cProd. Conteúdo inválido = 10:30"},
        {w02At(9, "-5,00"), tcDe2, "vProd", "Erro ao ler o campo vProd. Conteúdo inválido = -5,00"},
        {w02At(9, "12a"), tcDe2, "vProd", "Erro ao ler o campo vProd. Conteúdo inválido = 12a"},
        {w02At(9, " 1 2"), tcDe4, "vProd", "Erro ao ler o campo vProd. Conteúdo inválido =  1 2"},
        {itemAt(1, "2147483648"), tcInt, "cProd", "Erro ao ler o campo cProd. Conteúdo inválido = 2147483648"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.registro.toStdString() + " " + c.tag);
        Campo campo(c.registro);
        try {
            campo.reader.LerCampo(c.tipo, s(c.tag));
            // Without this line a conversion that wrongly succeeds would pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const NFeError& e) {
            EXPECT_EQ(e.message(), s(c.mensagem));
        }
    }
}

// ---- Records -----------------------------------------------------------------------------------

TEST(NFeRTXTRecords, FieldsAreFoundThroughTheVersionsLayout) {
    // 1.10: the B row lacks hSaiEnt and dhCont, which read as empty.
    TNFe v110;
    const Leitura l110 =
        ler(v110, documento("1.10", {"B|35|1|VENDA|0|55|1|42|2008-05-01|2008-05-02|1|3550308|1|1|5|2|1|0|1.0|"}));
    EXPECT_TRUE(l110.lido);
    EXPECT_TRUE(l110.erro.isEmpty()) << l110.erro.toStdString();
    // indPag is the fourth field of this row and pushes nNF to the seventh.
    EXPECT_EQ(v110.Ide.nNF, 42);

    // The same positions read by the 4.00 row (no indPag) give other fields: nNF is field 6.
    TNFe v400;
    // Empty fields count as well: with the empty eighth field and the two at the end, the line has
    // the 22 fields of the 4.00 row.
    EXPECT_TRUE(ler(v400, documento("4.00", {"B|35|1|VENDA|65|1|43|2024-05-17T10:30:00-03:00||1|1|3550308|4|1|5|2|1|1|"
                                             "1|0|PDV 1.0|||"}))
                    .lido);
    EXPECT_EQ(v400.Ide.nNF, 43);

    // The W02 rows differ: 1.10/2.00 have vProd 5th and vNF 14th, 4.00 has them 9th and 19th.
    TNFe w200, w400;
    // Each value is its own position again, so the amounts below state directly which field was
    // read.
    ler(w200, documento("2.00", {"W02|1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|"}));
    ler(w400, documento("4.00", {"W02|1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16|17|18|19|20|"}));
    EXPECT_EQ(w200.Total.ICMSTot.vProd, valor("5"));
    EXPECT_EQ(w200.Total.ICMSTot.vDesc, valor("8"));
    EXPECT_EQ(w200.Total.ICMSTot.vNF, valor("14"));
    // Four fields new to this row stand before vProd (vICMSDeson, vFCP, vFCPST, vFCPSTRet) and
    // move it from 5 to 9 and vDesc from 8 to 12. vIPIDevol adds a fifth before vNF, which goes
    // from 14 to 19.
    EXPECT_EQ(w400.Total.ICMSTot.vProd, valor("9"));
    EXPECT_EQ(w400.Total.ICMSTot.vDesc, valor("12"));
    EXPECT_EQ(w400.Total.ICMSTot.vNF, valor("19"));
}

// A record is read through the row of its field count; a count no row of the record has stops the
// reading there (what came before stays), naming the record and the count.
TEST(NFeRTXTRecords, AFieldCountNoRowHasStopsTheReadingNamingTheRecordAndTheCount) {
    const QString c = registro("C", kC, {{1, "EMIT"}});
    // The W02 and B cases put a value where another row, or the row of the right count, has vProd
    // or nNF, so a reader that ignored the count would fill the model. Blanks between two bars
    // make a field, but blanks after the final bar do not. The count is checked only for records
    // the model reads: N02 passes with 18 fields.
    const struct {
        const char* name;
        const char* versao;
        QString registro;
        const char* erro; // nullptr: read
    } cases[] = {
        {"W02 of 4.00 with the 3.10 count", "4.00", registro("W02", 16, {{6, "10.00"}}),
         "Erro ao ler o registro W02. Quantidade de campos inválida = 16"},
        {"W02 of 3.10 with the 2.00 count", "3.10", registro("W02", 15, {{5, "10.00"}}),
         "Erro ao ler o registro W02. Quantidade de campos inválida = 15"},
        {"W02 with fewer fields than any row", "4.00", s("W02|1|2|3|4|5|6|7|8|90.5"),
         "Erro ao ler o registro W02. Quantidade de campos inválida = 9"},
        {"B with more fields than any row", "1.10", registro("B", 20, {{7, "42"}}),
         "Erro ao ler o registro B. Quantidade de campos inválida = 20"},
        {"I of 28 fields", "4.00", registro("I", 28, {{12, "5102"}}),
         "Erro ao ler o registro I. Quantidade de campos inválida = 28"},
        {"C without CRT", "2.00", registro("C", 6, {{1, "EMIT"}}),
         "Erro ao ler o registro C. Quantidade de campos inválida = 6"},
        {"C02 with a second field", "3.10", s("C02|11222333000181|   |"),
         "Erro ao ler o registro C02. Quantidade de campos inválida = 2"},
        {"H without fields", "4.00", s("H"), "Erro ao ler o registro H. Quantidade de campos inválida = 0"},
        {"record ID in lower case", "4.00", s("w02|1|"),
         "Erro ao ler o registro W02. Quantidade de campos inválida = 1"},
        {"a second version line", "4.00", s("A|4.00|NFe2|x|"),
         "Erro ao ler o registro A. Quantidade de campos inválida = 3"},
        {"blanks after the final bar are no field", "4.00", s("C02|11222333000181| \t"), nullptr},
        {"a last field without a final bar", "4.00", s("C02|11222333000181"), nullptr},
        {"an unread record of any count", "4.00", s("N02|1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16|17|18|"), nullptr},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        TNFe nfe;
        // The 1.10 row of C has six fields, without CRT. With the seven of kC the reading would
        // stop at the emitter and never reach the record under test.
        const QString emitente = QByteArray(cs.versao) == "1.10" ? registro("C", 6, {{1, "EMIT"}}) : c;
        // The H line comes last as a probe: no item in the model means that the reading stopped at
        // the record before it, and one item means that it went on.
        const Leitura l = ler(nfe, documento(cs.versao, QStringList{emitente, cs.registro, s("H|1|")}));
        EXPECT_EQ(nfe.Emit.xNome, s("EMIT"));
        if (cs.erro) {
            EXPECT_FALSE(l.lido);
            EXPECT_EQ(l.erro, s(cs.erro));
            EXPECT_EQ(nfe.Det.Count(), 0); // the rest of the file is not read
            EXPECT_EQ(nfe.Total.ICMSTot.vProd, valor("0"));
        } else {
            EXPECT_TRUE(l.lido);
            EXPECT_TRUE(l.erro.isEmpty()) << l.erro.toStdString();
            EXPECT_EQ(nfe.Det.Count(), 1);
        }
    }
}

// The same values in the table's row and in a later row of the record, placed as each orders them:
// the field count picks the row, so both read the same document.
TEST(NFeRTXTRecords, ALaterRowReadsTheFieldsWhereItsOrderPutsThem) {
    const QString c = registro("C", kC, {{1, "EMIT"}});
    const struct {
        const char* name;
        // The three rows of each record put the same value in different places: vProd of the
        // totals is field 9, 12 or 18, and CFOP of the item is field 6, 7 or 12.
        QString b, i, w02;
    } cases[] = {
        {"table's rows", registro("B", kB400, {{6, "9"}}),
         registro("I", kI400, {{6, "5102"}, {10, "30.00"}, {17, "1.00"}}),
         registro("W02", kW02_400, {{9, "30.00"}, {12, "1.00"}, {19, "29.00"}})},
        {"indIntermed, cBenef before CFOP, sharing totals", registro("B", 23, {{6, "9"}, {19, "1"}}),
         registro("I", 23, {{5, "SP010330"}, {7, "5102"}, {11, "30.00"}, {18, "1.00"}}),
         registro("W02", 23, {{4, "2.00"}, {12, "30.00"}, {15, "1.00"}, {22, "29.00"}})},
        {"tax reform, schema order, single-phase totals", registro("B", 27, {{6, "9"}, {9, "2026-08-20"}}),
         registro("I", 29, {{3, "789"}, {7, "2400100"}, {12, "5102"}, {16, "30.00"}, {24, "1.00"}}),
         registro("W02", 29, {{12, "1.0000"}, {18, "30.00"}, {21, "1.00"}, {28, "29.00"}})},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        TNFe nfe;
        // H must come before the item record, which fills the last item appended.
        const Leitura l = ler(nfe, documento("4.00", QStringList{cs.b, c, s("H|1|"), cs.i, cs.w02}));
        ASSERT_TRUE(l.lido) << l.erro.toStdString();
        EXPECT_EQ(nfe.Ide.nNF, 9);
        // ASSERT, because the lines below take item 0 and need it to exist.
        ASSERT_EQ(nfe.Det.Count(), 1);
        EXPECT_EQ(nfe.Det.Items(0).Prod.CFOP, s("5102"));
        EXPECT_EQ(nfe.Det.Items(0).Prod.vProd, valor("30"));
        EXPECT_EQ(nfe.Det.Items(0).Prod.vDesc, valor("1"));
        EXPECT_EQ(nfe.Total.ICMSTot.vProd, valor("30"));
        EXPECT_EQ(nfe.Total.ICMSTot.vDesc, valor("1"));
        EXPECT_EQ(nfe.Total.ICMSTot.vNF, valor("29"));
    }

    // The fields only the later rows have are converted as their kin: a date that is no date stops.
    TNFe data;
    // Field 9 is dPrevEntrega only in the row of 27 fields; in the table's row of 22 it is tpNF.
    const Leitura l = ler(data, documento("4.00", QStringList{registro("B", 27, {{6, "9"}, {9, "20/08/2026"}})}));
    EXPECT_EQ(l.erro, s("Erro ao ler o campo dPrevEntrega. Conteúdo inválido = 20/08/2026"));
    TNFe total;
    // Field 5 is vICMSUFDest in the row of 23 fields and vBCST in the table's row, so the tag in
    // the message also proves which row was chosen.
    const Leitura lt = ler(total, documento("4.00", QStringList{registro("W02", 23, {{5, "x"}})}));
    EXPECT_EQ(lt.erro, s("Erro ao ler o campo vICMSUFDest. Conteúdo inválido = x"));
}

TEST(NFeRTXTRecords, EmitterNumberComesFromTheFirstOfC02AndC02AAfterC) {
    const QString c = registro("C", kC, {{1, "EMIT"}});
    // Both records write the same model field. The first one after C with a number wins, whichever
    // of the two it is; a blank one does not count and leaves the place to the next. A number
    // given before C does not survive.
    const QString cnpj = s("C02|11222333000181|"), cpf = s("C02A|12345678909|");
    const struct {
        const char* name;
        QStringList registros;
        const char* cnpjcpf;
    } cases[] = {
        {"C then C02", {c, cnpj}, "11222333000181"},
        {"C02 before C", {cnpj, c}, ""},
        {"C then C02A", {c, cpf}, "12345678909"},
        {"C02 then C02A", {c, cnpj, cpf}, "11222333000181"},
        {"C02A then C02", {c, cpf, cnpj}, "12345678909"},
        {"empty C02 then C02A", {c, s("C02|  |"), cpf}, "12345678909"},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        TNFe nfe;
        EXPECT_TRUE(ler(nfe, documento("4.00", cs.registros)).lido);
        EXPECT_EQ(nfe.Emit.xNome, s("EMIT"));
        EXPECT_EQ(nfe.Emit.CNPJCPF, s(cs.cnpjcpf));
    }
}

// Follows the text conversion through a complete reading, up to the model. kC serves for 3.10 as
// well, since its C row has the same seven fields.
TEST(NFeRTXTRecords, TextFieldsDecodeReferencesAndCData) {
    const struct {
        const char* nome;
        const char* xNome;
    } cases[] = {{"A &amp; B", "A & B"}, {"<![CDATA[A & B]]>", "A & B"}, {"   MERCADO  ", "MERCADO"}, {"§MERCADO", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nome);
        TNFe nfe;
        ler(nfe, documento("3.10", QStringList{registro("C", kC, {{1, c.nome}})}));
        EXPECT_EQ(nfe.Emit.xNome, s(c.xNome));
    }
}

// An item of the 4.00 row: code P1, CFOP, 2 x 5 = 10.00, and the discount.
QString item400(const char* cfop, const char* vDesc) {
    // Positions 10 and 17 are vProd and vDesc. Quantity and unit price appear twice, at 8 and 9
    // for the commercial unit and at 13 and 14 for the taxed one.
    return registro("I", kI400,
                    {{1, "P1"},
                     {3, "ITEM"},
                     {6, cfop},
                     {7, "UN"},
                     {8, "2"},
                     {9, "5"},
                     {10, "10.00"},
                     {13, "2"},
                     {14, "5"},
                     {17, vDesc}});
}

TEST(NFeRTXTRecords, HAppendsAnItemAndIFillsTheLastOne) {
    TNFe nfe;
    EXPECT_TRUE(ler(nfe, documento("4.00", QStringList{s("H|1|"), s("H|2|"), item400("5102 ", "0,50")})).lido);
    ASSERT_EQ(nfe.Det.Count(), 2);
    EXPECT_TRUE(nfe.Det.Items(0).Prod.CFOP.isEmpty());
    EXPECT_EQ(nfe.Det.Items(0).Prod.vProd, valor("0"));
    // The trailing blank stays because CFOP is converted as tcEsp.
    EXPECT_EQ(nfe.Det.Items(1).Prod.CFOP, s("5102 "));
    EXPECT_EQ(nfe.Det.Items(1).Prod.vProd, valor("10"));
    EXPECT_EQ(nfe.Det.Items(1).Prod.vDesc, valor("0.5"));
}

TEST(NFeRTXTRecords, RecordsWithoutIdOrHandlerHaveNoEffect) {
    TNFe nfe;
    // An empty line and a line that starts with a bar have no ID. C05 and N02 are in the layout
    // but are not converted, so "not a number" in N02 raises nothing. A second A line with a valid
    // field count is accepted, yet it changes neither version nor identifier.
    const Leitura l = ler(nfe, documento("4.00", QStringList{registro("C", kC, {{1, "EMIT"}}), QString(),
                                                             s("|C|OUTRO|"), s("C05|RUA|1|x|"), s("N02|not|a|number|"),
                                                             s("NOTAFISCAL|2"), s("A|2.00|NFe2|"), s("W0|x|")}));
    EXPECT_TRUE(l.lido);
    EXPECT_TRUE(l.erro.isEmpty()) << l.erro.toStdString();
    EXPECT_EQ(nfe.Emit.xNome, s("EMIT"));
    EXPECT_DOUBLE_EQ(nfe.infNFe.Versao, 4);
    EXPECT_EQ(nfe.infNFe.ID, s("NFe1"));
}

TEST(NFeRTXTRecords, AnErrorStopsTheReadingAndKeepsWhatCameBefore) {
    TNFe nfe;
    const Leitura l =
        ler(nfe, documento("4.00", QStringList{registro("C", kC, {{1, "EMIT"}}),
                                               registro("B", kB400, {{6, "77"}, {7, "2024-13-01T10:00:00-03:00"}}),
                                               s("C02|11222333000181|"), s("H|1|")}));
    EXPECT_EQ(l.erro, s("Erro ao ler o campo dhEmi. Conteúdo inválido = 2024-13-01T10:00:00-03:00"));
    // nNF is taken before dhEmi is converted, so even the record that fails leaves its earlier
    // fields in the model.
    EXPECT_EQ(nfe.Ide.nNF, 77);
    EXPECT_EQ(nfe.Emit.xNome, s("EMIT"));
    // C02 stands after the failing B record and is not read, although its C record was.
    EXPECT_TRUE(nfe.Emit.CNPJCPF.isEmpty());
    EXPECT_EQ(nfe.Det.Count(), 0);
    EXPECT_DOUBLE_EQ(nfe.infNFe.Versao, 4);

    TNFe item;
    // vDesc is converted after CFOP and vProd, so the item keeps those two. The second H is not
    // reached, which leaves one item.
    const Leitura li = ler(item, documento("4.00", QStringList{s("H|1|"), item400("5102", "-1"), s("H|2|")}));
    EXPECT_EQ(li.erro, s("Erro ao ler o campo vDesc. Conteúdo inválido = -1"));
    ASSERT_EQ(item.Det.Count(), 1);
    EXPECT_EQ(item.Det.Items(0).Prod.CFOP, s("5102"));
    EXPECT_EQ(item.Det.Items(0).Prod.vProd, valor("10"));
}

TEST(NFeRTXTRecords, AnItemBeforeTheFirstHRaisesAnError) {
    TNFe nfe;
    // The second C record is there to show that the reading stops: had it gone on, the name would
    // be OUTRO.
    const Leitura l =
        ler(nfe, documento("2.00", QStringList{registro("C", kC, {{1, "EMIT"}}),
                                               registro("I", kI200, {{1, "P1"}, {3, "ITEM"}, {6, "5102"}}),
                                               registro("C", kC, {{1, "OUTRO"}})}));
    EXPECT_EQ(l.erro, s("Registro I sem item (H) anterior"));
    EXPECT_EQ(nfe.Emit.xNome, s("EMIT"));
    EXPECT_EQ(nfe.Det.Count(), 0);
}

} // namespace
