#include "db/PosBook.h"

#include <algorithm>

namespace db {

namespace {

bool before(const PosItemGroup& a, const PosItemGroup& b) {
    return a.codVen != b.codVen ? a.codVen < b.codVen : a.cfop < b.cfop;
}

} // namespace

void PosItemGroups::finish() {
    if (!std::is_sorted(m_groups.begin(), m_groups.end(), before))
        std::stable_sort(m_groups.begin(), m_groups.end(), before);
}

std::span<const PosItemGroup> PosItemGroups::of(qint64 codVen) const {
    const auto first = std::lower_bound(m_groups.begin(), m_groups.end(), codVen,
                                        [](const PosItemGroup& g, qint64 v) { return g.codVen < v; });
    const auto last =
        std::upper_bound(first, m_groups.end(), codVen, [](qint64 v, const PosItemGroup& g) { return v < g.codVen; });
    return {first, last};
}

} // namespace db
