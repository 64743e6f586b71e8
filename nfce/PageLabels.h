#pragma once

#include "nfce/RunResult.h"

#include <QString>
#include <QStringList>

#include <span>
#include <utility>
#include <vector>

// The stage of a run whose end shows a label's figure.
enum class LabelStage {
    None,   // not a figure (the terminal's name, a caption)
    Scan,   // the folder's documents
    Lookup, // the lookups of their numbers
    Book,   // the sales book against the documents
    Period, // the period total
};

// How a label writes its figure.
enum class LabelStyle {
    Count,     // "1234"
    Plain,     // "1234,50"
    Thousands, // "1.234,50"
};

// A label of the page: its caption and whether it is shown.
struct PageLabel {
    QString Caption;
    bool Visible = true;
};

// The value labels of the NFC-e page, and how a run's totals show in them.
struct PageLabels {
    PageLabel LBContXML{QStringLiteral("0")}, LBContBD{QStringLiteral("0")}, LBContDif{QStringLiteral("0")};
    PageLabel LBTotNFCe{QStringLiteral("0,00")}, LBTotalLivroSaida{QStringLiteral("0,00")},
        LBDifXMLxLivro{QStringLiteral("0,00")};
    PageLabel LBQtde{QStringLiteral("0")}, LBToltalNFCe{QStringLiteral("0,00")};
    PageLabel LBTotalNFCeBD{QStringLiteral("0,00"), false};
    PageLabel Lbdesc{QStringLiteral("0,00")}, LBTot_5102{QStringLiteral("0,00")}, LBTot_5405{QStringLiteral("0,00")};
    PageLabel Label3{QStringLiteral("0,00")}, Label22{QStringLiteral("0,00")};
    PageLabel LBNomeTerminal{QStringLiteral("TERMINAL")}, Label15{QStringLiteral("0,00")},
        Label18{QStringLiteral("0,00")};
    PageLabel Label21{QStringLiteral("DIFERENÇA:"), false}, Label23{QStringLiteral("0,00"), false};

    // Every value label by name, in the table's order (for binding and for headless output).
    std::vector<std::pair<QString, PageLabel*>> Labels();
    std::vector<std::pair<QString, const PageLabel*>> Labels() const;

    // A run's totals shown: the scan's (documents, their total, discounts, CFOP totals), the
    // lookups' total, the book's closing (counts, totals, the difference pair; `terminal` where the
    // terminal's name stands) and the period total.
    void showScan(const nfce::RunTotals& totals);
    void showLookups(const nfce::RunTotals& totals);
    void showBook(const nfce::RunTotals& totals, const QString& terminal);
    void showPeriod(const nfce::RunTotals& totals);
    // The figures of one stage shown.
    void show(LabelStage stage, const nfce::RunTotals& totals);
    // The difference pair hidden, as a run that has not yet compared its book shows it.
    void clearDifference();
};

// One row of the label table.
struct PageLabelInfo {
    const char16_t* name;
    PageLabel PageLabels::*label;
    // In a run's figures (the headless output and each terminal's labels); Label23 only when shown.
    bool inRun;
    // The reports' caption (nullptr: not in the reports) and place among the reports' figures.
    const char16_t* reportCaption;
    int reportOrder;
    LabelStage stage;
    LabelStyle style;
    // The figure, from the run's totals (a count as whole units); nullptr for a label without one.
    Amount (*figure)(const nfce::RunTotals&);
};

// A label's figure after a run, as a value: zero when the run did not reach the label's stage.
struct LabelFigure {
    const PageLabelInfo* label;
    Amount value; // to the cent, as shown; a count as whole units
    bool shown;   // false for the difference pair when the book does not differ
};

// The page's value labels, in the order the page lists them.
std::span<const PageLabelInfo> pageLabelTable();

// The figures of the labels the reports show, in the reports' order.
std::vector<LabelFigure> reportFigures(const nfce::RunResult& run);

// The labels a reconciliation run shows, by name, in the order the headless command prints them;
// Label23 only `withDifference` (when the page shows it).
QStringList runLabelNames(bool withDifference);
// Those labels with their captions.
std::vector<std::pair<QString, QString>> runLabels(const PageLabels& labels);
