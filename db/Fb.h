#pragma once

#include "db/BlockingCall.h"
#include "db/PosBook.h"
#include "util/Amount.h"
#include "util/DateTime.h"
#include "util/Error.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

// A thin layer over the Firebird client's C++ API: a connection, a read-only read-committed
// transaction and a query whose statement text is replaced before each open, with fields read by name.
namespace db {

// An error of the client library or the server, or of this layer. message() says what happened and
// what to do; serverText() is the server's own text when it gave one (also in message(), in
// parentheses), else empty.
class FbError : public VexiloError {
public:
    explicit FbError(const QString& message, QString serverText = QString())
        : VexiloError(message), m_serverText(std::move(serverText)) {}
    const QString& serverText() const { return m_serverText; }

private:
    QString m_serverText;
};

// A call given up because the server did not answer within the connection's read timeout. The
// connection is broken afterwards: every later call fails at once, until it is closed and opened.
class FbTimeout : public FbError, public ReadTimedOut {
public:
    using FbError::FbError;
};

// A call given up because the cancel flag of its connection was set (FbConnection::setCancelFlag);
// the message is the run's cancellation message.
class FbCancelled : public FbError, public ReadCancelled {
public:
    using FbError::FbError;
};

// The password of the installation's login (installationUser()): the environment variable
// ISC_PASSWORD when set, else the password file of the installation (see Password.cpp). Never logged.
QString installationPassword();

// The login of both connections, the back office's and the points of sale's, when nothing else is
// set: the setting USUARIO of section DADOS in Conf.ini when it is not empty, else SYSDBA. A store
// gives the program a login that may only read (see README).
inline const QString DefaultUser = QStringLiteral("SYSDBA");
QString installationUser();

// How long a connection waits for a server, in seconds, when nothing else is set: the setting
// TEMPO_CONEXAO of section DADOS in Conf.ini when it is a whole number from 1 to 3600, else 15.
// A server that accepts the connection and never answers is given up after this time.
constexpr int DefaultConnectTimeout = 15;
int installationConnectTimeout();

// How long a call of an open connection waits for the server's answer, in seconds, when nothing
// else is set: the setting TEMPO_LEITURA of section DADOS in Conf.ini when it is a whole number from
// 1 to 3600, else 60 (a heavy statement of a month's sales on a slow server answers well within it).
// A server that stops answering fails the call (FbTimeout) after this time.
constexpr int DefaultReadTimeout = 60;
int installationReadTimeout();

class FbConnection {
public:
    FbConnection();
    ~FbConnection();
    FbConnection(const FbConnection&) = delete;
    FbConnection& operator=(const FbConnection&) = delete;

    // The database name as the client accepts it: "server:path" or a local path.
    void setDatabaseName(const QString& name);
    const QString& databaseName() const { return m_databaseName; }
    // Default: installationUser(), read at open().
    void setUserName(const QString& user) {
        m_user = user;
        m_userSet = true;
    }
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
        m_userSet = other.m_userSet;
        m_password = other.m_password;
        m_passwordSet = other.m_passwordSet;
        m_embeddedOnly = other.m_embeddedOnly;
        m_connectTimeout = other.m_connectTimeout;
        m_readTimeout = other.m_readTimeout;
        m_cancel = other.m_cancel;
    }

    // Seconds to wait for the server; 0 (the default): installationConnectTimeout(), read at open().
    void setConnectTimeout(int seconds) { m_connectTimeout = seconds; }
    // Seconds to wait for the answer to each call once connected; 0 (the default):
    // installationReadTimeout(), read at open(). Milliseconds below a second are for tests.
    void setReadTimeout(int seconds) { m_readTimeout = seconds * 1000; }
    void setReadTimeoutMs(int milliseconds) { m_readTimeout = milliseconds; }
    // While `flag` is set, a call of this connection that has waited on the server for 0.3 s is
    // given up at once with FbCancelled (the connection is broken afterwards); quicker calls go on,
    // so a cancelled run still ends its short steps on a server that answers. Taken at open();
    // copied by copyLoginFrom().
    void setCancelFlag(std::shared_ptr<const std::atomic<bool>> flag) { m_cancel = std::move(flag); }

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
    QString m_user;
    bool m_userSet = false;
    QString m_password;
    bool m_passwordSet = false;
    bool m_embeddedOnly = false;
    int m_connectTimeout = 0;
    int m_readTimeout = 0; // milliseconds
    std::shared_ptr<const std::atomic<bool>> m_cancel;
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
