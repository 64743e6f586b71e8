/*
 * Turns the libxml2 tree of an event document into flat Event values and picks out the keys that
 * registered cancellations cover. Bytes are decoded and parsed, the tree is walked for event
 * elements, and each one found is read into events by a request reader, a return reader or both.
 * Both readers fill the same Event, the request first, since the return only completes key, type
 * and sequence. The results are plain values that outlive the parsed tree.
 */
#include "nfe/NFeEvents.h"

#include "nfe/XmlDocument.h"
#include "nfe/XmlText.h"

#include <libxml/tree.h>

#include <optional>
#include <string>

namespace nfeevents {

namespace {

using xmlnode::child;

// The request part of an event (evento/infEvento).
void readRequest(const xmlNode* evento, Event& e) {
    const xmlNode* inf = child(evento, "infEvento");
    if (!inf)
        return;
    e.hasRequest = true;
    e.key = xmlnode::textString(child(inf, "chNFe"));
    // A negative type counts as missing, which lets readReturn take tpEvento from the return
    // instead.
    e.type = xmlnode::integer(child(inf, "tpEvento"), -1);
    e.sequence = xmlnode::integer(child(inf, "nSeqEvento"), 1);
}

// The return part of an event (retEvento/infEvento).
void readReturn(const xmlNode* retEvento, Event& e) {
    const xmlNode* inf = child(retEvento, "infEvento");
    if (!inf)
        return;
    e.hasReturn = true;
    e.returnStatus = xmlnode::integer(child(inf, "cStat"), 0);
    e.returnMotive = xmlnode::textString(child(inf, "xMotivo"));
    if (e.key.isEmpty())
        e.key = xmlnode::textString(child(inf, "chNFe"));
    if (e.type < 0)
        e.type = xmlnode::integer(child(inf, "tpEvento"), -1);
    // Sequence has no value that means missing, as 1 is also a real number, so the presence of a
    // request decides here.
    if (!e.hasRequest)
        e.sequence = xmlnode::integer(child(inf, "nSeqEvento"), 1);
}

void collect(const xmlNode* root, std::vector<Event>& out) {
    // An explicit stack replaces recursion, so deep nesting does not use up the call stack.
    std::vector<const xmlNode*> stack{root};
    while (!stack.empty()) {
        const xmlNode* node = stack.back();
        stack.pop_back();
        if (isEventElement(xmlnode::localName(node))) {
            std::vector<Event> found = readEvents(node);
            out.insert(out.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
            // The walk does not go below an event element: the evento and retEvento inside a
            // procEventoNFe are already merged into one event and would otherwise be listed again.
            continue;
        }
        std::vector<const xmlNode*> children;
        for (const xmlNode* c = node->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE)
                children.push_back(c);
        // Pushed in reverse because the stack pops from the end: children a, b, c go in as c, b, a
        // and come out in document order.
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
}

} // namespace

bool isEventElement(QByteArrayView name) {
    return name == "procEventoNFe" || name == "evento" || name == "envEvento" || name == "retEnvEvento" ||
           name == "retEvento";
}

std::vector<Event> readEvents(const xmlNode* element) {
    std::vector<Event> out;
    const QByteArrayView name = xmlnode::localName(element);
    const auto add = [&out](Event e) {
        // An element without infEvento sets neither flag and gives no event.
        if (e.hasRequest || e.hasReturn)
            out.push_back(std::move(e));
    };
    if (name == "procEventoNFe") {
        // evento and retEvento, each directly inside or inside its batch element.
        const auto part = [element](QByteArrayView single, QByteArrayView batch) -> const xmlNode* {
            if (const xmlNode* n = child(element, single))
                return n;
            const xmlNode* b = child(element, batch);
            return b ? child(b, single) : nullptr;
        };
        Event e;
        if (const xmlNode* req = part("evento", "envEvento"))
            readRequest(req, e);
        if (const xmlNode* ret = part("retEvento", "retEnvEvento"))
            readReturn(ret, e);
        add(std::move(e));
    } else if (name == "evento") {
        Event e;
        readRequest(element, e);
        add(std::move(e));
    } else if (name == "retEvento") {
        Event e;
        readReturn(element, e);
        add(std::move(e));
    } else if (name == "envEvento" || name == "retEnvEvento") {
        // A batch: envEvento of requests, retEnvEvento of returns.
        const bool requests = name == "envEvento";
        for (const xmlNode* c = element->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE)
                continue;
            const QByteArrayView n = xmlnode::localName(c);
            Event e;
            if (requests && n == "evento")
                readRequest(c, e);
            else if (!requests && n == "retEvento")
                readReturn(c, e);
            // Other children of the batch leave e blank, and add drops it.
            add(std::move(e));
        }
    }
    return out;
}

std::vector<Event> eventsInFile(QByteArrayView bytes) {
    std::vector<Event> out;
    try {
        QByteArray storage;
        const QByteArrayView text = xmltext::fileBytesToUtf8View(bytes, storage);
        std::string whole(xmltext::kUtf8Declaration);
        whole.append(text.data(), static_cast<std::size_t>(text.size()));
        const XmlDocument doc(QByteArrayView(whole.data(), static_cast<qsizetype>(whole.size())));
        collect(doc.root(), out);
    } catch (const std::exception&) {
        // Clearing also discards events gathered before a failure, so the result is complete or
        // empty.
        out.clear(); // not one XML document (or too large a one): no event
    }
    return out;
}

std::vector<QString> cancelledKeys(const std::vector<Event>& events) {
    std::vector<QString> keys;
    // A request alone cancels nothing: type 110111 needs a return with, say, cStat 135 to count.
    // Repeated keys are kept.
    for (const Event& e : events)
        if (e.isCancellation() && e.registered() && !e.key.isEmpty())
            keys.push_back(e.key);
    return keys;
}

} // namespace nfeevents
