#include "nfe/XmlDocument.h"

#include "nfe/NFeError.h"
#include "nfe/XmlArena.h"
#include "nfe/XmlValue.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <limits>
#include <mutex>
#include <vector>

namespace {

// NONET: no network; no NOENT/DTDLOAD/DTDATTR/DTDVALID: no external subset or entity is read and
// entities stay references; no HUGE: libxml2's size limits stay on. Errors are kept, not printed.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;

// The worst level of the errors libxml2 reported while this thread parsed its current document.
thread_local int t_worstError = XML_ERR_NONE;

void recordError(void*, xmlErrorPtr error) {
    if (error && error->level > t_worstError)
        t_worstError = error->level;
}

// Nothing is ever loaded from outside the text.
xmlParserInputPtr refuseExternal(const char*, const char*, xmlParserCtxtPtr) {
    return nullptr;
}

// Why the text is not a document, in the user's words, with the parser's own text after it.
QString lastErrorMessage(const xmlParserCtxt* ctxt) {
    if (ctxt && ctxt->errNo == XML_ERR_NO_MEMORY)
        return QStringLiteral("faltou memória para ler o documento XML; feche outros programas e tente de novo.");
    const char* msg = ctxt ? ctxt->lastError.message : nullptr;
    const QString text = msg ? QString::fromUtf8(msg).trimmed() : QString();
    if (text.isEmpty())
        return QStringLiteral("Arquivo xml incorreto.");
    const int line = ctxt->lastError.line;
    if (line > 0)
        return QStringLiteral("não é um XML bem formado, erro na linha %1 (%2)").arg(line).arg(text);
    return QStringLiteral("não é um XML bem formado (%1)").arg(text);
}

QString overBudgetMessage(qsizetype textBytes) {
    return QStringLiteral("Documento exige mais memória do que o limite de %1 MB para um texto de %2 MB: não foi lido.")
        .arg(XmlDocument::memoryBudget(textBytes) >> 20)
        .arg(QString::number(static_cast<double>(textBytes) / (1 << 20), 'f', 1));
}

struct CtxtDeleter {
    void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
};

void appendText(const xmlNode* node, QByteArray& out) {
    for (const xmlNode* c = node->children; c; c = c->next) {
        if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
            if (c->content)
                out.append(reinterpret_cast<const char*>(c->content));
        } else if (c->type == XML_ELEMENT_NODE) {
            appendText(c, out);
        }
    }
}

QByteArrayView trimmedView(QByteArrayView v) {
    qsizetype i = 0, n = v.size();
    while (i < n && static_cast<unsigned char>(v[i]) <= 32)
        ++i;
    while (n > i && static_cast<unsigned char>(v[n - 1]) <= 32)
        --n;
    return v.sliced(i, n - i);
}

} // namespace

void XmlDocument::initialise() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlarena::install();
        xmlInitParser();
        xmlSetExternalEntityLoader(refuseExternal);
    });
}

XmlDocument::Initialised::Initialised() {
    XmlDocument::initialise();
}

std::size_t XmlDocument::memoryBudget(qint64 textBytes) {
    return static_cast<std::size_t>(std::max(kMemoryFloor, kMemoryFactor * std::max<qint64>(textBytes, 0)));
}

