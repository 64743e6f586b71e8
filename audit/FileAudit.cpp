/*
 * Reads the bytes of one file into the documents, events and voided number ranges that the audit
 * works on. The TXT layout is tried first, then the bytes are parsed as XML and the tree is walked
 * for known elements; text that does not parse is searched for documents that can be cut out of
 * it. The helpers append to one ReadFile, which readXmlFile finally marks by whether anything was
 * found. Errors come back as an unreadable file instead of leaving as exceptions.
 */
#include "audit/FileAudit.h"

#include "audit/Checks.h"
#include "nfce/NfceFileReader.h"
#include "nfe/NFeXmlReader.h"
#include "nfe/NotasFiscais.h"
#include "nfe/XmlDocument.h"
#include "nfe/XmlText.h"
#include "util/Error.h"

#include <libxml/tree.h>

#include <optional>
#include <string>

namespace audit {

namespace {

using xmlnode::child;

enum class Part { None, Document, Event, Voided };

// Accepts the bare elements as well as the wrappers that hold them. collect() meets a wrapper
// before its contents, so the wrapper decides how the part is read.
Part partOf(QByteArrayView name) {
    if (name == "NFe" || name == "nfeProc" || name == "procNFe")
        return Part::Document;
    if (nfeevents::isEventElement(name))
        return Part::Event;
    if (name == "procInutNFe" || name == "inutNFe" || name == "retInutNFe")
        return Part::Voided;
    return Part::None;
}

// The findings are worked out from both the full note and its reduced form, so this must happen
// while nfe still exists; just the reduced form is kept.
void readDocument(const xmlNode* element, ReadFile& out) {
    TNFe nfe;
    TNFeXmlReader(nfe).lerElemento(element);
    ReadDocument d;
    d.document = checks::documentOf(nfe, out.file);
    d.findings = checks::documentFindings(nfe, d.document);
    out.documents.push_back(std::move(d));
}

void readEvents(const xmlNode* element, ReadFile& out) {
    for (nfeevents::Event& e : nfeevents::readEvents(element)) {
        ReadEvent read;
        // Moves the event into the base part of ReadEvent, after which the file name, which the
        // event itself does not carry, is added.
        static_cast<nfeevents::Event&>(read) = std::move(e);
        read.file = out.file;
        out.events.push_back(std::move(read));
    }
}

// The range fields of an infInut (request or return); false when it names no range.
bool readRange(const xmlNode* inf, ReadVoided& v) {
    // The issuer may be identified by a CPF in place of a CNPJ. Both ends of the range are
    // required, and v is left untouched when either is absent, so a second attempt starts from a
    // clean state.
    const xmlNode* cnpj = child(inf, "CNPJ");
    if (!cnpj)
        cnpj = child(inf, "CPF");
    const int from = xmlnode::integer(child(inf, "nNFIni"), -1);
    const int to = xmlnode::integer(child(inf, "nNFFin"), -1);
    if (from < 0 || to < 0)
        return false;
    v.cnpj = xmlnode::textString(cnpj);
    v.model = xmlnode::integer(child(inf, "mod"), -1);
    v.series = xmlnode::integer(child(inf, "serie"), -1);
    v.from = from;
    v.to = to;
    return true;
}

void readVoided(const xmlNode* element, ReadFile& out) {
    const QByteArrayView name = xmlnode::localName(element);
    ReadVoided v;
    // The wrapper may hold a request and a return, while a bare element gives one of them and
    // leaves the other null.
    const xmlNode* request = name == "inutNFe" ? element : name == "procInutNFe" ? child(element, "inutNFe") : nullptr;
    const xmlNode* ret = name == "retInutNFe"    ? element
                         : name == "procInutNFe" ? child(element, "retInutNFe")
                                                 : nullptr;
    bool range = false;
    if (const xmlNode* inf = request ? child(request, "infInut") : nullptr) {
        v.hasRequest = true;
        range = readRange(inf, v);
    }
    if (const xmlNode* inf = ret ? child(ret, "infInut") : nullptr) {
        v.hasReturn = true;
        v.returnStatus = xmlnode::integer(child(inf, "cStat"), 0);
        v.returnMotive = xmlnode::textString(child(inf, "xMotivo"));
        // The range of the request takes precedence; the return supplies it only when the request
        // gave none.
        if (!range)
            range = readRange(inf, v);
    }
    if (!v.hasRequest && !v.hasReturn)
        return;
    v.file = out.file;
    out.voided.push_back(std::move(v));
}

// Every document, event and voided range in the tree, outermost first, in document order.
void collect(const xmlNode* root, ReadFile& out) {
    // An explicit stack replaces recursion, so deeply nested input does not use up the call stack.
    std::vector<const xmlNode*> stack{root};
    while (!stack.empty()) {
        const xmlNode* node = stack.back();
        stack.pop_back();
        switch (partOf(xmlnode::localName(node))) {
        case Part::Document:
            readDocument(node, out);
            // The children of a recognised part are not pushed, so an NFe inside its nfeProc is
            // read once, not twice.
            continue;
        case Part::Event:
            readEvents(node, out);
            continue;
        case Part::Voided:
            readVoided(node, out);
            continue;
        case Part::None:
            break;
        }
        // Children pushed last first, so that they come off the stack in document order.
        std::vector<const xmlNode*> children;
        for (const xmlNode* c = node->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE)
                children.push_back(c);
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
}

// The documents the NF-e reader cuts out of a text that is not one XML document.
bool readCutDocuments(QByteArrayView text, ReadFile& out) {
    // The slices are positions in text, so text must stay alive through the loop. With no slices,
    // out is left as it was and the caller reports the parser's error.
    const std::vector<xmltext::Slice> slices = xmltext::cutDocuments(text);
    if (slices.empty())
        return false;
    for (const xmltext::Slice& s : slices) {
        TNFe nfe;
        TNFeXmlReader(nfe).lerXmlUtf8(text.sliced(s.from, s.size));
        ReadDocument d;
        d.document = checks::documentOf(nfe, out.file);
        d.findings = checks::documentFindings(nfe, d.document);
        out.documents.push_back(std::move(d));
    }
    return true;
}

// A TXT-layout document, read the way the folder scan reads it; false when the bytes are not one.
bool readTxtDocument(QByteArrayView bytes, ReadFile& out) {
    TNFe nfe;
    if (!readTxtLayout(bytes, nfe))
        return false;
    ReadDocument d;
    d.document = checks::documentOf(nfe, out.file);
    d.findings = checks::documentFindings(nfe, d.document);
    out.documents.push_back(std::move(d));
    // Set here because readXmlFile returns straight after a TXT document, without reaching the
    // line that decides the kind.
    out.kind = ReadFile::Kind::Content;
    return true;
}

} // namespace

// Starts from a fresh ReadFile, so parts collected before an error are dropped along with it.
ReadFile unreadableFile(const QString& file, const QString& error) {
    ReadFile r;
    r.kind = ReadFile::Kind::Unreadable;
    r.file = file;
    r.error = error;
    return r;
}

ReadFile readXmlFile(QByteArrayView bytes, const QString& file) {
    ReadFile out;
    out.file = file;
    try {
        if (readTxtDocument(bytes, out))
            return out;
        QByteArray storage;
        // The view may refer to storage instead of bytes, so storage is declared outside the
        // blocks below and lasts until the cutting step has used the text.
        const QByteArrayView text = xmltext::fileBytesToUtf8View(bytes, storage);
        // The parser's input, in a buffer each thread keeps from one file to the next.
        thread_local std::string whole;
        whole.assign(xmltext::kUtf8Declaration);
        whole.append(text.data(), static_cast<std::size_t>(text.size()));
        QString parseError;
        bool parsed = false;
        {
            // Only the parse is guarded by the inner try. A parse error leads to the cutting step,
            // whereas an error while reading the elements goes to the outer handlers and makes the
            // whole file unreadable. The block also ends the tree's life before the buffer may be
            // released.
            std::optional<XmlDocument> doc;
            try {
                doc.emplace(QByteArrayView(whole.data(), static_cast<qsizetype>(whole.size())));
            } catch (const NFeError& e) {
                parseError = e.message();
            }
            if (doc) {
                parsed = true;
                collect(doc->root(), out);
            }
        }
        if (whole.capacity() > (1u << 20))
            std::string().swap(whole); // no thread keeps a large buffer
        if (!parsed && !readCutDocuments(text, out))
            return unreadableFile(file, parseError);
    } catch (const std::exception& e) {
        return unreadableFile(file, errorText(e));
    } catch (...) {
        return unreadableFile(file, QStringLiteral("Arquivo xml incorreto."));
    }
    // Neither means that the XML was well formed but held no document, event or voided range.
    out.kind = out.documents.empty() && out.events.empty() && out.voided.empty() ? ReadFile::Kind::Neither
                                                                                 : ReadFile::Kind::Content;
    return out;
}

} // namespace audit
