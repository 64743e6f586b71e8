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

// The other field lists of the records the reader reads (A, B, C, C02, C02A, H, I, W02) that real
// files of the version carry, written as the rows above: the table's row without trailing fields
// the NF-e standard leaves optional (the version line without the identifier is "A|4.00"), and the
// lists that later technical notes gave the record, in the field order of the standard's schema.
// A record ID has at most one row per field count here, and none with the field count of its row
// in Rows. An empty list for any other version.
const QStringList& LaterRows(const QString& versao);

} // namespace TxtLayouts
