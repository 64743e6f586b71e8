#pragma once

#include <QString>

// Every statement the program sends, by name. All of them read; none writes.
namespace statements {

// Back-office database
inline const QString TerminalAtCreation = QStringLiteral("select * from Terminal");
inline const QString TerminalList =
    QStringLiteral("Select * from TERMINAL where (desativar = 'NAO' OR DESATIVAR IS NULL) ORDER BY NREG");
inline const QString Empresa = QStringLiteral("select * from empresa");

// Point-of-sale database (filled in with the reconciliation)
inline const QString VendasAtCreation = QStringLiteral("select * from vendas");

} // namespace statements
