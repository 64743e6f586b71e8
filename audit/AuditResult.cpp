#include "audit/AuditResult.h"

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
        break;
    }
    return QStringLiteral("não autorizada");
}

} // namespace audit
