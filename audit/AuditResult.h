#pragma once

#include "audit/Finding.h"
#include "util/Amount.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <vector>

// What the audit of a folder answers: plain data with no behaviour of its own.
namespace audit {

// The items of a document grouped as the tax books total them: by ICMS situation (origin and CST, or
// CSOSN), CFOP and rate.
struct TaxGroup {
    QString cst;      // origin and CST ("000", "060") or CSOSN ("0102")
    QString cfop;     // "5102"
    Amount rate;      // pICMS (0 without one)
    Amount operation; // vProd - vDesc + vFrete + vSeg + vOutro + vICMSST + vFCPST of the items
    Amount base;      // vBC
    Amount icms;      // vICMS + vFCP
};

// The figures of a document that the tax books repeat.
struct DocumentTaxes {
    Amount vProd, vDesc, vBC, vICMS, vFCP; // ICMSTot
    std::vector<TaxGroup> groups;          // in the order of the items' first appearance
};

// A document's life, per access key.
enum class DocumentState {
    Authorised,     // protocol cStat 100 or 150
    Cancelled,      // protocol cStat 101, 151 or 155, or a registered cancellation event
    Denied,         // protocol cStat 110, 301, 302 or 303
    OfflinePending, // no protocol, issued offline (tpEmis 9)
    NotAuthorised,  // no protocol otherwise (or one with another status)
};

// "autorizada", "cancelada", ...: the state as the window names it.
QString stateCaption(DocumentState s);

// One document of the folder, counted once however many files hold it.
struct AuditDocument {
    QString key;        // 44 digits (the infNFe Id without "NFe")
    QString cnpj;       // issuer's CNPJ or CPF
    QString issuerName; // the issuer's xNome, as written
    int model = -1;     // 55, 65
    int series = -1;
    std::int64_t number = -1;
    QDateTime issued; // dhEmi / dEmi as written (no zone); invalid when not given
    int tpEmis = -1;
    int tpAmb = -1;
    Amount vNF;
    int protocolStatus = 0; // the protocol's cStat; 0 without a protocol
    QString protocolNumber; // nProt
    DocumentState state = DocumentState::NotAuthorised;
    QString file; // the first file that holds it (see Finding::file)
    DocumentTaxes taxes;
};

// Count and vNF total of a group of documents.
struct CountTotal {
    int count = 0;
    Amount total;
    void add(Amount value) {
        ++count;
        total += value;
    }
};

// The documents of one day of issue.
struct DaySummary {
    QDate day;
    CountTotal authorised;
    CountTotal cancelled;
    CountTotal pending; // offline pending and not authorised
    CountTotal book;    // the sales book of the terminals audited, by day of authorisation (with a terminal)
    CountTotal efd;     // the NFC-e the EFD file books as regular, by DT_DOC, with their VL_DOC (with an EFD file)
};

// One terminal whose book the audit read (with a terminal, or all of them).
struct TerminalSummary {
    QString name;
    bool reached = false;  // its database answered
    QString error;         // why not
    int documents = 0;     // documents of the folder that go with its sales
    int sales = 0;         // its sales with an NFC-e in the period
    Amount documentsTotal; // vNF of those documents that are authorised
    Amount salesTotal;     // total of its sales that count in the book (the period total)
    int differences = 0;   // findings against its book
};

// The numbering of one issuer, model and series.
struct SeriesSummary {
    QString cnpj;
    int model = -1;
    int series = -1;
    std::int64_t first = -1; // smallest number present
    std::int64_t last = -1;  // largest number present
    int count = 0;           // distinct numbers present
    std::int64_t gaps = 0;   // numbers between first and last that are neither present nor voided
    std::int64_t voided = 0; // numbers between first and last inside a registered voided range
};

// A number range the authority voided (a registered inutilização: its return says cStat 102).
struct VoidedRange {
    QString cnpj;
    int model = -1;
    int series = -1;
    std::int64_t from = -1, to = -1; // both included
    QString file;                    // the file that holds it

    bool holds(std::int64_t number) const { return number >= from && number <= to; }
};

struct AuditCounts {
    int files = 0;     // ".xml" files and ".xml" members of ZIP files read
    int documents = 0; // distinct access keys
    int authorised = 0;
    int cancelled = 0;
    int denied = 0;
    int pending = 0; // offline pending and not authorised
    int events = 0;  // events read (requests and returns)
    int voided = 0;  // voided ranges read (requests and returns)
    int errors = 0, warnings = 0, infos = 0;
};

// What the EFD file held against the folder books (with an EFD file).
struct EfdCounts {
    int c100 = 0;      // C100 of model 65 of own issue
    int regular = 0;   // of them, COD_SIT 00, 01, 06, 07, 08
    int cancelled = 0; // COD_SIT 02, 03
    Amount vlDoc;      // their VL_DOC
};

struct AuditResult {
    bool cancelled = false;               // the run was stopped; what was read so far is not audited
    std::vector<Finding> findings;        // in findingLess order
    std::vector<AuditDocument> documents; // by issuer, model, series, number, key
    std::vector<DaySummary> days;         // by day; only days inside the period when one is given
    std::vector<SeriesSummary> series;    // by issuer, model, series
    std::vector<VoidedRange> voided;      // the registered voided ranges, by issuer, model, series, first number
    AuditCounts counts;
    bool againstBooks = false;              // held against the terminals' books (the days have book figures)
    std::vector<TerminalSummary> terminals; // the terminals read, in the list's order
    bool againstEfd = false;                // held against an EFD file (the days have EFD figures)
    EfdCounts efd;
};

// Puts the findings in findingLess order and counts them by severity anew.
void sortAndCountFindings(AuditResult& result);

} // namespace audit
