#pragma once

#include <QString>

// The tables of the databases the program reads, as the demo generator and the tests create them:
// one definition for both, so that a test database has the columns, types and keys of the demo's.
// Part of vexilo_db_admin (the program never creates a table).
namespace db::schemas {

// The back office (Firebird): EMPRESA, the company, and TERMINAL, the point-of-sale terminals.
QString backOffice();
// A terminal's point-of-sale database (Firebird): cliente, usuario, vendas and itens_venda. A
// customer code may have more than one cliente row (nothing there keeps it unique; the book then
// lists such a customer's sales once per row).
QString pointOfSale();
// The indexes of the point-of-sale database, made after its rows are in.
QString pointOfSaleIndexes();
// The company-profile file (SQLite): table EMPRESAS, as the installation ships it
// (packaging/doc/multiemp.sql, comments and all).
QString profileFile();

} // namespace db::schemas
