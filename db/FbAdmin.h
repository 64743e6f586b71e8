#pragma once

#include "db/Fb.h"

#include <QString>
#include <QVariant>

#include <memory>

// Creating, filling and dropping databases, for the test support library and the demo generator.
// The program itself never calls it: it only reads.
namespace db {

class FbAdmin {
public:
    enum class Charset { None, Utf8 };

    struct Options {
        QString user = QStringLiteral("SYSDBA");
        QString password;          // empty: none sent (embedded engine)
        bool embeddedOnly = false; // a local path is opened by the embedded engine only
        // Character set of this connection's texts. None: the SQL text and text parameters are sent
        // as Windows-1252 bytes, as the programs that write such databases do.
        Charset connectionCharset = Charset::Utf8;
    };

    // Creates the database (dialect 3) with the given default character set and attaches to it.
    static std::unique_ptr<FbAdmin> create(const QString& name, Charset defaultCharset, const Options& options,
                                           int pageSize = 8192);
    static std::unique_ptr<FbAdmin> attach(const QString& name, const Options& options);
    ~FbAdmin(); // rolls back uncommitted work and detaches; never throws
    FbAdmin(const FbAdmin&) = delete;
    FbAdmin& operator=(const FbAdmin&) = delete;

    // Statements separated by ";" (quotes and comments respected; no SET TERM). Work is committed
    // after each statement that is not INSERT, UPDATE, DELETE or MERGE, and at the end.
    void executeScript(const QString& script);
    // One statement in the current transaction (started when needed), with "?" parameters.
    void execute(const QString& sql, const QVariantList& params = {});

    // A statement prepared once, executed many times in the admin's current transaction.
    class Statement {
    public:
        ~Statement();
        Statement(Statement&&) noexcept;
        Statement& operator=(Statement&&) = delete;
        void execute(const QVariantList& params);

        struct Impl;

    private:
        friend class FbAdmin;
        explicit Statement(std::unique_ptr<Impl> impl);
        std::unique_ptr<Impl> m_impl;
    };
    Statement prepare(const QString& sql);

    void commit(); // commits the current transaction, if any
    // Drops the database; the admin is detached afterwards.
    void drop();

    struct Impl;

private:
    explicit FbAdmin(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

// Splits a script into statements at ";" outside quotes and comments; blank statements dropped.
QStringList splitSqlScript(const QString& script);

} // namespace db
