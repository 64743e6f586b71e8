/*
 * Reads small TXT invoices into a TNFe and compares what arrives there with values written out in
 * the tests. The document tests go from a fixture on disk through lerArquivo to expectDocument,
 * while the coverage test goes the other way, from the rows of TxtLayouts::LaterRows to the
 * records found in the fixture directory. The last test feeds documents of four versions to ler
 * from several threads at once. Each read gets a TNFe of its own, so no result depends on an
 * earlier read.
 */
#include "tests/nfe_txt/TxtTestSupport.h"

#include "nfe/TxtLayouts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <tuple>
#include <vector>

using namespace txttest;

namespace {

QString s(const char* text) {
    return QString::fromUtf8(text);
}

// ---- Our own fixtures ----------------------------------------------------------------------------

QString ownFixture(const char* name) {
    // The macro has to expand to a string literal, because it is joined with "/nfe_txt/" at
    // compile time.
    return QStringLiteral(VEXILO_TEST_FIXTURES "/nfe_txt/") + s(name);
}

TEST(NFeRTXTOwnFixtures, NFCe400WithThreeItems) {
    TNFe nfe;
    const Leitura l = lerArquivo(nfe, ownFixture("nfce_65_400.txt"));
    ASSERT_TRUE(l.erro.isEmpty()) << l.erro.toStdString();
    EXPECT_TRUE(l.lido);
    // The figures agree with each other: 51.80 + 8.49 + 28.50 = 88.79, the discounts 1.80 + 0.50 =
    // 2.30, and 88.79 - 2.30 = 86.49.
    expectDocument(nfe, {"nfce_65_400.txt",
                         4,
                         "NFe35240512345678000195650010000012341000012347",
                         1234,
                         "12345678000195",
                         "MERCADO EXEMPLO LTDA",
                         {{"5102", "51.80", "1.80"}, {"5102", "8.49", "0"}, {"5405", "28.50", "0.50"}},
                         "88.79",
                         "2.30",
                         "86.49"});
}

// Each later row read from a document that carries it (tests/fixtures/nfe_txt/README.md).
TEST(NFeRTXTOwnFixtures, DocumentsWithTheLaterRowsReadTheirValues) {
    // The document numbers run 11, 22 to 77, so a value taken from the wrong file shows at once.
    // The last amount is usually the products less the discount, but not in the fifth case:
    // 1743.25 - 10.00 gives 1733.25 and the document says 1820.41.
    const Esperado cases[] = {
        {"nfe_110_campos_finais_omitidos.txt",
         1.1,
         "",
         11,
         "12345678000195",
         "LOJA EXEMPLO UM LTDA",
         {{"5102", "13.50", "0.50"}},
         "13.50",
         "0.50",
         "13.00"},
        {"nfe_200_campos_finais_omitidos.txt",
         2,
         "",
         22,
         "12345678000195",
         "LOJA EXEMPLO DOIS LTDA",
         {{"5405", "119.00", "1.00"}, {"6102", "154.80", "0"}},
         "273.80",
         "1.00",
         "272.80"},
        {"nfce_310_sem_contingencia.txt",
         3.1,
         "",
         33,
         "12345678000195",
         "MERCADO EXEMPLO TRES LTDA",
         {{"5102", "10.00", "0.40"}},
         "10.00",
         "0.40",
         "9.60"},
        {"nfe_400_intermediador_cbenef.txt",
         4,
         "NFe35240500012345678909550010000000441000000441",
         44,
         "12345678909",
         "PRODUTOR EXEMPLO QUATRO",
         {{"5101", "37.50", "1.50"}, {"5102", "14.50", "0"}},
         "52.00",
         "1.50",
         "50.50"},
        {"nfe_400_ordem_do_schema.txt",
         4,
         "NFe41260812345678000195550010000000551000000551",
         55,
         "12345678000195",
         "INDUSTRIA EXEMPLO CINCO LTDA",
         {{"6101", "1351.25", "10.00"}, {"6101", "392.00", "0"}},
         "1743.25",
         "10.00",
         "1820.41"},
        {"nfe_400_reforma_tributaria.txt",
         4,
         "NFe35260812345678000195550010000000661000000661",
         66,
         "12345678000195",
         "METALURGICA EXEMPLO SEIS LTDA",
         {{"5124", "4350.00", "25.00"}},
         "4350.00",
         "25.00",
         "4325.00"},
        {"nfce_400_reforma_sem_entrega.txt",
         4,
         "",
         77,
         "12345678000195",
         "SUPERMERCADO EXEMPLO SETE LTDA",
         {{"5102", "49.80", "0.80"}},
         "49.80",
         "0.80",
         "49.00"},
    };
    for (const Esperado& e : cases) {
        SCOPED_TRACE(e.arquivo);
        TNFe nfe;
        const Leitura l = lerArquivo(nfe, ownFixture(e.arquivo));
        // EXPECT rather than ASSERT, so that one bad document does not keep the remaining ones
        // from being checked.
        EXPECT_TRUE(l.lido);
        EXPECT_TRUE(l.erro.isEmpty()) << l.erro.toStdString();
        expectDocument(nfe, e);
    }
}

// The field count of a line as the layout counts it: a final bar closes the last field, and
// blanks after it are no field.
int camposDe(QString linha) {
    // Code 32 and below takes in tabs and control characters as well as the space; the parameter
    // is a copy, so the caller's line stays whole.
    while (!linha.isEmpty() && linha.back().unicode() <= 32)
        linha.chop(1);
    // "B|35|1|" has three bars and "B|35|1" has two, and both count as two fields. A line without
    // bars, the empty one included, counts as zero.
    const int barras = static_cast<int>(linha.count(QLatin1Char('|')));
    return linha.endsWith(QLatin1Char('|')) ? barras - 1 : barras;
}

TEST(NFeRTXTOwnFixtures, EveryLaterRowIsCarriedByAnOwnDocument) {
    std::set<std::tuple<QString, QString, int>> carried; // version, record ID, field count
    const QDir dir(QStringLiteral(VEXILO_TEST_FIXTURES "/nfe_txt"));
    for (const QString& f : dir.entryList({QStringLiteral("*.txt")}, QDir::Files)) {
        QFile file(dir.filePath(f));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Latin-1 maps each byte to one character, so accented text cannot upset the bar count.
        // The pattern tries \r\n first; otherwise a Windows line end would split twice and leave
        // an empty line between records.
        const QStringList linhas = QString::fromLatin1(file.readAll()).split(QRegularExpression(s("\\r\\n|\\r|\\n")));
        ASSERT_GE(linhas.size(), 2);
        // The second line is the version record: from "A|4.00|" this takes "4.00". That version is
        // applied to all records of the file, so a fixture must not mix versions.
        const QString versao = linhas[1].mid(2, 4);
        for (qsizetype i = 1; i < linhas.size(); ++i)
            carried.emplace(versao, linhas[i].section(QLatin1Char('|'), 0, 0).toUpper(), camposDe(linhas[i]));
    }
    int rows = 0;
    for (const char* versao : {"1.10", "2.00", "3.10", "4.00"}) {
        for (const QString& row : TxtLayouts::LaterRows(s(versao))) {
            // What stands up to the first '>' is dropped; without a '>' indexOf gives -1 and the
            // row is kept from its start.
            const QString written = row.mid(row.indexOf(QLatin1Char('>')) + 1).trimmed();
            const QString id = written.section(QLatin1Char('|'), 0, 0);
            // Bars are counted here without the correction camposDe makes, so the two counts meet
            // only for rows written without a final bar. The ID must be in upper case too, since
            // the carried ones were converted.
            const int campos = static_cast<int>(written.count(QLatin1Char('|')));
            EXPECT_TRUE(carried.count({s(versao), id, campos})) << versao << " " << id.toStdString() << " " << campos;
            ++rows;
        }
    }
    // Fixes the number of rows, so the test cannot pass on empty lists. A new later row needs a
    // fixture that carries it and a new number here.
    EXPECT_EQ(rows, 27);
}

TEST(NFeRTXTOwnFixtures, BadIssueDateGivesTheConversionError) {
    TNFe nfe;
    const Leitura l = lerArquivo(nfe, ownFixture("nfce_65_400_dhemi_invalido.txt"));
    // The month is 13, and the message quotes the field's text as it stands in the document.
    EXPECT_EQ(l.erro, s("Erro ao ler o campo dhEmi. Conteúdo inválido = 2024-13-17T10:30:00-03:00"));
    // The number is kept although the read failed, and no item was created.
    EXPECT_EQ(nfe.Ide.nNF, 1235);
    EXPECT_EQ(nfe.Det.Count(), 0);
}

TEST(NFeRTXTOwnFixtures, ReadersOnSeveralThreadsGiveTheSameDocuments) {
    QFile file(ownFixture("nfce_65_400.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QString c = registro("C", kC, {{1, "EMIT"}});
    const QByteArray versions[] = {
        documento("1.10", QStringList{s("B|35|1|V|0|55|1|11|||1|1|1|1|1|2|1|0|1.0|"), registro("C", 6, {{1, "EMIT"}}),
                                      s("H|1|"), registro("I", 18, {{1, "P"}, {3, "X"}, {6, "G"}, {7, "5102"}})}),
        documento("2.00", QStringList{registro("B", kB200, {{7, "22"}}), c, s("H|1|"),
                                      registro("I", kI200, {{1, "P"}, {3, "X"}, {6, "5102"}})}),
        documento("3.10", QStringList{registro("B", 23, {{7, "33"}}), c, s("H|1|"),
                                      registro("I", kI200, {{1, "P"}, {3, "X"}, {6, "5102"}})}),
        bytes};
    std::vector<std::thread> threads;
    // One counter for each thread, sized before the threads start: each writes only its own
    // element, so no lock is needed.
    std::vector<int> falhas(4, 0);
    for (int t = 0; t < 4; ++t) {
        // t is copied because the loop goes on changing it; the rest is captured by reference and
        // lives until the joins below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                TNFe nfe;
                // The shift by t makes the threads read different versions at the same time:
                // thread 2 takes 2, 3, 0, 1 and so on.
                const Leitura l = ler(nfe, versions[(t + i) % 4]);
                const int esperado[] = {11, 22, 33, 1234};
                // The order matters: Items(0) is reached only after a successful read with the
                // right number.
                if (!l.lido || nfe.Ide.nNF != esperado[(t + i) % 4] ||
                    nfe.Det.Items(0).Prod.CFOP != QStringLiteral("5102"))
                    ++falhas[t];
            }
        });
    }
    // The joins come before the counters are read and before the locals the threads refer to go
    // away.
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(falhas, std::vector<int>(4, 0));
}

} // namespace
