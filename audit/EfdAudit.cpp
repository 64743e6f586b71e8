/*
 * Holds the NFC-e of an audited folder against the C100 and C190 records of an EFD file and
 * appends what disagrees to the same audit result. taxesOf reduces a document to the totals and
 * tax groups that the books repeat; EfdAssembler then compares those figures with the records. It
 * indexes the documents, passes the file's own records through the checks one at a time, marks the
 * documents they book, and afterwards reports authorised documents left unmarked. The marks, the
 * keys seen and the daily totals are shared between these steps, so their order matters. The last
 * step merges the daily totals into the result and sorts and counts the findings.
 */
#include "audit/EfdAudit.h"

#include "audit/Checks.h"
#include "efd/EfdFile.h"
#include "nfe/NFe.h"
#include "util/Regional.h"
#include "util/SharedText.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace audit {

// Copies the document totals and folds the items into groups with one entry per combination of
// CST, CFOP and rate, in the order in which the items first show them. A document without items
// gives no groups.
DocumentTaxes taxesOf(const TNFe& nfe) {
    DocumentTaxes t;
    const TICMSTot& tot = nfe.Total.ICMSTot;
    t.vProd = tot.vProd;
    t.vDesc = tot.vDesc;
    t.vBC = tot.vBC;
    t.vICMS = tot.vICMS;
    t.vFCP = tot.vFCP;
    for (int i = 0; i < nfe.Det.Count(); ++i) {
        const TDetCollectionItem& item = nfe.Det.Items(i);
        const TItemICMS& icms = item.ICMS;
        // The group's CST is the origin followed by the item's CST, so origin 0 with CST 00 gives
        // "000"; the C190 code is compared with this joined form.
        const QString cst = icms.orig + icms.CST;
        const auto found = std::find_if(t.groups.begin(), t.groups.end(), [&](const TaxGroup& g) {
            return g.cst == cst && g.cfop == item.Prod.CFOP && g.rate == icms.pICMS;
        });
        // The reference is taken anew for each item because emplace_back may move the groups in
        // memory.
        TaxGroup& g = found != t.groups.end()
                          ? *found
                          : t.groups.emplace_back(TaxGroup{
                                sharedtext::shared(cst), sharedtext::shared(item.Prod.CFOP), icms.pICMS, {}, {}, {}});
        // The operation value is what the item adds to the note, not its bare price: 10.00 of
        // product less 1.00 discount plus 2.00 freight gives 11.00, and substitution tax and its
        // FCP come on top.
        g.operation += item.Prod.vProd - item.Prod.vDesc + item.Prod.vFrete + item.Prod.vSeg + item.Prod.vOutro +
                       icms.vICMSST + icms.vFCPST;
        g.base += icms.vBC;
        // FCP is counted as ICMS here, so 18.00 of ICMS and 2.00 of FCP must meet a C190 of 20.00.
        g.icms += icms.vICMS + icms.vFCP;
    }
    return t;
}

