/*
 * Names document states for display, and brings the findings of a result into their final order
 * with matching counts.
 */
#include "audit/AuditResult.h"

#include <algorithm>

namespace audit {

QString stateCaption(DocumentState s) {
    switch (s) {
    case DocumentState::Authorised:
        return QStringLiteral("autorizada");
    case DocumentState::Cancelled:
        return QStringLiteral("cancelada");
    case DocumentState::Denied:
        return QStringLiteral("denegada");
    case DocumentState::OfflinePending:
        return QStringLiteral("off-line pendente");
    case DocumentState::NotAuthorised:
        // Leaves the switch for the common return below, which also covers a value outside the
        // enumeration.
        break;
    }
    return QStringLiteral("não autorizada");
}

// Call it again after adding findings: the severity counts restart at zero, so repeated calls
// don't add up. The other counts stay untouched. Findings that compare equal may end up in any
// order among themselves.
void sortAndCountFindings(AuditResult& result) {
    std::sort(result.findings.begin(), result.findings.end(), findingLess);
    AuditCounts& c = result.counts;
    c.errors = c.warnings = c.infos = 0;
    for (const Finding& f : result.findings) {
        switch (f.severity) {
        case Severity::Error:
            ++c.errors;
            break;
        case Severity::Warning:
            ++c.warnings;
            break;
        case Severity::Info:
            ++c.infos;
            break;
        }
    }
}

} // namespace audit
