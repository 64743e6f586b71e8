// The NFC-e page's bridge: from the folder's total to the period total, after a run.
#include "db/DataModule.h"
#include "nfce/NfcePage.h"

void NfcePage::buildBridge() {
    view.Bridges.clear();
    if (!m_bookCompared)
        return;
    try {
        bridge::Input in = bridge::gather(Pos(), DM().DSTerminal.Terminal().trimmed(), m_from, m_to, view.Documents,
                                          m_book, m_groups, m_run.vTotal_NFCE);
        view.Bridges.push_back(bridge::build(in));
    } catch (...) {
        // The bridge adds to the run and never stops it: a read that fails leaves the run without it.
        view.Bridges.clear();
    }
    m_book.clear();
    m_groups = db::PosItemGroups();
}