namespace {

using namespace efd::c100;

QString money(Amount v) {
    return regional::formatThousands2(v);
}

QString dateText(const QDate& d) {
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

QString situationName(int sit) {
    switch (sit) {
    case 0:
        return QStringLiteral("00 (regular)");
    case 1:
        return QStringLiteral("01 (regular extemporâneo)");
    case 2:
        return QStringLiteral("02 (cancelado)");
    case 3:
        return QStringLiteral("03 (cancelado extemporâneo)");
    case 4:
        return QStringLiteral("04 (denegado)");
    case 5:
        return QStringLiteral("05 (numeração inutilizada)");
    case 6:
        return QStringLiteral("06 (complementar)");
    case 7:
        return QStringLiteral("07 (complementar extemporâneo)");
    case 8:
        return QStringLiteral("08 (regime especial)");
    default:
        return QStringLiteral("%1").arg(sit, 2, 10, QLatin1Char('0'));
    }
}

// Situations 4 and 5 belong neither here nor to isCancelled, so record() counts them in the C100
// total without adding to the regular or cancelled count.
bool isRegular(int sit) {
    return sit == 0 || sit == 1 || sit == 6 || sit == 7 || sit == 8;
}

bool isCancelled(int sit) {
    return sit == 2 || sit == 3;
}

// The key's check digit is right (and it has 44 digits).
bool keyValid(const QString& key) {
    // The length test must come first: the check digit is worked out from 43 digits and compared
    // with the character at index 43, which a shorter key does not have.
    return checks::isAccessKey(key) &&
           checks::accessKeyCheckDigit(QStringView(key).left(43)) == key[43].unicode() - u'0';
}

using NumberKey = std::tuple<QString, int, int, std::int64_t>; // issuer, model, series, number

// Hashes for the maps of a file's thousands of records. An access key's last 19 characters (number,
// emission type, code, check digit) tell keys apart and read as one integer when they are digits.
struct KeyHash {
    std::size_t operator()(const QString& key) const {
        if (key.size() != 44)
            return qHash(key);
        // Nineteen digits reach at most 9999999999999999999, which fits an unsigned 64-bit integer
        // but not a signed one. Keys with the same ending merely share a bucket, since the map
        // still compares the whole string.
        std::uint64_t v = 0;
        for (qsizetype i = 25; i < 44; ++i) {
            const char16_t c = key[i].unicode();
            if (c < u'0' || c > u'9')
                return qHash(key);
            v = v * 10 + (c - u'0');
        }
        return std::hash<std::uint64_t>()(v);
    }
};

// The series and model are shifted above the number so that they do not cancel each other out. The
// issuer adds just its length, so equal numbers of two issuers may collide; the tuple comparison
// keeps them apart.
struct NumberKeyHash {
    std::size_t operator()(const NumberKey& k) const {
        const auto& [issuer, model, series, number] = k;
        return std::hash<std::int64_t>()(number) ^ (static_cast<std::size_t>(series) << 40) ^
               (static_cast<std::size_t>(model) << 52) ^ static_cast<std::size_t>(issuer.size());
    }
};

template <typename T> using ByKey = std::unordered_map<QString, T, KeyHash>;
template <typename T> using ByNumber = std::unordered_map<NumberKey, T, NumberKeyHash>;

// Works for a single run: its marks, seen keys and daily totals build up and are not reset. It
// keeps references to the result and the file, so both must outlive it.
class EfdAssembler {
public:
    EfdAssembler(AuditResult& result, const efd::EfdFile& file, const QString& fileName)
        : m_result(result), m_file(file), m_name(fileName) {}

    // A file that is not an EFD yields one finding and no comparison, but still goes through
    // finish(), so that the findings are sorted and counted in that case too.
    void run() {
        m_result.againstEfd = true;
        if (!m_file.isEfd) {
            Finding f = fileFinding(code::kEfdUnreadable, 0, m_file.error);
            add(std::move(f));
            finish();
            return;
        }
        for (const efd::BadLine& b : m_file.badLines)
            add(fileFinding(code::kEfdUnreadable, b.line, QStringLiteral("Linha ilegível: %1").arg(b.reason)));
        for (const efd::CountProblem& p : efd::countProblems(m_file))
            add(fileFinding(code::kEfdCount, p.line, p.message));
        // The index must exist before record() looks documents up, and missing() must wait until
        // the records have set their marks, or booked documents would be reported as absent.
        index();
        issuer();
        // Records that are not the issuer's own are left out of the counts as well as the checks.
        for (const efd::C100& r : m_file.documents)
            if (r.own())
                record(r);
        missing();
        finish();
    }

private:
    QString where(int line) const { return line > 0 ? m_name + QLatin1Char(':') + QString::number(line) : m_name; }

    Finding fileFinding(const char* code, int line, const QString& message) const {
        Finding f;
        f.code = QLatin1String(code);
        f.severity = severityOf(f.code);
        f.file = where(line);
        f.message = message;
        return f;
    }

    // Takes the identity from the record and the 0000 header, for cases where no document is at
    // hand or the record itself is at fault. A single number is written as a range with equal
    // ends.
    Finding recordFinding(const char* code, const efd::C100& r, const QString& message) const {
        Finding f = fileFinding(code, r.line, message);
        f.cnpj = m_file.header.cnpj;
        f.model = 65;
        f.series = r.series;
        f.numberFrom = f.numberTo = r.number;
        f.key = r.key;
        return f;
    }

    // Takes the identity from the document but points the location at the EFD line, since that is
    // where the disagreement was found.
    Finding documentFinding(const char* code, const AuditDocument& d, const efd::C100& r,
                            const QString& message) const {
        Finding f = checks::findingFor(d, code, message);
        f.file = where(r.line);
        return f;
    }

    // The maps hold positions in m_result.documents, which must therefore not change while the run
    // lasts. Where a key or number is repeated, emplace keeps the first document.
    void index() {
        m_byKey.reserve(m_result.documents.size());
        m_byNumber.reserve(m_result.documents.size());
        for (std::size_t i = 0; i < m_result.documents.size(); ++i) {
            const AuditDocument& d = m_result.documents[i];
            if (d.model != 65)
                continue;
            if (!d.key.isEmpty())
                m_byKey.emplace(d.key, i);
            if (d.number >= 0)
                m_byNumber.emplace(NumberKey{d.cnpj, d.model, d.series, d.number}, i);
        }
        // One mark per document, at the same position as in m_result.documents, with models other
        // than 65 included so that the positions agree.
        m_booked.assign(m_result.documents.size(), false);
        m_keys.reserve(m_file.documents.size());
    }

    // The 0000 CNPJ against the folder's issuer (the one of most NFC-e).
    void issuer() {
        // Counts the model 65 documents by CNPJ. The map is ordered and max_element returns the
        // first maximum, so with a tie the CNPJ that sorts first is taken.
        std::map<QString, int> issuers;
        for (const AuditDocument& d : m_result.documents)
            if (d.model == 65 && !d.cnpj.isEmpty())
                ++issuers[d.cnpj];
        if (issuers.empty())
            return;
        const auto most = std::max_element(issuers.begin(), issuers.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
        // A difference is reported but does not stop the run; the later checks go on with the CNPJ
        // of the 0000 record.
        if (most->first != m_file.header.cnpj) {
            Finding f = fileFinding(code::kEfdPeriod, m_file.header.line,
                                    QStringLiteral("O CNPJ do registro 0000 (%1) não é o do emitente das NFC-e da "
                                                   "pasta (%2).")
                                        .arg(m_file.header.cnpj, most->first));
            f.cnpj = m_file.header.cnpj;
            add(std::move(f));
        }
    }

    // Takes one C100 through the counts, the checks on the record alone, and then the comparison
    // with its document. Counting comes first, so a repeated record still weighs in the totals
    // even though most checks are skipped for it.
    void record(const efd::C100& r) {
        ++m_result.efd.c100;
        if (isRegular(r.situation))
            ++m_result.efd.regular;
        else if (isCancelled(r.situation))
            ++m_result.efd.cancelled;
        // The file's total takes the value whatever the situation, while the daily totals take
        // regular records with a valid date, so the two sums may differ.
        m_result.efd.vlDoc += r.value[VL_DOC];
        if (isRegular(r.situation) && r.date.isValid())
            m_days[r.date].add(r.value[VL_DOC]);

        blankFields(r);
        period(r);
        const bool valid = keyValid(r.key);
        checkKey(r, valid);
        // Only a valid key is remembered, because insert runs after the tests before it. The
        // second record with that key is reported here and is not compared with the document
        // again.
        if (valid && !r.key.isEmpty() && !m_keys.insert(r.key).second) {
            add(recordFinding(code::kEfdDuplicate, r,
                              QStringLiteral("A chave de acesso já está em outro registro C100 deste arquivo.")));
            return;
        }
        // Runs before the lookup, so a record whose document is not in the folder still has its
        // own sums checked.
        sums(r);
        const AuditDocument* d = match(r, valid);
        if (!d) {
            // A voided number explains why there is no document, so the record does not also get
            // the finding for a missing NFC-e, even when voidedNumber() has nothing to report.
            if (const VoidedRange* v = voidedRange(r)) {
                voidedNumber(r, *v);
                return;
            }
            add(recordFinding(
                code::kEfdWithoutDocument, r,
                QStringLiteral("Registro C100 com COD_SIT %1 sem a NFC-e na pasta.").arg(situationName(r.situation))));
            return;
        }
        // The pointer leads into the documents vector, so the subtraction gives the document's
        // position. The mark is set before the situation is compared; otherwise a document booked
        // under the wrong situation would also be reported as having no C100.
        m_booked[static_cast<std::size_t>(d - m_result.documents.data())] = true;
        // Once the situations disagree, comparing amounts would just repeat the same problem field
        // by field.
        if (!situation(*d, r))
            return;
        if (d->state == DocumentState::Authorised && isRegular(r.situation)) {
            values(*d, r);
            groups(*d, r);
        }
    }

    // Tries the access key first, and falls back on series and number when the key is invalid or
    // leads to no document. Returns null when both fail.
    const AuditDocument* match(const efd::C100& r, bool valid) const {
        if (valid) {
            const auto found = m_byKey.find(r.key);
            if (found != m_byKey.end())
                return &m_result.documents[found->second];
        }
        // The record carries no issuer of its own here, so the CNPJ of the 0000 record completes
        // the lookup key.
        const auto found = m_byNumber.find(NumberKey{m_file.header.cnpj, 65, r.series, r.number});
        if (found != m_byNumber.end())
            return &m_result.documents[found->second];
        return nullptr;
    }

    // The folder's registered voided range that holds the record's number, if any.
    const VoidedRange* voidedRange(const efd::C100& r) const {
        for (const VoidedRange& v : m_result.voided)
            if (v.model == 65 && v.series == r.series && v.holds(r.number) && v.cnpj == m_file.header.cnpj)
                return &v;
        return nullptr;
    }

    // A number the folder voided has no document: booked 00-03 it is a sale or a cancellation that never was.
    void voidedNumber(const efd::C100& r, const VoidedRange& v) {
        if (r.situation < 0 || r.situation > 3)
            return;
        // A range of one number is shown as that number alone; 10 to 12 is shown with an en dash
        // between its ends.
        const QString range =
            v.from == v.to ? QString::number(v.from) : QString::number(v.from) + QChar(0x2013) + QString::number(v.to);
        add(recordFinding(code::kEfdSituationDiffers, r,
                          QStringLiteral("Escriturada com COD_SIT %1, mas o número está inutilizado (faixa %2, %3).")
                              .arg(situationName(r.situation), range, v.file)));
    }

    // Goes from form to content: 44 digits, then the check digit, then the fields inside the key.
    // The first failure ends the check, since the later steps read positions that the earlier ones
    // vouch for. An empty key is not reported.
    void checkKey(const efd::C100& r, bool valid) {
        if (r.key.isEmpty())
            return;
        if (!valid && !checks::isAccessKey(r.key)) {
            add(recordFinding(code::kEfdKeyInvalid, r,
                              QStringLiteral("CHV_NFE \"%1\" não é uma chave de acesso de 44 dígitos.").arg(r.key)));
            return;
        }
        if (!valid) {
            add(recordFinding(code::kEfdKeyInvalid, r,
                              QStringLiteral("Dígito verificador de CHV_NFE errado: %1, o certo é %2.")
                                  .arg(r.key.right(1))
                                  .arg(checks::accessKeyCheckDigit(QStringView(r.key).left(43)))));
            return;
        }
        const QStringView key(r.key);
        // Reads part of the key as a number so that leading zeros do not count: "007" in the key
        // equals series 7. It relies on the key being valid, hence made of digits.
        const auto digits = [key](int from, int n) {
            std::int64_t v = 0;
            for (int i = from; i < from + n; ++i)
                v = v * 10 + (key[i].unicode() - u'0');
            return v;
        };
        // Filled at the first valid key and reused for the rest of the file. Zeros go in front, so
        // an 11-digit value gains three.
        if (m_cnpj14.isEmpty())
            m_cnpj14 = m_file.header.cnpj.rightJustified(14, QLatin1Char('0'));
        QStringList wrong;
        if (key.mid(6, 14) != m_cnpj14)
            wrong << QStringLiteral("CNPJ %1 (0000: %2)").arg(r.key.mid(6, 14), m_file.header.cnpj);
        if (key.mid(20, 2) != u"65")
            wrong << QStringLiteral("modelo %1 (COD_MOD: 65)").arg(r.key.mid(20, 2));
        if (digits(22, 3) != r.series)
            wrong << QStringLiteral("série %1 (SER: %2)").arg(r.key.mid(22, 3), r.seriesText);
        if (digits(25, 9) != r.number)
            wrong << QStringLiteral("número %1 (NUM_DOC: %2)").arg(r.key.mid(25, 9)).arg(r.number);
        if (!wrong.isEmpty())
            add(recordFinding(code::kEfdKeyInvalid, r,
                              QStringLiteral("A chave de acesso não confere com o registro: %1.")
                                  .arg(wrong.join(QStringLiteral(", ")))));
    }

    // The fields the layout wants empty for model 65, or for the record's situation.
    void blankFields(const efd::C100& r) {
        // Bit f of the mask stands for field f of the record, which is why FieldCount must stay
        // below 32.
        static constexpr int kModel65[] = {COD_PART, VL_BC_ICMS_ST, VL_ICMS_ST, VL_IPI,
                                           VL_PIS,   VL_COFINS,     VL_PIS_ST,  VL_COFINS_ST};
        const bool cancelledOrDenied = r.situation == 2 || r.situation == 3 || r.situation == 4 || r.situation == 5;
        std::uint32_t mask = 0;
        if (cancelledOrDenied) {
            // In these situations the participant and everything from DT_DOC onward must be blank.
            // The key may stay, except for situation 5, where the number was never used and has no
            // key.
            mask = 1u << COD_PART;
            for (int f = DT_DOC; f <= FieldCount; ++f)
                mask |= 1u << f;
            if (r.situation == 5)
                mask |= 1u << CHV_NFE;
        } else {
            for (int f : kModel65)
                mask |= 1u << f;
        }
        // One test of the bits settles the usual case; the field names are gathered only when
        // something is filled, and go into a single finding.
        if (r.filled & mask) {
            QStringList filled;
            for (int f = 1; f <= FieldCount; ++f)
                if ((mask >> f) & 1u && r.has(f))
                    filled << fieldName(f);
            add(recordFinding(code::kEfdFieldNotBlank, r,
                              QStringLiteral("Campo(s) que devem ficar vazios %1 preenchido(s): %2.")
                                  .arg(cancelledOrDenied
                                           ? QStringLiteral("na situação %1").arg(situationName(r.situation))
                                           : QStringLiteral("na NFC-e (modelo 65)"),
                                       filled.join(QStringLiteral(", ")))));
        }
        // Child records are a separate matter from filled fields, so a record may receive both
        // findings. The line named is that of the first C190, or of the first other child when
        // there is no C190.
        if (cancelledOrDenied && (!r.totals.empty() || !r.otherChildren.empty()))
            add(recordFinding(code::kEfdFieldNotBlank, r,
                              QStringLiteral("Registro C100 na situação %1 com registros filhos (linha %2): não "
                                             "deve ter nenhum.")
                                  .arg(situationName(r.situation))
                                  .arg(r.totals.empty() ? r.otherChildren.front() : r.totals.front().line)));
    }

    // A date after the period is reported for every situation, one before it only for 0 and 2. In
    // a file for March, a record dated 28/02 is reported under situation 0 but not under 1, which
    // is meant for late entries. Both ends belong to the period, and a record without a valid date
    // is passed over.
    void period(const efd::C100& r) {
        if (!r.date.isValid())
            return;
        const efd::Header& h = m_file.header;
        if (r.date > h.end)
            add(recordFinding(code::kEfdPeriod, r,
                              QStringLiteral("DT_DOC %1 depois do fim do período do arquivo (%2).")
                                  .arg(dateText(r.date), dateText(h.end))));
        else if (r.date < h.start && (r.situation == 0 || r.situation == 2))
            add(recordFinding(code::kEfdPeriod, r,
                              QStringLiteral("DT_DOC %1 antes do início do período do arquivo (%2) num registro "
                                             "não extemporâneo (COD_SIT %3).")
                                  .arg(dateText(r.date), dateText(h.start), situationName(r.situation))));
    }

    // VL_DOC against ΣVL_OPR, and the ICMS fields against their C190 sums.
    void sums(const efd::C100& r) {
        if (!isRegular(r.situation))
            return;
        // With no C190 the sums stay at zero, so a regular record with a value but no children is
        // reported.
        Amount opr, base, icms, baseSt, icmsSt;
        for (const efd::C190& t : r.totals) {
            opr += t.operation;
            base += t.base;
            icms += t.icms;
            baseSt += t.baseSt;
            icmsSt += t.icmsSt;
        }
        if (opr != r.value[VL_DOC]) {
            Finding f = recordFinding(code::kEfdC190Sum, r,
                                      QStringLiteral("VL_DOC %1 difere da soma de VL_OPR dos C190 (%2).")
                                          .arg(money(r.value[VL_DOC]), money(opr)));
            // Replaces the severity that the code carries; the ICMS finding below uses the same
            // code and keeps it.
            f.severity = Severity::Warning;
            add(std::move(f));
        }
        const std::tuple<int, const char*, Amount> icmsSums[] = {{VL_BC_ICMS, "VL_BC_ICMS", base},
                                                                 {VL_ICMS, "VL_ICMS", icms},
                                                                 {VL_BC_ICMS_ST, "VL_BC_ICMS_ST", baseSt},
                                                                 {VL_ICMS_ST, "VL_ICMS_ST", icmsSt}};
        // The fields that differ are collected first, so the record gets one finding that names
        // them together.
        QStringList differ;
        for (const auto& [field, name, sum] : icmsSums)
            if (r.value[field] != sum)
                differ << QStringLiteral("%1 %2 (soma dos C190: %3)")
                              .arg(QLatin1String(name), money(r.value[field]), money(sum));
        if (!differ.isEmpty())
            add(recordFinding(code::kEfdC190Sum, r,
                              QStringLiteral("Totais do C100 diferentes da soma dos C190: %1.")
                                  .arg(differ.join(QStringLiteral(", ")))));
    }

    // COD_SIT against the document's state; false when they disagree.
    bool situation(const AuditDocument& d, const efd::C100& r) {
        const int sit = r.situation;
        bool right = true;
        switch (d.state) {
        case DocumentState::Authorised:
            right = sit == 0 || sit == 1 || sit == 8;
            break;
        case DocumentState::Cancelled:
            right = isCancelled(sit);
            break;
        case DocumentState::Denied:
            right = sit > 3;
            break;
        // These states settle nothing about the booking, so true is returned; record() still
        // compares no amounts, because it asks for an authorised document.
        case DocumentState::OfflinePending:
        case DocumentState::NotAuthorised:
            break;
        }
        if (!right)
            add(documentFinding(code::kEfdSituationDiffers, d, r,
                                QStringLiteral("Escriturada com COD_SIT %1, mas a NFC-e está %2.")
                                    .arg(situationName(sit), stateCaption(d.state))));
        return right;
    }

    // Compares exactly, with no tolerance, and adds one finding per differing field. The ICMS
    // field is held against ICMS plus FCP, the same rule that taxesOf applies to its groups.
    void values(const AuditDocument& d, const efd::C100& r) {
        const DocumentTaxes& t = d.taxes;
        const std::tuple<int, const char*, Amount> fields[] = {
            {VL_DOC, "vNF", d.vNF},
            {VL_DESC, "vDesc", t.vDesc},
            {VL_MERC, "vProd", t.vProd},
            {VL_BC_ICMS, "vBC", t.vBC},
            {VL_ICMS, "vICMS + vFCP", t.vICMS + t.vFCP},
        };
        for (const auto& [field, name, value] : fields)
            if (r.value[field] != value)
                add(documentFinding(
                    code::kEfdValueDiffers, d, r,
                    QStringLiteral("%1 na EFD %2, %3 na NFC-e %4.")
                        .arg(fieldName(field), money(r.value[field]), QLatin1String(name), money(value))));
    }

    static QString groupText(const QString& cst, const QString& cfop, Amount rate) {
        return QStringLiteral("CST %1, CFOP %2, alíquota %3").arg(cst, cfop, money(rate));
    }

    // Pairs the document's groups with the C190 records by CST, CFOP and rate, then compares the
    // amounts of each pair. What stays unpaired on either side is reported.
    void groups(const AuditDocument& d, const efd::C100& r) {
        std::vector<bool> used(r.totals.size(), false);
        for (const TaxGroup& g : d.taxes.groups) {
            // Skipping used records lets a C190 serve one group at most. If two C190 share a
            // combination that the document has once, the first is compared and the second is left
            // for the loop at the end.
            std::size_t i = 0;
            while (i < r.totals.size() &&
                   (used[i] || r.totals[i].cst != g.cst || r.totals[i].cfop != g.cfop || r.totals[i].rate != g.rate))
                ++i;
            if (i == r.totals.size()) {
                add(documentFinding(code::kEfdC190Differs, d, r,
                                    QStringLiteral("Grupo %1 da NFC-e sem C190 (valor da operação %2).")
                                        .arg(groupText(g.cst, g.cfop, g.rate), money(g.operation))));
                continue;
            }
            used[i] = true;
            const efd::C190& t = r.totals[i];
            QStringList differ;
            if (t.operation != g.operation)
                differ << QStringLiteral("VL_OPR %1 (NFC-e %2)").arg(money(t.operation), money(g.operation));
            if (t.base != g.base)
                differ << QStringLiteral("VL_BC_ICMS %1 (NFC-e %2)").arg(money(t.base), money(g.base));
            if (t.icms != g.icms)
                differ << QStringLiteral("VL_ICMS %1 (NFC-e %2)").arg(money(t.icms), money(g.icms));
            if (!differ.isEmpty()) {
                Finding f =
                    documentFinding(code::kEfdC190Differs, d, r,
                                    QStringLiteral("C190 do grupo %1: %2.")
                                        .arg(groupText(g.cst, g.cfop, g.rate), differ.join(QStringLiteral(", "))));
                // Points to the line of the C190 rather than to that of its C100.
                f.file = where(t.line);
                add(std::move(f));
            }
        }
        for (std::size_t i = 0; i < r.totals.size(); ++i) {
            if (used[i])
                continue;
            const efd::C190& t = r.totals[i];
            Finding f = documentFinding(code::kEfdC190Differs, d, r,
                                        QStringLiteral("C190 do grupo %1 sem itens na NFC-e (VL_OPR %2).")
                                            .arg(groupText(t.cst, t.cfop, t.rate), money(t.operation)));
            f.file = where(t.line);
            add(std::move(f));
        }
    }

    // Authorised NFC-e of the 0000 CNPJ issued in the file's period with no C100.
    void missing() {
        // The pointers lead into m_file.references, which stays unchanged during the run. Where
        // two references name the same document, the first is kept.
        ByNumber<const efd::Reference*> referencedByNumber;
        ByKey<const efd::Reference*> referencedByKey;
        for (const efd::Reference& ref : m_file.references) {
            if (!ref.key.isEmpty())
                referencedByKey.emplace(ref.key, &ref);
            referencedByNumber.emplace(NumberKey{m_file.header.cnpj, 65, ref.series, ref.number}, &ref);
        }
        const efd::Header& h = m_file.header;
        for (std::size_t i = 0; i < m_result.documents.size(); ++i) {
            const AuditDocument& d = m_result.documents[i];
            const QDate day = d.issued.date();
            // The state, issuer and period are tested because a cancelled note, another company's
            // note or one from another month is not expected in this file. The first and last day
            // count as inside.
            if (m_booked[i] || d.model != 65 || d.state != DocumentState::Authorised || d.cnpj != h.cnpj ||
                !day.isValid() || day < h.start || day > h.end)
                continue;
            // The reference is looked up by key, then by number, and changes just the wording: a
            // document that is merely referenced is still reported as not booked.
            const efd::Reference* ref = nullptr;
            if (const auto k = referencedByKey.find(d.key); k != referencedByKey.end())
                ref = k->second;
            else if (const auto n = referencedByNumber.find(NumberKey{d.cnpj, d.model, d.series, d.number});
                     n != referencedByNumber.end())
                ref = n->second;
            Finding f = checks::findingFor(
                d, code::kEfdMissingDocument,
                ref ? QStringLiteral("NFC-e autorizada em %1 sem registro C100; só a NF-e %2 a referencia (C113, "
                                     "linha %3), o que não a escritura.")
                          .arg(dateText(day))
                          .arg(ref->nfeNumber)
                          .arg(ref->line)
                    : QStringLiteral("NFC-e autorizada em %1 sem registro C100 na EFD.").arg(dateText(day)));
            // There is no record to point to, so the finding names the file without a line.
            f.file = m_name;
            add(std::move(f));
        }
    }

    void finish() {
        // Each day of the folder's summary gains the EFD's figures; a day only the EFD has is added.
        std::map<QDate, DaySummary> days;
        // Keying by date joins both sources and leaves the rebuilt list in ascending order of
        // days.
        for (DaySummary& s : m_result.days)
            days[s.day] = s;
        for (const auto& [day, figures] : m_days) {
            DaySummary& s = days[day];
            // A day that the folder lacks has just been created by operator[] and needs its date
            // set.
            s.day = day;
            s.efd = figures;
        }
        m_result.days.clear();
        for (auto& [day, s] : days)
            m_result.days.push_back(s);

        // Must follow the last add(), or later findings would be neither sorted nor counted.
        sortAndCountFindings(m_result);
    }

    void add(Finding f) { m_result.findings.push_back(std::move(f)); }

    AuditResult& m_result;
    const efd::EfdFile& m_file;
    QString m_name;
    // Position in m_result.documents by access key, for model 65; m_byNumber does the same by
    // issuer, model, series and number.
    ByKey<std::size_t> m_byKey;
    ByNumber<std::size_t> m_byNumber;
    // Set by record() and read by missing(): true once a C100 has been matched to the document at
    // that position.
    std::vector<bool> m_booked;
    // Valid keys met so far in the file, used to recognise a second C100 with the same key.
    std::unordered_set<QString, KeyHash> m_keys;
    QString m_cnpj14; // the 0000 CNPJ as a key holds it
    // Regular records by date, gathered by record() and moved into the result's days by finish().
    std::map<QDate, CountTotal> m_days;
};

} // namespace

void auditAgainstEfd(AuditResult& result, const efd::EfdFile& file, const QString& fileName) {
    EfdAssembler(result, file, fileName).run();
}

// The file read here lives until the call returns, as long as the assembler needs it. Findings
// carry the bare file name, without its folder.
void auditAgainstEfd(AuditResult& result, const QString& path) {
    const efd::EfdFile file = efd::readEfdFile(path);
    auditAgainstEfd(result, file, QFileInfo(path).fileName());
}

} // namespace audit
