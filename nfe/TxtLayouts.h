#pragma once

#include <QString>
#include <QStringList>

// The layout tables of the NF-e TXT layout, one per layout version ("1.10", "2.00", "3.10", "4.00").
// Each row is the group's reference in angle brackets, blanks, the record ID and each field tag
// preceded by "|" and closed by "¨" (U+00A8). The first two rows are the header row "NOTA FISCAL|1"
// and the version row ("A|4.00|^id^"). The rows of the records the reader fills (B, C, C02, C02A,
// H, I, W02) carry their full tag lists; the other rows carry only their record ID.
// The tables are built once (thread-safe) and never change.
namespace TxtLayouts {

// The rows of the version's table as written; an empty list for any other version.
const QStringList& Rows(const QString& versao);

} // namespace TxtLayouts
