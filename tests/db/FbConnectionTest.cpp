#include "tests/support/FbTestDatabase.h"
#include "tests/support/SilentServer.h"
#include "tests/support/TempHome.h"

#include "db/Fb.h"
#include "db/FbAdmin.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

using testsupport::FbTestDatabase;

namespace {

QString openError(const QString& name, const QString& password) {
    db::FbConnection c;
    c.setDatabaseName(name);
    c.setPassword(password);
    try {
        c.open();
    } catch (const db::FbError& e) {
        EXPECT_FALSE(c.connected());
        return e.message();
    }
    return QStringLiteral("(connected)");
}

} // namespace

TEST(FbConnection, RefusedOpeningsCarryTheServersMessage) {
    VEXILO_REQUIRE_FB_SERVER();
    FbTestDatabase database(QStringLiteral("login"), QStringLiteral("create table t (n integer)"));
    const QString missing = testsupport::fbHost() + QStringLiteral(":/nonexistent/folder/keru.fdb");
    EXPECT_TRUE(openError(missing, testsupport::fbPassword()).contains(QStringLiteral("/nonexistent/folder/keru.fdb")))
        << openError(missing, testsupport::fbPassword()).toStdString();
    EXPECT_TRUE(openError(database.connectionName(), QStringLiteral("wrong-password"))
                    .contains(QStringLiteral("Your user name and password are not defined")))
        << openError(database.connectionName(), QStringLiteral("wrong-password")).toStdString();
}

TEST(FbConnection, ReadCommittedSeesRowsCommittedAfterOpenOnReopen) {
    VEXILO_REQUIRE_FB_SERVER();
    FbTestDatabase database(QStringLiteral("rc"), QStringLiteral("create table t (n integer);"
                                                                 "insert into t values (1);"));
    db::FbConnection c;
    database.configure(c);
    c.open();
    db::FbTransaction tr(c);
    db::FbQuery q(c, tr);
    q.setSQL(QStringLiteral("select count(*) as n from t"));
    q.open();
    EXPECT_EQ(q.fieldAsInteger(QStringLiteral("n")), 1);

    database.exec(QStringLiteral("insert into t values (2)")); // another connection, committed
    q.close();
    q.open();
    EXPECT_TRUE(tr.active());
    EXPECT_EQ(q.fieldAsInteger(QStringLiteral("n")), 2);
}

TEST(FbConnection, LockConflictFailsAtOnceWithoutWaiting) {
    VEXILO_REQUIRE_FB_SERVER();
    FbTestDatabase database(QStringLiteral("nowait"), QStringLiteral("create table t (n integer);"
                                                                     "insert into t values (1);"));
    db::FbAdmin::Options options;
    options.password = testsupport::fbPassword();
    auto writer = db::FbAdmin::attach(database.connectionName(), options);
    writer->execute(QStringLiteral("update t set n = 2")); // left uncommitted

    db::FbConnection c;
    database.configure(c);
    c.open();
    db::FbTransaction tr(c);
    db::FbQuery q(c, tr);
    q.setSQL(QStringLiteral("select n from t with lock"));
    try {
        q.open();
        FAIL() << "no conflict";
    } catch (const db::FbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("update conflicts with concurrent update")))
            << e.message().toStdString();
    }
}

TEST(FbConnection, ClosingWithOpenQueriesAndReopeningPreparesAgain) {
    VEXILO_REQUIRE_FB_SERVER();
    FbTestDatabase database(QStringLiteral("reopen"), QStringLiteral("create table t (n integer);"
                                                                     "insert into t values (7);"));
    db::FbConnection c;
    database.configure(c);
    c.open();
    db::FbTransaction tr(c);
    db::FbQuery q(c, tr);
    q.setSQL(QStringLiteral("select n from t"));
    q.open();
    c.close();
    EXPECT_FALSE(q.isOpen());
    EXPECT_FALSE(tr.active());
    EXPECT_THROW(q.open(), db::FbError);
    c.open();
    q.open();
    EXPECT_EQ(q.fieldAsInteger(QStringLiteral("N")), 7);
}

TEST(FbConnection, EmbeddedEngineOpensALocalPathWithoutServer) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = QDir(dir.path()).filePath(QStringLiteral("local.fdb"));
    db::FbAdmin::Options options;
    options.embeddedOnly = true;
    {
        auto admin = db::FbAdmin::create(path, db::FbAdmin::Charset::None, options);
        admin->executeScript(QStringLiteral("create table t (s varchar(10)); insert into t values ('Ação');"));
    }
    db::FbConnection c;
    c.setDatabaseName(path);
    c.setPassword(QString());
    c.setEmbeddedOnly(true);
    c.open();
    db::FbTransaction tr(c);
    db::FbQuery q(c, tr);
    q.setSQL(QStringLiteral("select s from t"));
    q.open();
    EXPECT_EQ(q.fieldAsString(QStringLiteral("s")), QStringLiteral("Ação"));
}

// A server that accepts the connection and never answers: the attempt ends after the connect
// timeout with an error, instead of the client's three minutes.
TEST(FbConnection, AServerThatNeverAnswersIsGivenUpAfterTheConnectTimeout) {
    testsupport::SilentServer server;
    db::FbConnection c;
    c.setDatabaseName(server.databaseName());
    c.setPassword(QStringLiteral("never-sent"));
    c.setConnectTimeout(2);
    QElapsedTimer waited;
    waited.start();
    EXPECT_THROW(c.open(), db::FbError);
    EXPECT_FALSE(c.connected());
    EXPECT_LT(waited.elapsed(), 15000) << "the timeout was not applied";
    EXPECT_GE(server.accepted(), 1);
}

TEST(FbConnection, TheConnectTimeoutIsASettingOfTheInstallation) {
    testsupport::TempHome home;
    const std::pair<const char*, int> cases[] = {
        {nullptr, 15}, // no Conf.ini
        {"[DADOS]\r\nCaminho_Dados=x\r\n", 15},
        {"[DADOS]\r\nTEMPO_CONEXAO=5\r\n", 5},
        {"[dados]\r\ntempo_conexao = 120 \r\n", 120},
        {"[DADOS]\r\nTEMPO_CONEXAO=0\r\n", 15},
        {"[DADOS]\r\nTEMPO_CONEXAO=-3\r\n", 15},
        {"[DADOS]\r\nTEMPO_CONEXAO=3601\r\n", 15},
        {"[DADOS]\r\nTEMPO_CONEXAO=dez\r\n", 15},
    };
    for (const auto& [conf, seconds] : cases) {
        QFile::remove(home.file(QStringLiteral("Conf.ini")));
        if (conf) {
            QFile f(home.file(QStringLiteral("Conf.ini")));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(conf);
        }
        EXPECT_EQ(db::installationConnectTimeout(), seconds) << (conf ? conf : "(none)");
    }
}
