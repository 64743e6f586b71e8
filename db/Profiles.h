#pragma once

#include "util/Error.h"

#include <QString>

#include <vector>

struct sqlite3;

namespace db {

// An error of the profile file; message() is SQLite's text.
class ProfileError : public VexiloError {
public:
    using VexiloError::VexiloError;
};

// One row of table EMPRESAS. A null QString stands for SQL NULL, both when read and when written.
struct EmpresaRow {
    qint64 id = 0; // assigned by the database on insert; never written
    QString cnpj;
    QString razao;
    QString fantasia;
    QString keru_ip;
    QString keru_db;
    QString frente_ip;
    QString frente_db;
};

// The company-profile file (multiemp.db): an existing SQLite file with an existing table EMPRESAS.
// It is opened in normal locking mode, so the file is locked only while a statement runs; every
// change is its own transaction and reaches the file before the call returns. Values are always
// bound as parameters. Neither the file nor the table is ever created here.
class Profiles {
public:
    // The list statement, two lines.
    static const QString ListSql;

    Profiles() = default;
    ~Profiles();
    Profiles(const Profiles&) = delete;
    Profiles& operator=(const Profiles&) = delete;

    // Throws ProfileError when the file does not exist or cannot be opened.
    void open(const QString& path);
    void close();
    bool isOpen() const { return m_db != nullptr; }

    // Rows in the order SQLite returns them.
    std::vector<EmpresaRow> list() const;
    // Inserts every column but id; returns the id the database assigned.
    qint64 insert(const EmpresaRow& row);
    // Writes every column but id of the row with row.id.
    void update(const EmpresaRow& row);
    void remove(qint64 id);

private:
    void check(int rc, const char* what) const;
    sqlite3* m_db = nullptr;
};

} // namespace db
