/*
 * Exercises the program's Firebird connection together with the transaction and query built on it:
 * what it reports when opening fails, what it sees of other sessions' work, and how long it waits
 * for a server that goes quiet. Opening a query starts its transaction, and closing the connection
 * ends both. Those transactions are read-only, so rows are changed through FbAdmin or the test
 * database, which play the other program. SilentServer and StallingRelay stand in for a server
 * that never answers or that stops answering. The last group checks how the timeouts are read from
 * Conf.ini.
 */
#include "tests/support/FbTestDatabase.h"
#include "tests/support/SilentServer.h"
#include "tests/support/StallingRelay.h"
#include "tests/support/TempHome.h"

#include "db/Fb.h"
#include "db/FbAdmin.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using testsupport::FbTestDatabase;

namespace {

// Returns the message of a refused opening. A successful one gives "(connected)", which contains
// none of the texts looked for, so the caller's check fails and shows why.
QString openError(const QString& name, const QString& password) {
    db::FbConnection c;
    c.setDatabaseName(name);
    c.setPassword(password);
    try {
        c.open();
    } catch (const db::FbError& e) {
        // A refused opening must leave the object unconnected, not half open.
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
    // The streamed part is evaluated only when the check fails; it then opens a second time to
    // show the message.
    EXPECT_TRUE(openError(missing, testsupport::fbPassword()).contains(QStringLiteral("/nonexistent/folder/keru.fdb")))
        << openError(missing, testsupport::fbPassword()).toStdString();
    // The database exists, so the password is the only possible reason for the refusal.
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
    // The query is run again inside the same transaction, with no tr.end() between. Read committed
    // gives the new run the rows committed by then, so the count goes from 1 to 2; a snapshot
    // transaction would still count 1.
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
    // The writer has to be an FbAdmin, since the program's own transactions refuse writes. It
    // stays in scope to the end of the test, so its change to n = 2 is pending during both reads
    // below.
    auto writer = db::FbAdmin::attach(database.connectionName(), options);
    writer->execute(QStringLiteral("update t set n = 2")); // left uncommitted

    db::FbConnection c;
    database.configure(c);
    c.open();
    db::FbTransaction tr(c);
    db::FbQuery q(c, tr);
    q.setSQL(QStringLiteral("select n from t"));
    q.open();
    // Reads 1, the last committed value. A 2 would mean uncommitted data was read.
    EXPECT_EQ(q.fieldAsInteger(QStringLiteral("n")), 1);
    // The query is still open from the read above; setSQL replaces the statement without a close()
    // first.
    q.setSQL(QStringLiteral("select n from t with lock"));
    try {
        q.open();
        FAIL() << "locked";
    } catch (const db::FbError& e) {
        // The text tells the two refusals apart: a lock conflict with the writer would also raise
        // an error, but with another message.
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
    // Closing the connection also closes the query and ends the transaction, although both objects
    // live on. The query keeps its SQL text.
    c.close();
    EXPECT_FALSE(q.isOpen());
    EXPECT_FALSE(tr.active());
    // With the connection closed, opening the query must raise an error and not reconnect by
    // itself.
    EXPECT_THROW(q.open(), db::FbError);
    c.open();
    // No setSQL is needed: the statement prepared earlier went with the old connection, so the
    // query has to prepare the kept text again.
    q.open();
    EXPECT_EQ(q.fieldAsInteger(QStringLiteral("N")), 7);
}

// There is no server check here, because the embedded engine runs inside the test process and
// opens the file directly.
TEST(FbConnection, EmbeddedEngineOpensALocalPathWithoutServer) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = QDir(dir.path()).filePath(QStringLiteral("local.fdb"));
    db::FbAdmin::Options options;
    options.embeddedOnly = true;
    {
        // The inner scope ends the creating attachment before the program's own connection opens
        // the same file.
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
    // The accents make the round trip through a database without a character set, so this also
    // checks the decoding on the embedded path.
    EXPECT_EQ(q.fieldAsString(QStringLiteral("s")), QStringLiteral("Ação"));
}

// A server that accepts the connection and never answers: the attempt ends after the connect
// timeout with an error, instead of the client's three minutes.
TEST(FbConnection, AServerThatNeverAnswersIsGivenUpAfterTheConnectTimeout) {
    testsupport::SilentServer server;
    db::FbConnection c;
    c.setDatabaseName(server.databaseName());
    c.setPassword(QStringLiteral("never-sent"));
    // Two seconds, against a limit of 15 s below: that leaves 13 s for a slow machine and is still
    // far from the client's three minutes.
    c.setConnectTimeout(2);
    QElapsedTimer waited;
    waited.start();
    EXPECT_THROW(c.open(), db::FbError);
    EXPECT_FALSE(c.connected());
    EXPECT_LT(waited.elapsed(), 15000) << "the timeout was not applied";
    // At least one accepted connection shows that the client did reach the server and then waited.
    // Without this check, a refused connection would pass the test too.
    EXPECT_GE(server.accepted(), 1);
}

// Whole seconds within the range are taken, with section and key in either case and blanks around
// the number. Zero, a negative number, a number above the limit or plain text falls back to 15.
// The value is not clamped: 3601 gives 15, not 3600.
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
        // Removes the file of the previous case, so that a null conf really means no Conf.ini.
        QFile::remove(home.file(QStringLiteral("Conf.ini")));
        if (conf) {
            // The file object ends with this block, which closes and flushes it before the setting
            // is read below.
            QFile f(home.file(QStringLiteral("Conf.ini")));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(conf);
        }
        EXPECT_EQ(db::installationConnectTimeout(), seconds) << (conf ? conf : "(none)");
    }
}

namespace {

// Rows in `table`, read through a fresh connection of the program.
qint64 rowsOf(const FbTestDatabase& database, const QString& table) {
    db::FbConnection c;
    database.configure(c);
    c.open();
    db::FbTransaction tr(c);
    db::FbQuery q(c, tr);
    // The table name is joined into the text because SQL takes no parameter in that place; pass
    // only fixed names.
    q.setSQL(QStringLiteral("select count(*) as n from ") + table);
    q.open();
    return q.fieldAsInteger(QStringLiteral("n"));
}

} // namespace

// The database's triggers on connect and on transaction start write a row each time they run: they
// run for another program's session, never for the program's own connections, whose transactions
// refuse every write.
TEST(FbConnection, ProgramConnectionsRunNoDatabaseTriggersAndWriteNothing) {
    VEXILO_REQUIRE_FB_SERVER();
    FbTestDatabase database(QStringLiteral("triggers"), QStringLiteral("create table hits (n integer);"
                                                                       "create table t (n integer);"
                                                                       "insert into t values (1);"));
    // The trigger body has a semicolon of its own, so this text must reach the server as one
    // statement and not be split like a script.
    database.exec(QStringLiteral("create trigger count_connections on connect as begin "
                                 "insert into hits values (1); end"),
                  {});
    database.exec(QStringLiteral("create trigger count_transactions on transaction start as begin "
                                 "insert into hits values (2); end"),
                  {});
    // Taken as a starting point and not assumed to be zero, since sessions opened after the
    // triggers were created may already have left rows.
    const qint64 before = rowsOf(database, QStringLiteral("hits"));
    {
        db::FbAdmin::Options options;
        options.password = testsupport::fbPassword();
        auto other = db::FbAdmin::attach(database.connectionName(), options);
        // Attaching runs the connect trigger and this statement needs a transaction, which runs
        // the other one. Setting n to the 1 it already holds leaves the data of t as it was.
        other->execute(QStringLiteral("update t set n = 1"));
        other->commit();
    }
    const qint64 afterOther = rowsOf(database, QStringLiteral("hits"));
    // Without this check the equality at the end would prove nothing: triggers that never worked
    // would also leave the count unchanged.
    EXPECT_GT(afterOther, before); // the triggers work

    db::FbConnection c;
    database.configure(c);
    c.open();
    db::FbTransaction tr(c);
    db::FbQuery q(c, tr);
    // The last statement aims at the triggers' own table, which must be as closed to the program
    // as t is.
    for (const char* write :
         {"insert into t values (2)", "update t set n = 3", "delete from t", "insert into hits values (9)"}) {
        q.setSQL(QString::fromLatin1(write));
        try {
            q.open();
            // ADD_FAILURE does not return, so the remaining statements are still tried after one
            // was wrongly accepted.
            ADD_FAILURE() << write << ": written";
        } catch (const db::FbError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("read-only transaction"))) << e.message().toStdString();
        }
        // Ends the transaction of the refused statement, so the next one starts in a new
        // transaction.
        tr.end();
    }
    c.close();
    // The count also covers the connections made by rowsOf itself, which are connections of the
    // program as well.
    EXPECT_EQ(rowsOf(database, QStringLiteral("hits")), afterOther);
    EXPECT_EQ(rowsOf(database, QStringLiteral("t")), 1);
}

