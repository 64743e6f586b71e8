// The page's part of the main window's show handler, against the test Firebird server.
#include "tests/nfce/PosFixture.h"

#include "util/IniFile.h"
#include "util/Paths.h"
#include "util/Regional.h"

#include <gtest/gtest.h>

using namespace nfcetest;

namespace {

// The company name here is the text the tests expect in StatusPanel0.
const QString kEmpresa =
    QStringLiteral("insert into EMPRESA (CODIGO, NOME, CPF_CGC) values (1, 'MERCADO BOA VISTA', '12345678000190');");

// A page connected to a back office holding `terminals` and `empresa`.
struct ShowFixture {
    // The data module is connected before a test calls Show, since these tests call it with its
    // default options and expect data from the back office.
    ShowFixture(const QString& terminals, const QString& empresa)
        : backOffice(QStringLiteral("retaguarda"), backOfficeScript(terminals, empresa)) {
        backOffice.configure(f.dm.IbConexaoNFe);
        f.dm.IbConexaoNFe.open();
    }
    // Most tests need just one active terminal, so this form supplies it and lets a test vary the
    // company alone.
    explicit ShowFixture(const QString& empresa = kEmpresa)
        : ShowFixture(QStringLiteral("insert into TERMINAL (TERMINAL, ENDERECO, DESATIVAR, NREG) values ('CAIXA01', "
                                     "'x:/frente.fdb', 'NAO', 1);"),
                      empresa) {}
    // Call it before Show, which reads these keys. The value is decoded as UTF-8, so a text such
    // as "março" reaches the file intact.
    void store(const char* key, const char* value) {
        IniFile(paths::confIni())
            .WriteString(QStringLiteral("NFE"), QString::fromLatin1(key), QString::fromUtf8(value));
    }
    QString period() const {
        return regional::formatDate(f.page.input.DTi) + QStringLiteral(" - ") + regional::formatDate(f.page.input.DTf);
    }

    // Declared before the page fixture on purpose of order: members are destroyed in reverse, so
    // the connection held by f goes away before the test database does.
    testsupport::FbTestDatabase backOffice;
    PageFixture f;
};

} // namespace

// January checks the step back over the year's end, and March 2024 the 29 days of a leap February.
// The second Show on the same page must compute the period anew and not keep the first one.
TEST(FormShow, DefaultPeriodIsThePreviousCalendarMonth) {
    VEXILO_REQUIRE_FB_SERVER();
    ShowFixture s;
    s.f.page.view.Memo1 << QStringLiteral("old line");
    s.f.page.Show(QDate(2026, 1, 15));
    EXPECT_EQ(s.period(), QStringLiteral("01/12/2025 - 31/12/2025"));
    EXPECT_TRUE(s.f.page.view.Memo1.isEmpty());
    s.f.page.Show(QDate(2024, 3, 10));
    EXPECT_EQ(s.period(), QStringLiteral("01/02/2024 - 29/02/2024"));
    EXPECT_TRUE(s.f.messages().isEmpty());
}

// Each bound falls back on its own. With only the start stored, the end stays at the default for
// January 2026, 31/12/2025, even though it lies before the start.
TEST(FormShow, StoredStartWithoutStoredEnd) {
    VEXILO_REQUIRE_FB_SERVER();
    ShowFixture s;
    s.store("DATA_INI", "05/01/2026");
    s.f.page.Show(QDate(2026, 1, 15));
    EXPECT_EQ(s.period(), QStringLiteral("05/01/2026 - 31/12/2025"));
}

