#include "tests/nfe_txt/TxtTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace txttest;

namespace {

QString s(const char* text) {
    return QString::fromUtf8(text);
}

QByteArray utf16(const QString& text, bool littleEndian) {
    QByteArray out(littleEndian ? "\xFF\xFE" : "\xFE\xFF", 2);
    for (QChar c : text) {
        const char lo = static_cast<char>(c.unicode() & 0xFF), hi = static_cast<char>(c.unicode() >> 8);
        out.append(littleEndian ? lo : hi).append(littleEndian ? hi : lo);
    }
    return out;
}

void expectUntouched(const TNFe& nfe) {
    EXPECT_TRUE(nfe.infNFe.ID.isEmpty());
    EXPECT_EQ(nfe.infNFe.Versao, 0);
    EXPECT_EQ(nfe.Ide.nNF, 0);
    EXPECT_EQ(nfe.Det.Count(), 0);
}

// ---- Recognition -------------------------------------------------------------------------------

TEST(NFeRTXTRecognition, AnswersFromTheHeaderAndVersionLines) {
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
        EXPECT_TRUE(l.erro.isEmpty()) << l.erro.toStdString();
        if (!c.lido)
            expectUntouched(nfe);
    }
}

TEST(NFeRTXTRecognition, VersionLineGivesVersionNumberAndIdentifier) {
    const struct {
        const char* linha;
        double versao;
        const char* id;
    } cases[] = {{"A|1.10|NFe1", 1.1, "NFe1"},
                 {"A|2.00|NFe35100900266889000158550040000002271416110698|", 2,
                  "NFe35100900266889000158550040000002271416110698|"},
                 {"A|3.10|", 3.1, ""},
                 {"A|4.00|NFe4|9|", 4, "NFe4|9|"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.linha);
        TNFe nfe;
        EXPECT_TRUE(ler(nfe, QByteArray("NOTAFISCAL|1\n") + c.linha).lido);
        EXPECT_DOUBLE_EQ(nfe.infNFe.Versao, c.versao);
        EXPECT_EQ(nfe.infNFe.ID, s(c.id));
    }
}

TEST(NFeRTXTRecognition, LinesArePreparedAndLastRecordIsKept) {
    TNFe nfe;
    TNFeRTXT reader(nfe);
    reader.CarregarConteudo("NOTAFISCAL|1\r\nA|4.00|NFe1|\r\n\r\nw02|1|2");
    EXPECT_EQ(reader.ConteudoArquivo(), QStringList({s("NOTAFISCAL|1"), s("A|4.00|NFe1|"), QString(), s("w02|1|2")}));
    ASSERT_TRUE(reader.LerTxt());
    EXPECT_EQ(reader.ConteudoArquivo(),
              QStringList({s("§NOTAFISCAL|1|"), s("§A|4.00|NFe1||"), s("§|"), s("§w02|1|2|")}));
    EXPECT_EQ(reader.Registro(), s("§w02|1|2|"));
    EXPECT_EQ(reader.ID(), s("W02"));
    EXPECT_EQ(reader.LayoutArquivoTXT().size(), 130);
    EXPECT_EQ(reader.LayoutArquivoTXT()[0], s("§NOTA FISCAL|1"));
    EXPECT_EQ(reader.LayoutArquivoTXT()[1], s("§A|4.00|^ID^"));
    EXPECT_TRUE(reader.LayoutArquivoTXT()[2].startsWith(s("§B|CUF¨|CNF¨|")));
}

TEST(NFeRTXTRecognition, CarregarArquivoAnswersFalseForAMissingFileAndKeepsTheLines) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TNFe nfe;
    TNFeRTXT reader(nfe);
    reader.CarregarConteudo("NOTAFISCAL|1\nA|4.00|NFe1|");
    EXPECT_FALSE(reader.CarregarArquivo(dir.filePath(s("missing.xml"))));
    EXPECT_EQ(reader.ConteudoArquivo().size(), 2);

    TNFe vazio;
    TNFeRTXT outro(vazio);
    EXPECT_FALSE(outro.CarregarArquivo(dir.filePath(s("missing.xml"))));
    EXPECT_FALSE(outro.LerTxt());
    expectUntouched(vazio);
}