// Only SYSDBA and the owner may ask the server to skip the triggers: any other login connects with
// them running, and reads.
TEST(FbConnection, LoginThatMayNotSkipTriggersStillConnects) {
    VEXILO_REQUIRE_FB_SERVER();
    FbTestDatabase database(QStringLiteral("reader"), QStringLiteral("create table t (n integer);"
                                                                     "insert into t values (4);"));
    const testsupport::TemporaryLogin reader(database, QStringLiteral("VEXILO_READER_"));
    reader.mayRead(database, {QStringLiteral("t")});

    db::FbConnection c;
    // Name and login are set one by one because this connection must log in as the reader, not as
    // the user the other tests use.
    c.setDatabaseName(database.connectionName());
    c.setUserName(reader.name());
    c.setPassword(reader.password());
    // Nothing catches an error here, so a refusal to skip the triggers that came out as a failed
    // opening would fail the test.
    c.open();
    db::FbTransaction tr(c);
    db::FbQuery q(c, tr);
    q.setSQL(QStringLiteral("select n from t"));
    q.open();
    EXPECT_EQ(q.fieldAsInteger(QStringLiteral("n")), 4);
}

#ifndef _WIN32
// A server that stops answering once connected: the call waiting on it fails after the read
// timeout, naming the database and the setting; the connection is broken afterwards (the next call
// fails at once) and closes at once.
TEST(FbConnection, AServerThatStopsAnsweringFailsTheCallAfterTheReadTimeout) {
    VEXILO_REQUIRE_FB_SERVER();
    FbTestDatabase database(QStringLiteral("stall"), QStringLiteral("create table t (n integer);"
                                                                    "insert into t values (1);"));
    // The relay sits between client and server and passes traffic on until stall() is called, so
    // the login and the first query work normally.
    testsupport::StallingRelay relay;
    db::FbConnection c;
    c.setDatabaseName(relay.databaseName(database.path()));
    c.setPassword(testsupport::fbPassword());
    c.setReadTimeout(1);
    c.open();
    db::FbTransaction tr(c);
    db::FbQuery q(c, tr);
    q.setSQL(QStringLiteral("select n from t"));
    q.open();
    EXPECT_EQ(q.fieldAsInteger(QStringLiteral("n")), 1);
    // Closes the first result while the server still answers, so the next open() is the call that
    // meets the stall.
    q.close();

    relay.stall();
    q.setSQL(QStringLiteral("select count(*) as n from t"));
    QElapsedTimer waited;
    waited.start();
    try {
        q.open();
        ADD_FAILURE() << "answered";
    } catch (const db::FbTimeout& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("TEMPO_LEITURA"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(relay.databaseName(database.path()))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("não respondeu em 1 s"))) << e.message().toStdString();
    }
    // The timeout is 1 s. The 900 ms leave some room for timer differences, yet still rule out a
    // call that failed at once for another reason.
    EXPECT_GE(waited.elapsed(), 900);
    EXPECT_LT(waited.elapsed(), 5000);
    // Restarted so that the second open() and the close() are measured together. Both must fit
    // below 1000 ms, the length of one read timeout, so neither can have waited for the server
    // again.
    waited.restart();
    EXPECT_THROW(q.open(), db::FbTimeout);
    c.close();
    EXPECT_LT(waited.elapsed(), 1000);
    EXPECT_FALSE(c.connected());
}

