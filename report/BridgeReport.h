#pragma once

#include "nfce/Bridge.h"
#include "report/Report.h"

#include <vector>

namespace report {

// Adds a run's bridges to its report: the spreadsheet's sheet "Conciliação" (the lines, then the
// items of each line), the PDF's lists after the summary (the lines, then each line's items), and
// the per-day lines beside the day summary's columns. The last bridge is the store's in a
// whole-store run; its items and days are the store's.
void addBridges(Report& report, const std::vector<bridge::Bridge>& bridges);

} // namespace report