TEST(NFeRTXTRecognition, FileEncodingFollowsTheByteOrderMarkElseWindows1252) {
    const struct {
        const char* name;
        QByteArray bytes;
        const char* xNome;
    } cases[] = {
        {"Windows-1252",
         "NOTAFISCAL|1\nA|4.00|\nC|A\xC7\xDA"
         "CAR \x80|\n",
         "AÇÚCAR €"},
        {"UTF-8 without a mark is read as Windows-1252", "NOTAFISCAL|1\nA|4.00|\nC|\xC3\x87|\n", "Ã‡"},
        {"UTF-8 mark", "\xEF\xBB\xBFNOTAFISCAL|1\nA|4.00|\nC|AÇÚCAR €|\n", "AÇÚCAR €"},
        {"UTF-16 LE mark", utf16(s("NOTAFISCAL|1\nA|4.00|\nC|AÇÚCAR €|\n"), true), "AÇÚCAR €"},
        {"UTF-16 BE mark", utf16(s("NOTAFISCAL|1\nA|4.00|\nC|AÇÚCAR €|\n"), false), "AÇÚCAR €"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TNFe nfe;
        EXPECT_TRUE(ler(nfe, c.bytes).lido);
        EXPECT_EQ(nfe.Emit.xNome, s(c.xNome));
    }
}

// ---- Field conversion --------------------------------------------------------------------------

// A reader on a 4.00 document holding one item, positioned on `registro` (a prepared line). The
// record's handler runs as in a reading; an error it raises is not the point here.
struct Campo {
    TNFe nfe;
    TNFeRTXT reader{nfe};

    explicit Campo(const char* registro) {
        reader.CarregarConteudo("NOTAFISCAL|1\nA|4.00|NFe1|\nH|1|");
        EXPECT_TRUE(reader.LerTxt());
        try {
            reader.LerRegistro(s("§") + s(registro) + s("|"));
        } catch (const NFeError&) {
        }
    }
};

TEST(NFeRTXTConversion, KindsConvertTheFieldFoundThroughTheLayout) {
    const auto date = [](int y, int mo, int d, int h = 0, int mi = 0, int sec = 0) {
        return TValorCampo(*dt::encode(y, mo, d, h, mi, sec));
    };
    const struct {
        const char* registro;
        TpcnTipoCampo tipo;
        const char* tag;
        TValorCampo esperado;
    } cases[] = {
        {"W02|||||||||1.234,56", tcDe2, "vProd", valor("1234.56")},
        {"W02|||||||||1234.56", tcDe4, "vProd", valor("1234.56")},
        {"W02|||||||||1.234.567,891", tcDe2, "vProd", valor("1234567.891")},
        {"W02|||||||||  7,5  ", tcDe2, "vProd", valor("7.5")},
        {"W02|||||||||,5", tcDe2, "vProd", valor("0.5")},
        {"W02|||||||||0.00005", tcDe4, "vProd", valor("0")},
        {"W02|||||||||0.00015", tcDe4, "vProd", valor("0.0002")},
        {"W02|||||||||", tcDe2, "vProd", valor("0")},
        {"W02|1|2", tcDe2, "vProd", valor("0")},
        {"W02|1|2|3|4|5|6|7|8|9", tcDe2, "VPROD", valor("9")},
        {"W02|1|2|3|4|5|6|7|8|9", tcDe2, "vNoSuchTag", valor("0")},
        {"I|00012a3", tcInt, "cProd", std::int32_t(123)},
        {"I|abc", tcInt, "cProd", std::int32_t(0)},
        {"I|-7", tcInt, "cProd", std::int32_t(7)},
        {"I|2147483647", tcInt, "cProd", std::int32_t(2147483647)},
        {"I|A &amp; B", tcStr, "cProd", s("A & B")},
        {"I|&lt;x&gt; &quot;y&quot; &#39;z&#39;", tcStr, "cProd", s("<x> \"y\" 'z'")},
        {"I|&amp;lt;", tcStr, "cProd", s("&lt;")},
        {"I|&#x41;&#xe7;&#x1F600;", tcStr, "cProd", s("Aç😀")},
        {"I|&#x0000000041;&#x110000;", tcStr, "cProd", s("A&#x110000;")},
        {"I|&#65; &#xZZ; &#x41", tcStr, "cProd", s("&#65; &#xZZ; &#x41")},
        {"I|<![CDATA[A &amp; <b>]]> ]]>", tcStr, "cProd", s("A &amp; <b> ]]>")},
        {"I|  texto com fim  ", tcStr, "cProd", s("texto com fim")},
        {"I|§abc", tcStr, "cProd", QString()},
        {"I|  §abc", tcEsp, "cProd", QString()},
        {"I||||||5102 ", tcEsp, "CFOP", s("5102 ")},
        {"I||||||  5102", tcEsp, "CFOP", s("5102")},
        {"i||||||5405", tcEsp, "CFOP", s("5405")},
        {"B|||||||2024-05-17T10:30:00-03:00", tcDatHor, "dhEmi", date(2024, 5, 17, 10, 30)},
        {"B|||||||2024-05-17T10:30:00-03:00", tcDat, "dhEmi", date(2024, 5, 17)},
        {"B|||||||", tcDatHor, "dhEmi", TValorCampo(TDateTime(0))},
        {"B|||||||   ", tcDat, "dhEmi", TValorCampo(TDateTime(0))},
        {"I|10:30:15", tcHor, "cProd", date(1899, 12, 30, 10, 30, 15)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.registro) + " " + c.tag);
        Campo campo(c.registro);
        EXPECT_TRUE(campo.reader.LerCampo(c.tipo, s(c.tag)) == c.esperado);
    }
}

