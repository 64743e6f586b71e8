#include "tests/support/FbTestDatabase.h"

#include "db/Fb.h"
#include "db/FbAdmin.h"

#include <gtest/gtest.h>

#include <QDir>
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

// A row another transaction changed and has not committed: the program's read-only read-committed
// transaction reads its last committed version at once, and a locking read is refused at once
// (the transaction may not write, not even a lock), never waiting for the other transaction.
TEST(FbConnection, UncommittedChangeNeitherBlocksNorLocks) {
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
    q.setSQL(QStringLiteral("select n from t"));
    q.open();
    EXPECT_EQ(q.fieldAsInteger(QStringLiteral("n")), 1);
    q.setSQL(QStringLiteral("select n from t with lock"));
    try {
        q.open();
        FAIL() << "locked";
    } catch (const db::FbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("read-only transaction"))) << e.message().toStdString();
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
