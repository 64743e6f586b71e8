/*
 * Keeps the rows of the company-profile file through one SQLite handle, which open() sets and
 * close() clears. Each operation first checks that handle, then builds a short-lived Statement
 * that is finalized when it returns or throws. Writing sends the row's texts through bindColumns,
 * so the SQL texts and its array share one order; reading goes through readRow, which finds
 * columns by name. SQLite's failures end as a ProfileError carrying its message. The QString null
 * state is kept apart from empty text in both directions.
 */
#include "db/Profiles.h"

#include <QFileInfo>

#include <sqlite3.h>

#include <array>

namespace db {

// The star leaves the column order to the table, which is why readRow matches names instead of
// positions.
const QString Profiles::ListSql = QStringLiteral("SELECT *\n  FROM EMPRESAS");

namespace {

constexpr qsizetype MaxTextLength = 32767;

// The column order here must stay that of the array in bindColumns; a swap would store texts in
// the wrong columns without an error.
const char* const InsertSql =
    "INSERT INTO EMPRESAS (cnpj, razao, fantasia, keru_ip, keru_db, frente_ip, frente_db) VALUES (?, ?, ?, ?, ?, ?, ?)";
// The id comes eighth, after the seven texts, so update() can share bindColumns with insert() and
// then bind parameter 8 itself.
const char* const UpdateSql = "UPDATE EMPRESAS SET cnpj = ?, razao = ?, fantasia = ?, keru_ip = ?, keru_db = ?, "
                              "frente_ip = ?, frente_db = ? WHERE id = ?";
const char* const DeleteSql = "DELETE FROM EMPRESAS WHERE id = ?";

// What SQLite said, after our own words.
ProfileError refused(const QString& sqliteText) {
    return ProfileError(QStringLiteral("O arquivo das empresas recusou a operação: verifique o arquivo e os dados "
                                       "informados (%1).")
                            .arg(sqliteText));
}

// A prepared statement that is finalized on every path.
class Statement {
public:
    Statement(sqlite3* db, const QByteArray& sql) {
        // When preparing fails SQLite leaves m_stmt null, so nothing leaks although a throwing
        // constructor never runs the destructor.
        if (sqlite3_prepare_v2(db, sql.constData(), static_cast<int>(sql.size()), &m_stmt, nullptr) != SQLITE_OK)
            throw refused(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

QString columnText(sqlite3_stmt* stmt, int col) {
    // The type is asked before the text is fetched, because sqlite3_column_text may convert the
    // value and the type is then no longer defined.
    if (sqlite3_column_type(stmt, col) == SQLITE_NULL)
        return QString();
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
    // Asked after sqlite3_column_text, so it is the length of the UTF-8 form, also for a value
    // stored as a number.
    const int bytes = sqlite3_column_bytes(stmt, col);
    QString value = QString::fromUtf8(text, bytes);
    if (value.isNull())
        value = QLatin1String(""); // an empty text is not NULL
    // The limit counts UTF-16 units of the decoded text, not bytes of the file.
    return value.left(MaxTextLength);
}

EmpresaRow readRow(sqlite3_stmt* stmt) {
    EmpresaRow row;
    const int n = sqlite3_column_count(stmt);
    for (int c = 0; c < n; ++c) {
        // Names are compared in lower case, so KERU_IP fills keru_ip. An unknown column is
        // ignored, and one the table lacks leaves its member at the default.
        const QString name = QString::fromUtf8(sqlite3_column_name(stmt, c)).toLower();
        if (name == QLatin1String("id"))
            row.id = sqlite3_column_int64(stmt, c);
        else if (name == QLatin1String("cnpj"))
            row.cnpj = columnText(stmt, c);
        else if (name == QLatin1String("razao"))
            row.razao = columnText(stmt, c);
        else if (name == QLatin1String("fantasia"))
            row.fantasia = columnText(stmt, c);
        else if (name == QLatin1String("keru_ip"))
            row.keru_ip = columnText(stmt, c);
        else if (name == QLatin1String("keru_db"))
            row.keru_db = columnText(stmt, c);
        else if (name == QLatin1String("frente_ip"))
            row.frente_ip = columnText(stmt, c);
        else if (name == QLatin1String("frente_db"))
            row.frente_db = columnText(stmt, c);
    }
    return row;
}

void bindText(sqlite3* db, sqlite3_stmt* stmt, int index, const QString& value) {
    int rc = SQLITE_OK;
    if (value.isNull()) {
        rc = sqlite3_bind_null(stmt, index);
    } else {
        const QByteArray utf8 = value.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes: utf8 is destroyed at the end of this
        // block, before the statement is stepped.
        rc = sqlite3_bind_text(stmt, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK)
        throw refused(QString::fromUtf8(sqlite3_errmsg(db)));
}

// Binds the seven text columns to parameters 1 to 7.
void bindColumns(sqlite3* db, sqlite3_stmt* stmt, const EmpresaRow& row) {
    const std::array<const QString*, 7> values = {&row.cnpj,    &row.razao,     &row.fantasia, &row.keru_ip,
                                                  &row.keru_db, &row.frente_ip, &row.frente_db};
    // SQLite numbers parameters from 1: keru_db, at index 4, goes to parameter 5.
    for (std::size_t i = 0; i < values.size(); ++i)
        bindText(db, stmt, static_cast<int>(i) + 1, *values[i]);
}

} // namespace

Profiles::~Profiles() {
    close();
}

void Profiles::check(int rc, const char* what) const {
    // sqlite3_step answers ROW or DONE on success, never OK, so all three pass.
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW)
        return;
    // The message is copied into a QString before the throw unwinds the caller's Statement, whose
    // finalizing could change what the handle reports.
    const QString text = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
    throw refused(text.isEmpty() ? QString::fromUtf8(what) : text);
}

void Profiles::open(const QString& path) {
    close();
    if (!QFileInfo::exists(path))
        throw ProfileError(QStringLiteral("O arquivo das empresas %1 não existe.").arg(path));
    // Read-write, never create: the file and its table must already exist.
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually gives a handle even when opening fails; the message is read from it
        // first, then close() releases it and leaves the object closed.
        const QString text = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        close();
        throw ProfileError(QStringLiteral("O arquivo das empresas %1 não pôde ser aberto (%2).").arg(path, text));
    }
    // A statement that meets another connection's lock retries for up to 5000 ms before it fails
    // as busy.
    sqlite3_busy_timeout(m_db, 5000);
    check(sqlite3_exec(m_db, "PRAGMA locking_mode = NORMAL", nullptr, nullptr, nullptr), "locking_mode");
}

void Profiles::close() {
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

std::vector<EmpresaRow> Profiles::list() const {
    if (!m_db)
        throw ProfileError(QStringLiteral("O arquivo das empresas não está aberto."));
    Statement stmt(m_db, ListSql.toUtf8());
    std::vector<EmpresaRow> rows;
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW)
        rows.push_back(readRow(stmt.get()));
    // The loop also ends on an error; this check tells that from DONE, so a partial list is never
    // returned.
    check(rc, "select");
    return rows;
}

qint64 Profiles::insert(const EmpresaRow& row) {
    if (!m_db)
        throw ProfileError(QStringLiteral("O arquivo das empresas não está aberto."));
    Statement stmt(m_db, QByteArray(InsertSql));
    bindColumns(m_db, stmt.get(), row);
    check(sqlite3_step(stmt.get()), "insert");
    // This is the connection's latest insert, so no other insert may come between the step and
    // this call.
    return sqlite3_last_insert_rowid(m_db);
}

void Profiles::update(const EmpresaRow& row) {
    if (!m_db)
        throw ProfileError(QStringLiteral("O arquivo das empresas não está aberto."));
    Statement stmt(m_db, QByteArray(UpdateSql));
    bindColumns(m_db, stmt.get(), row);
    check(sqlite3_bind_int64(stmt.get(), 8, row.id), "bind");
    // An id that matches no row still ends in DONE: nothing changes and nothing is thrown.
    check(sqlite3_step(stmt.get()), "update");
}

void Profiles::remove(qint64 id) {
    if (!m_db)
        throw ProfileError(QStringLiteral("O arquivo das empresas não está aberto."));
    Statement stmt(m_db, QByteArray(DeleteSql));
    check(sqlite3_bind_int64(stmt.get(), 1, id), "bind");
    check(sqlite3_step(stmt.get()), "delete");
}

} // namespace db
