/*
 * Checks start-up and the data module against databases that FbTestDatabase makes on a live
 * Firebird server. Control runs from Conf.ini to the back-office connection, then to its terminal
 * list, and from the current row of that list to the connection of one terminal.
 * ConnectFromConfIni has to succeed before the list can be opened, and ConnectFrente reads the row
 * the list stands on. Conf.ini lives in a temporary home and the password comes through
 * ISC_PASSWORD or a password file, so the cases build a fresh data module for each attempt.
 */
#include "tests/support/FbTestDatabase.h"
#include "tests/support/SilentServer.h"

#include "db/DataModule.h"
#include "db/Schemas.h"
#include "db/Startup.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempHome.h"
#include "util/IniFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <vector>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using testsupport::FbTestDatabase;

namespace {

// The insert is appended straight to the schema text, so that text has to end its last statement
// itself.
const QString kBackOffice =
    db::schemas::backOffice() +
    QStringLiteral("insert into empresa (codigo, nome, cpf_cgc) values (1, 'Mercado São José', '12.345.678/0001-95');");

} // namespace

// The rows go in as 3, 1, 2, 4, 0 and have to come back as 1, 3. A row counts as active when its
// last column is null or exactly 'NAO': 'SIM' drops row 2, and the spellings 'nao' and 'Nao' drop
// rows 4 and 0, so the comparison is case-sensitive.
TEST(DataModule, TerminalListHoldsActiveRowsInRegistryOrder) {
    VEXILO_REQUIRE_FB_SERVER();
    FbTestDatabase keru(QStringLiteral("keru"), kBackOffice);
    FbTestDatabase frente(QStringLiteral("frente"),
                          db::schemas::pointOfSale() + QStringLiteral("insert into vendas (cod_ven) values (10);"));
    // The address is bound as a parameter because the name of the test database is only known at
    // run time. This is the one row that leads to a real database; the x:/ paths are there to fill
    // the list.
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
    // Nothing has set current yet, so a freshly opened list stands on its first row.
    EXPECT_EQ(dm.DSTerminal.Terminal(), QStringLiteral("CAIXA 01"));

    // Moves to CAIXA 03, the second row of the list and the one that holds the address of frente.
    // This has to come before ConnectFrente, which takes its address from the current row.
    dm.DSTerminal.current = 1;
    dm.DB_FRENTE.setPassword(testsupport::fbPassword());
    dm.ConnectFrente();
    // ConnectFrente leaves the terminal's transaction started, so the queries on it can be opened
    // straight away.
    EXPECT_TRUE(dm.TransfFrente.active());
    dm.QVenNFCe.open(); // the statement held at creation
    // The 10 was inserted into frente alone, which proves that the query ran on the selected
    // terminal's database and not on the back office.
    EXPECT_EQ(dm.QVenNFCe.fieldAsInteger(QStringLiteral("cod_ven")), 10);
}