// A stored bound that is no date counts as absent: its default stays, a message names the key, and
// the rest of the show handler runs.
TEST(FormShow, UnreadableStoredDateIsSaidAndLeftOut) {
    VEXILO_REQUIRE_FB_SERVER();
    struct Case {
        const char* ini;
        const char* fin;
        const char* period;
        std::vector<const char*> messages;
    };
    // The cases cover a day that does not exist, a month 13 in day/month order, and texts in
    // another form, including an ISO date. A null fin leaves the key unwritten, and an absent key
    // gives no message. With two bad bounds, the message for DATA_INI comes first.
    const Case cases[] = {
        {"31/02/2026",
         nullptr,
         "01/12/2025 - 31/12/2025",
         {"Conf.ini, [NFE] DATA_INI: \"31/02/2026\" não é uma data; vale o período padrão."}},
        {"05/01/2026",
         "1/13/2026",
         "05/01/2026 - 31/12/2025",
         {"Conf.ini, [NFE] DATA_FIN: \"1/13/2026\" não é uma data; vale o período padrão."}},
        {"março",
         "2026-03-31",
         "01/12/2025 - 31/12/2025",
         {"Conf.ini, [NFE] DATA_INI: \"março\" não é uma data; vale o período padrão.",
          "Conf.ini, [NFE] DATA_FIN: \"2026-03-31\" não é uma data; vale o período padrão."}},
    };
    for (const Case& c : cases) {
        ShowFixture s;
        s.store("DATA_INI", c.ini);
        if (c.fin)
            s.store("DATA_FIN", c.fin);
        s.f.page.Show(QDate(2026, 1, 15));
        EXPECT_EQ(s.period(), QString::fromUtf8(c.period)) << c.ini;
        QStringList messages;
        for (const char* m : c.messages)
            messages << QString::fromUtf8(m);
        EXPECT_EQ(s.f.messages(), messages) << c.ini;
        // messages() mixes plain messages with errors, so this checks separately that none of them
        // was raised as an error.
        EXPECT_TRUE(s.f.host.Texts(HeadlessHost::Kind::Error).empty()) << c.ini;
        EXPECT_EQ(s.f.page.view.StatusPanel1, s.backOffice.connectionName()) << c.ini;
        EXPECT_EQ(s.f.page.view.StatusPanel0, QStringLiteral("MERCADO BOA VISTA")) << c.ini;
    }
}

TEST(FormShow, StatusBarShowsTheDatabaseAndTheCompany) {
    VEXILO_REQUIRE_FB_SERVER();
    ShowFixture s;
    s.f.page.Show(QDate(2026, 1, 15));
    EXPECT_EQ(s.f.page.view.StatusPanel1, s.backOffice.connectionName());
    EXPECT_EQ(s.f.page.view.StatusPanel0, QStringLiteral("MERCADO BOA VISTA"));
}

TEST(FormShow, EmptyEmpresaLeavesPanelZeroEmpty) {
    VEXILO_REQUIRE_FB_SERVER();
    // The braces matter: with parentheses, this line would declare a function and not an object.
    // The empty script leaves EMPRESA without a row.
    ShowFixture s{QString()};
    s.f.page.Show(QDate(2026, 1, 15));
    EXPECT_TRUE(s.f.page.view.StatusPanel0.isEmpty());
    EXPECT_TRUE(s.f.messages().isEmpty());
}

// DESATIVAR counts as active when it is exactly NAO or null. SIM, the lower-case nao and XYZ are
// left out, so T5 and T4 remain. They are ordered by NREG, 0 before 5, not by name or insertion,
// and Endereco() gives the address of the first one.
TEST(FormShow, TerminalsListedOnlyWhenActiveInRegistryOrder) {
    VEXILO_REQUIRE_FB_SERVER();
    ShowFixture s(
        QStringLiteral("insert into TERMINAL (TERMINAL, ENDERECO, DESATIVAR, NREG) values ('T1', 'a', 'SIM', 1);"
                       "insert into TERMINAL (TERMINAL, ENDERECO, DESATIVAR, NREG) values ('T2', 'b', 'nao', 2);"
                       "insert into TERMINAL (TERMINAL, ENDERECO, DESATIVAR, NREG) values ('T3', 'c', 'XYZ', 3);"
                       "insert into TERMINAL (TERMINAL, ENDERECO, DESATIVAR, NREG) values ('T4', 'd', null, 5);"
                       "insert into TERMINAL (TERMINAL, ENDERECO, DESATIVAR, NREG) values ('T5', 'e', 'NAO', 0);"),
        kEmpresa);
    s.f.page.Show(QDate(2026, 1, 15));
    ASSERT_EQ(s.f.dm.DSTerminal.rows.size(), 2u);
    EXPECT_EQ(s.f.dm.DSTerminal.rows[0].TERMINAL, QStringLiteral("T5"));
    EXPECT_EQ(s.f.dm.DSTerminal.rows[1].TERMINAL, QStringLiteral("T4"));
    EXPECT_EQ(s.f.dm.DSTerminal.Endereco(), QStringLiteral("e"));
}
