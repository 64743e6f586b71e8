#pragma once

#include "util/Amount.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <cstdint>
#include <map>
#include <vector>

class QIODevice;

// What the reader keeps of an EFD ICMS/IPI file (the monthly tax books of ICMS and IPI): its
// opening record, the NFC-e (model 65) it books with their totals per tax situation, CFOP and rate,
// the NFC-e that NF-e reference, and the lines counted against the counts the file declares. Plain
// data; the audit holds it against the folder.
namespace efd {

// Field numbers as the layout numbers them (REG is 1).
namespace c100 {
enum Field {
    REG = 1,
    IND_OPER,
    IND_EMIT,
    COD_PART,
    COD_MOD,
    COD_SIT,
    SER,
    NUM_DOC,
    CHV_NFE,
    DT_DOC,
    DT_E_S,
    VL_DOC,
    IND_PGTO,
    VL_DESC,
    VL_ABAT_NT,
    VL_MERC,
    IND_FRT,
    VL_FRT,
    VL_SEG,
    VL_OUT_DA,
    VL_BC_ICMS,
    VL_ICMS,
    VL_BC_ICMS_ST,
    VL_ICMS_ST,
    VL_IPI,
    VL_PIS,
    VL_COFINS,
    VL_PIS_ST,
    VL_COFINS_ST,
    FieldCount = VL_COFINS_ST
};
// The field's name ("VL_DOC"); empty outside 1..FieldCount.
QString fieldName(int field);
} // namespace c100

// 0000: the opening record.
struct Header {
    int line = 0;        // 0: the file has none
    QString version;     // COD_VER
    QDate start, end;    // DT_INI, DT_FIN
    QString companyName; // NOME, decoded as UTF-8 when it is valid UTF-8, else as ISO-8859-1
    QString cnpj;        // CNPJ (or CPF when CNPJ is empty)
    QString uf;          // UF
};

// C190: the document's totals for one tax situation, CFOP and rate.
struct C190 {
    int line = 0;
    QString cst;                                                    // CST_ICMS: origin and situation, 3 digits
    QString cfop;                                                   // CFOP
    Amount rate;                                                    // ALIQ_ICMS (empty: 0)
    Amount operation, base, icms, baseSt, icmsSt, reducedBase, ipi; // VL_OPR ... VL_IPI
};

// C100 of model 65.
struct C100 {
    int line = 0;
    int indOper = -1, indEmit = -1;
    int model = -1;     // COD_MOD
    int situation = -1; // COD_SIT: 0 regular, 1 late regular, 2 cancelled, 3 late cancelled, 4 denied, 5 voided, ...
    QString seriesText; // SER as written ("1", "001")
    int series = -1;    // SER as a number; -1 when empty or not a number
    std::int64_t number = -1; // NUM_DOC
    QString key;              // CHV_NFE
    QDate date;               // DT_DOC
    // VL_DOC ... VL_COFINS_ST by field number; an empty field holds zero (see filled).
    Amount value[c100::FieldCount + 1];
    std::uint32_t filled = 0;       // bit n: field n holds a value (any text, "0" included)
    std::vector<C190> totals;       // its C190, in file order
    std::vector<int> otherChildren; // lines of its C191, C195, C197, C185 (and any other child)

    bool has(int field) const { return (filled >> field) & 1u; }
    bool own() const { return indOper == 1 && indEmit == 0; }
};

// A C113 of an NF-e that references an NFC-e (model 65).
struct Reference {
    int line = 0;
    QString key;              // CHV_DOCe
    int series = -1;          // SER
    std::int64_t number = -1; // NUM_DOC
    QString nfeKey;           // the referencing NF-e's CHV_NFE
    std::int64_t nfeNumber = -1;
};

// A line the reader could not read; reading went on after it.
struct BadLine {
    int line = 0;
    QString reason; // for the user, in Portuguese
};

// A count the file declares: a block's closing line (0990, C990, ..., 9990), a 9900 line or 9999.
struct DeclaredCount {
    int line = 0;
    QByteArray type; // the block's letter ("C") for a closing line, the record type for a 9900 line
    std::int64_t count = -1;
};

struct EfdFile {
    bool isEfd = false; // the first line is a readable 0000 record
    QString error;      // why not
    Header header;
    std::vector<C100> documents;       // C100 of model 65, in file order
    std::vector<Reference> references; // C113 of model 65
    std::vector<BadLine> badLines;
    // Lines as they stand, readable or not, up to the 9999 line.
    int lines = 0;
    std::map<QByteArray, int> linesByType;  // by record type (lines with no readable type not included)
    std::map<char, int> linesByBlock;       // by block; a line with no readable type counts in the block it stands in
    std::vector<DeclaredCount> blockCounts; // the X990 lines
    std::vector<DeclaredCount> typeCounts;  // the 9900 lines
    DeclaredCount total;                    // 9999 (line 0: none)
};

// Reads an EFD file line by line (CRLF or LF), up to its 9999 line (what follows, the signature of
// a signed file, is not read). Never throws on content; a device that cannot be read gives a file
// that is not an EFD with the error.
EfdFile readEfd(QIODevice& device);
EfdFile readEfdFile(const QString& path);

// A count declared that differs from the lines counted.
struct CountProblem {
    int line = 0; // the declaring line; 0 for a record type with no 9900 line
    QString message;
};
std::vector<CountProblem> countProblems(const EfdFile& file);

} // namespace efd
