#pragma once

#include <span>

// The columns of the NFC-e page's two grids, one table each: the header, the width, what the
// cells hold, how the reports write them, the colour band. The page's headers and drawing, the
// reports and the CSV read them; a new column is one row here and one field of the run's values
// (nfce/RunResult.h) with its text (nfce/RunText.cpp).
namespace nfce {

enum class CellKind { Text, Integer, Amount, Date };

struct GridColumn {
    const char16_t* header;
    int width;
    CellKind kind;
    const char16_t* pattern = nullptr; // the reports' number pattern ("000000000"); nullptr: none
    bool total = false;                // summed in the reports' total row
    unsigned band = 0;                 // 0xRRGGBB of the column's band; 0: the grid's own colours
    bool csv = false;                  // written by "Gerar CSV"
};

// The XML grid (StringGrid1): 13 columns.
std::span<const GridColumn> documentColumns();
// The comparison grid (StringGrid2): 18 columns.
std::span<const GridColumn> bookColumns();

// The comparison grid's bands: the database's side and the XML's.
constexpr unsigned kBookBand = 0xC0DCC0;
constexpr unsigned kXmlBand = 0xA6CAF0;

} // namespace nfce
