/*
 * Holds the fixed table that gives each finding code its severity, the lookup over it, the sort
 * order of findings, and the texts for numbers and severities. Code that builds a finding sets its
 * code first and then asks severityOf for the matching severity. Nothing here keeps state between
 * calls, so the functions can be called in any order.
 */
#include "audit/Finding.h"

#include <iterator>
#include <tuple>

namespace audit {

namespace {

// The rows follow the order of the constants in the header, which codes() promises to its callers.
// A code left out of this table still works, but severityOf then quietly reports it as Info.
constexpr CodeInfo kCodes[] = {
    {code::kKeyCheckDigit, Severity::Error},
    {code::kKeyMismatch, Severity::Error},
    {code::kItemsTotal, Severity::Error},
    {code::kDiscountTotal, Severity::Error},
    {code::kNoteTotal, Severity::Error},
    {code::kPaymentTotal, Severity::Error},
    {code::kOfflinePending, Severity::Error},
    {code::kNotAuthorised, Severity::Error},
    {code::kDenied, Severity::Warning},
    {code::kCancelled, Severity::Info},
    {code::kTestEnvironment, Severity::Warning},
    {code::kModel55, Severity::Info},
    {code::kDuplicate, Severity::Info},
    {code::kNumberConflict, Severity::Error},
    {code::kGap, Severity::Error},
    {code::kVoidedUsed, Severity::Error},
    {code::kCancelWithoutDocument, Severity::Warning},
    {code::kEventNotRegistered, Severity::Info},
    {code::kVoidNotRegistered, Severity::Info},
    {code::kOutsidePeriod, Severity::Info},
    {code::kUnreadable, Severity::Warning},
    {code::kNotADocument, Severity::Info},
    {code::kPosCancelledDocumentAuthorised, Severity::Error},
    {code::kDocumentCancelledSaleActive, Severity::Error},
    {code::kPosOfflineNotTransmitted, Severity::Error},
    {code::kPosSaleWithoutDocument, Severity::Warning},
    {code::kDocumentWithoutSale, Severity::Warning},
    {code::kValueDiffers, Severity::Error},
    {code::kEfdMissingDocument, Severity::Error},
    {code::kEfdWithoutDocument, Severity::Warning},
    {code::kEfdSituationDiffers, Severity::Error},
    {code::kEfdValueDiffers, Severity::Error},
    {code::kEfdC190Differs, Severity::Error},
    {code::kEfdC190Sum, Severity::Error},
    {code::kEfdKeyInvalid, Severity::Error},
    {code::kEfdDuplicate, Severity::Error},
    {code::kEfdFieldNotBlank, Severity::Error},
    {code::kEfdPeriod, Severity::Error},
    {code::kEfdCount, Severity::Error},
    {code::kEfdUnreadable, Severity::Error},
};

} // namespace

// The pointer refers to this static table, so the caller must not free it; count is written
// unconditionally and must not be null.
const CodeInfo* codes(int* count) {
    *count = static_cast<int>(std::size(kCodes));
    return kCodes;
}

// Compares the text, not the pointer, so a code that has been copied into a QString still matches.
Severity severityOf(const QString& name) {
    for (const CodeInfo& c : kCodes)
        if (name == QLatin1String(c.code))
            return c.severity;
    // An unknown code gets the mildest severity instead of an error.
    return Severity::Info;
}

QString Finding::numberText() const {
    if (numberFrom < 0)
        return QString();
    // Also covers a finding that has only its first number: 101 with numberTo still -1 gives
    // "101".
    if (numberTo <= numberFrom)
        return QString::number(numberFrom);
    // 0x2013 is the en dash.
    return QString::number(numberFrom) + QChar(0x2013) + QString::number(numberTo);
}

bool findingLess(const Finding& a, const Finding& b) {
    // Compares field by field and stops at the first difference. Empty texts and -1 come first, so
    // findings about a whole file precede those of an issuer. Severity takes no part.
    return std::tie(a.cnpj, a.model, a.series, a.numberFrom, a.code, a.numberTo, a.key, a.file, a.message) <
           std::tie(b.cnpj, b.model, b.series, b.numberFrom, b.code, b.numberTo, b.key, b.file, b.message);
}

QString severityName(Severity s) {
    switch (s) {
    case Severity::Error:
        return QStringLiteral("error");
    case Severity::Warning:
        return QStringLiteral("warning");
    case Severity::Info:
        // Leaves the switch for the return below, which also answers for a value outside the enum.
        break;
    }
    return QStringLiteral("info");
}

QString severityCaption(Severity s) {
    switch (s) {
    case Severity::Error:
        return QStringLiteral("Erro");
    case Severity::Warning:
        return QStringLiteral("Aviso");
    case Severity::Info:
        break;
    }
    return QStringLiteral("Informação");
}

} // namespace audit
