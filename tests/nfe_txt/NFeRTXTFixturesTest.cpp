#include "tests/nfe_txt/TxtTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace txttest;

namespace {

QString s(const char* text) {
    return QString::fromUtf8(text);
}

struct Item {
    const char* cfop;
    const char* vProd;
    const char* vDesc;
};

struct Esperado {
    const char* arquivo;
    double versao;
    const char* id;
    int nNF;
    const char* cnpjcpf;
    const char* xNome;
    std::vector<Item> itens;
    const char* vProd;
    const char* vDesc;
    const char* vNF;
};

void expectDocument(const TNFe& nfe, const Esperado& e) {
    EXPECT_DOUBLE_EQ(nfe.infNFe.Versao, e.versao);
    EXPECT_EQ(nfe.infNFe.ID, s(e.id));
    EXPECT_EQ(nfe.Ide.nNF, e.nNF);
    EXPECT_EQ(nfe.Emit.CNPJCPF, s(e.cnpjcpf));
    EXPECT_EQ(nfe.Emit.xNome, s(e.xNome));
    ASSERT_EQ(nfe.Det.Count(), static_cast<int>(e.itens.size()));
    for (int i = 0; i < nfe.Det.Count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(nfe.Det.Items(i).Prod.CFOP, s(e.itens[i].cfop));
        EXPECT_EQ(nfe.Det.Items(i).Prod.vProd, valor(e.itens[i].vProd));
        EXPECT_EQ(nfe.Det.Items(i).Prod.vDesc, valor(e.itens[i].vDesc));
    }
    EXPECT_EQ(nfe.Total.ICMSTot.vProd, valor(e.vProd));
    EXPECT_EQ(nfe.Total.ICMSTot.vDesc, valor(e.vDesc));
    EXPECT_EQ(nfe.Total.ICMSTot.vNF, valor(e.vNF));
    EXPECT_TRUE(nfe.procNFe.chNFe.isEmpty());
    EXPECT_EQ(nfe.procNFe.dhRecbto, 0);
}

QString sharedTxt() {
    return QStringLiteral(VEXILO_SHARED_FIXTURES "/txt");
}

// ---- Documents written by others -----------------------------------------------------------------

TEST(NFeRTXTSharedFixtures, EveryFileIsReadDeclinedOrStoppedByAConversionError) {
    const QDir dir(sharedTxt());
    if (!dir.exists())
        GTEST_SKIP() << "shared fixtures not found: " << dir.path().toStdString();
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    int lidos = 0;
    for (const QString& f : files) {
        SCOPED_TRACE(f.toStdString());
        TNFe nfe;
        const Leitura l = lerArquivo(nfe, dir.filePath(f));
        EXPECT_TRUE(l.erro.isEmpty() || l.erro.startsWith(s("Erro ao ler o campo "))) << l.erro.toStdString();
        lidos += l.lido ? 1 : 0;
    }
    EXPECT_GE(lidos, 8);
}

TEST(NFeRTXTSharedFixtures, DocumentsReadFieldByField) {
    if (!QDir(sharedTxt()).exists())
        GTEST_SKIP() << "shared fixtures not found: " << sharedTxt().toStdString();
    const Esperado cases[] = {
        {"nfephp-org__nfephp__0008.txt",
         2,
         "NFe35110258716523000119550010000000081227046732|",
         8,
         "58716523000119",
         "FIMATEC TEXTIL LTDA",
         {{"5101", "1823.61", "0"}, {"5101", "975.17", "0"}, {"5101", "2768.58", "0"}},
         "5567.36",
         "0",
         "5567.36"},
        {"nfephp-org__nfephp__0008_variant_trailing_pipe.txt",
         2,
         "NFe35110258716523000119550010000000081227046732|",
         8,
         "58716523000119",
         "FIMATEC TEXTIL LTDA",
         {{"5101", "1823.61", "0"}, {"5101", "975.17", "0"}, {"5101", "2768.58", "0"}},
         "5567.36",
         "0",
         "5567.36"},
        {"Unimake__Uninfe__JULISMAR-2007619-2007619-nfe.txt",
         2,
         "NFe35100900266889000158550040000002271416110698|",
         227,
         "00266889000158",
         "ALMEIDA SACARIAS LTDA",
         {{"5405", "119.00", "0"}, {"5405", "154.80", "0"}},
         "273.80",
         "0",
         "273.80"},
        // An NFC-e 3.10 whose W02 record lacks vICMSDeson: read through the 3.10 row, vProd falls on a 0.00 field
        // and vNF on the tax total.
        {"Unimake__Uninfe__000027_34792135000159_001_14_08_2014-nfe.txt",
         3.1,
         "",
         27,
         "34792135000159",
         "A. G. ARAUJO EPP",
         {{"5102", "5.00", "0"}},
         "0",
         "0",
         "1.34"},
        {"nfephp-org__sped-nfe__nota_4.00_sebrae.txt",
         4,
         "NFe52180824915365000376550550000001221000001224|",
         122,
         "24915365000376",
         "MYSTIC PERFUMARIA LTDA ME.",
         {{"5411", "18.08", "0"}},
         "18.08",
         "0",
         "18.08"},
        // Two documents in one file fill one document: the second B and W02 overwrite the first, items add up.
        {"nfephp-org__sped-nfe__Multinota.txt",
         3.1,
         "NFe35151258716523000119550010000000011001800826|",
         1,
         "58716523000119",
         "FIMATEC TEXTIL LTDA",
         {{"6101", "1000.00", "0"}, {"6101", "1000.00", "0"}},
         "1000.00",
         "0",
         "1000.00"},
    };
    for (const Esperado& e : cases) {
        SCOPED_TRACE(e.arquivo);
        TNFe nfe;
        const Leitura l = lerArquivo(nfe, sharedTxt() + QLatin1Char('/') + s(e.arquivo));
        EXPECT_TRUE(l.lido);
        EXPECT_TRUE(l.erro.isEmpty()) << l.erro.toStdString();
        expectDocument(nfe, e);
    }
}

TEST(NFeRTXTSharedFixtures, LaterLayoutDialectsStopAtTheFirstMisplacedField) {
    if (!QDir(sharedTxt()).exists())
        GTEST_SKIP() << "shared fixtures not found: " << sharedTxt().toStdString();
    const struct {
        const char* arquivo;
        const char* erro;
        int nNF;
        const char* xNome;
    } cases[] = {
        // A B record with more fields than the 4.00 row: field 21 (dhCont) holds the program version.
        {"nfephp-org__sped-nfe__nfe_4.00_local_v12_completa.txt",
         "Erro ao ler o campo dhCont. Conteúdo inválido = 3.2.1.1", 503, ""},
        // An I record with more fields than the 3.10 row: field 8 (qCom) holds the unit.
        {"Unimake__Uninfe__011-20150211-VYDKS-55_0042582_91663815000106_001_11_02_2015-nfe.txt",
         "Erro ao ler o campo qCom. Conteúdo inválido = UN", 42582, "COMPUMAQ - WERNER INF. LTDA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arquivo);
        TNFe nfe;
        const Leitura l = lerArquivo(nfe, sharedTxt() + QLatin1Char('/') + s(c.arquivo));
        EXPECT_EQ(l.erro, s(c.erro));
        EXPECT_EQ(nfe.Ide.nNF, c.nNF);
        EXPECT_EQ(nfe.Emit.xNome, s(c.xNome));
    }

    TNFe vazio; // a file that starts with an empty line fails the header test
    EXPECT_FALSE(lerArquivo(vazio, sharedTxt() + s("/Unimake__Uninfe__novaVersao-nfe.txt")).lido);
    EXPECT_EQ(vazio.Ide.nNF, 0);
}

// ---- Our own fixtures ----------------------------------------------------------------------------

QString ownFixture(const char* name) {
    return QStringLiteral(VEXILO_TEST_FIXTURES "/nfe_txt/") + s(name);
}

TEST(NFeRTXTOwnFixtures, NFCe400WithThreeItems) {
    TNFe nfe;
    const Leitura l = lerArquivo(nfe, ownFixture("nfce_65_400.txt"));
    ASSERT_TRUE(l.erro.isEmpty()) << l.erro.toStdString();
    EXPECT_TRUE(l.lido);
    expectDocument(nfe, {"nfce_65_400.txt",
                         4,
                         "NFe35240512345678000195650010000012341000012347|",
                         1234,
                         "12345678000195",
                         "MERCADO EXEMPLO LTDA",
                         {{"5102", "51.80", "1.80"}, {"5102", "8.49", "0"}, {"5405", "28.50", "0.50"}},
                         "88.79",
                         "2.30",
                         "86.49"});
}

TEST(NFeRTXTOwnFixtures, BadIssueDateGivesTheConversionError) {
    TNFe nfe;
    const Leitura l = lerArquivo(nfe, ownFixture("nfce_65_400_dhemi_invalido.txt"));
    EXPECT_EQ(l.erro, s("Erro ao ler o campo dhEmi. Conteúdo inválido = 2024-13-17T10:30:00-03:00"));
    EXPECT_EQ(nfe.Ide.nNF, 1235);
    EXPECT_EQ(nfe.Det.Count(), 0);
}

TEST(NFeRTXTOwnFixtures, ReadersOnSeveralThreadsGiveTheSameDocuments) {
    QFile file(ownFixture("nfce_65_400.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QByteArray versions[] = {documento("1.10", {"B|35|1|V|0|55|1|11|", "C|EMIT|", "H|1|", "I|P||X|||G|5102|"}),
                                   documento("2.00", {"B|35|1|V|0|55|1|22|", "C|EMIT|", "H|1|", "I|P||X|||5102|"}),
                                   documento("3.10", {"B|35|1|V|0|55|1|33|", "C|EMIT|", "H|1|", "I|P||X|||5102|"}),
                                   bytes};
    std::vector<std::thread> threads;
    std::vector<int> falhas(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                TNFe nfe;
                const Leitura l = ler(nfe, versions[(t + i) % 4]);
                const int esperado[] = {11, 22, 33, 1234};
                if (!l.lido || nfe.Ide.nNF != esperado[(t + i) % 4] ||
                    nfe.Det.Items(0).Prod.CFOP != QStringLiteral("5102"))
                    ++falhas[t];
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(falhas, std::vector<int>(4, 0));
}

} // namespace
