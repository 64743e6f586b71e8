// The demo installation: written by vexilo-demo, opened by the embedded engine as the program opens
// it (Conf.ini, terminal list, point-of-sale database), its documents read by the NF-e readers.
#include "db/DataModule.h"
#include "nfe/NFeRTXT.h"
#include "nfe/NotasFiscais.h"
#include "util/IniFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <map>

namespace {

// The installation is generated once and shared by all tests of the suite, so a test that changed
// its files would affect those that run after it. Each test makes its own TDM and connects it
// anew.
class DemoInstallation : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new QTemporaryDir;
        QProcess p;
        p.start(QStringLiteral(VEXILO_DEMO_EXE),
                {QStringLiteral("--out"), s_dir->path(), QStringLiteral("--sales"), QStringLiteral("300"),
                 QStringLiteral("--month"), QStringLiteral("2026-02")});
        p.waitForFinished(300000);
        // Both streams are kept so that SetUp can show what the program printed when a test cannot
        // start.
        s_output = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        s_ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    static void TearDownTestSuite() {
        // Deleting the object also removes the folder from disk. Each TDM is local to its test, so
        // it has been destroyed by then.
        delete s_dir;
        s_dir = nullptr;
    }
    // With s_ok false, each test fails here with the program's output instead of stumbling over
    // absent files.
    void SetUp() override { ASSERT_TRUE(s_ok) << s_output.toStdString(); }

    static QString path(const QString& name) { return QDir(s_dir->path()).filePath(name); }

    // Opens the installation as the program does, embedded only.
    static void connect(TDM& dm) {
        // The order matters: each connection gets its settings before it is opened, and the
        // back-office database is open before the terminal list is loaded. The database path comes
        // from Conf.ini, so a wrong entry there also breaks the tests that connect.
        const IniFile ini(path(QStringLiteral("Conf.ini")));
        dm.IbConexaoNFe.setEmbeddedOnly(true);
        dm.IbConexaoNFe.setPassword(QString());
        dm.IbConexaoNFe.setDatabaseName(ini.ReadString(QStringLiteral("DADOS"), QStringLiteral("Caminho_Dados")));
        dm.IbConexaoNFe.open();
        dm.OpenTerminalList();
        dm.DB_FRENTE.setEmbeddedOnly(true);
        dm.DB_FRENTE.setPassword(QString());
        dm.ConnectFrente();
    }

    // Static because SetUpTestSuite runs without a fixture object, and gtest builds a new object
    // for each test.
    static QTemporaryDir* s_dir;
    static QString s_output;
    static bool s_ok;
};

QTemporaryDir* DemoInstallation::s_dir = nullptr;
QString DemoInstallation::s_output;
bool DemoInstallation::s_ok = false;

} // namespace

TEST_F(DemoInstallation, ConfIniNamesTheDatabaseTheFolderAndTheMonth) {
    const IniFile ini(path(QStringLiteral("Conf.ini")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("DADOS"), QStringLiteral("Caminho_Dados")),
              path(QStringLiteral("keru.fdb")));
    // The trailing slash is part of the expected value.
    EXPECT_EQ(ini.ReadString(QStringLiteral("NFE"), QStringLiteral("CAMINHOIMP_NFCe")),
              path(QStringLiteral("xml")) + QLatin1Char('/'));
    // Dates are day/month/year: the month 2026-02 gives 01/02/2026 to 28/02/2026, as 2026 is not a
    // leap year.
    EXPECT_EQ(ini.ReadString(QStringLiteral("NFE"), QStringLiteral("DATA_INI")), QStringLiteral("01/02/2026"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("NFE"), QStringLiteral("DATA_FIN")), QStringLiteral("28/02/2026"));
}

