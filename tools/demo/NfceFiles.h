#pragma once

#include "tools/demo/DemoData.h"

#include <QByteArray>

// The NFC-e documents of the demo sales: the authorised XML wrapper (nfeProc, layout 4.00) and
// the same document in the TXT layout 4.00.
namespace demo {

QByteArray nfceXml(const Company& company, const Sale& sale);

// Items under the normal tax regime (CRT 3, ICMS CST 00 at 18 %, 20 with a base reduced by
// 33.33 %, 40, and 60 under CFOP 5405) instead of the simplified one (CSOSN 102, 500).
void setNormalRegime(bool normal);

// An item's ICMS under the normal regime.
struct ItemIcms {
    QString cst; // "00", "20", "40", "60"
    Amount rate, base, icms;
};
ItemIcms itemIcms(const Item& item);
QByteArray nfceTxt(const Company& company, const Sale& sale);

// The document total (vNF) of a sale's NFC-e.
Amount documentTotal(const Sale& sale);

// The cancellation event of a sale's NFC-e with its registered return (procEventoNFe, cStat 135).
QByteArray cancellationXml(const Company& company, const Sale& sale);
// The voiding of the numbers first..last of a series: with its registered return (procInutNFe,
// cStat 102), or the request alone (inutNFe).
QByteArray voidedRangeXml(const Company& company, const QDate& day, int serie, int first, int last, bool registered);

} // namespace demo
