/*
 * Turns a run's totals into the captions of the page's value labels and into the reports' figures.
 * One constant table drives it: each row ties a label, through a member pointer, to its stage, its
 * number style and, where it has one, a function that computes its figure from the totals. The
 * show methods write the captions of one stage at a time, while the run listings read back the
 * captions as they stand. The reports bypass the captions and compute their values from the run's
 * result, so both sides agree only because they share the same rows.
 */
#include "nfce/PageLabels.h"

#include "util/Regional.h"

#include <algorithm>

namespace {

using L = PageLabels;
using S = LabelStage;
using F = LabelStyle;
using T = nfce::RunTotals;

// Counts become whole amounts so that counts and money share one figure signature in the table. A
// count difference keeps its sign: 10 sales against 12 documents gives -2.
Amount units(qint64 n) {
    return Amount::fromUnits(n);
}

// name, member, in a run's figures, the reports' caption and place, the stage and style, the figure.
const PageLabelInfo kLabels[] = {
    {u"LBContXML", &L::LBContXML, true, u"Total Registro XML", 1, S::Scan, F::Count,
     [](const T& t) { return units(t.documents); }},
    {u"LBContBD", &L::LBContBD, true, u"Total Registro BD.", 0, S::Book, F::Count,
     [](const T& t) { return units(t.bookSales); }},
    {u"LBContDif", &L::LBContDif, true, u"Diferença de Reg.", 2, S::Book, F::Count,
     [](const T& t) { return units(t.bookSales - t.documents); }},
    {u"LBTotNFCe", &L::LBTotNFCe, true, u"Total NFCe xml", 3, S::Scan, F::Plain,
     [](const T& t) { return t.documentsTotal; }},
    {u"LBTotalLivroSaida", &L::LBTotalLivroSaida, true, u"Total Livro Saída", 4, S::Book, F::Plain,
     [](const T& t) { return t.bookTotal; }},
    {u"LBDifXMLxLivro", &L::LBDifXMLxLivro, true, u"Dif. XML x Livro", 5, S::Book, F::Plain,
     [](const T& t) { return t.bookTotal - t.bookDocumentsTotal; }},
    {u"LBTotalNFCeBD", &L::LBTotalNFCeBD, true, nullptr, -1, S::Lookup, F::Plain,
     [](const T& t) { return t.lookupTotal; }},
    {u"Lbdesc", &L::Lbdesc, true, u"Desconto", 6, S::Scan, F::Thousands, [](const T& t) { return t.discount; }},
    {u"LBTot_5102", &L::LBTot_5102, true, u"Vr. 5102", 7, S::Scan, F::Thousands,
     [](const T& t) { return t.total5102; }},
    {u"LBTot_5405", &L::LBTot_5405, true, u"Vr. 5405", 8, S::Scan, F::Thousands,
     [](const T& t) { return t.total5405; }},
    {u"Label3", &L::Label3, true, u"Desc (livro)", 9, S::Book, F::Plain, [](const T& t) { return t.itemDiscounts; }},
    {u"Label22", &L::Label22, true, u"Rat. Desc (livro)", 10, S::Book, F::Plain,
     [](const T& t) { return t.apportionedDiscounts; }},
    {u"LBNomeTerminal", &L::LBNomeTerminal, true, nullptr, -1, S::None, F::Plain, nullptr},
    {u"Label15", &L::Label15, true, u"LIVRO SAÍDA", 11, S::Book, F::Plain, [](const T& t) { return t.bookTotal; }},
    {u"Label18", &L::Label18, true, u"TOTAL  XML", 12, S::Book, F::Plain,
     [](const T& t) { return t.bookDocumentsTotal; }},
    {u"Label21", &L::Label21, false, nullptr, -1, S::None, F::Plain, nullptr},
    {u"Label23", &L::Label23, true, u"DIFERENÇA", 13, S::Book, F::Plain,
     [](const T& t) { return t.bookTotal - t.bookDocumentsTotal; }},
    {u"LBQtde", &L::LBQtde, true, u"Qtde NFCe", 14, S::Period, F::Count,
     [](const T& t) { return units(t.terminalsRead); }},
    {u"LBToltalNFCe", &L::LBToltalNFCe, true, u"Total BD Geral NFCe", 15, S::Period, F::Plain,
     [](const T& t) { return t.periodTotal; }},
};

// Thousands leaves the switch and is written by the last return, which also ends the function for
// a value outside the enumeration.
QString text(LabelStyle style, Amount value) {
    switch (style) {
    case LabelStyle::Count:
        return regional::formatCount(value);
    case LabelStyle::Plain:
        return regional::formatPlain2(value);
    case LabelStyle::Thousands:
        break;
    }
    return regional::formatThousands2(value);
}

// Each stage rests on its own flag, not on the earlier ones. With scanned set and bookCompared
// clear, LBContXML has its figure while LBContBD does not.
bool reached(LabelStage stage, const nfce::RunStages& s) {
    switch (stage) {
    case LabelStage::None:
        return false;
    case LabelStage::Scan:
        return s.scanned;
    case LabelStage::Lookup:
        return s.lookedUp;
    case LabelStage::Book:
        return s.bookCompared;
    case LabelStage::Period:
        return s.periodRead;
    }
    return false;
}

} // namespace

