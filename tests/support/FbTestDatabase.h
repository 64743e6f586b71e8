#pragma once

// Throw-away databases on the Firebird test server, for tests of any area.
//
//   #include "tests/support/FbTestDatabase.h"
//
//   TEST(Sales, ReadsTotals)
//   {
//       VEXILO_REQUIRE_FB_SERVER(); // skips when ISC_PASSWORD is unset
//       testsupport::FbTestDatabase frente("frente",
//           "create table vendas (cod_ven integer, total_ven numeric(15,4));"
//           "insert into vendas values (1, 12.5);");          // default character set NONE
//       frente.exec("insert into vendas values (?, ?)", {2, QStringLiteral("3.25")});
//
//       db::FbConnection c;                  // declared after the database: closed before it is dropped
//       frente.configure(c);                 // c.databaseName() == frente.connectionName()
//       c.open();
//       ...
//   }
//
// The file lives in a fresh folder of mode 0777 under VEXILO_TEST_TMP (else the system's temporary
// folder), so that the server's user can create it; the destructor drops the database and removes
// the folder. In a database of character set NONE the script and text parameters are written as
// Windows-1252 bytes, as the point-of-sale programs do; pass a QByteArray parameter to store other
// bytes unchanged. Statements are separated by ";"; DDL is committed as it goes.

#include "db/FbAdmin.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

namespace testsupport {

// VEXILO_TEST_FB_HOST, default "127.0.0.1".
QString fbHost();
// ISC_PASSWORD (the test server's SYSDBA password), empty when unset.
QString fbPassword();
bool haveFbServer();
// A new temporary folder under VEXILO_TEST_TMP (else the system's) that the server's user may write:
// the demo generator's databases are created there through the server. `prefix` names it.
std::unique_ptr<QTemporaryDir> serverFolder(const QString& prefix);
// The demo generator's arguments for a month of March 2026 written into `folder` through the test
// server: `sales` sales from seed `seed`, `differences` percent of document totals that differ.
QStringList demoMonthArgs(const QString& folder, int sales, int seed, int differences);

enum class Charset { None, Utf8 };

class FbTestDatabase {
public:
    // Creates <tmp>/<dir>/<name>.fdb on the test server and runs `script` on it. Throws db::FbError.
    explicit FbTestDatabase(const QString& name, const QString& script = {}, Charset charset = Charset::None);
    ~FbTestDatabase();
    FbTestDatabase(const FbTestDatabase&) = delete;
    FbTestDatabase& operator=(const FbTestDatabase&) = delete;

    // More statements (";"-separated) or one statement with "?" parameters; committed at once.
    void exec(const QString& script);
    void exec(const QString& statement, const QVariantList& params);

    // "host:/path/name.fdb", as the client accepts it.
    QString connectionName() const;
    // The file's path on this machine.
    QString path() const { return m_path; }
    // Sets the connection's database name and the test password.
    void configure(db::FbConnection& connection) const;

private:
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<db::FbAdmin> m_admin;
};

// A login of the test server that exists while the object does, with a password made afresh for
// each run (eight letters and digits, what every user manager of the server takes), so that no
// password of it is written anywhere. `any` is a database to run the user statements on.
class TemporaryLogin {
public:
    TemporaryLogin(FbTestDatabase& any, const QString& prefix);
    ~TemporaryLogin();
    TemporaryLogin(const TemporaryLogin&) = delete;
    TemporaryLogin& operator=(const TemporaryLogin&) = delete;

    const QString& name() const { return m_name; }
    const QString& password() const { return m_password; }
    // Lets the login select from these tables of `db`.
    void mayRead(FbTestDatabase& db, const QStringList& tables) const;

private:
    FbTestDatabase& m_any;
    QString m_name;
    QString m_password;
};

} // namespace testsupport

#define VEXILO_REQUIRE_FB_SERVER()                                                                                     \
    do {                                                                                                               \
        if (!testsupport::haveFbServer())                                                                              \
            GTEST_SKIP() << "ISC_PASSWORD is not set: no Firebird test server (run scripts/test.sh)";                  \
    } while (0)
