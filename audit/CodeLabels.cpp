/*
 * Turns a finding's code into its Portuguese caption by searching a fixed table of code and label
 * pairs, and hands back a code that has no row unchanged. The table lives inside the function, so
 * callers have nothing to prepare before a lookup.
 */
#include "audit/CodeLabels.h"

#include "audit/Finding.h"

namespace audit {

// The comparison is exact and case-sensitive and the first matching row wins, so a second row for
// the same code would have no effect.
QString codeLabel(const QString& code) {
    static const struct {
        const char* code;
        // UTF-16 literals keep the accented letters intact whatever 8-bit encoding is in use; the
        // codes beside them are plain char and are compared as Latin-1.
        const char16_t* label;
    } labels[] = {
        {code::kKeyCheckDigit, u"Dígito verificador da chave"},
        {code::kKeyMismatch, u"Chave não confere"},
        {code::kItemsTotal, u"Soma dos itens"},
        {code::kDiscountTotal, u"Soma dos descontos"},
        {code::kNoteTotal, u"Total da nota"},
        {code::kPaymentTotal, u"Soma dos pagamentos"},
        {code::kOfflinePending, u"Contingência pendente"},
        {code::kNotAuthorised, u"Não autorizada"},
        {code::kDenied, u"Denegada"},
        {code::kCancelled, u"Cancelada"},
        {code::kTestEnvironment, u"Ambiente de homologação"},
        {code::kModel55, u"Modelo 55 (NF-e)"},
        {code::kDuplicate, u"Documento repetido"},
        {code::kNumberConflict, u"Número em conflito"},
        {code::kGap, u"Número faltando"},
        {code::kVoidedUsed, u"Número inutilizado em uso"},
        {code::kCancelWithoutDocument, u"Cancelamento sem documento"},
        {code::kEventNotRegistered, u"Evento não registrado"},
        {code::kVoidNotRegistered, u"Inutilização não registrada"},
        {code::kOutsidePeriod, u"Fora do período"},
        {code::kUnreadable, u"Arquivo ilegível"},
        {code::kNotADocument, u"Arquivo sem documento"},
        {code::kPosCancelledDocumentAuthorised, u"Cancelada no caixa, autorizada"},
        {code::kDocumentCancelledSaleActive, u"Cancelada, venda ativa no caixa"},
        {code::kPosOfflineNotTransmitted, u"Contingência não transmitida"},
        {code::kPosSaleWithoutDocument, u"Venda sem documento"},
        {code::kDocumentWithoutSale, u"Documento sem venda"},
        {code::kValueDiffers, u"Valor difere da venda"},
        {code::kEfdMissingDocument, u"EFD: documento não escriturado"},
        {code::kEfdWithoutDocument, u"EFD: escrituração sem documento"},
        {code::kEfdSituationDiffers, u"EFD: situação difere"},
        {code::kEfdValueDiffers, u"EFD: valor difere"},
        {code::kEfdC190Differs, u"EFD: C190 difere dos itens"},
        {code::kEfdC190Sum, u"EFD: soma dos C190"},
        {code::kEfdKeyInvalid, u"EFD: chave inválida"},
        {code::kEfdDuplicate, u"EFD: chave escriturada duas vezes"},
        {code::kEfdFieldNotBlank, u"EFD: campo que deve ficar vazio"},
        {code::kEfdPeriod, u"EFD: fora do período"},
        {code::kEfdCount, u"EFD: contagem de linhas"},
        {code::kEfdUnreadable, u"EFD: arquivo ou linha ilegível"},
    };
    // A linear scan needs no sorted order, so a new row may go anywhere in the table.
    for (const auto& l : labels)
        if (code == QLatin1String(l.code))
            return QString::fromUtf16(l.label);
    // Giving back the code rather than an empty string keeps a finding identifiable when its code
    // has no row yet.
    return code;
}

} // namespace audit
