#include "nfce/PageLabels.h"

#include "util/Regional.h"

namespace {

using L = PageLabels;

// name, member, in a run's figures, the reports' caption and place, count.
const PageLabelInfo kLabels[] = {
    {u"LBContXML", &L::LBContXML, true, u"Total Registro XML", 1, true},
    {u"LBContBD", &L::LBContBD, true, u"Total Registro BD.", 0, true},
    {u"LBContDif", &L::LBContDif, true, u"Diferença de Reg.", 2, true},
    {u"LBTotNFCe", &L::LBTotNFCe, true, u"Total NFCe xml", 3, false},
    {u"LBTotalLivroSaida", &L::LBTotalLivroSaida, true, u"Total Livro Saída", 4, false},
    {u"LBDifXMLxLivro", &L::LBDifXMLxLivro, true, u"Dif. XML x Livro", 5, false},
    {u"LBTotalNFCeBD", &L::LBTotalNFCeBD, true, nullptr, -1, false},
    {u"Lbdesc", &L::Lbdesc, true, u"Desconto", 6, false},
    {u"LBTot_5102", &L::LBTot_5102, true, u"Vr. 5102", 7, false},
    {u"LBTot_5405", &L::LBTot_5405, true, u"Vr. 5405", 8, false},
    {u"Label3", &L::Label3, true, u"Desc (livro)", 9, false},
    {u"Label22", &L::Label22, true, u"Rat. Desc (livro)", 10, false},
    {u"LBNomeTerminal", &L::LBNomeTerminal, true, nullptr, -1, false},
    {u"Label15", &L::Label15, true, u"LIVRO SAÍDA", 11, false},
    {u"Label18", &L::Label18, true, u"TOTAL  XML", 12, false},
    {u"Label21", &L::Label21, false, nullptr, -1, false},
    {u"Label23", &L::Label23, true, u"DIFERENÇA", 13, false},
    {u"LBQtde", &L::LBQtde, true, u"Qtde NFCe", 14, true},
    {u"LBToltalNFCe", &L::LBToltalNFCe, true, u"Total BD Geral NFCe", 15, false},
};

QString plain(Amount a) {
    return regional::formatPlain2(a);
}

QString count(qint64 n) {
    return regional::formatCount(Amount::fromUnits(n));
}

} // namespace

std::span<const PageLabelInfo> pageLabelTable() {
    return kLabels;
}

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

void PageLabels::showScan(const nfce::RunTotals& t) {
    LBTotNFCe.Caption = plain(t.documentsTotal);
    LBContXML.Caption = count(t.documents);
    Lbdesc.Caption = regional::formatThousands2(t.discount);
    LBTot_5102.Caption = regional::formatThousands2(t.total5102);
    LBTot_5405.Caption = regional::formatThousands2(t.total5405);
}

void PageLabels::showLookups(const nfce::RunTotals& t) {
    LBTotalNFCeBD.Caption = plain(t.lookupTotal);
}

void PageLabels::showBook(const nfce::RunTotals& t, const QString& terminal) {
    LBContBD.Caption = count(t.bookSales);
    LBContDif.Caption = count(t.bookSales - t.documents);
    LBTotalLivroSaida.Caption = plain(t.bookTotal);
    LBDifXMLxLivro.Caption = plain(t.bookTotal - t.bookDocumentsTotal);
    Label3.Caption = plain(t.itemDiscounts);
    Label22.Caption = plain(t.apportionedDiscounts);
    Label15.Caption = plain(t.bookTotal);
    Label18.Caption = plain(t.bookDocumentsTotal);
    Label21.Visible = Label23.Visible = t.bookDiffers();
    Label23.Caption = plain(t.bookTotal - t.bookDocumentsTotal);
    LBNomeTerminal.Caption = terminal;
}

void PageLabels::showPeriod(const nfce::RunTotals& t) {
    LBToltalNFCe.Caption = plain(t.periodTotal);
    LBQtde.Caption = count(t.terminalsRead);
}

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

std::vector<std::pair<QString, QString>> runLabels(const PageLabels& labels) {
    std::vector<std::pair<QString, QString>> out;
    for (const PageLabelInfo& l : kLabels)
        if (l.inRun && (labels.Label23.Visible || l.label != &L::Label23))
            out.emplace_back(QString::fromUtf16(l.name), (labels.*l.label).Caption);
    return out;
}
