#pragma once

#include "tools/demo/DemoData.h"

#include <QDir>
#include <QStringList>

#include <vector>

// What the folder audit must find in the demo month, planted in the first terminal's folder after
// its documents are written (vexilo-demo --audit): cancellation events (in a subfolder and in a
// ZIP file), voided ranges (registered, one only requested, one covering a used number), offline
// documents never transmitted, a document without protocol, a broken key, each arithmetic fault, a
// duplicate file, a truncated file and a number used by two keys. Besides, the month already has
// its gaps (sales rejected, one file missing), one file in the TXT layout and documents whose total
// differs from their sale.
namespace demo {

// Plants them in `folder` and writes the audit's expected answer to `expectedPath`: one line
// "code;number;file" per finding (file only for findings without a number), then the audit's day
// lines and its count lines. Returns notes for the user.
QStringList plantAudit(const QDir& folder, const Company& company, std::vector<Sale>& sales,
                       const QString& expectedPath);

} // namespace demo
