/*
 * Builds a month's EFD text file from the invoices that an audit run finds in a folder, plants
 * known findings in it and writes the answer a later audit is expected to give. The folder is read
 * once; the chosen documents are altered while they are turned into Line records, and a planted
 * line carries its finding code with it. Line numbers for the answer are taken at the end, from
 * the final order of the lines, so records added to the C block move the answer along with them.
 * The closing counts depend on that same order: block first, then the totals that count it.
 */
#include "tools/demo/EfdPlants.h"

#include "audit/FolderAudit.h"
#include "tools/demo/NfceFiles.h"

#include <QFile>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace demo {

namespace {

// One line of the file; `plant`, when set, is the finding planted on it.
struct Line {
    QStringList fields; // without the bars; empty for a raw line
    QString raw;        // a line written as it is (a broken one)
    const char* plant = nullptr;
    // The document number for the answer file; -1 marks a line that belongs to no document and is
    // written there as an empty field.
    qint64 number = -1;
};

// Two decimals with a comma and no thousands separator: 1234.5 becomes "1234,50".
QString value(Amount a) {
    return a.toPlainString(2).replace(QLatin1Char('.'), QLatin1Char(','));
}

// A zero rate is written as a bare "0", while value() would give "0,00"; other rates keep two
// decimals, so 18 becomes "18,00".
QString rate(Amount a) {
    return a.isZero() ? QStringLiteral("0") : value(a);
}

QString day(const QDate& d) {
    return d.toString(QStringLiteral("ddMMyyyy"));
}

// Modulo 11 over the digits from right to left, with weights 2 to 9 that start again at 2. A
// weighted sum of 25 leaves 3, so the digit is 11 - 3 = 8; a sum of 23 leaves 1, which would give
// 10 and so becomes 0, as does a remainder of 0. The string must hold digits and nothing else,
// because digitValue() gives -1 for other characters and would spoil the sum.
int checkDigit(const QString& first43) {
    int weight = 2, sum = 0;
    for (qsizetype i = first43.size() - 1; i >= 0; --i) {
        sum += first43[i].digitValue() * weight;
        weight = weight == 9 ? 2 : weight + 1;
    }
    const int d = 11 - sum % 11;
    return d >= 10 ? 0 : d;
}

// Expects the key without its last digit; the result is the full 44-digit key when 43 digits come
// in.
QString withDigit(const QString& first43) {
    return first43 + QString::number(checkDigit(first43));
}

// C100 fields 1..29 (index 0 is REG).
QStringList c100(const audit::AuditDocument& d, int situation) {
    // These first nine fields are filled for both situations. The positions matter to writeEfd,
    // which alters records by index: 8 is the key, 9 the issue date, 13 the discount and 25 the
    // PIS value. A field inserted or removed here would shift the planted errors onto other
    // fields.
    QStringList f = {QStringLiteral("C100"),
                     QStringLiteral("1"),
                     QStringLiteral("0"),
                     QString(),
                     QStringLiteral("65"),
                     QStringLiteral("%1").arg(situation, 2, 10, QLatin1Char('0')),
                     QString::number(d.series),
                     QString::number(d.number),
                     d.key};
    // A cancelled document keeps its identification and leaves fields 10 to 29 empty, so the
    // record still has 29 fields.
    if (situation == 2) {
        for (int i = 10; i <= 29; ++i)
            f << QString();
        return f;
    }
    const audit::DocumentTaxes& t = d.taxes;
    // Thirteen values, fields 10 to 22. The ICMS field includes the FCP amount, so it is the sum
    // of the two taxes and not vICMS alone.
    f << day(d.issued.date()) << QString() << value(d.vNF) << QStringLiteral("0") << value(t.vDesc) << QString()
      << value(t.vProd) << QStringLiteral("9") << QStringLiteral("0") << QStringLiteral("0") << QStringLiteral("0")
      << value(t.vBC) << value(t.vICMS + t.vFCP);
    // Fields 23 to 29 stay empty; the Blank target later breaks this on purpose at index 25.
    for (int i = 23; i <= 29; ++i)
        f << QString();
    return f;
}

// One tax group as a C190 record of 12 fields. Index 7 is the ST base, which writeEfd overwrites
// for one of its findings.
QStringList c190(const audit::TaxGroup& g) {
    // Only codes ending in 20 report a reduction, the part of the operation left out of the base:
    // an operation of 100,00 with a base of 66,67 gives 33,33. The test looks at the ending
    // because the code may carry an origin digit in front, as in "041" below.
    const Amount reduced = g.cst.endsWith(QLatin1String("20")) ? g.operation - g.base : Amount();
    return {QStringLiteral("C190"),
            g.cst,
            g.cfop,
            rate(g.rate),
            value(g.operation),
            value(g.base),
            value(g.icms),
            QStringLiteral("0"),
            QStringLiteral("0"),
            value(reduced),
            QStringLiteral("0"),
            QString()};
}

} // namespace

