#pragma once

#include "util/Amount.h"
#include "util/DateTime.h"
#include "util/Error.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

// A thin layer over the Firebird client's C++ API: a connection, a read-only read-committed
// transaction and a query whose statement text is replaced before each open, with fields read by name.
namespace db {

// An error of the client library or the server; message() is the server's text.
class FbError : public VexiloError {
public:
    using VexiloError::VexiloError;
};

// The password of the installation for user SYSDBA: the environment variable ISC_PASSWORD when
// set, else the owner-only password file of the installation (see Password.cpp). Never logged.
QString installationPassword();

// How long a connection waits for a server, in seconds, when nothing else is set: the setting
// TEMPO_CONEXAO of section DADOS in Conf.ini when it is a whole number from 1 to 3600, else 15.
// A server that accepts the connection and never answers is given up after this time.
constexpr int DefaultConnectTimeout = 15;
int installationConnectTimeout();

// Runs a call that waits on a server (connecting). The default runs it at once; the desktop program
// installs one that runs it off the window's thread while the windows go on answering. The runner
// returns when the call has ended and passes on what the call threw.
using BlockingCallRunner = std::function<void(const std::function<void()>& call)>;
void setBlockingCallRunner(BlockingCallRunner runner);

class FbConnection {
public:
    FbConnection();
    ~FbConnection();
    FbConnection(const FbConnection&) = delete;
    FbConnection& operator=(const FbConnection&) = delete;

    // The database name as the client accepts it: "server:path" or a local path.
    void setDatabaseName(const QString& name);
    const QString& databaseName() const { return m_databaseName; }
    void setUserName(const QString& user) { m_user = user; } // default "SYSDBA"
    // Default: installationPassword(), read at open().
    void setPassword(const QString& password) {
        m_password = password;
        m_passwordSet = true;
    }
    // When on and the name is a plain local path, the file is opened by the embedded engine only
    // (no fall-back to a server). Off by default.
    void setEmbeddedOnly(bool on) { m_embeddedOnly = on; }
    // The user, password and embedded setting of `other`, for a second connection made alike.
    void copyLoginFrom(const FbConnection& other) {
        m_user = other.m_user;
        m_password = other.m_password;
        m_passwordSet = other.m_passwordSet;
        m_embeddedOnly = other.m_embeddedOnly;
        m_connectTimeout = other.m_connectTimeout;
    }

    // Seconds to wait for the server; 0 (the default): installationConnectTimeout(), read at open().
    void setConnectTimeout(int seconds) { m_connectTimeout = seconds; }

    // Throws FbError with the server's message. Waits through the blocking-call runner, so windows
    // may handle events meanwhile; an open() of the same connection in that time is refused.
    // Asks the server not to run the database's triggers (on connect, on transaction start) where
    // the login allows it (SYSDBA, the owner); other logins attach with the triggers running.
    void open();
    void close(); // never throws
    bool connected() const;

    struct Impl;
    Impl& impl() { return *m_impl; }

private:
    QString m_databaseName;
    QString m_user = QStringLiteral("SYSDBA");
    QString m_password;
    bool m_passwordSet = false;
    bool m_embeddedOnly = false;
    int m_connectTimeout = 0;
    bool m_opening = false;
    std::unique_ptr<Impl> m_impl;
    friend class FbTransaction;
};

// Started read-only with read_committed, rec_version, nowait: the server refuses any write made in
// it, the program's or a trigger's. Ended (rolled back) when the connection closes.
class FbTransaction {
public:
    explicit FbTransaction(FbConnection& connection);
    ~FbTransaction();
    FbTransaction(const FbTransaction&) = delete;
    FbTransaction& operator=(const FbTransaction&) = delete;

    void start(); // no-op when active
    bool active() const;
    void end(); // rollback; never throws

    FbConnection& connection() { return m_connection; }
    struct Impl;
    Impl& impl() { return *m_impl; }

private:
    FbConnection& m_connection;
    std::unique_ptr<Impl> m_impl;
};

class FbQuery {
public:
    FbQuery(FbConnection& connection, FbTransaction& transaction);
    ~FbQuery();
    FbQuery(const FbQuery&) = delete;
    FbQuery& operator=(const FbQuery&) = delete;

    // Replaces the statement; the statement is prepared again only when the text changes.
    void setSQL(const QString& sql);
    const QString& sql() const { return m_sql; }
    // Parameters for the "?" markers, in order.
    void clearParams();
    void addParam(const QVariant& value);

    void open(); // starts the transaction when needed; executes; positions on the first row
    void close();
    bool isOpen() const;
    bool eof() const;
    void next();

    // The field of the current row by name, compared without regard to case; throws FbError
    // "Field 'X' not found" when the result has no such column.
    QString fieldAsString(const QString& name) const;
    Amount fieldAsAmount(const QString& name) const;
    qint64 fieldAsInteger(const QString& name) const;
    TDateTime fieldAsDateTime(const QString& name) const;
    bool fieldIsNull(const QString& name) const;
    QStringList fieldNames() const;

    struct Impl;

private:
    QString m_sql;
    std::unique_ptr<Impl> m_impl;
};

} // namespace db
