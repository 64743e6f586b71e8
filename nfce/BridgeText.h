#pragma once

#include "nfce/Bridge.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <span>

// The bridge as text: the command line's lines and the two CSV files.
namespace bridge {

// One line per bridge line: "Conciliacao;<terminal>;<code>;<description>;<count>;<amount>", the
// amount as the page's labels show amounts.
QStringList cliLines(const Bridge& bridge);

// An amount in the Brazilian format of the CSV files: "-1234,56" (comma, no thousands separator).
QString csvAmount(Amount value);

// conciliacao.csv: "Terminal;Linha;Código;Descrição;Qtde;Valor", one row per line of each bridge
// (Linha: the line's place in its bridge, from 1). UTF-8 with byte-order mark, ";", CRLF.
QByteArray linesCsv(std::span<const Bridge> bridges);

// conciliacao-itens.csv: "Terminal;Código;NFC-e;Chave;Data;Valor", one row per item of each line.
// Of the store's bridge beside its terminals' only the store's own lines are written (the others'
// items are the terminals' rows already).
QByteArray itemsCsv(std::span<const Bridge> bridges);

// The store's own lines of a whole-store bridge (documents no terminal holds, unreachable terminals).
bool storeLine(const QString& code);

} // namespace bridge
