#pragma once

#include "audit/AuditResult.h"

#include <QString>

class TNFe;

namespace efd {
struct EfdFile;
}

// The audit of a folder held against the EFD ICMS/IPI file of its month: every NFC-e of the folder
// set against its C100 and C190 records (by access key; by series and number where the key is
// absent or wrong), and the file's own consistency (keys, blank fields, period, counts).
namespace audit {

// The figures of the document that the tax books repeat (see DocumentTaxes).
DocumentTaxes taxesOf(const TNFe& nfe);

// Reads the EFD file at `path` and adds to `result` (the folder's audit, or the folder's held
// against the books): the EFD findings (efd-...), each day's EFD count and value, and the EFD
// counts. The file's own period (DT_INI–DT_FIN) governs the checks.
void auditAgainstEfd(AuditResult& result, const QString& path);

// The same on a file already read; `fileName` is the name the findings give.
void auditAgainstEfd(AuditResult& result, const efd::EfdFile& file, const QString& fileName);

} // namespace audit
