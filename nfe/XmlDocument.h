#pragma once

#include "nfe/XmlArena.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <memory>
#include <span>

struct _xmlDoc;
struct _xmlNode;

// One XML document parsed by libxml2 from memory, freed with the object. Parsing never touches the
// network or another file, expands no entity into the tree and prints nothing; a text that is not
// well-formed throws NFeError saying so, libxml2's message in parentheses. The parse's memory is
// bounded by memoryBudget(): a text whose tree would need more is refused with NFeError saying so.
// Safe to use from several threads at once; a document is freed on the thread that read it.
class XmlDocument {
public:
    // `utf8` is the whole document text, declaration included.
    explicit XmlDocument(QByteArrayView utf8);

    // The most memory the parse of a text of `textBytes` may take (its tree, dictionary and parser):
    // kMemoryFactor times the text, and never less than kMemoryFloor, so that any real document
    // (a few hundred kilobytes, 12 to 20 times that as a tree) is read while a text made of
    // nothing but empty elements (over 40 times) is refused.
    static std::size_t memoryBudget(qint64 textBytes);
    static constexpr qint64 kMemoryFactor = 24;
    static constexpr qint64 kMemoryFloor = 64LL << 20;
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    _xmlNode* root() const;

    // Initialises libxml2 once per process (also done by the constructor).
    static void initialise();

private:
    // libxml2 is initialised before the arena scope opens (its global tables stay outside it).
    struct Initialised {
        Initialised();
    };
    Initialised m_initialised;
    // The tree, its dictionary and the parser context live in this thread's arena until the
    // document is freed (on the thread that read it).
    xmlarena::Scope m_scope;
    _xmlDoc* m_doc = nullptr;
};

// Reading a document's elements and text as they come, without a tree.
namespace xmlstream {

struct Attribute {
    QByteArrayView localName; // without a namespace prefix
    QByteArrayView value;     // as the parser normalised it; entity references not replaced
};

// What a reading hands on. Its calls must not throw.
class Handler {
public:
    virtual ~Handler() = default;
    virtual void startElement(QByteArrayView localName, std::span<const Attribute> attributes) noexcept = 0;
    virtual void endElement() noexcept = 0;
    // Character data, CDATA sections included, in document order (one element's text may come in
    // several pieces).
    virtual void text(QByteArrayView bytes) noexcept = 0;
};

enum class Outcome {
    Read,     // the whole text was read and is a well-formed document
    NeedsTree // the text declares a document type: its entities and defaults are read by XmlDocument
};

// Reads `utf8` (the whole text, declaration included) as XmlDocument does (the same options and
// limits, and NFeError with the same texts for a text that is not a well-formed document), but
// builds no tree: the memory it takes does not grow with the number of elements. The handler sees
// the events of a text that is not a well-formed document up to the error.
Outcome read(QByteArrayView utf8, Handler& handler);

} // namespace xmlstream

// Walking the tree by local names (any namespace prefix dropped, letter case included).
namespace xmlnode {

// `text` without the leading and trailing bytes of code 32 or below, as the texts below are cut.
QByteArrayView trimmed(QByteArrayView text);

// The name without a namespace prefix.
QByteArrayView localName(const _xmlNode* node);
// The first child element with that local name, or null.
_xmlNode* child(const _xmlNode* node, QByteArrayView name);
// The next sibling element after `node` with that local name, or null.
_xmlNode* nextSibling(const _xmlNode* node, QByteArrayView name);
// All text inside the element, descendants included, with leading and trailing bytes of code 32 or
// below removed; an entity reference contributes nothing. Null gives empty text.
QByteArray text(const _xmlNode* node);
// The same text without a copy when the element holds one text node; otherwise it is put together
// in `storage` and the view is of it.
QByteArrayView textView(const _xmlNode* node, QByteArray& storage);
// That text as a string (UTF-8).
QString textString(const _xmlNode* node);
// That text as a whole number (the document reader's conversion); `absent` when the element is
// missing or its text empty.
int integer(const _xmlNode* node, int absent);
// The value of the first attribute with that local name, whatever its namespace; false when absent.
bool attribute(const _xmlNode* node, QByteArrayView name, QByteArray& value);

} // namespace xmlnode