TEST_F(DemoInstallation, EmbeddedEngineOpensTheBackOfficeAndTheFirstTerminal) {
    TDM dm;
    connect(dm);
    // Fatal, because the checks below read the current terminal, which needs a loaded list.
    ASSERT_EQ(dm.DSTerminal.rows.size(), 2u); // CAIXA 03 is deactivated
    EXPECT_EQ(dm.DSTerminal.Terminal(), QStringLiteral("CAIXA 01"));
    EXPECT_EQ(dm.DSTerminal.Endereco(), path(QStringLiteral("frente01.fdb")));

    dm.IBEmpresa.setSQL(QStringLiteral("select * from empresa"));
    dm.IBEmpresa.open();
    EXPECT_EQ(dm.IBEmpresa.fieldAsString(QStringLiteral("nome")), QStringLiteral("Supermercado São João Ltda"));
    EXPECT_EQ(dm.IBEmpresa.fieldAsString(QStringLiteral("CPF_CGC")), QStringLiteral("12345678000195"));

    // Every sale's total is the sum of its items' net values.
    dm.QVenNFCe.setSQL(QStringLiteral(
        "select count(*) as n from vendas c where c.total_ven <> (select coalesce(sum(trunc(i.quant*i.valor,2)"
        "-i.desconto-i.RATEIO_VALORDESC), 0) from itens_venda i where i.cod_ven = c.cod_ven and i.cancelado = 0)"));
    dm.QVenNFCe.open();
    // Zero means no sale disagrees. Each product is cut to two decimals before the discounts come
    // off, so 3 x 1.999 = 5.997 counts as 5.99. Cancelled items are left out, and coalesce turns
    // the sum of a sale with no remaining items into 0, since a comparison with NULL would never
    // count it.
    EXPECT_EQ(dm.QVenNFCe.fieldAsInteger(QStringLiteral("n")), 0);

    dm.QVenNFCe.setSQL(QStringLiteral("select count(distinct CFOP_VENDAS_CF_EST_V) as n from itens_venda"));
    dm.QVenNFCe.open();
    EXPECT_GE(dm.QVenNFCe.fieldAsInteger(QStringLiteral("n")), 4);
}

TEST_F(DemoInstallation, DocumentsMatchTheirSalesExceptThePlantedOnes) {
    TDM dm;
    connect(dm);
    dm.QVenNFCe.setSQL(QStringLiteral("select nfce_num, total_ven from vendas where NFCE_PROTOCOLO is not null"));
    dm.QVenNFCe.open();
    // Keyed by document number, so that a file can be matched to its sale by the number inside it,
    // not by its name.
    std::map<int, Amount> totals;
    for (; !dm.QVenNFCe.eof(); dm.QVenNFCe.next())
        totals[static_cast<int>(dm.QVenNFCe.fieldAsInteger(QStringLiteral("nfce_num")))] =
            dm.QVenNFCe.fieldAsAmount(QStringLiteral("total_ven"));

    const QDir xml(path(QStringLiteral("xml")));
    const QStringList files = xml.entryList({QStringLiteral("*.xml")}, QDir::Files);
    EXPECT_EQ(static_cast<size_t>(files.size()), totals.size() - 1); // one authorised sale lacks its file
    int differing = 0, txt = 0;
    for (const QString& name : files) {
        // Declared inside the loop so that nothing read from one file lingers into the next.
        TNFe fromTxt;
        TNFeRTXT reader(fromTxt);
        reader.CarregarArquivo(xml.filePath(name));
        TNotasFiscais notas;
        const TNFe* nfe = &fromTxt;
        // The text reader goes first; a file it does not accept is loaded as XML. The extension
        // does not decide, as one of the *.xml files holds the text form.
        if (reader.LerTxt()) {
            ++txt;
        } else {
            ASSERT_TRUE(notas.LoadFromFile(xml.filePath(name))) << name.toStdString();
            // Points into notas, which is declared outside this branch so that it outlives the
            // checks below.
            nfe = &notas.Items(0).NFe();
        }
        EXPECT_EQ(nfe->Emit.CNPJCPF, QStringLiteral("12345678000195"));
        // Must come before the lookup below, because operator[] would quietly add an entry for an
        // unknown number.
        ASSERT_TRUE(totals.count(nfe->Ide.nNF)) << nfe->Ide.nNF;
        if (nfe->Total.ICMSTot.vNF != totals[nfe->Ide.nNF])
            ++differing;
    }
    EXPECT_EQ(txt, 1);
    // Differences are counted instead of failing at the first, since exactly three documents are
    // meant to disagree with their sales.
    EXPECT_EQ(differing, 3);
}