// A call waiting on a stalled server ends within a fraction of a second of its connection's cancel
// flag being set; a connection made alike (copyLoginFrom) shares the flag.
TEST(FbConnection, ACallWaitingOnAStalledServerEndsWhenCancelled) {
    VEXILO_REQUIRE_FB_SERVER();
    FbTestDatabase database(QStringLiteral("cancel"), QStringLiteral("create table t (n integer)"));
    testsupport::StallingRelay relay;
    const auto cancel = std::make_shared<std::atomic<bool>>(false);
    db::FbConnection first;
    first.setPassword(testsupport::fbPassword());
    // Far longer than the limits checked below, so the read timeout cannot be what ends the call.
    first.setReadTimeout(60);
    first.setCancelFlag(cancel);
    db::FbConnection c;
    // The first connection is never opened. It is only the source from which c gets its password
    // and the cancel flag, before c is given its own database name.
    c.copyLoginFrom(first);
    c.setDatabaseName(relay.databaseName(database.path()));
    c.open();
    db::FbTransaction tr(c);
    db::FbQuery q(c, tr);
    q.setSQL(QStringLiteral("select n from t"));
    relay.stall();
    // The half second gives q.open() time to be waiting when the flag is set. The lambda holds its
    // own copy of the shared pointer, so the flag outlives whoever lets go of it first.
    std::thread canceller([cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        *cancel = true;
    });
    QElapsedTimer waited;
    waited.start();
    try {
        q.open();
        ADD_FAILURE() << "answered";
    } catch (const db::FbCancelled& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Processo cancelado pelo usuário!"));
    }
    // A std::thread destroyed while still joinable terminates the process, so it is joined before
    // the test ends.
    canceller.join();
    // The clock starts just after the thread does, so slightly less than 500 ms may be measured.
    // The upper limit of 1500 ms leaves about one second between the flag and the end of the call.
    EXPECT_GE(waited.elapsed(), 450);
    EXPECT_LT(waited.elapsed(), 1500);
    c.close();
    // The clock was not restarted: 2500 ms cover the wait for the call as well as the close.
    EXPECT_LT(waited.elapsed(), 2500);
}

#endif

// Same rules as the connect timeout, with 60 as the fallback. The pair 3600 and 3601 marks the
// upper end: the first is accepted, the second gives 60. An empty Conf.ini also gives 60.
TEST(FbConnection, TheReadTimeoutIsASettingOfTheInstallation) {
    testsupport::TempHome home;
    const std::pair<QByteArray, int> cases[] = {
        {"", 60},
        {"[DADOS]\r\nTEMPO_LEITURA=5\r\n", 5},
        {"[dados]\r\ntempo_leitura = 3600 \r\n", 3600},
        {"[DADOS]\r\nTEMPO_LEITURA=0\r\n", 60},
        {"[DADOS]\r\nTEMPO_LEITURA=3601\r\n", 60},
        {"[DADOS]\r\nTEMPO_LEITURA=um minuto\r\n", 60},
    };
    for (const auto& [conf, seconds] : cases) {
        home.writeConf(conf);
        EXPECT_EQ(db::installationReadTimeout(), seconds) << conf.toStdString();
    }
}