XmlDocument::XmlDocument(QByteArrayView utf8) : m_scope(memoryBudget(utf8.size())) {
    if (utf8.size() > std::numeric_limits<int>::max())
        throw NFeError(QStringLiteral("Arquivo xml incorreto."));
    // A fresh context inside the document's arena scope: it costs little there, and no block of
    // the arena is left in a context that outlives the document.
    std::unique_ptr<xmlParserCtxt, CtxtDeleter> ctxt(xmlNewParserCtxt());
    if (!ctxt || !ctxt->sax)
        throw NFeError(QStringLiteral("Não foi possível carregar a biblioteca LibXml2."));
    ctxt->sax->serror = recordError;
    // Errors raised outside the context (the tree builder running out of memory) go to the
    // thread's handler: recorded the same way, never printed.
    xmlSetStructuredErrorFunc(nullptr, recordError);
    t_worstError = XML_ERR_NONE;
    m_doc = xmlCtxtReadMemory(ctxt.get(), utf8.data(), static_cast<int>(utf8.size()), nullptr, nullptr, kParseOptions);
    // libxml2 hands back the tree built so far when it stops on some errors, memory exhaustion
    // among them, without marking the document as not well-formed: any error, not only a missing
    // tree, makes the text unreadable.
    const bool failed = !m_doc || !xmlDocGetRootElement(m_doc) || !ctxt->wellFormed || ctxt->errNo != XML_ERR_OK ||
                        ctxt->disableSAX != 0 || t_worstError >= XML_ERR_ERROR;
    if (failed) {
        const QString message = xmlarena::overLimit() ? overBudgetMessage(utf8.size()) : lastErrorMessage(ctxt.get());
        if (m_doc)
            xmlFreeDoc(m_doc);
        m_doc = nullptr;
        throw NFeError(message);
    }
}

namespace xmlstream {

namespace {

struct Reading {
    const xmlParserCtxt* ctxt;
    Handler* handler;
    std::vector<Attribute> attributes;
    bool doctype = false;
};

// The reading of a call: null for the events of another parse (an entity's text parsed on its own).
Reading* readingOf(void* ctx) {
    auto* ctxt = static_cast<xmlParserCtxt*>(ctx);
    auto* reading = ctxt ? static_cast<Reading*>(ctxt->_private) : nullptr;
    return reading && reading->ctxt == ctxt ? reading : nullptr;
}

QByteArrayView bytes(const xmlChar* text) {
    return QByteArrayView(reinterpret_cast<const char*>(text));
}

void onStart(void* ctx, const xmlChar* localName, const xmlChar*, const xmlChar*, int, const xmlChar**,
             int attributeCount, int, const xmlChar** attributes) {
    Reading* r = readingOf(ctx);
    if (!r)
        return;
    r->attributes.clear();
    for (int i = 0; i < attributeCount; ++i) {
        // localname, prefix, URI, value, end of value
        const xmlChar** a = attributes + 5 * i;
        r->attributes.push_back(
            {bytes(a[0]), QByteArrayView(reinterpret_cast<const char*>(a[3]), static_cast<qsizetype>(a[4] - a[3]))});
    }
    r->handler->startElement(bytes(localName), r->attributes);
}

void onEnd(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    if (Reading* r = readingOf(ctx))
        r->handler->endElement();
}

void onText(void* ctx, const xmlChar* text, int size) {
    if (Reading* r = readingOf(ctx))
        r->handler->text(QByteArrayView(reinterpret_cast<const char*>(text), size));
}

void onDoctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    if (Reading* r = readingOf(ctx)) {
        r->doctype = true;
        xmlStopParser(static_cast<xmlParserCtxt*>(ctx));
    }
}

} // namespace

