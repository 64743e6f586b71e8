#pragma once

#include "audit/AuditResult.h"
#include "audit/Finding.h"

#include <QStringView>

#include <vector>

class TNFe;

// The checks of one document on its own content: access key and arithmetic.
namespace audit::checks {

// True for 44 digits.
bool isAccessKey(QStringView key);
// The check digit of a key's first 43 digits: modulus 11 with weights 2 to 9 from the right; a
// result of 10 or 11 gives 0.
int accessKeyCheckDigit(QStringView first43);

// The document as the audit keeps it, with the state its protocol gives (cancellation events are
// applied later). Fields the document lacks come from its access key where the key has them.
AuditDocument documentOf(const TNFe& nfe, const QString& file);

// The findings on the document's own content: key-check-digit, key-mismatch, items-total,
// discount-total, note-total, payment-total, test-environment, model-55. `doc` is documentOf(nfe).
std::vector<Finding> documentFindings(const TNFe& nfe, const AuditDocument& doc);

// A finding of `code` (its own severity) about the document.
Finding findingFor(const AuditDocument& doc, const char* code, const QString& message);

// The state a protocol status (0: none) and the emission type give.
DocumentState stateOf(int protocolStatus, int tpEmis);

} // namespace audit::checks
