#pragma once

#include "tools/demo/DemoData.h"

#include <QDir>
#include <QStringList>

#include <set>
#include <vector>

// The store month of vexilo-demo --store: three active terminals with a database each (CAIXA 01 to
// 03, their own series, numbers from 1 each) and a deactivated CAIXA 04 whose few documents are
// still in the folder; the documents of all of them in one folder, xml/, the cancellation events
// of the sales cancelled at the till in xml/eventos/. Planted on each active terminal, what the
// audit against the books must find: a sale cancelled at the till whose document stays authorised,
// a sale issued offline never transmitted, a valid sale whose document is missing, a document
// cancelled whose sale still counts, a document whose total differs from its sale.
namespace demo {

// The terminals of the store month, N sales split 40/35/25 % over the active ones.
std::vector<Terminal> storeTerminals(int sales);

class StorePlanting {
public:
    StorePlanting(const Company& company, const QDir& folder) : m_company(company), m_folder(folder) {}

    // Plants on an active terminal's sales (before its database and files are written); notes for
    // the user.
    QStringList plant(const Terminal& terminal, std::vector<Sale>& sales);
    // Writes the cancellation events of the terminal's sales (final: after every plant) into
    // eventos/ and keeps what the expected answer needs; the files written.
    int finish(const Terminal& terminal, const std::vector<Sale>& sales);
    // The expected answer: per terminal "documents;NAME;N" (its documents in the folder), per
    // document no active terminal holds "unattributed;NNNNNNNNN", and per finding against the books
    // "code;series;number", sorted.
    void writeExpected(const QString& path) const;

private:
    const Company& m_company;
    QDir m_folder;
    std::set<int> m_withEvent;       // cod_ven of the sales whose document's cancellation is in the folder
    std::set<int> m_tillCancelled;   // planted: cancelled at the till, no event
    std::vector<QString> m_expected; // lines of the answer
};

} // namespace demo