TEST(NFeRTXTConversion, AFieldThatCannotBeConvertedRaisesTheConversionError) {
    const struct {
        const char* registro;
        TpcnTipoCampo tipo;
        const char* tag;
        const char* mensagem;
    } cases[] = {
        {"B|||||||2024-13-17T10:30:00", tcDatHor, "dhEmi",
         "Erro ao ler o campo dhEmi. Conteúdo inválido = 2024-13-17T10:30:00"},
        {"B|||||||2024-05-17T25:00:00", tcDatHor, "dhEmi",
         "Erro ao ler o campo dhEmi. Conteúdo inválido = 2024-05-17T25:00:00"},
        {"B|||||||2024-05-17", tcDatHor, "dhEmi", "Erro ao ler o campo dhEmi. Conteúdo inválido = 2024-05-17"},
        {"B|||||||17/05/2024", tcDat, "dhEmi", "Erro ao ler o campo dhEmi. Conteúdo inválido = 17/05/2024"},
        {"B|||||||2024-02-30", tcDat, "dhEmi", "Erro ao ler o campo dhEmi. Conteúdo inválido = 2024-02-30"},
        {"I|25:61:00", tcHor, "cProd", "Erro ao ler o campo cProd. Conteúdo inválido = 25:61:00"},
        {"I|10:30", tcHor, "cProd", "Erro ao ler o campo cProd. Conteúdo inválido = 10:30"},
        {"W02|||||||||-5,00", tcDe2, "vProd", "Erro ao ler o campo vProd. Conteúdo inválido = -5,00"},
        {"W02|||||||||12a", tcDe2, "vProd", "Erro ao ler o campo vProd. Conteúdo inválido = 12a"},
        {"W02||||||||| 1 2", tcDe4, "vProd", "Erro ao ler o campo vProd. Conteúdo inválido =  1 2"},
        {"I|2147483648", tcInt, "cProd", "Erro ao ler o campo cProd. Conteúdo inválido = 2147483648"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.registro) + " " + c.tag);
        Campo campo(c.registro);
        try {
            campo.reader.LerCampo(c.tipo, s(c.tag));
            ADD_FAILURE() << "no error";
        } catch (const NFeError& e) {
            EXPECT_EQ(e.message(), s(c.mensagem));
        }
    }
}

