#pragma once

#include "audit/AuditResult.h"
#include "audit/FileAudit.h"
#include "audit/Intake.h"
#include "util/Error.h"

#include <QDate>
#include <QString>

#include <atomic>
#include <functional>
#include <vector>

// The audit of a folder of NF-e / NFC-e files: each document's state, its own consistency, the
// numbering of each series, the events and voided ranges, and the summary per day.
namespace audit {

struct AuditOptions {
    QString folder;
    QDate from, to;  // the period (both valid), or none (both invalid)
    int threads = 0; // readers; 0: one per core
    IntakeLimits limits;

    bool hasPeriod() const { return from.isValid() && to.isValid(); }
};

// Files done of the total, reported from the thread that runs the audit, a few times a second and
// once at the end.
using AuditProgress = std::function<void(int done, int total)>;

// Thrown by runAudit when the folder is not one; the message is the user's.
class AuditError : public VexiloError {
public:
    using VexiloError::VexiloError;
};

// Reads the folder with all cores and audits what it holds. `cancel`, when set, stops the reading
// (the result then says cancelled and holds nothing else).
AuditResult runAudit(const AuditOptions& options, const AuditProgress& progress = {},
                     const std::atomic<bool>* cancel = nullptr);

// Reads one item of the folder (an ".xml" file, or every ".xml" member of a ZIP file).
std::vector<ReadFile> readItem(const IntakeItem& item, const IntakeLimits& limits,
                               const std::atomic<bool>* cancel = nullptr);

// Puts the files read together, in reading order: states, cross-file checks, summaries.
AuditResult assemble(std::vector<ReadFile> files, const AuditOptions& options);

} // namespace audit
