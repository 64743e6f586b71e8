/*
 * Holds the column layout of two grids as constant tables and hands them out as spans. The tables
 * have static storage, so a span stays valid for the whole run and callers need not copy it.
 */
#include "nfce/GridColumns.h"

namespace nfce {

namespace {

using K = CellKind;
constexpr const char16_t* kNumber9 = u"000000000";

// Row order is column order. Fields left off the end of a row take the defaults of GridColumn, so
// only the first five columns, which spell out the last field as true, go to the CSV.
const GridColumn kDocumentColumns[] = {
    {u"Data Aut.", 72, K::Date, nullptr, false, 0, true},
    {u"  NFCe", 70, K::Integer, kNumber9, false, 0, true},
    {u"Tot Produto", 73, K::Amount, nullptr, true, 0, true},
    {u"  Desconto", 65, K::Amount, nullptr, true, 0, true},
    {u"  Vr XML", 59, K::Amount, nullptr, true, 0, true},
    {u"Chave", 277, K::Text},
    {u"Conf.", 40, K::Text},
    {u"Vr BD", 50, K::Amount, nullptr, true},
    {u"Vr Dif", 51, K::Amount, nullptr, true},
    {u"     5102", 52, K::Text},
    {u"vr 5102", 58, K::Amount, nullptr, true},
    {u"5405", 54, K::Text},
    {u"vr 5405", 64, K::Amount, nullptr, true},
};

// Headers repeat between the two bands, so a column is told apart by its position: 0 to 7 are the
// book's side, 9 to 15 the XML's, and 8 and 16 have an empty header and no band.
const GridColumn kBookColumns[] = {
    {u"NFCe BD", 52, K::Integer, u"0", false, kBookBand},
    {u"5102", 52, K::Text, nullptr, false, kBookBand},
    {u"Vr 5102", 52, K::Amount, nullptr, true, kBookBand},
    {u"5405", 52, K::Text, nullptr, false, kBookBand},
    {u"Vr 5405", 52, K::Amount, nullptr, true, kBookBand},
    {u"Desc", 52, K::Amount, nullptr, true, kBookBand},
    {u"Rat. Desc", 52, K::Amount, nullptr, true, kBookBand},
    {u"Tot Produto", 52, K::Amount, nullptr, true, kBookBand},
    {u"", 52, K::Text},
    {u"NFCe XML", 52, K::Integer, kNumber9, false, kXmlBand},
    {u"5102", 52, K::Text, nullptr, false, kXmlBand},
    {u"Vr 5102", 52, K::Amount, nullptr, true, kXmlBand},
    {u"5405", 52, K::Text, nullptr, false, kXmlBand},
    {u"vr 5405", 52, K::Amount, nullptr, true, kXmlBand},
    {u"Desc", 52, K::Amount, nullptr, true, kXmlBand},
    {u"Tot Produto", 52, K::Amount, nullptr, true, kXmlBand},
    {u"", 52, K::Amount, nullptr, true},
    {u"DIF", 52, K::Text},
};

// Adding or removing a row stops the build until the count here is changed too.
static_assert(std::size(kDocumentColumns) == 13);
static_assert(std::size(kBookColumns) == 18);

} // namespace

std::span<const GridColumn> documentColumns() {
    return kDocumentColumns;
}

std::span<const GridColumn> bookColumns() {
    return kBookColumns;
}

} // namespace nfce