// ---- Records -----------------------------------------------------------------------------------

TEST(NFeRTXTRecords, FieldsAreFoundThroughTheVersionsLayout) {
    // 1.10: the B row lacks hSaiEnt and dhCont, which read as empty; extra fields are ignored.
    TNFe v110;
    EXPECT_TRUE(ler(v110, documento("1.10", {"B|35|1|VENDA|0|55|1|42|2008-05-01|2008-05-02|1|3550308|1|1|5|2|1|0|1.0|"
                                             "xx:yy|not a date|"}))
                    .lido);
    EXPECT_EQ(v110.Ide.nNF, 42);

    // The same positions read by the 4.00 row (no indPag) give other fields: nNF is field 6.
    TNFe v400;
    EXPECT_TRUE(ler(v400, documento("4.00", {"B|35|1|VENDA|65|1|43|2024-05-17T10:30:00-03:00||1|1|3550308|4|1|5|2|1|1|"
                                             "1|0|PDV 1.0|||"}))
                    .lido);
    EXPECT_EQ(v400.Ide.nNF, 43);

    // The W02 rows differ: 1.10/2.00 have vProd 5th and vNF 14th, 4.00 has them 9th and 19th.
    TNFe w200, w400;
    const char* w02 = "W02|1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16|17|18|19|20|21|22|";
    ler(w200, documento("2.00", {w02}));
    ler(w400, documento("4.00", {w02}));
    EXPECT_EQ(w200.Total.ICMSTot.vProd, valor("5"));
    EXPECT_EQ(w200.Total.ICMSTot.vDesc, valor("8"));
    EXPECT_EQ(w200.Total.ICMSTot.vNF, valor("14"));
    EXPECT_EQ(w400.Total.ICMSTot.vProd, valor("9"));
    EXPECT_EQ(w400.Total.ICMSTot.vDesc, valor("12"));
    EXPECT_EQ(w400.Total.ICMSTot.vNF, valor("19"));

    // Fewer fields than the row: the missing ones read as zero.
    TNFe curto;
    ler(curto, documento("4.00", {"W02|1|2|3|4|5|6|7|8|90.5"}));
    EXPECT_EQ(curto.Total.ICMSTot.vProd, valor("90.5"));
    EXPECT_EQ(curto.Total.ICMSTot.vNF, valor("0"));
}

