#pragma once

#include <QByteArrayView>
#include <QString>

#include <vector>

struct _xmlNode;

// Events of NF-e documents (cancellation and the others) as the folder holds them: a request
// (evento), a return (retEvento), both (procEventoNFe), or batches of either.
namespace nfeevents {

struct Event {
    QString key;      // chNFe
    int type = -1;    // tpEvento: 110111 cancellation, 110112 cancellation by substitution, ...
    int sequence = 1; // nSeqEvento
    bool hasRequest = false;
    bool hasReturn = false;
    int returnStatus = 0; // the return's cStat
    QString returnMotive; // the return's xMotivo

    // The return says the event was registered (cStat 135, 136 or 155).
    bool registered() const { return hasReturn && (returnStatus == 135 || returnStatus == 136 || returnStatus == 155); }
    bool isCancellation() const { return type == 110111 || type == 110112; }
};

// Whether an element of that local name holds events.
bool isEventElement(QByteArrayView localName);

// The events of an event element (see isEventElement), in document order.
std::vector<Event> readEvents(const _xmlNode* element);

// The events of a file's bytes when they are one XML document (the file's encoding as the document
// reader takes it), found wherever they stand in the tree; none when the bytes are not well-formed.
std::vector<Event> eventsInFile(QByteArrayView bytes);

// The keys of the documents a registered cancellation event of `events` cancels.
std::vector<QString> cancelledKeys(const std::vector<Event>& events);

} // namespace nfeevents