// Needs no server: with no rows there is nothing for current to point at, and both readers must
// give empty text instead of indexing into the list.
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
    // The order matters, because the cases share one home. The case without Conf.ini has to run
    // first: once a later case has written the file, it stays for the rest of the loop.
    const Case cases[] = {
        {"no Conf.ini", QString(), false},
        {"empty Caminho_Dados", QStringLiteral(""), false},
        {"a database the server refuses", testsupport::fbHost() + QStringLiteral(":/nonexistent/keru.fdb"), false},
        {"the back-office database", keru.connectionName(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A null value leaves the file unwritten, while an empty one is written as a key with
        // nothing after it. QStringLiteral("") is empty but not null, which keeps the first two
        // cases apart.
        if (!c.value.isNull())
            ini.WriteString(QStringLiteral("DADOS"), QStringLiteral("Caminho_Dados"), c.value);
        // A new data module per case, so that a connection opened by one case cannot make the next
        // look connected.
        TDM dm;
        EXPECT_EQ(ConnectFromConfIni(dm), c.connects);
        EXPECT_EQ(dm.IbConexaoNFe.connected(), c.connects);
    }
}

namespace {

// Writes the bytes as given: without the Text flag Qt does not translate line ends, so the \r\n of
// the Conf.ini texts arrives unchanged on each platform.
void writeBytes(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions) {
    QFile f(path);
    // A fatal assertion returns from this helper only; the calling test records the failure and
    // carries on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    // Set after the writing, so the file ends up with the mode asked for whatever mode it was
    // created with.
    QFile::setPermissions(path, permissions);
}

} // namespace

// Every start-up failure names its cause: the file and what is wrong with it, or the server's
// message; never the password.
TEST(Startup, AFailureNamesItsCause) {
    VEXILO_REQUIRE_FB_SERVER();
    FbTestDatabase keru(QStringLiteral("keru"), kBackOffice);
    testsupport::SilentServer silent;
    // Serves twice: as the content of the password file that must be refused, and as the wrong
    // password sent to the server. The loop then looks for it in each message.
    const QByteArray secret = "wrong-secret-4711";
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    struct Case {
        const char* label;
        std::function<void(const testsupport::TempHome&)> setUp;
        const char* password; // ISC_PASSWORD; null: unset (the password file applies)
        std::vector<QString> causeHolds;
    };
    // Builds a setUp function that writes the given Conf.ini. The text is captured by value
    // because the temporaries passed in below are gone by the time the loop calls the function.
    const auto conf = [](const QByteArray& text) {
        return [text](const testsupport::TempHome& home) {
            writeBytes(home.file(QStringLiteral("Conf.ini")), text, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        };
    };
    const QByteArray keruConf = "[DADOS]\r\nCaminho_Dados=" + keru.connectionName().toUtf8() + "\r\n";
    // Kept in a named variable because the cases store only the constData() pointer, which must
    // stay valid until the loop has ended.
    const QByteArray password = testsupport::fbPassword().toUtf8();
    const std::vector<Case> cases = {
        {"no Conf.ini", [](const testsupport::TempHome&) {}, password.constData(), {QStringLiteral("não existe")}},
        {"no Caminho_Dados",
         conf("[NFE]\r\nDATA_INI=01/03/2026\r\n"),
         password.constData(),
         {QStringLiteral("Caminho_Dados"), QStringLiteral("falta ou está vazio")}},
#ifndef Q_OS_WIN
        {"Conf.ini is a FIFO",
         [](const testsupport::TempHome& home) {
             ::mkfifo(QFile::encodeName(home.file(QStringLiteral("Conf.ini"))).constData(), 0600);
         },
         password.constData(),
         {QStringLiteral("não pôde ser lido"), QStringLiteral("não é um arquivo comum")}},
        {"a password file others may read",
         [&](const testsupport::TempHome& home) {
             // A valid Conf.ini goes in first, so that the password file is the only thing wrong.
             // The null password of this case leaves ISC_PASSWORD unset, without which the file
             // would not be consulted.
             conf(keruConf)(home);
             writeBytes(home.file(QStringLiteral("fbpassword")), secret, ownerOnly | QFileDevice::ReadOther);
         },
         nullptr,
         {QStringLiteral("fbpassword"), QStringLiteral("pode ser lido ou alterado por outros usuários")}},
#endif
        {"a database the server refuses",
         conf("[DADOS]\r\nCaminho_Dados=" + testsupport::fbHost().toUtf8() + ":/nonexistent/keru.fdb\r\n"),
         password.constData(),
         {QStringLiteral("não foi encontrado ou não pôde ser aberto"), QStringLiteral("/nonexistent/keru.fdb")}},
        {"no server on that port",
         conf("[DADOS]\r\nCaminho_Dados=" + testsupport::fbHost().toUtf8() + "/1:/nonexistent/keru.fdb\r\n"),
         password.constData(),
         {QStringLiteral("O servidor do banco não foi alcançado"),
          QStringLiteral("(Unable to complete network request")}},
        {"a wrong password",
         conf(keruConf),
         secret.constData(),
         {QStringLiteral("recusou o usuário e a senha"),
          QStringLiteral("(Your user name and password are not defined")}},
        {"a server that never answers",
         conf("[DADOS]\r\nCaminho_Dados=" + silent.databaseName().toUtf8() + "\r\nTEMPO_CONEXAO=1\r\n"),
         password.constData(),
         {silent.databaseName(), QStringLiteral("O servidor do banco não respondeu em 1 s")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets an empty home, so no Conf.ini or password file is left over from the one
        // before.
        testsupport::TempHome home;
        c.setUp(home);
        testsupport::ScopedEnv env("ISC_PASSWORD", c.password ? std::optional<QByteArray>(c.password) : std::nullopt);
        TDM dm;
        QString cause;
        QElapsedTimer waited;
        waited.start();
        EXPECT_FALSE(ConnectFromConfIni(dm, &cause));
        // The silent server is the case this limit is for: its Conf.ini asks for 1 s, while the
        // default connect timeout is 15 s. If the setting were ignored, the wait would reach 15000
        // ms and fail here.
        EXPECT_LT(waited.elapsed(), 15000);
        EXPECT_FALSE(cause.trimmed().isEmpty());
        // The message must hold both the explanation for the user and the detail, such as the path
        // or the server's own text, so one without the other fails.
        for (const QString& part : c.causeHolds)
            EXPECT_TRUE(cause.contains(part)) << cause.toStdString();
        EXPECT_FALSE(cause.contains(QString::fromLatin1(secret))) << "the password shown";
        EXPECT_FALSE(cause.contains(QString::fromUtf8(password))) << "the password shown";
    }
}

// [DADOS] USUARIO names the login of both connections, the back office's and the terminal's; without
// it they log in as SYSDBA.
TEST(Startup, TheLoginIsASettingOfTheInstallation) {
    VEXILO_REQUIRE_FB_SERVER();
    FbTestDatabase keru(QStringLiteral("keru"), kBackOffice);
    FbTestDatabase frente(QStringLiteral("frente"), db::schemas::pointOfSale());
    // The null last column makes this terminal active, so it is the single row of the list and the
    // one ConnectFrente will use.
    keru.exec(QStringLiteral("insert into terminal values (1, 'CAIXA 01', ?, null)"), {frente.connectionName()});
    const testsupport::TemporaryLogin reader(keru, QStringLiteral("VXLOGIN"));
    // The third case has to get through start-up, the terminal list and the terminal's connection
    // with these read rights alone.
    reader.mayRead(keru, {QStringLiteral("TERMINAL"), QStringLiteral("EMPRESA")});
    reader.mayRead(frente, {QStringLiteral("vendas")});
    // Asks the server who is logged in, rather than trusting what the connection object was told.
    // rdb$database has exactly one row, so the select gives one answer.
    const auto currentUser = [](db::FbConnection& c) {
        db::FbTransaction tr(c);
        db::FbQuery q(c, tr);
        q.setSQL(QStringLiteral("select current_user as u from rdb$database"));
        q.open();
        return q.fieldAsString(QStringLiteral("u")).trimmed();
    };
    struct Case {
        QByteArray usuario; // the line in Conf.ini; empty: none
        QString password;
        QString user;
    };
    // A USUARIO with nothing after it counts as missing. The last case has a lower-case key and
    // blanks around the value, so the key must match in either case and the value must be trimmed
    // before it is used as a login.
    const Case cases[] = {
        {"", testsupport::fbPassword(), QStringLiteral("SYSDBA")},
        {"USUARIO=\r\n", testsupport::fbPassword(), QStringLiteral("SYSDBA")},
        {"usuario = " + reader.name().toUtf8() + " \r\n", reader.password(), reader.name()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.usuario.toStdString());
        testsupport::TempHome home;
        // The USUARIO line is put last, where it still belongs to the [DADOS] section.
        home.writeConf("[DADOS]\r\nCaminho_Dados=" + keru.connectionName().toUtf8() + "\r\n" + c.usuario);
        testsupport::ScopedEnv env("ISC_PASSWORD", c.password.toUtf8());
        EXPECT_EQ(db::installationUser(), c.user);
        TDM dm;
        QString cause;
        ASSERT_TRUE(ConnectFromConfIni(dm, &cause)) << cause.toStdString();
        EXPECT_EQ(currentUser(dm.IbConexaoNFe), c.user);
        // Opening the list leaves it on its first row, so ConnectFrente needs no choice of
        // terminal here.
        dm.OpenTerminalList();
        dm.ConnectFrente();
        EXPECT_EQ(currentUser(dm.DB_FRENTE), c.user);
        // The whole store's readers log in alike.
        const std::unique_ptr<db::PosBook> other = dm.Frente.another();
        // Only the database name is passed: the login has to come along from dm.Frente through
        // another().
        other->connect(frente.connectionName());
        // The cast to a reference throws if another() returned some other kind of PosBook, so this
        // line checks the type as well as the login.
        EXPECT_EQ(currentUser(dynamic_cast<db::FbPosBook&>(*other).connection()), c.user);
        other->disconnect();
        dm.DB_FRENTE.close();
        dm.IbConexaoNFe.close();
    }
}
