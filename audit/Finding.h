#pragma once

#include <QString>

#include <cstdint>

// One thing the audit of a folder found: plain data, the same for the window, the command line and
// the exports. Fields that do not apply are empty (text) or -1 (numbers).
namespace audit {

enum class Severity {
    Error,
    Warning,
    Info,
};

// The stable codes of the findings.
namespace code {
inline constexpr char kKeyCheckDigit[] = "key-check-digit";
inline constexpr char kKeyMismatch[] = "key-mismatch";
inline constexpr char kItemsTotal[] = "items-total";
inline constexpr char kDiscountTotal[] = "discount-total";
inline constexpr char kNoteTotal[] = "note-total";
inline constexpr char kPaymentTotal[] = "payment-total";
inline constexpr char kOfflinePending[] = "offline-pending";
inline constexpr char kNotAuthorised[] = "not-authorised";
inline constexpr char kDenied[] = "denied";
inline constexpr char kCancelled[] = "cancelled";
inline constexpr char kTestEnvironment[] = "test-environment";
inline constexpr char kModel55[] = "model-55";
inline constexpr char kDuplicate[] = "duplicate";
inline constexpr char kNumberConflict[] = "number-conflict";
inline constexpr char kGap[] = "gap";
inline constexpr char kVoidedUsed[] = "voided-used";
inline constexpr char kCancelWithoutDocument[] = "cancel-without-document";
inline constexpr char kEventNotRegistered[] = "event-not-registered";
inline constexpr char kVoidNotRegistered[] = "void-not-registered";
inline constexpr char kOutsidePeriod[] = "outside-period";
inline constexpr char kUnreadable[] = "unreadable";
inline constexpr char kNotADocument[] = "not-a-document";
// Against the terminals' books.
inline constexpr char kPosCancelledDocumentAuthorised[] = "pos-cancelled-document-authorised";
inline constexpr char kDocumentCancelledSaleActive[] = "document-cancelled-sale-active";
inline constexpr char kPosOfflineNotTransmitted[] = "pos-offline-not-transmitted";
inline constexpr char kPosSaleWithoutDocument[] = "pos-sale-without-document";
inline constexpr char kDocumentWithoutSale[] = "document-without-sale";
inline constexpr char kValueDiffers[] = "value-differs";
// Against the EFD ICMS/IPI file of the month.
inline constexpr char kEfdMissingDocument[] = "efd-missing-document";
inline constexpr char kEfdWithoutDocument[] = "efd-without-document";
inline constexpr char kEfdSituationDiffers[] = "efd-situation-differs";
inline constexpr char kEfdValueDiffers[] = "efd-value-differs";
inline constexpr char kEfdC190Differs[] = "efd-c190-differs";
inline constexpr char kEfdC190Sum[] = "efd-c190-sum"; // a warning for VL_DOC, an error for the ICMS sums
inline constexpr char kEfdKeyInvalid[] = "efd-key-invalid";
inline constexpr char kEfdDuplicate[] = "efd-duplicate";
inline constexpr char kEfdFieldNotBlank[] = "efd-field-not-blank";
inline constexpr char kEfdPeriod[] = "efd-period";
inline constexpr char kEfdCount[] = "efd-count";
inline constexpr char kEfdUnreadable[] = "efd-unreadable";
} // namespace code

// Every code with its severity, in the order above.
struct CodeInfo {
    const char* code;
    Severity severity;
};
const CodeInfo* codes(int* count);
Severity severityOf(const QString& code);

struct Finding {
    Severity severity = Severity::Info;
    QString code;
    QString cnpj;   // issuer's CNPJ (or CPF)
    int model = -1; // 55, 65
    int series = -1;
    std::int64_t numberFrom = -1; // a document's number, or the first of a range
    std::int64_t numberTo = -1;   // the last of a range; equal to numberFrom for one number
    QString key;                  // 44-digit access key
    QString file;                 // relative to the folder; a ZIP member as "archive.zip!member"
    QString message;              // for the user, in Portuguese

    // "101", or "101–105" for a range; empty without a number.
    QString numberText() const;
};

// The order of the reports: issuer, model, series, number, code (then key, file and message, so
// that the order never depends on the reading order).
bool findingLess(const Finding& a, const Finding& b);

// "error", "warning", "info": the names of the command line and the exports.
QString severityName(Severity s);
// "Erro", "Aviso", "Informação": the names shown in the window.
QString severityCaption(Severity s);

} // namespace audit
