#include "tests/support/FbTestDatabase.h"

#include "db/DataModule.h"
#include "db/Schemas.h"
#include "db/Startup.h"
#include "tests/support/TempHome.h"
#include "util/IniFile.h"

#include <gtest/gtest.h>

#include <QDir>

using testsupport::FbTestDatabase;

namespace {

const QString kBackOffice =
    db::schemas::backOffice() +
    QStringLiteral("insert into empresa (codigo, nome, cpf_cgc) values (1, 'Mercado São José', '12.345.678/0001-95');");

} // namespace

TEST(DataModule, TerminalListHoldsActiveRowsInRegistryOrder) {
    VEXILO_REQUIRE_FB_SERVER();
    FbTestDatabase keru(QStringLiteral("keru"), kBackOffice);
    FbTestDatabase frente(QStringLiteral("frente"),
                          db::schemas::pointOfSale() + QStringLiteral("insert into vendas (cod_ven) values (10);"));
    keru.exec(QStringLiteral("insert into terminal values (3, 'CAIXA 03', ?, null)"), {frente.connectionName()});
    keru.exec(QStringLiteral("insert into terminal values (1, 'CAIXA 01', 'x:/a.fdb', 'NAO');"
                             "insert into terminal values (2, 'CAIXA 02', 'x:/b.fdb', 'SIM');"
                             "insert into terminal values (4, 'CAIXA 04', 'x:/c.fdb', 'nao');"
                             "insert into terminal values (0, 'CAIXA 00', 'x:/d.fdb', 'Nao');"));
    TDM dm;
    keru.configure(dm.IbConexaoNFe);
    dm.IbConexaoNFe.open();
    dm.OpenTerminalList();
    ASSERT_EQ(dm.DSTerminal.rows.size(), 2u);
    EXPECT_EQ(dm.DSTerminal.rows[0].TERMINAL, QStringLiteral("CAIXA 01"));
    EXPECT_EQ(dm.DSTerminal.rows[1].TERMINAL, QStringLiteral("CAIXA 03"));
    EXPECT_EQ(dm.DSTerminal.Terminal(), QStringLiteral("CAIXA 01"));

    dm.DSTerminal.current = 1;
    dm.DB_FRENTE.setPassword(testsupport::fbPassword());
    dm.ConnectFrente();
    EXPECT_TRUE(dm.TransfFrente.active());
    dm.QVenNFCe.open(); // the statement held at creation
    EXPECT_EQ(dm.QVenNFCe.fieldAsInteger(QStringLiteral("cod_ven")), 10);
}

TEST(DataModule, EmptyTerminalListReadsEmptyText) {
    TerminalList list;
    EXPECT_EQ(list.Terminal(), QString());
    EXPECT_EQ(list.Endereco(), QString());
}

TEST(Startup, ConfIniBranch) {
    VEXILO_REQUIRE_FB_SERVER();
    FbTestDatabase keru(QStringLiteral("keru"), kBackOffice);
    testsupport::TempHome home;
    const IniFile ini(home.file(QStringLiteral("Conf.ini")));
    struct Case {
        const char* label;
        QString value; // null: no Conf.ini at all
        bool connects;
    };
    const Case cases[] = {
        {"no Conf.ini", QString(), false},
        {"empty Caminho_Dados", QStringLiteral(""), false},
        {"a database the server refuses", testsupport::fbHost() + QStringLiteral(":/nonexistent/keru.fdb"), false},
        {"the back-office database", keru.connectionName(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (!c.value.isNull())
            ini.WriteString(QStringLiteral("DADOS"), QStringLiteral("Caminho_Dados"), c.value);
        TDM dm;
        EXPECT_EQ(ConnectFromConfIni(dm), c.connects);
        EXPECT_EQ(dm.IbConexaoNFe.connected(), c.connects);
    }
}