Outcome read(QByteArrayView utf8, Handler& handler) {
    XmlDocument::initialise();
    if (utf8.size() > std::numeric_limits<int>::max())
        throw NFeError(QStringLiteral("Arquivo xml incorreto."));
    // The parser's own blocks (its context, dictionary and input) come from the thread's arena, under
    // the same budget as a tree's: no element adds a block that stays.
    const xmlarena::Scope scope(XmlDocument::memoryBudget(utf8.size()));
    std::unique_ptr<xmlParserCtxt, CtxtDeleter> ctxt(xmlNewParserCtxt());
    if (!ctxt || !ctxt->sax)
        throw NFeError(QStringLiteral("Não foi possível carregar a biblioteca LibXml2."));
    // The document node alone is made (by the default start of document); elements, text, comments,
    // processing instructions and references come here or are dropped.
    xmlSAXHandler* sax = ctxt->sax;
    sax->serror = recordError;
    sax->startElementNs = onStart;
    sax->endElementNs = onEnd;
    sax->characters = onText;
    sax->ignorableWhitespace = onText;
    sax->cdataBlock = onText;
    sax->internalSubset = onDoctype;
    sax->reference = nullptr;
    sax->comment = nullptr;
    sax->processingInstruction = nullptr;
    Reading reading{ctxt.get(), &handler, {}};
    ctxt->_private = &reading;
    xmlSetStructuredErrorFunc(nullptr, recordError);
    t_worstError = XML_ERR_NONE;
    xmlDoc* doc =
        xmlCtxtReadMemory(ctxt.get(), utf8.data(), static_cast<int>(utf8.size()), nullptr, nullptr, kParseOptions);
    const bool failed = !doc || !ctxt->wellFormed || ctxt->errNo != XML_ERR_OK || ctxt->disableSAX != 0 ||
                        t_worstError >= XML_ERR_ERROR;
    if (doc && !scope.outermost())
        xmlFreeDoc(doc);
    if (reading.doctype)
        return Outcome::NeedsTree;
    if (failed)
        throw NFeError(xmlarena::overLimit() ? overBudgetMessage(utf8.size()) : lastErrorMessage(ctxt.get()));
    return Outcome::Read;
}

} // namespace xmlstream

XmlDocument::~XmlDocument() {
    // Every node, text and name of the tree was cut from the arena's region inside m_scope: when
    // that scope is the thread's outermost, its end gives them all back at once, and walking the
    // tree to free each node would only cost time.
    if (m_doc && !m_scope.outermost())
        xmlFreeDoc(m_doc);
}

xmlNode* XmlDocument::root() const {
    return xmlDocGetRootElement(m_doc);
}

namespace xmlnode {

namespace {

QByteArrayView withoutPrefix(const xmlChar* qualified) {
    // One pass over the short name: its end and the character after its last colon.
    const char* end = reinterpret_cast<const char*>(qualified);
    const char* local = end;
    for (; *end; ++end)
        if (*end == ':')
            local = end + 1;
    return QByteArrayView(local, end - local);
}

} // namespace

QByteArrayView trimmed(QByteArrayView text) {
    return trimmedView(text);
}

QByteArrayView localName(const xmlNode* node) {
    return withoutPrefix(node->name);
}

xmlNode* nextSibling(const xmlNode* node, QByteArrayView name) {
    for (xmlNode* c = node->next; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && localName(c) == name)
            return c;
    return nullptr;
}

xmlNode* child(const xmlNode* node, QByteArrayView name) {
    for (xmlNode* c = node->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && localName(c) == name)
            return c;
    return nullptr;
}

QByteArrayView textView(const xmlNode* node, QByteArray& storage) {
    if (!node)
        return {};
    const xmlNode* only = node->children;
    if (only && !only->next && only->type == XML_TEXT_NODE && only->content)
        return trimmedView(QByteArrayView(reinterpret_cast<const char*>(only->content)));
    storage.clear();
    appendText(node, storage);
    return trimmedView(storage);
}

QByteArray text(const xmlNode* node) {
    QByteArray storage;
    return textView(node, storage).toByteArray();
}

QString textString(const xmlNode* node) {
    QByteArray storage;
    return QString::fromUtf8(textView(node, storage));
}

int integer(const xmlNode* node, int absent) {
    if (!node)
        return absent;
    QByteArray storage;
    const QByteArrayView t = textView(node, storage);
    return t.isEmpty() ? absent : xmlvalue::toInteger(t);
}

bool attribute(const xmlNode* node, QByteArrayView name, QByteArray& value) {
    for (const xmlAttr* a = node->properties; a; a = a->next) {
        if (withoutPrefix(a->name) != name)
            continue;
        value.clear();
        for (const xmlNode* c = a->children; c; c = c->next)
            if (c->type == XML_TEXT_NODE && c->content)
                value.append(reinterpret_cast<const char*>(c->content));
        return true;
    }
    return false;
}

} // namespace xmlnode
