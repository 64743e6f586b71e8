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

// Whole-number fields that the file may lack hold -1 ("not given"); 0 is a value of several of them.
class TIde {
public:
    std::int32_t cUF = -1;
    std::int32_t cNF = -1;
    std::int32_t mod = -1;
    std::int32_t serie = -1;
    std::int32_t nNF = 0;
    TDateTime dhEmi = 0; // dhEmi, or dEmi of the older layouts; 0: not given or not a date
    std::int32_t tpEmis = -1;
    std::int32_t tpAmb = -1;
    std::int32_t cDV = -1;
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
    Amount vFrete;
    Amount vSeg;
    Amount vOutro;
};

// The item's ICMS group (ICMS00, ICMS20, ..., ICMSSN102, ...), as the tax books total it.
class TItemICMS {
public:
    QString orig; // origin of the goods; empty: not given
    QString CST;  // CST, or CSOSN under the simplified regime
    Amount vBC;
    Amount pICMS;
    Amount vICMS;
    Amount vFCP;
    Amount vICMSST; // vICMSST of the groups with tax substitution
    Amount vFCPST;
};

class TDetCollectionItem {
public:
    TProd Prod;
    TItemICMS ICMS;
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
    Amount vBC;
    Amount vICMS;
    Amount vICMSDeson;
    Amount vFCPUFDest;
    Amount vICMSUFDest;
    Amount vICMSUFRemet;
    Amount vFCP;
    Amount vBCST;
    Amount vST;
    Amount vFCPST;
    Amount vFCPSTRet;
    Amount qBCMono;
    Amount vICMSMono;
    Amount qBCMonoReten;
    Amount vICMSMonoReten;
    Amount qBCMonoRet;
    Amount vICMSMonoRet;
    Amount vProd;
    Amount vFrete;
    Amount vSeg;
    Amount vDesc;
    Amount vII;
    Amount vIPI;
    Amount vIPIDevol;
    Amount vPIS;
    Amount vCOFINS;
    Amount vOutro;
    Amount vNF;
    Amount vTotTrib;
};

class TISSQNtot {
public:
    Amount vServ;
};

class TTotal {
public:
    TICMSTot ICMSTot;
    TISSQNtot ISSQNtot;
};

// One payment: detPag of the current layouts, or a pag group of the older ones that holds its own vPag.
class TDetPag {
public:
    std::int32_t tPag = -1; // -1: not given
    Amount vPag;
};

class TPag {
public:
    bool presente = false; // the document has a payment group
    std::vector<TDetPag> detPag;
    Amount vTroco;
};

class TProcNFe {
public:
    QString chNFe;
    TDateTime dhRecbto = 0; // 0: not given
    std::int32_t cStat = 0; // 0: no protocol, or one without a status
    QString nProt;
};

class TNFe {
public:
    TinfNFe infNFe;
    TIde Ide;
    TEmit Emit;
    TDetCollection Det;
    TTotal Total;
    TPag pag;
    TProcNFe procNFe;
};
