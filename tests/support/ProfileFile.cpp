/*
 * Writes and reads profile files straight through SQLite. Each call opens its own connection and
 * closes it on return, so column and rowCount see what has reached the file, not the state of
 * another connection. Writers go through run, which turns an SQLite error into an exception.
 */
#include "tests/support/ProfileFile.h"

#include "db/Schemas.h"

#include <QFile>

#include <sqlite3.h>

#include <stdexcept>

namespace testprofile {

namespace {

struct Db {
    explicit Db(const QString& path, int flags) {
        if (sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open test profile file");
    }
    ~Db() { sqlite3_close(db); }
    sqlite3* db = nullptr;
};

void run(sqlite3* db, const QString& sql) {
    char* err = nullptr;
    // sqlite3_exec runs every statement in the text and stops at the first error. The message is
    // SQLite's memory, so it is copied before being freed.
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string text = err ? err : "sqlite error";
        sqlite3_free(err);
        throw std::runtime_error(text);
    }
}

// Null becomes the keyword NULL, while an empty string becomes ''. Inner quotes are doubled:
// d'Oeste gives 'd''Oeste'.
QString quoted(const QString& v) {
    if (v.isNull())
        return QStringLiteral("NULL");
    QString s = v;
    s.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

} // namespace

void create(const QString& path) {
    QFile::remove(path);
    Db db(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    run(db.db, db::schemas::profileFile());
}

void exec(const QString& path, const QString& sql) {
    // Without the CREATE flag a missing file is an error instead of a new empty database.
    Db db(path, SQLITE_OPEN_READWRITE);
    run(db.db, sql);
}

void addRow(const QString& path, const QString& razao, const QString& keruIp, const QString& keruDb,
            const QString& frenteIp, const QString& frenteDb) {
    exec(path, QStringLiteral("INSERT INTO EMPRESAS (razao, keru_ip, keru_db, frente_ip, frente_db) VALUES (") +
                   quoted(razao) + QLatin1Char(',') + quoted(keruIp) + QLatin1Char(',') + quoted(keruDb) +
                   QLatin1Char(',') + quoted(frenteIp) + QLatin1Char(',') + quoted(frenteDb) + QLatin1Char(')'));
}

QString column(const QString& path, qint64 id, const QString& name) {
    Db db(path, SQLITE_OPEN_READONLY);
    sqlite3_stmt* stmt = nullptr;
    // A column name cannot be a bound parameter, so it is joined into the text; only the id is
    // bound.
    const QByteArray sql = (QStringLiteral("SELECT ") + name + QStringLiteral(" FROM EMPRESAS WHERE id = ?")).toUtf8();
    if (sqlite3_prepare_v2(db.db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db.db));
    sqlite3_bind_int64(stmt, 1, id);
    QString out = QStringLiteral("<none>");
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        out = sqlite3_column_type(stmt, 0) == SQLITE_NULL
                  ? QStringLiteral("<null>")
                  : QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    }
    // The statement must be finalized before Db closes the connection; the text was already copied
    // into `out`.
    sqlite3_finalize(stmt);
    return out;
}

int rowCount(const QString& path) {
    Db db(path, SQLITE_OPEN_READONLY);
    sqlite3_stmt* stmt = nullptr;
    // With no table the prepare fails and leaves stmt null; the step then returns no row and n
    // stays -1.
    sqlite3_prepare_v2(db.db, "SELECT count(*) FROM EMPRESAS", -1, &stmt, nullptr);
    int n = -1;
    if (sqlite3_step(stmt) == SQLITE_ROW)
        n = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    return n;
}

} // namespace testprofile
