#pragma once

#include "util/Amount.h"
#include "util/DateTime.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// In-memory form of one NF-e / NFC-e document and its authorisation protocol. Every group is
// present from the document's creation; a group the file lacks keeps its absent values.

class TinfNFe {
public:
    QString ID;
    double Versao = 0;
};

class TIde {
public:
    std::int32_t nNF = 0;
};

class TEmit {
public:
    QString CNPJCPF;
    QString xNome;
};

class TProd {
public:
    QString CFOP;
    Amount vProd;
    Amount vDesc;
};

class TDetCollectionItem {
public:
    TProd Prod;
};

class TDetCollection {
public:
    TDetCollectionItem& New() {
        m_items.push_back(std::make_unique<TDetCollectionItem>());
        return *m_items.back();
    }
    TDetCollectionItem& Items(int i) { return *m_items.at(static_cast<std::size_t>(i)); }
    const TDetCollectionItem& Items(int i) const { return *m_items.at(static_cast<std::size_t>(i)); }
    int Count() const { return static_cast<int>(m_items.size()); }
    void Clear() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<TDetCollectionItem>> m_items;
};

class TICMSTot {
public:
    Amount vProd;
    Amount vDesc;
    Amount vNF;
};

class TTotal {
public:
    TICMSTot ICMSTot;
};

class TProcNFe {
public:
    QString chNFe;
    TDateTime dhRecbto = 0; // 0: not given
};

class TNFe {
public:
    TinfNFe infNFe;
    TIde Ide;
    TEmit Emit;
    TDetCollection Det;
    TTotal Total;
    TProcNFe procNFe;
};