// Runs in a fixed order: audit the folder, choose the targets, build the C block, wrap it with the
// opening and closing records, then number the lines and write both files. With too few documents
// it returns a single note before it writes anything; a failed write throws std::runtime_error.
QStringList writeEfd(const QDir& folder, const Company& company, const QDate& month, const QString& efdPath,
                     const QString& expectedPath) {
    audit::AuditOptions options;
    options.folder = folder.path();
    // The pointers collected below point into this result, so it has to outlive them and its
    // document list must not change. The audit also runs before the voided number's XML is added
    // to the folder, so that file has no part in the result.
    const audit::AuditResult result = audit::runAudit(options);
    // `month` has to be the first day of the month: 1 February 2026 plus a month less a day is 28
    // February, but 15 February would give 14 March.
    const QDate last = month.addMonths(1).addDays(-1);

    std::vector<const audit::AuditDocument*> docs;
    for (const audit::AuditDocument& d : result.documents) {
        const QDate issued = d.issued.date();
        // Keeps NFC-e (model 65) of this company issued within the period, both end days included.
        if (d.model == 65 && d.cnpj == company.cnpj && issued >= month && issued <= last)
            docs.push_back(&d);
    }
    std::vector<const audit::AuditDocument*> candidates;
    for (const audit::AuditDocument* d : docs)
        if (d->state == audit::DocumentState::Authorised && !d->taxes.groups.empty())
            candidates.push_back(d);
    if (candidates.size() < 20)
        return {QStringLiteral("EFD: poucas NFC-e autorizadas para plantar os achados (use mais vendas)")};
    // Spreads the targets over the month. With 110 candidates the step is 10 and the nine targets
    // sit at indices 10, 20 and so on to 90; with the minimum of 20 the step is 1 and they sit at
    // 1 to 9. The highest index, nine steps, stays below the size, and index 0 is never chosen,
    // which leaves an untouched document for the cut line.
    const std::size_t step = candidates.size() / 11;
    // Targets comes last and does two jobs: it is the number of plants in the loop below and the
    // answer of plantedOn for a document without one. New plants go before it, and the divisor 11
    // must stay above the number of plants to keep the indices in range.
    enum Target { Missing, Situation, Value, C190Differs, C190Sum, Key, Blank, Period, Duplicate, Targets };
    // Keyed by address, which works because `candidates` and `docs` hold the same pointers into
    // the audit result.
    std::map<const audit::AuditDocument*, Target> target;
    for (int i = 0; i < Targets; ++i)
        target[candidates[step * static_cast<std::size_t>(i + 1)]] = static_cast<Target>(i);

    QStringList notes;
    std::vector<Line> block;
    const audit::AuditDocument* missing = nullptr;
    bool broken = false;
    const auto plantedOn = [&](const audit::AuditDocument* d) {
        const auto t = target.find(d);
        return t == target.end() ? Targets : t->second;
    };
    for (const audit::AuditDocument* d : docs) {
        if (d->state == audit::DocumentState::Cancelled) {
            // A cancelled sale is one C100 without C190 children, and it carries no plant because
            // this is the correct booking.
            block.push_back({c100(*d, 2), QString(), nullptr, d->number});
            continue;
        }
        if (d->state != audit::DocumentState::Authorised)
            continue; // denied, pending, not authorised: not booked
        const Target t = plantedOn(d);
        if (t == Missing) {
            // Kept so that the NF-e after the loop can name it in its C113, and so that the answer
            // can list it without a line number.
            missing = d;
            notes << QStringLiteral("EFD: NFC-e %1 sem C100 (só a NF-e 1 a referencia num C113)").arg(d->number);
            continue;
        }
        Line record{c100(*d, t == Situation ? 2 : 0), QString(), nullptr, d->number};
        std::vector<Line> children;
        // A record with situation 02 has no C190, so the document booked wrongly as cancelled gets
        // none either and differs from its XML in the situation.
        if (t != Situation)
            for (const audit::TaxGroup& g : d->taxes.groups)
                children.push_back({c190(g), QString(), nullptr, d->number});
        switch (t) {
        case Situation:
            record.plant = "efd-situation-differs";
            notes << QStringLiteral("EFD: NFC-e %1 autorizada escriturada como cancelada (COD_SIT 02)").arg(d->number);
            break;
        case Value:
            // Index 13 is the discount. Just this field moves, so the total and the goods value
            // still match the document.
            record.fields[13] = value(d->taxes.vDesc + Amount::fromUnits(1));
            record.plant = "efd-value-differs";
            notes << QStringLiteral("EFD: NFC-e %1 com VL_DESC 1,00 a mais que o documento").arg(d->number);
            break;
        case C190Differs:
            // All amounts of the extra group are left at their defaults, so it adds no value to
            // the C190 totals. The code goes on the child, which makes the answer point at the
            // C190 line and not at its C100.
            children.push_back({c190({QStringLiteral("041"), QStringLiteral("5102"), {}, {}, {}, {}}), QString(),
                                "efd-c190-differs", d->number});
            notes << QStringLiteral("EFD: NFC-e %1 com um C190 (041/5102) sem itens no documento").arg(d->number);
            break;
        case C190Sum:
            // The C100 leaves its ST base empty, so 5,00 in one child is enough to make the sums
            // disagree. The code is set on the parent, whose line the answer gives.
            children.front().fields[7] = QStringLiteral("5,00");
            record.plant = "efd-c190-sum";
            notes << QStringLiteral("EFD: NFC-e %1 com VL_BC_ICMS_ST no C190 e não no C100").arg(d->number);
            break;
        case Key:
            // Keeps the first 43 digits and replaces the last by its successor modulo 10: 7
            // becomes 8 and 9 becomes 0, so the new digit always differs from the old one.
            record.fields[8] = d->key.left(43) + QString::number((d->key.right(1).toInt() + 1) % 10);
            record.plant = "efd-key-invalid";
            notes << QStringLiteral("EFD: NFC-e %1 com dígito verificador errado em CHV_NFE").arg(d->number);
            break;
        case Blank:
            record.fields[25] = QStringLiteral("0");
            record.plant = "efd-field-not-blank";
            notes << QStringLiteral("EFD: NFC-e %1 com VL_PIS \"0\" em vez de vazio").arg(d->number);
            break;
        case Period:
            // The first day after the period, the nearest date that is outside it.
            record.fields[9] = day(last.addDays(1));
            record.plant = "efd-period";
            notes << QStringLiteral("EFD: NFC-e %1 com DT_DOC depois do fim do período").arg(d->number);
            break;
        default:
            break;
        }
        block.push_back(record);
        block.insert(block.end(), children.begin(), children.end());
        // The first copy carries no code and the second does, so the answer gives the line of the
        // repeated C100. The children are repeated too, which keeps each copy complete in itself.
        if (t == Duplicate) {
            Line again = record;
            again.plant = "efd-duplicate";
            block.push_back(again);
            for (Line c : children)
                block.push_back(c);
            notes << QStringLiteral("EFD: NFC-e %1 escriturada duas vezes").arg(d->number);
        }
        // Waits for a booked document without a plant, so that the broken line does not follow an
        // altered record and blur the two findings. `broken` limits it to one.
        if (!broken && t == Targets) { // a line cut short, after the first document
            broken = true;
            block.push_back({{}, QStringLiteral("|C195|01"), "efd-unreadable", -1});
            notes << QStringLiteral("EFD: uma linha C195 sem o \"|\" final");
        }
    }
    // A cancelled booking of a number the folder does not have.
    const audit::AuditDocument& lastDoc = *docs.back();
    const qint64 phantom = lastDoc.number + 100;
    // Rebuilds a key around a new number: 25 digits up to and including the series, the number
    // padded to 9, the 9 digits after the old number, then a fresh check digit. Number 1234 goes
    // in as 000001234. The digit must be computed again, or the line would also count as a wrong
    // key.
    const QString phantomKey = withDigit(
        lastDoc.key.left(25) + QStringLiteral("%1").arg(phantom, 9, 10, QLatin1Char('0')) + lastDoc.key.mid(34, 9));
    audit::AuditDocument ghost = lastDoc;
    ghost.number = phantom;
    ghost.key = phantomKey;
    block.push_back({c100(ghost, 2), QString(), "efd-without-document", phantom});
    notes << QStringLiteral("EFD: C100 cancelado do número %1, que não está na pasta").arg(phantom);
    // A number voided in the folder (the first one missing, else one after the last), booked as cancelled.
    const audit::AuditDocument* before = &lastDoc;
    // Looks for a jump between neighbours of the same series: after 7 and 9, `before` is number 7
    // and the voided number is 8. Without a gap `before` stays on the last document and the voided
    // number follows it. Writing the condition as i + 1 < size avoids subtracting from an unsigned
    // size.
    for (std::size_t i = 0; i + 1 < docs.size(); ++i)
        if (docs[i]->series == docs[i + 1]->series && docs[i + 1]->number > docs[i]->number + 1) {
            before = docs[i];
            break;
        }
    const qint64 voidedNumber = before->number + 1;
    const QString voidedName = QStringLiteral("inutilizacoes/inut-%1.xml").arg(voidedNumber);
    // First and last are the same number, so the range holds just the one that is booked below;
    // `true` asks for the registered form with the authority's reply.
    const QByteArray voidedXml = voidedRangeXml(company, before->issued.date(), before->series,
                                                static_cast<int>(voidedNumber), static_cast<int>(voidedNumber), true);
    QFile voidedFile(folder.filePath(voidedName));
    // The directory has to exist before open(), since QFile does not create it; the order of the
    // || operands ensures that. A short write counts as a failure as well.
    if (!folder.mkpath(QStringLiteral("inutilizacoes")) || !voidedFile.open(QIODevice::WriteOnly) ||
        voidedFile.write(voidedXml) != voidedXml.size())
        throw std::runtime_error("não foi possível gravar a inutilização");
    audit::AuditDocument voided = *before;
    voided.number = voidedNumber;
    voided.key = withDigit(before->key.left(25) + QStringLiteral("%1").arg(voidedNumber, 9, 10, QLatin1Char('0')) +
                           before->key.mid(34, 9));
    // Shares its code with the authorised document booked as cancelled; the number in the answer
    // tells the two apart.
    block.push_back({c100(voided, 2), QString(), "efd-situation-differs", voidedNumber});
    notes << QStringLiteral("EFD: número %1 inutilizado (%2) escriturado como cancelado (COD_SIT 02)")
                 .arg(voidedNumber)
                 .arg(voidedName);
    // The NF-e that references the document left out.
    if (missing) {
        // 20 digits of the left-out document's key, then model 55, series 001 and number
        // 000000001, then 9 more digits: 43 in all before the check digit. Series and number must
        // agree with the two "1" fields of the record below.
        const QString nfeKey =
            withDigit(missing->key.left(20) + QStringLiteral("55001000000001") + missing->key.mid(34, 9));
        block.push_back({{QStringLiteral("C100"),      QStringLiteral("1"),         QStringLiteral("0"),
                          QStringLiteral("P1"),        QStringLiteral("55"),        QStringLiteral("00"),
                          QStringLiteral("1"),         QStringLiteral("1"),         nfeKey,
                          day(missing->issued.date()), day(missing->issued.date()), value(missing->vNF),
                          QStringLiteral("0"),         QStringLiteral("0"),         QStringLiteral("0"),
                          value(missing->vNF),         QStringLiteral("9"),         QStringLiteral("0"),
                          QStringLiteral("0"),         QStringLiteral("0"),         QStringLiteral("0"),
                          QStringLiteral("0"),         QStringLiteral("0"),         QStringLiteral("0"),
                          QStringLiteral("0"),         QStringLiteral("0"),         QStringLiteral("0"),
                          QStringLiteral("0"),         QStringLiteral("0")},
                         QString(),
                         nullptr,
                         -1});
        // Has to follow its C100 directly, because in the EFD a child record belongs to the parent
        // above it.
        block.push_back({{QStringLiteral("C113"), QStringLiteral("1"), QStringLiteral("0"), QString(),
                          QStringLiteral("65"), QString::number(missing->series), QString(),
                          QString::number(missing->number), day(missing->issued.date()), missing->key},
                         QString(),
                         nullptr,
                         -1});
    }

    // The whole file with its counts; C990 one line too many.
    std::vector<Line> lines;
    lines.push_back({{QStringLiteral("0000"), QStringLiteral("017"), QStringLiteral("0"), day(month), day(last),
                      company.nome, company.cnpj, QString(), QStringLiteral("SP"), company.ie,
                      QString::number(company.cMun), QString(), QString(), QStringLiteral("A"), QStringLiteral("1")},
                     QString(),
                     nullptr,
                     -1});
    lines.push_back({{QStringLiteral("0001"), QStringLiteral("0")}, QString(), nullptr, -1});
    // The three lines of block 0: 0000, 0001 and this one. The count is written out, so a record
    // added to the block needs it changed.
    lines.push_back({{QStringLiteral("0990"), QStringLiteral("3")}, QString(), nullptr, -1});
    lines.push_back({{QStringLiteral("C001"), QStringLiteral("0")}, QString(), nullptr, -1});
    lines.insert(lines.end(), block.begin(), block.end());
    // C001, the block and this record make block.size() + 2 lines, so 50 block lines should give
    // 52 and the file says 53.
    lines.push_back({{QStringLiteral("C990"), QString::number(block.size() + 3)}, QString(), "efd-count", -1});
    lines.push_back({{QStringLiteral("9001"), QStringLiteral("0")}, QString(), nullptr, -1});
    std::map<QString, int> types;
    // The cut line has no fields and therefore no type, so it gets no 9900 entry, although the
    // C990 and 9999 counts include it.
    for (const Line& l : lines)
        if (!l.fields.isEmpty())
            ++types[l.fields[0]];
    // One 9900 line is written per type, including 9900, 9990 and 9999 themselves, hence the 3.
    // With 9 types so far the count is 12. The right side is evaluated before operator[] inserts
    // the new entry, so size() does not yet include it.
    types[QStringLiteral("9900")] = static_cast<int>(types.size()) + 3;
    types[QStringLiteral("9990")] = 1;
    types[QStringLiteral("9999")] = 1;
    // The 9001 line, one 9900 line per type, then 9990 and 9999: with 12 types, 15.
    const int block9 = 1 + static_cast<int>(types.size()) + 2;
    for (const auto& [type, count] : types)
        lines.push_back({{QStringLiteral("9900"), type, QString::number(count)}, QString(), nullptr, -1});
    lines.push_back({{QStringLiteral("9990"), QString::number(block9)}, QString(), nullptr, -1});
    // Counts itself: the argument is computed before push_back adds the line. The total includes
    // the cut line.
    lines.push_back({{QStringLiteral("9999"), QString::number(lines.size() + 1)}, QString(), nullptr, -1});

    QByteArray bytes;
    QStringList expected;
    // From here the order of `lines` is final; adding or moving one after this point would make
    // the line numbers in the answer wrong.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        const QString text =
            l.fields.isEmpty() ? l.raw : QLatin1Char('|') + l.fields.join(QLatin1Char('|')) + QLatin1Char('|');
        bytes += text.toLatin1() + "\r\n";
        if (l.plant)
            expected << QStringLiteral("%1;%2;%3")
                            .arg(QLatin1String(l.plant), l.number >= 0 ? QString::number(l.number) : QString())
                            .arg(i + 1);
    }
    if (missing)
        expected << QStringLiteral("efd-missing-document;%1;").arg(missing->number);
    // Sorted as text, so for one code number 10 comes before number 9; whoever compares against
    // this file has to sort the same way.
    expected.sort();
    QFile efd(efdPath);
    QFile answer(expectedPath);
    // The answer file is opened after the EFD has been written in full, so a failure on the EFD
    // leaves the answer file untouched. The answer is UTF-8 with plain line feeds, unlike the EFD.
    if (!efd.open(QIODevice::WriteOnly) || efd.write(bytes) != bytes.size() || !answer.open(QIODevice::WriteOnly) ||
        answer.write((expected.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) < 0)
        throw std::runtime_error("não foi possível gravar o arquivo EFD");
    notes << QStringLiteral("EFD: o registro C990 conta uma linha a mais");
    notes
        << QStringLiteral("EFD: %1 linhas em %2, achados esperados em %3").arg(lines.size()).arg(efdPath, expectedPath);
    return notes;
}

} // namespace demo
