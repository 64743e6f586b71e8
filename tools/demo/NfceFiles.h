#pragma once

#include "tools/demo/DemoData.h"

#include <QByteArray>

// The NFC-e documents of the demo sales: the authorised XML wrapper (nfeProc, layout 4.00) and
// the same document in the TXT layout 4.00.
namespace demo {

QByteArray nfceXml(const Company& company, const Sale& sale);
QByteArray nfceTxt(const Company& company, const Sale& sale);

} // namespace demo
