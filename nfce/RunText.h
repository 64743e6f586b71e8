#pragma once

#include "nfce/RunResult.h"

#include <QString>
#include <QStringList>

#include <array>

// The texts a run's values are shown as: the grids' cells, the log's lines. Every view that shows
// a run as text takes them from here.
namespace nfce {

// An amount right-aligned in 12 characters, as the document grid shows its amounts.
QString amountCell(Amount value);
// The document's number as the grid shows it: nine digits, zero-filled.
QString shownNumberText(const DocumentRow& document);

// "NFC-e com diferença: …" for a document whose sale's total differs.
QString lookupDifferenceLine(const DocumentRow& document);
// "NFC-e com diferença:  XML: …" for a book whose total differs from its documents'.
QString bookDifferenceLine(const RunTotals& totals);
// The period total's two log lines.
void sayPeriodTotal(RunResult& run);

// The cells of a document-grid row (13) and of a comparison-grid row (18; in a whole-store run the
// sale's terminal is named in the ninth).
QStringList documentCells(const DocumentRow& document);
// The document-grid row's cells that the lookup fills: "Situação", "Valor BD" and "Diferença"
// (columns 6 to 8), as documentCells gives them.
std::array<QString, 3> lookupCells(const DocumentRow& document);
QStringList bookCells(const BookRow& sale, const RunResult& run);

} // namespace nfce
