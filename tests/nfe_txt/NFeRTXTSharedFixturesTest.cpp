/*
 * Runs the reader over a directory of sample documents and holds it to tables of expected results
 * keyed by file name. The first test starts from the directory listing and sorts each file into
 * read, declined or stopped with a message; the others start from their tables and open the files
 * named there, checking amounts, whole documents, or what is left in the TNFe after a stop. All of
 * them skip when the directory is absent. The tables and the directory belong together: adding,
 * renaming or removing a sample means changing the first table, and the others where they name it.
 */
#include "tests/nfe_txt/TxtTestSupport.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <iostream>
#include <map>

using namespace txttest;

namespace {

QString s(const char* text) {
    return QString::fromUtf8(text);
}

QString sharedTxt() {
    // No slash at the end: callers that build a path put one between this and the file name. The
    // macro must be a string literal for the joining to compile.
    return QStringLiteral(VEXILO_SHARED_FIXTURES "/txt");
}

// ---- Documents written by others -----------------------------------------------------------------

// The message of a record whose field count no row of its version has.
QString contagem(const char* registro, int campos) {
    // The text must match the reader's message to the letter, accents included, as the tests
    // compare whole strings. contagem("W02", 16) ends in "registro W02. Quantidade de campos
    // inválida = 16". Each arg call fills the lowest marker still open, so the ID has to be given
    // before the count.
    return QStringLiteral("Erro ao ler o registro %1. Quantidade de campos inválida = %2")
        .arg(QLatin1String(registro))
        .arg(campos);
}

// Every shared file: read, declined (not a TXT document), or stopped. A file whose records all
// have a row of their field count is read; the others stop at the first record without one, with
// its ID and field count. Two files carry a record of a known count in another order (a B of 26
// fields that is the 27-field list less its last field, an I of 24 that is the 27-field list less
// its last three): a field of the wrong kind at the row's position stops them.
TEST(NFeRTXTSharedFixtures, EachFileIsReadOrStopsAtTheRecordWhoseFieldCountHasNoRow) {
    const QDir dir(sharedTxt());
    // A missing directory would give an empty listing and fail the size check below, which would
    // look like a reader fault; skipping reports it as what it is.
    if (!dir.exists())
        GTEST_SKIP() << "shared fixtures not found: " << dir.path().toStdString();
    // Outcomes are compared as plain strings, so the two without a message need values of their
    // own: the empty string stands for read, and a text in brackets that is no reader message
    // stands for declined.
    const QString lido, recusado = s("(declined)");
    // One entry for each file in the directory, with the outcome it must have. A layout change
    // that makes a stopped file readable fails here as well, and its entry then has to become lido
    // after its values have been checked; the value table of the next test is the place to record
    // them.
    const std::map<QString, QString> esperado = {
        {s("Unimake__Uninfe__000001_01_01_05_08_2026-nfe-orig.txt"), lido},
        {s("Unimake__Uninfe__0000056689-nfe-orig.txt"), contagem("W02", 16)},
        {s("Unimake__Uninfe__0000072301054300027600116072026-NFE-orig.txt"), lido},
        {s("Unimake__Uninfe__0000092301054300027600116072026-NFE-orig.txt"), lido},
        {s("Unimake__Uninfe__0000112301054300027600116072026-NFE-orig.txt"), lido},
        {s("Unimake__Uninfe__000017136_19041494000180_001_19_08_2026-nfe-orig.txt"), lido},
        {s("Unimake__Uninfe__000027_34792135000159_001_14_08_2014-nfe.txt"), contagem("C02", 2)},
        {s("Unimake__Uninfe__0000690045585600015100131052014-NFE.TXT"), lido},
        {s("Unimake__Uninfe__000580_08606985000105_001-nfe.txt"), contagem("W02", 16)},
        {s("Unimake__Uninfe__002310_01_01_31_07_2026-nfe-orig.txt"), lido},
        {s("Unimake__Uninfe__002320_01_01_17_08_2026-nfe.txt"), lido},
        {s("Unimake__Uninfe__011-20150211-VYDKS-55_0042582_91663815000106_001_11_02_2015-nfe.txt"), contagem("I", 20)},
        {s("Unimake__Uninfe__046481_01391063000189_0_03_08_2026-nfe-orig.txt"), lido},
        {s("Unimake__Uninfe__060218_32336224000165_001_06_08_2026-nfe-orig.txt"), lido},
        {s("Unimake__Uninfe__081-20150211-UINTR-55_0042583_91663815000106_001_11_02_2015-nfe.txt"), contagem("I", 20)},
        {s("Unimake__Uninfe__14222_43343052000335_1_31_7_2026-nfe-orig.txt"), lido},
        {s("Unimake__Uninfe__161540-nfe-orig.txt"), contagem("W02", 16)},
        {s("Unimake__Uninfe__2140_01955703000136_4_8_2026-nfe-orig.txt"), lido},
        {s("Unimake__Uninfe__31260803742159000170550020000003051000234068-NFE-orig-v5.txt"),
         s("Erro ao ler o campo vDesc. Conteúdo inválido = M2")},
        {s("Unimake__Uninfe__35260747498059000115550010004029951909226874-nfe-orig.txt"), lido},
        {s("Unimake__Uninfe__35260847498059000115550010004030011909226990-nfe.txt"), contagem("B", 25)},
        {s("Unimake__Uninfe__398_15528301000160_1_11_08_2026-NFE-orig.txt"), lido},
        {s("Unimake__Uninfe__399_15528301000160_1_11_08_2026-NFE-orig.txt"), lido},
        {s("Unimake__Uninfe__41260801182867000178550010001800011567804549-nfe-orig.txt"), lido},
        {s("Unimake__Uninfe__41260801182867000178550010001800811409310317-nfe.txt"), lido},
        {s("Unimake__Uninfe__41260806225442000112550010002455051903698959-nfe-orig.txt"), lido},
        {s("Unimake__Uninfe__58_78789542000182_4_8_2026-nfe-orig.txt"), lido},
        {s("Unimake__Uninfe__99999999999999999999999999999999999999999991-nfe.txt"), lido},
        {s("Unimake__Uninfe__CST_000_CLASSTRIB_000001_NotaDebitoJuros.txt"), lido},
        {s("Unimake__Uninfe__CST_000_CLASSTRIB_000001_NotaDebito_PagamentoAntecipado.txt"), contagem("B", 25)},
        {s("Unimake__Uninfe__CST_200_CLASSTRIB_200038_NotaCreditoRecusaTotal.txt"),
         s("Erro ao ler o campo dhCont. Conteúdo inválido = UNICO V8.0")},
        {s("Unimake__Uninfe__CST_200_CLASSTRIB_200038_NotaCreditoReducaoValoresOuQuantidade.txt"), contagem("B", 25)},
        {s("Unimake__Uninfe__CST_200_CLASSTRIB_200038_NotaDebitoRecusaComImpostos.txt"), contagem("W02", 16)},
        {s("Unimake__Uninfe__CST_SEM_CLASSTRIB_SEM_NotaCredito03Retorno_SemImpostoIBSCBS.txt"), lido},
        {s("Unimake__Uninfe__ComRespTec_001-nfe.TXT"), lido},
        {s("Unimake__Uninfe__ICMS_Monofasico-nfe.txt"), lido},
        {s("Unimake__Uninfe__JULISMAR-2007619-2007619-nfe.txt"), lido},
        {s("Unimake__Uninfe__NFE_Venda_00002.txt"), contagem("W02", 16)},
        {s("Unimake__Uninfe__NFe_000250887_07_43_31-nfe-orig.txt"), lido},
        {s("Unimake__Uninfe__NFe_2998-nfe-orig-v2.txt"), contagem("W02", 16)},
        {s("Unimake__Uninfe__NFe_2999-nfe-orig-v2.txt"), contagem("W02", 16)},
        {s("Unimake__Uninfe__NFe_Devolucao_00002.txt"), contagem("W02", 16)},
        {s("Unimake__Uninfe__NFe_Venda_00001.txt"), contagem("W02", 16)},
        {s("Unimake__Uninfe__NFe_Venda_para_o_Governo.txt"), lido},
        {s("Unimake__Uninfe__Nota_Fiscal_20265.txt"), lido},
        {s("Unimake__Uninfe__nfe-nfe-orig.txt"), contagem("I", 30)},
        {s("Unimake__Uninfe__novaVersao-nfe.txt"), recusado},
        {s("Unimake__Uninfe__versaoprouducao-nfe-orig.txt"), lido},
        {s("nfephp-org__nfephp__0008.txt"), lido},
        {s("nfephp-org__nfephp__0008_variant_trailing_pipe.txt"), lido},
        {s("nfephp-org__nfephp__35101158716523000119550010000000011003000000-nfe.txt"), lido},
        {s("nfephp-org__nfephp__NOTAFISCAL310.txt"), lido},
        {s("nfephp-org__sped-nfe__Multinota.txt"), lido},
        {s("nfephp-org__sped-nfe__NFe_55_400_1.txt"), contagem("A", 3)},
        {s("nfephp-org__sped-nfe__nfe_4.00_local_error.txt"), contagem("A", 3)},
        {s("nfephp-org__sped-nfe__nfe_4.00_local_v12_completa.txt"), contagem("A", 3)},
        {s("nfephp-org__sped-nfe__nfe_4.00_local_v12_extras.txt"), contagem("A", 3)},
        {s("nfephp-org__sped-nfe__nfe_4.00_local_v12_icms_variados.txt"), contagem("A", 3)},
        {s("nfephp-org__sped-nfe__nfe_errado.txt"), contagem("A", 3)},
        {s("nfephp-org__sped-nfe__nota_4.00_sebrae.txt"), lido},
    };
    // No name filter is given, because some samples end in .TXT and others in .txt and both kinds
    // have to be listed.
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    // Together with the lookup in the loop this compares the two sets both ways: the lookup finds
    // a file without an entry, the sizes reveal an entry without a file.
    EXPECT_EQ(files.size(), static_cast<qsizetype>(esperado.size()));
    std::map<QString, int> desfechos;
    for (const QString& f : files) {
        SCOPED_TRACE(f.toStdString());
        const auto e = esperado.find(f);
        // This has to be an ASSERT, since e->second is read further down and end() must not be
        // dereferenced. A sample without an entry therefore ends the test there, and the files
        // after it in name order are not tried.
        ASSERT_NE(e, esperado.end());
        TNFe nfe;
        const Leitura l = lerArquivo(nfe, dir.filePath(f));
        // Not read and no message means the text was not taken for a TXT document at all; not read
        // with a message means that reading began and stopped at a record or a field.
        const QString desfecho = l.lido ? lido : l.erro.isEmpty() ? recusado : l.erro;
        EXPECT_EQ(desfecho, e->second);
        // Counts what really happened, not what the table expects, so the summary is right even
        // when a comparison above has failed.
        ++desfechos[desfecho];
    }
    // The summary is for the person who runs the tests and decides nothing. The map is ordered by
    // message, so the empty key, printed as "read", comes first.
    for (const auto& [desfecho, n] : desfechos)
        std::cout << "  " << n << " x " << (desfecho.isEmpty() ? "read" : desfecho.toStdString()) << '\n';
}

// What the first item of a document must hold. The first item alone is spelled out because some
// samples are long, one with 149 items; the later ones are covered by the sums in Valores and by
// the check of each operation code.
struct Primeiro {
    const char* cfop;
    const char* vProd;
    const char* vDesc;
};

// One sample and the values read from it. Amounts are kept as text and go through valor before
// they are compared, which lets the table show them with two decimals as in the documents.
struct Valores {
    const char* arquivo;
    double versao;
    int nNF;
    // Text and not a number, because leading zeros count and one sample holds "XXXXXX" in this
    // place.
    const char* cnpjcpf;
    int itens;
    Primeiro primeiro;
    // The items' sums are separate from the totals because the reader takes both from the document
    // and they need not agree: the file with two documents has items worth 2000.00 and a total of
    // 1000.00.
    const char* somaVProd; // of the items
    const char* somaVDesc;
    const char* vProd; // the totals
    const char* vDesc;
    // Not derivable from the two totals above. With 860.22 and 17.20 it is the difference, 843.02,
    // but another sample has 1003.20 without discount and a vNF of 1153.68, and the one with no
    // product value has 5.00.
    const char* vNF;
};

// The files read, with their values: every one was checked against the document itself (the sum
// of its items, its invoice and tax lines). Where the items' sum differs from the totals, the file
// says so too: two documents in one file (the totals are the second one's), an example whose
// totals and invoice say 370.00 for an item of 78.00, a goods-free IPI complement, and a sample
// whose W02 of 20 fields puts 100.00 where no layout has vProd (the table's row reads it).
TEST(NFeRTXTSharedFixtures, FilesReadGiveTheValuesTheirDocumentsHold) {
    // Without this the first row would fail on a file that cannot be opened, and the run would
    // report an error in the reader.
    if (!QDir(sharedTxt()).exists())
        GTEST_SKIP() << "shared fixtures not found: " << sharedTxt().toStdString();
    // clang-format off
    const Valores cases[] = {
        {"Unimake__Uninfe__000001_01_01_05_08_2026-nfe-orig.txt",
         4, 1, "43209964000157", 1, {"5102", "236.00", "6.00"}, "236.00", "6.00", "236.00", "6.00", "230.00"},
        {"Unimake__Uninfe__0000072301054300027600116072026-NFE-orig.txt",
         4, 7, "23010543000276", 2, {"5102", "1.00", "0.00"}, "2.00", "0.00", "2.00", "0.00", "2.00"},
        {"Unimake__Uninfe__0000092301054300027600116072026-NFE-orig.txt",
         4, 9, "23010543000276", 2, {"5102", "1.00", "0.00"}, "2.00", "0.00", "2.00", "0.00", "2.00"},
        {"Unimake__Uninfe__0000112301054300027600116072026-NFE-orig.txt",
         4, 11, "23010543000276", 2, {"5102", "1.00", "0.00"}, "2.00", "0.00", "2.00", "0.00", "2.00"},
        {"Unimake__Uninfe__000017136_19041494000180_001_19_08_2026-nfe-orig.txt",
         4, 17136, "19041494000180", 1, {"5405", "880.00", "0.00"}, "880.00", "0.00", "880.00", "0.00", "880.00"},
        {"Unimake__Uninfe__0000690045585600015100131052014-NFE.TXT",
         3.1, 69, "00455856000151", 1, {"5102", "1.00", "0.00"}, "1.00", "0.00", "1.00", "0.00", "1.00"},
        {"Unimake__Uninfe__002310_01_01_31_07_2026-nfe-orig.txt",
         4, 2310, "43209964000157", 1, {"5405", "1748.00", "0.00"}, "1748.00", "0.00", "1748.00", "0.00", "1748.00"},
        {"Unimake__Uninfe__002320_01_01_17_08_2026-nfe.txt",
         4, 2320, "43209964000157", 1, {"5124", "4350.00", "0.00"}, "4350.00", "0.00", "4350.00", "0.00", "4350.00"},
        {"Unimake__Uninfe__046481_01391063000189_0_03_08_2026-nfe-orig.txt",
         4, 46481, "01391063000189", 20, {"5914", "30000.00", "0.00"},
         "532400.00", "0.00", "532400.00", "0.00", "532400.00"},
        {"Unimake__Uninfe__060218_32336224000165_001_06_08_2026-nfe-orig.txt",
         4, 60218, "32336224000165", 1, {"5102", "127.03", "0.00"}, "127.03", "0.00", "127.03", "0.00", "127.03"},
        {"Unimake__Uninfe__14222_43343052000335_1_31_7_2026-nfe-orig.txt",
         4, 14222, "43343052000335", 1, {"5922", "250.00", "0.00"}, "250.00", "0.00", "250.00", "0.00", "250.00"},
        {"Unimake__Uninfe__2140_01955703000136_4_8_2026-nfe-orig.txt",
         4, 2140, "01955703000136", 149, {"5904", "116.76", "0.00"},
         "45981.51", "0.00", "45981.51", "0.00", "45981.51"},
        {"Unimake__Uninfe__35260747498059000115550010004029951909226874-nfe-orig.txt",
         4, 402995, "47498059000115", 12, {"5405", "35.28", "0.70"}, "860.22", "17.20", "860.22", "17.20", "843.02"},
        {"Unimake__Uninfe__398_15528301000160_1_11_08_2026-NFE-orig.txt",
         4, 398, "15528301000160", 1, {"5102", "100.00", "0.00"}, "100.00", "0.00", "100.00", "0.00", "100.00"},
        {"Unimake__Uninfe__399_15528301000160_1_11_08_2026-NFE-orig.txt",
         4, 399, "15528301000160", 1, {"5101", "0.00", "0.00"}, "0.00", "0.00", "0.00", "0.00", "5.00"},
        {"Unimake__Uninfe__41260801182867000178550010001800011567804549-nfe-orig.txt",
         4, 180001, "01182867000178", 3, {"6101", "1351.25", "0.00"}, "4490.00", "0.00", "4490.00", "0.00", "4490.00"},
        {"Unimake__Uninfe__41260801182867000178550010001800811409310317-nfe.txt",
         4, 180081, "01182867000178", 1, {"6101", "5570.44", "0.00"}, "5570.44", "0.00", "5570.44", "0.00", "5570.44"},
        {"Unimake__Uninfe__41260806225442000112550010002455051903698959-nfe-orig.txt",
         4, 245505, "06225442000112", 1, {"5908", "979.12", "0.00"}, "979.12", "0.00", "979.12", "0.00", "979.12"},
        {"Unimake__Uninfe__58_78789542000182_4_8_2026-nfe-orig.txt",
         4, 58, "78789542000182", 30, {"5101", "112.20", "0.03"}, "5801.76", "0.27", "5801.76", "0.27", "5801.51"},
        {"Unimake__Uninfe__99999999999999999999999999999999999999999991-nfe.txt",
         4, 464, "08573659000149", 2, {"6108", "500.00", "0.00"}, "816.70", "0.00", "816.70", "0.00", "857.54"},
        {"Unimake__Uninfe__CST_000_CLASSTRIB_000001_NotaDebitoJuros.txt",
         4, 119698, "XXXXXX", 1, {"5949", "100.00", "0.00"}, "100.00", "0.00", "0.00", "0.00", "100.00"},
        {"Unimake__Uninfe__CST_SEM_CLASSTRIB_SEM_NotaCredito03Retorno_SemImpostoIBSCBS.txt",
         4, 1840, "99999999999999", 1, {"1102", "150.00", "0.00"}, "150.00", "0.00", "150.00", "0.00", "150.00"},
        {"Unimake__Uninfe__ComRespTec_001-nfe.TXT",
         4, 128475, "99999999999999", 1, {"5405", "78.00", "0.00"}, "78.00", "0.00", "370.00", "0.00", "370.00"},
        {"Unimake__Uninfe__ICMS_Monofasico-nfe.txt",
         4, 128475, "99999999999999", 1, {"5405", "78.00", "0.00"}, "78.00", "0.00", "370.00", "0.00", "370.00"},
        {"Unimake__Uninfe__JULISMAR-2007619-2007619-nfe.txt",
         2, 227, "00266889000158", 2, {"5405", "119.00", "0.00"}, "273.80", "0.00", "273.80", "0.00", "273.80"},
        {"Unimake__Uninfe__NFe_000250887_07_43_31-nfe-orig.txt",
         4, 250887, "11697594000310", 1, {"6923", "226.80", "0.00"}, "226.80", "0.00", "226.80", "0.00", "226.80"},
        {"Unimake__Uninfe__NFe_Venda_para_o_Governo.txt",
         4, 476, "11111111111111", 1, {"5102", "17.50", "0.00"}, "17.50", "0.00", "17.50", "0.00", "17.50"},
        {"Unimake__Uninfe__Nota_Fiscal_20265.txt",
         4, 20265, "08086135000123", 1, {"5556", "1003.20", "0.00"}, "1003.20", "0.00", "1003.20", "0.00", "1153.68"},
        {"Unimake__Uninfe__versaoprouducao-nfe-orig.txt",
         4, 95878, "05745483000177", 1, {"7101", "1200.00", "0.00"}, "1200.00", "0.00", "1200.00", "0.00", "1200.00"},
        {"nfephp-org__nfephp__0008.txt",
         2, 8, "58716523000119", 3, {"5101", "1823.61", "0.00"}, "5567.36", "0.00", "5567.36", "0.00", "5567.36"},
        {"nfephp-org__nfephp__0008_variant_trailing_pipe.txt",
         2, 8, "58716523000119", 3, {"5101", "1823.61", "0.00"}, "5567.36", "0.00", "5567.36", "0.00", "5567.36"},
        {"nfephp-org__nfephp__35101158716523000119550010000000011003000000-nfe.txt",
         2, 1, "58716523000119", 1, {"5122", "833.12", "0.00"}, "833.12", "0.00", "833.12", "0.00", "833.12"},
        {"nfephp-org__nfephp__NOTAFISCAL310.txt",
         3.1, 2, "71780456000160", 1, {"5101", "424.20", "0.00"}, "424.20", "0.00", "424.20", "0.00", "424.20"},
        {"nfephp-org__sped-nfe__Multinota.txt",
         3.1, 1, "58716523000119", 2, {"6101", "1000.00", "0.00"}, "2000.00", "0.00", "1000.00", "0.00", "1000.00"},
        {"nfephp-org__sped-nfe__nota_4.00_sebrae.txt",
         4, 122, "24915365000376", 1, {"5411", "18.08", "0.00"}, "18.08", "0.00", "18.08", "0.00", "18.08"},
    };
    // clang-format on
    for (const Valores& v : cases) {
        SCOPED_TRACE(v.arquivo);
        TNFe nfe;
        const Leitura l = lerArquivo(nfe, sharedTxt() + QLatin1Char('/') + s(v.arquivo));
        // A file that is not read ends the whole test, because the values below would then come
        // from a partly filled object.
        ASSERT_TRUE(l.lido) << l.erro.toStdString();
        // The version is a double and 3.1 has no exact binary form, so the comparison allows a few
        // units in the last place.
        EXPECT_DOUBLE_EQ(nfe.infNFe.Versao, v.versao);
        EXPECT_EQ(nfe.Ide.nNF, v.nNF);
        EXPECT_EQ(nfe.Emit.CNPJCPF, s(v.cnpjcpf));
        // An ASSERT, because the lines below take Items(0). Each row of the table expects at least
        // one item, so a matching count means the first one exists.
        ASSERT_EQ(nfe.Det.Count(), v.itens);
        EXPECT_EQ(nfe.Det.Items(0).Prod.CFOP, s(v.primeiro.cfop));
        EXPECT_EQ(nfe.Det.Items(0).Prod.vProd, valor(v.primeiro.vProd));
        EXPECT_EQ(nfe.Det.Items(0).Prod.vDesc, valor(v.primeiro.vDesc));
        Amount somaVProd, somaVDesc;
        // The only loop over all the items: it adds up the sums and tests the operation code of
        // each. The pattern wants four digits beginning with 1 to 7, so "5102" passes while an
        // empty field or a unit such as "UN" does not.
        for (int i = 0; i < nfe.Det.Count(); ++i) {
            const TProd& prod = nfe.Det.Items(i).Prod;
            somaVProd += prod.vProd;
            somaVDesc += prod.vDesc;
            // A field read from a wrong position shows first in the fiscal operation code.
            EXPECT_TRUE(QRegularExpression(s("^[1-7][0-9]{3}$")).match(prod.CFOP).hasMatch())
                << i << ": " << prod.CFOP.toStdString();
        }
        // A wrong amount in a later item shows here though the table does not list it. One sample
        // with three items gives 1823.61 + 975.17 + 2768.58 = 5567.36.
        EXPECT_EQ(somaVProd, valor(v.somaVProd));
        EXPECT_EQ(somaVDesc, valor(v.somaVDesc));
        // These come from the document's own totals and are not computed from the items, so an
        // error in reading the totals record shows here even when the sums above are right.
        EXPECT_EQ(nfe.Total.ICMSTot.vProd, valor(v.vProd));
        EXPECT_EQ(nfe.Total.ICMSTot.vDesc, valor(v.vDesc));
        EXPECT_EQ(nfe.Total.ICMSTot.vNF, valor(v.vNF));
    }
}

// The files the tables read before the later rows existed read the same, field by field (the
// identifier now without the version line's final bar).
TEST(NFeRTXTSharedFixtures, FilesTheTablesReadAloneReadTheSame) {
    if (!QDir(sharedTxt()).exists())
        GTEST_SKIP() << "shared fixtures not found: " << sharedTxt().toStdString();
    // These files are in the value table too; here the identifier, the issuer's name and each item
    // are compared as well. The first two rows differ only in the file name: the variant with the
    // trailing bar must give the same document, identifier included.
    const Esperado cases[] = {
        {"nfephp-org__nfephp__0008.txt",
         2,
         "NFe35110258716523000119550010000000081227046732",
         8,
         "58716523000119",
         "FIMATEC TEXTIL LTDA",
         {{"5101", "1823.61", "0"}, {"5101", "975.17", "0"}, {"5101", "2768.58", "0"}},
         "5567.36",
         "0",
         "5567.36"},
        {"nfephp-org__nfephp__0008_variant_trailing_pipe.txt",
         2,
         "NFe35110258716523000119550010000000081227046732",
         8,
         "58716523000119",
         "FIMATEC TEXTIL LTDA",
         {{"5101", "1823.61", "0"}, {"5101", "975.17", "0"}, {"5101", "2768.58", "0"}},
         "5567.36",
         "0",
         "5567.36"},
        // B, I and W02 without their optional last fields: the same positions as the table's rows.
        {"Unimake__Uninfe__JULISMAR-2007619-2007619-nfe.txt",
         2,
         "NFe35100900266889000158550040000002271416110698",
         227,
         "00266889000158",
         "ALMEIDA SACARIAS LTDA",
         {{"5405", "119.00", "0"}, {"5405", "154.80", "0"}},
         "273.80",
         "0",
         "273.80"},
        {"Unimake__Uninfe__0000690045585600015100131052014-NFE.TXT",
         3.1,
         "",
         69,
         "00455856000151",
         "V SOUZA COMERCIO",
         {{"5102", "1.00", "0"}},
         "1.00",
         "0",
         "1.00"},
        {"nfephp-org__nfephp__NOTAFISCAL310.txt",
         3.1,
         "NFe35150271780456000160550010000000021800700082",
         2,
         "71780456000160",
         "PLASTFOAM IND. E COM DE PLASTICOS LTDA",
         {{"5101", "424.20", "0"}},
         "424.20",
         "0",
         "424.20"},
        {"nfephp-org__sped-nfe__nota_4.00_sebrae.txt",
         4,
         "NFe52180824915365000376550550000001221000001224",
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
         "NFe35151258716523000119550010000000011001800826",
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
        // A new TNFe for each file matters here: as the last row shows, a second document read
        // into the same object adds its items to those already there.
        const Leitura l = lerArquivo(nfe, sharedTxt() + QLatin1Char('/') + s(e.arquivo));
        EXPECT_TRUE(l.lido);
        EXPECT_TRUE(l.erro.isEmpty()) << l.erro.toStdString();
        expectDocument(nfe, e);
    }
}

TEST(NFeRTXTSharedFixtures, AFileStopsAtTheFirstRecordWithoutARowAndKeepsWhatCameBefore) {
    if (!QDir(sharedTxt()).exists())
        GTEST_SKIP() << "shared fixtures not found: " << sharedTxt().toStdString();
    // How far each read came can be told from the values: a number and a name mean that the
    // records holding them were taken before the stop, while 0 and an empty name mean that it
    // stopped ahead of them. erro is a QString and not a literal because contagem builds it at run
    // time.
    const struct {
        const char* arquivo;
        QString erro;
        int nNF;
        const char* xNome;
        int itens;
    } cases[] = {
        // A 3.10 NFC-e: its C02 carries a second field no layout has; its W02 (after it) has the 2.00
        // order, which the 3.10 row would read with vProd 0.00 and the tax total as vNF.
        {"Unimake__Uninfe__000027_34792135000159_001_14_08_2014-nfe.txt", contagem("C02", 2), 27, "A. G. ARAUJO EPP",
         0},
        // An I record of 20 fields (NVE after NCM, the purchase order and FCI left out): CFOP is its 7th
        // field, where the rows of 3.10 have the unit.
        {"Unimake__Uninfe__011-20150211-VYDKS-55_0042582_91663815000106_001_11_02_2015-nfe.txt", contagem("I", 20),
         42582, "COMPUMAQ - WERNER INF. LTDA", 1},
        // A version line with a third field: a layout of its own, whose W02 of 23 fields has the
        // standard's 23-field order in no place.
        {"nfephp-org__sped-nfe__nfe_4.00_local_v12_completa.txt", contagem("A", 3), 0, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arquivo);
        TNFe nfe;
        const Leitura l = lerArquivo(nfe, sharedTxt() + QLatin1Char('/') + s(c.arquivo));
        EXPECT_FALSE(l.lido);
        // The whole message is compared, so a stop at another record, or at the same one with
        // another count, fails too.
        EXPECT_EQ(l.erro, c.erro);
        // Values read before the stop stay in the object; the reader does not clear it. A caller
        // must look at lido before using the document, since a number and an issuer may be there
        // without any totals.
        EXPECT_EQ(nfe.Ide.nNF, c.nNF);
        EXPECT_EQ(nfe.Emit.xNome, s(c.xNome));
        ASSERT_EQ(nfe.Det.Count(), c.itens);
        for (int i = 0; i < nfe.Det.Count(); ++i)
            EXPECT_TRUE(nfe.Det.Items(i).Prod.CFOP.isEmpty());
        // The total is still zero, which shows that reading ended at the refused record. Had the
        // reader merely passed over it and gone on, a later totals record could have filled this
        // in.
        EXPECT_EQ(nfe.Total.ICMSTot.vNF, valor("0"));
    }

    TNFe vazio; // a file that starts with an empty line fails the header test
    // The first test lists this file as declined, that is, not read and without a message.
    EXPECT_FALSE(lerArquivo(vazio, sharedTxt() + s("/Unimake__Uninfe__novaVersao-nfe.txt")).lido);
    // A declined text leaves the number at 0, as in a new object, unlike a read that stops midway
    // and keeps what it had.
    EXPECT_EQ(vazio.Ide.nNF, 0);
}

} // namespace
