#pragma once

#include "audit/AuditResult.h"
#include "nfe/NFeEvents.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <vector>

// What one ".xml" file (or ZIP member) holds, told by its content: documents, events, voided
// ranges, or neither. Pure: files are read on worker threads and put together afterwards.
namespace audit {

// A document read from the file, with the findings on its own content.
struct ReadDocument {
    AuditDocument document;
    std::vector<Finding> findings;
};

// One event of the file.
struct ReadEvent : nfeevents::Event {
    QString file;
};

// One voided number range: a request (inutNFe), a return (retInutNFe), or both (procInutNFe).
struct ReadVoided {
    QString cnpj;
    int model = -1;
    int series = -1;
    std::int64_t from = -1, to = -1;
    bool hasRequest = false;
    bool hasReturn = false;
    int returnStatus = 0;
    QString returnMotive;
    QString file;

    // The return says the range was voided (cStat 102).
    bool registered() const { return hasReturn && returnStatus == 102; }
};

struct ReadFile {
    enum class Kind {
        Content,          // documents, events or voided ranges (any mix)
        Neither,          // well-formed, none of the three
        Unreadable,       // not well-formed, or the document reader failed
        UnlistableFolder, // a subfolder that could not be listed (error says why)
    };
    Kind kind = Kind::Neither;
    QString file;
    QString error; // why it is unreadable
    std::vector<ReadDocument> documents;
    std::vector<ReadEvent> events;
    std::vector<ReadVoided> voided;
};

// Reads the bytes of one ".xml" file. A TXT-layout document is read by the folder scan's own TXT
// reader (readTxtLayout), so the audit reads it as the scan and the reconciliation do. Otherwise the
// text goes through the NF-e reader's byte-to-text rules,
// is parsed once, and every document (NFe, nfeProc, procNFe), event (procEventoNFe, evento,
// envEvento, retEnvEvento, retEvento) and voided range (procInutNFe, inutNFe, retInutNFe) in it is
// taken, wherever it stands (a SOAP envelope, a batch). A text that is not one XML document but
// that the NF-e reader cuts into documents (several documents one after the other) gives those.
// Never throws.
ReadFile readXmlFile(QByteArrayView bytes, const QString& file);

// A file that could not be read at all (too large, an I/O error, an unsafe ZIP member, ...).
ReadFile unreadableFile(const QString& file, const QString& error);

} // namespace audit