// The span views a constant array of static storage, so it and the row pointers taken from it stay
// valid throughout the program.
std::span<const PageLabelInfo> pageLabelTable() {
    return kLabels;
}

// The pointers lead into this object, so they must not outlive it; writing through them changes
// the page's labels directly.
std::vector<std::pair<QString, PageLabel*>> PageLabels::Labels() {
    std::vector<std::pair<QString, PageLabel*>> out;
    for (const PageLabelInfo& l : kLabels)
        out.emplace_back(QString::fromUtf16(l.name), &(this->*l.label));
    return out;
}

std::vector<std::pair<QString, const PageLabel*>> PageLabels::Labels() const {
    std::vector<std::pair<QString, const PageLabel*>> out;
    for (const PageLabelInfo& l : kLabels)
        out.emplace_back(QString::fromUtf16(l.name), &(this->*l.label));
    return out;
}

// The stage must not be None: the rows of that stage have a null figure, and it is called here
// without a check.
void PageLabels::show(LabelStage stage, const nfce::RunTotals& totals) {
    for (const PageLabelInfo& l : kLabels)
        if (l.stage == stage)
            (this->*l.label).Caption = text(l.style, l.figure(totals));
}

void PageLabels::showScan(const nfce::RunTotals& t) {
    show(LabelStage::Scan, t);
}

void PageLabels::showLookups(const nfce::RunTotals& t) {
    show(LabelStage::Lookup, t);
}

// Label23 gets its caption even when the pair stays hidden; only the visibility depends on
// bookDiffers.
void PageLabels::showBook(const nfce::RunTotals& t, const QString& terminal) {
    show(LabelStage::Book, t);
    Label21.Visible = Label23.Visible = t.bookDiffers();
    LBNomeTerminal.Caption = terminal;
}

void PageLabels::showPeriod(const nfce::RunTotals& t) {
    show(LabelStage::Period, t);
}

// Only the visibility changes, so Label23 keeps its last caption until the Book stage is shown
// again.
void PageLabels::clearDifference() {
    Label21.Visible = Label23.Visible = false;
}

QStringList runLabelNames(bool withDifference) {
    QStringList names;
    for (const PageLabelInfo& l : kLabels)
        if (l.inRun && (withDifference || l.label != &L::Label23))
            names.append(QString::fromUtf16(l.name));
    return names;
}

// Label23's own visibility decides its entry, which matches runLabelNames called with that same
// value. Other labels are listed without regard to visibility, so LBTotalNFCeBD appears although
// it starts hidden.
std::vector<std::pair<QString, QString>> runLabels(const PageLabels& labels) {
    std::vector<std::pair<QString, QString>> out;
    for (const PageLabelInfo& l : kLabels)
        if (l.inRun && (labels.Label23.Visible || l.label != &L::Label23))
            out.emplace_back(QString::fromUtf16(l.name), (labels.*l.label).Caption);
    return out;
}

std::vector<LabelFigure> reportFigures(const nfce::RunResult& run) {
    std::vector<LabelFigure> out;
    for (const PageLabelInfo& l : kLabels) {
        if (!l.reportCaption || !l.figure)
            continue;
        const bool at = reached(l.stage, run.stages);
        // The figure is computed first and rounded after. A book of 100.004 against documents of
        // 99.996 gives 0.008, hence 0.01; rounding both sides first would give 0.00.
        const Amount value = at ? l.figure(run.totals).roundedTo2() : Amount();
        // The difference pair shows only when the book's total differs from its documents'.
        const bool shown = l.label != &L::Label23 || (at && run.totals.bookDiffers());
        out.push_back({&l, value, shown});
    }
    // The table follows the page's order, not the reports': LBContBD is its second row but has
    // place 0, so it moves ahead of LBContXML. The places are distinct, so the unstable sort still
    // gives one fixed order.
    std::sort(out.begin(), out.end(),
              [](const LabelFigure& a, const LabelFigure& b) { return a.label->reportOrder < b.label->reportOrder; });
    return out;
}
