#pragma once

#include "db/PosBook.h"

#include <QString>

#include <span>
#include <vector>

// The documents of a store's folder set against the NFC-e sales of its terminals: which terminal's
// book holds each document, and which sale is each document's. A document goes with the sale whose
// access key (chave_nfce) is its own; failing that, with the sale of its number within the terminal
// of its series, when exactly one terminal has that series and such a sale. Plain data in, plain
// data out: the whole-store run and the audit against the books share it.
namespace store {

// What a document is known by.
struct MatchDocument {
    QString key;        // 44 digits; empty when the document has none
    qint64 number = -1; // nNF; -1 when unknown
    int model = -1;     // 55, 65; -1 when unknown
    int series = -1;    // -1 when unknown
};

enum class MatchedBy {
    None,   // no terminal's sales hold the document
    Key,    // a sale has the document's access key
    Number, // a sale of the document's series has its number
};

struct DocumentMatch {
    int terminal = -1; // index of the terminal; -1 with MatchedBy::None
    int sale = -1;     // index of the sale in that terminal's list
    MatchedBy by = MatchedBy::None;
};

struct StoreMatch {
    std::vector<DocumentMatch> documents;        // one per document, in the order given
    std::vector<std::vector<int>> saleDocuments; // per terminal, per sale: the first document matched, or -1
};

// Matches `documents` with the sales of each terminal (an unreachable terminal gives an empty list).
// A sale goes with one document; another document with the same access key goes with the same sale.
StoreMatch matchDocuments(std::span<const MatchDocument> documents,
                          std::span<const std::vector<db::PosNfceSale>> terminals);

// Model and series of an access key (digits 21-22 and 23-25); false when the text is no key.
bool keySeries(const QString& key, int* model, int* series);

} // namespace store
