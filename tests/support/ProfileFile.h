#pragma once

#include <QString>

// Test helper: a profile file made from the shipped schema (packaging/doc/multiemp.sql), with
// rows added by plain SQL so the tests check the program's layer against an independent writer.
namespace testprofile {

// Creates the file with table EMPRESAS; throws std::runtime_error on failure.
void create(const QString& path);
// Runs one statement on the file.
void exec(const QString& path, const QString& sql);
// Adds a row; a null QString is written as NULL.
void addRow(const QString& path, const QString& razao, const QString& keruIp, const QString& keruDb,
            const QString& frenteIp, const QString& frenteDb);
// One column of the row with the given id read by a separate connection ("<null>" for NULL,
// "<none>" when there is no such row).
QString column(const QString& path, qint64 id, const QString& name);
// -1 when the table is missing.
int rowCount(const QString& path);

} // namespace testprofile
