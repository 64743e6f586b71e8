/*
 * Derives the audit's record of a document from its parsed XML and checks that document against
 * itself. documentOf comes first, since it settles the key, the number and the state that the
 * findings carry; documentFindings then takes the same parsed document with that record and runs
 * the key checks, the totals and two remarks on environment and model. Each check appends to one
 * list and goes on, so a document can yield several findings. Nothing here looks at other
 * documents or keeps state between calls.
 */
#include "audit/Checks.h"

#include "audit/EfdAudit.h"

#include "nfe/NFe.h"
#include "util/Regional.h"
#include "util/SharedText.h"

namespace audit::checks {

namespace {

QString money(Amount v) {
    return regional::formatThousands2(v);
}

// The digits of key[from, from + n) as a number.
std::int64_t keyPart(QStringView key, int from, int n) {
    // Expects plain digits and a range inside the key, so callers test isAccessKey first. "065"
    // runs through 0, 6 and 65.
    std::int64_t v = 0;
    for (int i = from; i < from + n; ++i)
        v = v * 10 + (key[i].unicode() - u'0');
    return v;
}

// Puts back the leading zeros that keyPart drops, so a message shows the value as the key writes
// it: 65 in width 3 gives "065".
QString padded(std::int64_t v, int width) {
    return QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0'));
}

// The issuer's number as the key holds it: 14 digits, a CPF with zeros in front.
QString issuerDigits(const QString& cnpjCpf) {
    QString digits;
    for (QChar c : cnpjCpf)
        if (c.isDigit())
            digits += c;
    // An 11-digit CPF such as 12345678901 becomes "00012345678901"; a text already longer than 14
    // digits is not cut.
    return digits.rightJustified(14, QLatin1Char('0'));
}

// One row of the comparison table in checkKey: n digits of the key starting at position from,
// counted from 0, against the document's own value.
struct KeyField {
    QString name; // as the message names it
    int from = 0, n = 0;
    std::int64_t document = -1; // -1: the document does not give it
};

void checkKey(const TNFe& nfe, const AuditDocument& doc, std::vector<Finding>& out) {
    const QString& key = doc.key;
    // Without 44 digits the fixed positions below mean nothing and could lie outside the text, so
    // this single finding ends the key check.
    if (!isAccessKey(key)) {
        out.push_back(findingFor(doc, code::kKeyCheckDigit,
                                 QStringLiteral("A chave de acesso \"%1\" não tem 44 dígitos.").arg(key)));
        return;
    }
    const int digit = accessKeyCheckDigit(QStringView(key).left(43));
    // A wrong check digit doesn't end the check: the fields are still compared, which helps to
    // tell which part of the key is off.
    if (digit != key[43].unicode() - u'0')
        out.push_back(findingFor(doc, code::kKeyCheckDigit,
                                 QStringLiteral("Dígito verificador da chave de acesso errado: %1, o certo é %2.")
                                     .arg(key.right(1))
                                     .arg(digit)));

    const TIde& ide = nfe.Ide;
    // A version of 0 counts as the newer layout. Both layouts fill positions 34 to 42: the old one
    // with nine digits of cNF, the newer one with tpEmis and eight digits of cNF.
    const bool oldLayout = nfe.infNFe.Versao > 0 && nfe.infNFe.Versao < 2.0; // cNF of 9 digits, no tpEmis
    std::vector<KeyField> fields = {
        {QStringLiteral("UF (cUF)"), 0, 2, ide.cUF},
        {QStringLiteral("modelo (mod)"), 20, 2, ide.mod},
        {QStringLiteral("série (serie)"), 22, 3, ide.serie},
        {QStringLiteral("número (nNF)"), 25, 9, nfe.Ide.nNF > 0 ? nfe.Ide.nNF : -1},
        {QStringLiteral("dígito verificador (cDV)"), 43, 1, ide.cDV},
    };
    if (oldLayout) {
        fields.push_back({QStringLiteral("código numérico (cNF)"), 34, 9, ide.cNF});
    } else {
        fields.push_back({QStringLiteral("tipo de emissão (tpEmis)"), 34, 1, ide.tpEmis});
        fields.push_back({QStringLiteral("código numérico (cNF)"), 35, 8, ide.cNF});
    }
    if (doc.issued.isValid()) {
        const QDate d = doc.issued.date();
        // Builds the key's YYMM as a number: March 2024 gives 24 * 100 + 3 = 2403.
        fields.push_back({QStringLiteral("ano e mês de emissão (dhEmi)"), 2, 4, (d.year() % 100) * 100 + d.month()});
    }
    for (const KeyField& f : fields) {
        // Only a negative value counts as not given; a 0 is compared, so series 0 must match "000"
        // in the key.
        if (f.document < 0)
            continue;
        const std::int64_t inKey = keyPart(key, f.from, f.n);
        if (inKey != f.document)
            out.push_back(findingFor(doc, code::kKeyMismatch,
                                     QStringLiteral("A chave de acesso não confere com o documento: %1 (chave %2, "
                                                    "documento %3).")
                                         .arg(f.name, padded(inKey, f.n), padded(f.document, f.n))));
    }
    // The issuer is compared as text, outside the table, because the document may write it with
    // punctuation or as a shorter CPF.
    if (!nfe.Emit.CNPJCPF.isEmpty()) {
        const QString issuer = issuerDigits(nfe.Emit.CNPJCPF);
        if (issuer != key.mid(6, 14))
            out.push_back(
                findingFor(doc, code::kKeyMismatch,
                           QStringLiteral("A chave de acesso não confere com o documento: emitente (CNPJ/CPF) "
                                          "(chave %1, documento %2).")
                               .arg(key.mid(6, 14), nfe.Emit.CNPJCPF)));
    }
    if (!nfe.procNFe.chNFe.isEmpty() && nfe.procNFe.chNFe != key)
        out.push_back(findingFor(
            doc, code::kKeyMismatch,
            QStringLiteral("A chave do protocolo (chNFe) %1 difere da chave do documento.").arg(nfe.procNFe.chNFe)));
}

void checkTotals(const TNFe& nfe, const AuditDocument& doc, std::vector<Finding>& out) {
    Amount items, discounts;
    for (int i = 0; i < nfe.Det.Count(); ++i) {
        items += nfe.Det.Items(i).Prod.vProd;
        discounts += nfe.Det.Items(i).Prod.vDesc;
    }
    const TICMSTot& t = nfe.Total.ICMSTot;
    // Both sides are rounded to cents before comparing, here and in the checks below, so fractions
    // finer than a cent in the item values don't raise a finding by themselves.
    if (items.roundedTo2() != t.vProd.roundedTo2())
        out.push_back(findingFor(doc, code::kItemsTotal,
                                 QStringLiteral("A soma dos itens (vProd) %1 difere do total dos produtos %2.")
                                     .arg(money(items), money(t.vProd))));
    if (discounts.roundedTo2() != t.vDesc.roundedTo2())
        out.push_back(
            findingFor(doc, code::kDiscountTotal,
                       QStringLiteral("A soma dos descontos dos itens (vDesc) %1 difere do desconto total %2.")
                           .arg(money(discounts), money(t.vDesc))));
    // Worked out from the declared totals, not from the items, so an error in the item sums is not
    // reported a second time here. Products of 100.00 with a discount of 10.00 and freight of 5.00
    // give 95.00.
    const Amount expected = t.vProd - t.vDesc - t.vICMSDeson + t.vST + t.vFCPST + t.vFrete + t.vSeg + t.vOutro + t.vII +
                            t.vIPI + t.vIPIDevol + nfe.Total.ISSQNtot.vServ;
    if (expected.roundedTo2() != t.vNF.roundedTo2())
        out.push_back(findingFor(doc, code::kNoteTotal,
                                 QStringLiteral("O valor da nota (vNF) %1 difere do calculado pelos totais %2.")
                                     .arg(money(t.vNF), money(expected))));

    // A document that declares no payment at all (tPag 90, "sem pagamento": returns, adjustments)
    // has nothing to add up.
    const TPag& pag = nfe.pag;
    // Starts false for an empty list, since the loop would otherwise leave it true and a payment
    // group without entries would pass as "sem pagamento". One entry with another tPag is enough
    // to make it false.
    bool onlyWithoutPayment = !pag.detPag.empty();
    Amount paid;
    for (const TDetPag& p : pag.detPag) {
        paid += p.vPag;
        onlyWithoutPayment = onlyWithoutPayment && p.tPag == 90;
    }
    // Change is taken off first: 100.00 paid with 12.50 of change matches a note of 87.50. A
    // document without the payment group is not checked.
    if (pag.presente && !onlyWithoutPayment && (paid - pag.vTroco).roundedTo2() != t.vNF.roundedTo2())
        out.push_back(findingFor(doc, code::kPaymentTotal,
                                 QStringLiteral("Os pagamentos %1 menos o troco %2 diferem do valor da nota %3.")
                                     .arg(money(paid), money(pag.vTroco), money(t.vNF))));
}

} // namespace

bool isAccessKey(QStringView key) {
    if (key.size() != 44)
        return false;
    // Compares with the plain digits 0 to 9 instead of using isDigit, which also accepts digits of
    // other scripts; keyPart's subtraction works only for these ten.
    for (QChar c : key)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Modulo 11 from the right, with weights 2 to 9 that start over at 2. For 41 zeros followed by
// "12" the sum is 2 * 2 + 1 * 3 = 7, so the digit is 11 - 7 = 4. Remainders 0 and 1 would give 11
// and 10, which don't fit one digit and become 0.
int accessKeyCheckDigit(QStringView first43) {
    int weight = 2, sum = 0;
    for (qsizetype i = first43.size() - 1; i >= 0; --i) {
        sum += (first43[i].unicode() - u'0') * weight;
        weight = weight == 9 ? 2 : weight + 1;
    }
    const int digit = 11 - sum % 11;
    return digit >= 10 ? 0 : digit;
}

// The emission type counts only when there is no protocol (status 0). Cancellation events are not
// seen here, only the protocol's own status.
DocumentState stateOf(int protocolStatus, int tpEmis) {
    switch (protocolStatus) {
    case 100:
    case 150:
        return DocumentState::Authorised;
    case 101:
    case 151:
    case 155:
        return DocumentState::Cancelled;
    case 110:
    case 301:
    case 302:
    case 303:
        return DocumentState::Denied;
    case 0:
        return tpEmis == 9 ? DocumentState::OfflinePending : DocumentState::NotAuthorised;
    default:
        return DocumentState::NotAuthorised;
    }
}

AuditDocument documentOf(const TNFe& nfe, const QString& file) {
    AuditDocument d;
    d.key = nfe.infNFe.ID.startsWith(QLatin1String("NFe")) ? nfe.infNFe.ID.mid(3) : nfe.infNFe.ID;
    const bool key = isAccessKey(d.key);
    d.cnpj = sharedtext::shared(nfe.Emit.CNPJCPF);
    d.issuerName = sharedtext::shared(nfe.Emit.xNome.trimmed());
    if (d.cnpj.isEmpty() && key)
        d.cnpj = d.key.mid(6, 14);
    // The document's own values win and a valid key only fills the gaps; with neither, the value
    // is -1. checkKey compares the key with the parsed document, not with this record, so a value
    // filled in from the key is never checked against itself.
    d.model = nfe.Ide.mod >= 0 ? nfe.Ide.mod : (key ? static_cast<int>(keyPart(d.key, 20, 2)) : -1);
    d.series = nfe.Ide.serie >= 0 ? nfe.Ide.serie : (key ? static_cast<int>(keyPart(d.key, 22, 3)) : -1);
    d.number = nfe.Ide.nNF > 0 ? nfe.Ide.nNF : (key ? keyPart(d.key, 25, 9) : -1);
    // Without a date of issue the field stays invalid, and checkKey then leaves out the year and
    // month.
    if (nfe.Ide.dhEmi != 0)
        d.issued = dt::toQDateTime(nfe.Ide.dhEmi);
    d.tpEmis = nfe.Ide.tpEmis;
    d.tpAmb = nfe.Ide.tpAmb;
    d.vNF = nfe.Total.ICMSTot.vNF;
    d.protocolStatus = nfe.procNFe.cStat;
    d.protocolNumber = nfe.procNFe.nProt;
    // Needs the protocol status and emission type assigned above.
    d.state = stateOf(d.protocolStatus, d.tpEmis);
    d.file = file;
    d.taxes = taxesOf(nfe);
    return d;
}

// The severity follows from the code alone, so a check cannot give one code two severities. A
// single document is written as a range whose two ends are the same number.
Finding findingFor(const AuditDocument& doc, const char* code, const QString& message) {
    Finding f;
    f.code = QLatin1String(code);
    f.severity = severityOf(f.code);
    f.cnpj = doc.cnpj;
    f.model = doc.model;
    f.series = doc.series;
    f.numberFrom = f.numberTo = doc.number;
    f.key = doc.key;
    f.file = doc.file;
    f.message = message;
    return f;
}

// Expects doc to come from documentOf for this same nfe, because the checks read values from both.
// The findings come in the order of the checks, not sorted by severity.
std::vector<Finding> documentFindings(const TNFe& nfe, const AuditDocument& doc) {
    std::vector<Finding> out;
    checkKey(nfe, doc, out);
    checkTotals(nfe, doc, out);
    if (doc.tpAmb == 2)
        out.push_back(findingFor(doc, code::kTestEnvironment,
                                 QStringLiteral("Documento emitido em ambiente de homologação (tpAmb 2), sem valor "
                                                "fiscal.")));
    if (doc.model == 55)
        out.push_back(findingFor(doc, code::kModel55, QStringLiteral("NF-e (modelo 55) na pasta das NFC-e.")));
    return out;
}

} // namespace audit::checks
