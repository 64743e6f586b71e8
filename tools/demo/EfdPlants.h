#pragma once

#include "tools/demo/DemoData.h"

#include <QDate>
#include <QDir>
#include <QStringList>

// The EFD ICMS/IPI file an accountant's system writes for the demo month (vexilo-demo --efd): every
// NFC-e of the first terminal's folder booked (authorised as 00 with its C190 totals, cancelled as
// 02, denied and never-authorised ones left out), then each finding of the audit against the EFD
// planted once: a document left out (only an NF-e's C113 names it), an authorised one booked as
// cancelled, a discount that differs, a C190 group the document does not have, a C190 sum that
// differs, a wrong check digit, a field not left blank, a date after the period, a document booked
// twice, a booking with no document, a number voided in the folder (its procInutNFe written into
// `inutilizacoes/`) booked as cancelled, a closing count off by one and a line cut short.
namespace demo {

// Reads `folder` as the audit does, writes the file to `efdPath` (ISO-8859-1, CRLF) and the
// expected answer to `expectedPath`: one line "code;number;line" per planted finding (number empty
// for findings of the file, line empty for a document with no record). Returns notes for the user.
QStringList writeEfd(const QDir& folder, const Company& company, const QDate& month, const QString& efdPath,
                     const QString& expectedPath);

} // namespace demo
