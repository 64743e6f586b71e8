/*
 * Turns a run's values into grid cells and log lines. The cell builders return a fixed number of
 * columns, filled by position, and leave blank what does not apply, so a view can rely on each
 * column's place. documentCells() takes its lookup columns from lookupCells(), so a row refreshed
 * after the lookup agrees with one built whole. The line builders return their text, while
 * sayPeriodTotal() appends to the run's log itself.
 */
#include "nfce/RunText.h"

#include "util/CPS.h"
#include "util/Regional.h"

namespace nfce {

namespace {

QString plain(Amount a) {
    return regional::formatPlain2(a);
}

// An absent amount gives an empty cell, which keeps it apart from a zero.
QString shown(const std::optional<Amount>& a) {
    return a ? plain(*a) : QString();
}

QString lookupText(Lookup lookup) {
    switch (lookup) {
    case Lookup::Equal:
        return QStringLiteral("OK");
    case Lookup::Different:
        return QStringLiteral("DIF");
    case Lookup::None:
        break;
    }
    return QString();
}

} // namespace

QString amountCell(Amount value) {
    return PadL(regional::formatPlain2(value), 12, QLatin1Char(' '));
}

QString shownNumberText(const DocumentRow& document) {
    return StrZero(document.number, 9, 0);
}

// The difference is document minus sale: 100.00 against 90.00 gives 10.00.
QString lookupDifferenceLine(const DocumentRow& d) {
    return QStringLiteral("NFC-e com diferença: ") + shownNumberText(d) + QStringLiteral("  XML: ") + plain(d.vNF) +
           QStringLiteral("  BD: ") + plain(d.saleTotal) + QStringLiteral("  Dif") + plain(d.lookupDifference());
}

// The sign is the reverse of lookupDifferenceLine(): book minus documents, so 100.00 in XML and
// 90.00 in BD give -10.00.
QString bookDifferenceLine(const RunTotals& t) {
    return QStringLiteral("NFC-e com diferença:  XML: ") + plain(t.bookDocumentsTotal) + QStringLiteral("  BD: ") +
           plain(t.bookTotal) + QStringLiteral("  Dif: ") + plain(t.bookTotal - t.bookDocumentsTotal);
}

// Call it once periodTotal and terminalsRead are set, as the lines keep the figures of that
// moment.
void sayPeriodTotal(RunResult& run) {
    run.say(LogEntry::Kind::PeriodTotal, QStringLiteral("Encontrado..........: ") +
                                             regional::formatCount(Amount::fromUnits(run.totals.terminalsRead)) +
                                             QStringLiteral(" terminal NFC-e"));
    run.say(LogEntry::Kind::PeriodTotal, QStringLiteral("Valor total da NFC-e.: ") + plain(run.totals.periodTotal));
}

QStringList documentCells(const DocumentRow& d) {
    QStringList c(13);
    if (!d.hasDocument())
        return c;
    c[0] = regional::formatDate(d.authorised);
    c[1] = shownNumberText(d);
    c[2] = amountCell(d.vProd);
    c[3] = amountCell(d.vDesc);
    c[4] = amountCell(d.vNF);
    c[5] = d.protocolKey;
    std::array<QString, 3> lookup = lookupCells(d);
    for (std::size_t i = 0; i < lookup.size(); ++i)
        c[6 + static_cast<qsizetype>(i)] = std::move(lookup[i]);
    // The code and its net are tested apart: an item met without a positive net shows the code
    // beside a blank net.
    if (d.has5102)
        c[9] = QStringLiteral("5102");
    if (d.net5102)
        c[10] = regional::formatThousands2(*d.net5102);
    if (d.has5405)
        c[11] = QStringLiteral("5405");
    if (d.net5405)
        c[12] = regional::formatThousands2(*d.net5405);
    return c;
}

std::array<QString, 3> lookupCells(const DocumentRow& d) {
    std::array<QString, 3> c;
    // Without a lookup the cells stay blank, so the default zero saleTotal is not shown as a
    // result.
    if (!d.hasDocument() || d.lookup == Lookup::None)
        return c;
    c[0] = lookupText(d.lookup);
    c[1] = plain(d.saleTotal);
    if (d.lookup == Lookup::Different)
        c[2] = plain(d.lookupDifference());
    return c;
}

QStringList bookCells(const BookRow& s, const RunResult& run) {
    QStringList c(18);
    c[0] = s.nfceNum;
    if (s.has5102)
        c[1] = QStringLiteral("5102");
    c[2] = shown(s.shown5102());
    if (s.has5405)
        c[3] = QStringLiteral("5405");
    c[4] = shown(s.shown5405());
    c[5] = plain(s.discount);
    c[6] = plain(s.apportioned);
    c[7] = plain(s.itemsTotal);
    // The sign is tested before the cast, which would turn the -1 of a one-terminal run into a
    // huge index.
    if (s.terminal >= 0 && static_cast<std::size_t>(s.terminal) < run.terminals.size())
        c[8] = run.terminals[static_cast<std::size_t>(s.terminal)].name;
    // Returns before s.document, -1 here, could be used as an index.
    if (!s.matched()) {
        c[14] = QStringLiteral("0");
        return c;
    }
    const DocumentRow& d = run.documents[static_cast<std::size_t>(s.document)];
    c[9] = shownNumberText(d);
    if (d.has5102)
        c[10] = QStringLiteral("5102");
    c[11] = shown(d.shown5102());
    if (d.has5405)
        c[12] = QStringLiteral("5405");
    c[13] = shown(d.shown5405());
    c[14] = amountCell(d.vDesc);
    c[15] = amountCell(d.vNF);
    if (s.different) {
        // Book discount minus document discount: 3.00 against 2.50 shows 0.50. A row marked only
        // for its CFOP figures or its total leaves this column blank and still gets the mark in
        // the last one.
        const Amount diff = s.bookDiscount() - d.vDesc.roundedTo2();
        if (diff.roundedTo2() != Amount())
            c[16] = plain(diff);
        c[17] = QStringLiteral("<- DIF");
    }
    return c;
}

} // namespace nfce
