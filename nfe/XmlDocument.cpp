#include "XmlDocument.h"

#include "NotasFiscais.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <limits>
#include <mutex>

namespace {

// NONET: no network; no NOENT/DTDLOAD/DTDATTR/DTDVALID: no external subset or entity is read and
// entities stay references; no HUGE: libxml2's size limits stay on. Errors are kept, not printed.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;

void ignoreError(void*, xmlErrorPtr) {}

// Nothing is ever loaded from outside the text.
xmlParserInputPtr refuseExternal(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

QString lastErrorMessage(const xmlParserCtxt* ctxt)
{
    const char* msg = ctxt ? ctxt->lastError.message : nullptr;
    QString text = msg ? QString::fromUtf8(msg).trimmed() : QString();
    if (text.isEmpty())
        text = QStringLiteral("Arquivo xml incorreto.");
    return text;
}

// One parser context per thread, reused from one document to the next (its dictionary of names
// too, so the tags of a folder of documents are interned once). A context that saw an error, or
// whose dictionary grew large, or that served many documents, is freed and made afresh.
class ThreadParser {
public:
    ThreadParser() = default;
    ThreadParser(const ThreadParser&) = delete;
    ThreadParser& operator=(const ThreadParser&) = delete;
    ~ThreadParser() { discard(); }

    xmlParserCtxt* get()
    {
        if (m_ctxt && (m_uses >= kMaxUses || static_cast<std::size_t>(xmlDictSize(m_ctxt->dict)) > kMaxNames))
            discard();
        if (!m_ctxt) {
            m_ctxt = xmlNewParserCtxt();
            if (!m_ctxt || !m_ctxt->sax) {
                discard();
                return nullptr;
            }
            m_ctxt->sax->serror = ignoreError;
        }
        ++m_uses;
        return m_ctxt;
    }
    void discard()
    {
        if (m_ctxt)
            xmlFreeParserCtxt(m_ctxt);
        m_ctxt = nullptr;
        m_uses = 0;
    }

private:
    static constexpr int kMaxUses = 1000;
    static constexpr std::size_t kMaxNames = 4096;
    xmlParserCtxt* m_ctxt = nullptr;
    int m_uses = 0;
};

thread_local ThreadParser t_parser;

void appendText(const xmlNode* node, QByteArray& out)
{
    for (const xmlNode* c = node->children; c; c = c->next) {
        if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
            if (c->content)
                out.append(reinterpret_cast<const char*>(c->content));
        } else if (c->type == XML_ELEMENT_NODE) {
            appendText(c, out);
        }
    }
}

QByteArrayView trimmedView(QByteArrayView v)
{
    qsizetype i = 0, n = v.size();
    while (i < n && static_cast<unsigned char>(v[i]) <= 32)
        ++i;
    while (n > i && static_cast<unsigned char>(v[n - 1]) <= 32)
        --n;
    return v.sliced(i, n - i);
}

} // namespace

void XmlDocument::initialise()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(refuseExternal);
    });
}

XmlDocument::XmlDocument(QByteArrayView utf8)
{
    initialise();
    if (utf8.size() > std::numeric_limits<int>::max())
        throw NFeError(QStringLiteral("Arquivo xml incorreto."));
    xmlParserCtxt* ctxt = t_parser.get();
    if (!ctxt)
        throw NFeError(QStringLiteral("Não foi possível carregar a biblioteca LibXml2."));
    m_doc = xmlCtxtReadMemory(ctxt, utf8.data(), static_cast<int>(utf8.size()), nullptr, nullptr, kParseOptions);
    if (!m_doc || !xmlDocGetRootElement(m_doc)) {
        const QString message = lastErrorMessage(ctxt);
        if (m_doc)
            xmlFreeDoc(m_doc);
        m_doc = nullptr;
        t_parser.discard();
        throw NFeError(message);
    }
}

XmlDocument::~XmlDocument()
{
    if (m_doc)
        xmlFreeDoc(m_doc);
}

xmlNode* XmlDocument::root() const { return xmlDocGetRootElement(m_doc); }

namespace xmlnode {

namespace {

QByteArrayView withoutPrefix(const xmlChar* qualified)
{
    const QByteArrayView name(reinterpret_cast<const char*>(qualified));
    const qsizetype colon = name.lastIndexOf(':');
    return colon < 0 ? name : name.sliced(colon + 1);
}

} // namespace

QByteArrayView localName(const xmlNode* node) { return withoutPrefix(node->name); }

xmlNode* nextSibling(const xmlNode* node, QByteArrayView name)
{
    for (xmlNode* c = node->next; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && localName(c) == name)
            return c;
    return nullptr;
}

xmlNode* child(const xmlNode* node, QByteArrayView name)
{
    for (xmlNode* c = node->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && localName(c) == name)
            return c;
    return nullptr;
}

QByteArrayView textView(const xmlNode* node, QByteArray& storage)
{
    if (!node)
        return {};
    const xmlNode* only = node->children;
    if (only && !only->next && only->type == XML_TEXT_NODE && only->content)
        return trimmedView(QByteArrayView(reinterpret_cast<const char*>(only->content)));
    storage.clear();
    appendText(node, storage);
    return trimmedView(storage);
}

QByteArray text(const xmlNode* node)
{
    QByteArray storage;
    return textView(node, storage).toByteArray();
}

bool attribute(const xmlNode* node, QByteArrayView name, QByteArray& value)
{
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