TEST(NFeRTXTRecords, EmitterNumberComesFromTheFirstOfC02AndC02AAfterC) {
    const struct {
        const char* name;
        std::initializer_list<const char*> registros;
        const char* cnpjcpf;
    } cases[] = {
        {"C then C02", {"C|EMIT|", "C02|11222333000181|"}, "11222333000181"},
        {"C02 before C", {"C02|11222333000181|", "C|EMIT|"}, ""},
        {"C then C02A", {"C|EMIT|", "C02A|12345678909|"}, "12345678909"},
        {"C02 then C02A", {"C|EMIT|", "C02|11222333000181|", "C02A|12345678909|"}, "11222333000181"},
        {"C02A then C02", {"C|EMIT|", "C02A|12345678909|", "C02|11222333000181|"}, "12345678909"},
        {"empty C02 then C02A", {"C|EMIT|", "C02|  |", "C02A|12345678909|"}, "12345678909"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TNFe nfe;
        EXPECT_TRUE(ler(nfe, documento("4.00", c.registros)).lido);
        EXPECT_EQ(nfe.Emit.xNome, s("EMIT"));
        EXPECT_EQ(nfe.Emit.CNPJCPF, s(c.cnpjcpf));
    }
}

TEST(NFeRTXTRecords, TextFieldsDecodeReferencesAndCData) {
    const struct {
        const char* registro;
        const char* xNome;
    } cases[] = {{"C|A &amp; B|", "A & B"},
                 {"C|<![CDATA[A & B]]>|", "A & B"},
                 {"C|   MERCADO  |", "MERCADO"},
                 {"C|§MERCADO|", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.registro);
        TNFe nfe;
        ler(nfe, documento("3.10", {c.registro}));
        EXPECT_EQ(nfe.Emit.xNome, s(c.xNome));
    }
}

TEST(NFeRTXTRecords, HAppendsAnItemAndIFillsTheLastOne) {
    TNFe nfe;
    EXPECT_TRUE(ler(nfe, documento("4.00", {"H|1|", "H|2|", "I|P1||ITEM|||5102 |UN|2|5|10.00|||2|5|||0,50|"})).lido);
    ASSERT_EQ(nfe.Det.Count(), 2);
    EXPECT_TRUE(nfe.Det.Items(0).Prod.CFOP.isEmpty());
    EXPECT_EQ(nfe.Det.Items(0).Prod.vProd, valor("0"));
    EXPECT_EQ(nfe.Det.Items(1).Prod.CFOP, s("5102 "));
    EXPECT_EQ(nfe.Det.Items(1).Prod.vProd, valor("10"));
    EXPECT_EQ(nfe.Det.Items(1).Prod.vDesc, valor("0.5"));
}

TEST(NFeRTXTRecords, RecordsWithoutIdOrHandlerHaveNoEffect) {
    TNFe nfe;
    EXPECT_TRUE(ler(nfe, documento("4.00", {"C|EMIT|", "", "|C|OUTRO|", "C05|RUA|1|x|", "N02|not|a|number|",
                                            "NOTAFISCAL|2", "A|2.00|NFe2|", "W0|x|"}))
                    .lido);
    EXPECT_EQ(nfe.Emit.xNome, s("EMIT"));
    EXPECT_DOUBLE_EQ(nfe.infNFe.Versao, 4);
    EXPECT_EQ(nfe.infNFe.ID, s("NFe1|"));
}

TEST(NFeRTXTRecords, AnErrorStopsTheReadingAndKeepsWhatCameBefore) {
    TNFe nfe;
    const Leitura l = ler(nfe, documento("4.00", {"C|EMIT|", "B|35|1|VENDA|65|1|77|2024-13-01T10:00:00-03:00|",
                                                  "C02|11222333000181|", "H|1|"}));
    EXPECT_EQ(l.erro, s("Erro ao ler o campo dhEmi. Conteúdo inválido = 2024-13-01T10:00:00-03:00"));
    EXPECT_EQ(nfe.Ide.nNF, 77);
    EXPECT_EQ(nfe.Emit.xNome, s("EMIT"));
    EXPECT_TRUE(nfe.Emit.CNPJCPF.isEmpty());
    EXPECT_EQ(nfe.Det.Count(), 0);
    EXPECT_DOUBLE_EQ(nfe.infNFe.Versao, 4);

    TNFe item;
    const Leitura li = ler(item, documento("4.00", {"H|1|", "I|P1||ITEM|||5102|UN|2|5|10.00|||2|5|||-1|", "H|2|"}));
    EXPECT_EQ(li.erro, s("Erro ao ler o campo vDesc. Conteúdo inválido = -1"));
    ASSERT_EQ(item.Det.Count(), 1);
    EXPECT_EQ(item.Det.Items(0).Prod.CFOP, s("5102"));
    EXPECT_EQ(item.Det.Items(0).Prod.vProd, valor("10"));
}

TEST(NFeRTXTRecords, AnItemBeforeTheFirstHRaisesAnError) {
    TNFe nfe;
    const Leitura l = ler(nfe, documento("2.00", {"C|EMIT|", "I|P1||ITEM|||5102|", "C|OUTRO|"}));
    EXPECT_EQ(l.erro, s("Registro I sem item (H) anterior"));
    EXPECT_EQ(nfe.Emit.xNome, s("EMIT"));
    EXPECT_EQ(nfe.Det.Count(), 0);
}

} // namespace
