#include "nfe/NFeXmlReader.h"

#include "nfe/NFeError.h"
#include "nfe/XmlDocument.h"
#include "nfe/XmlText.h"
#include "nfe/XmlValue.h"

#include <libxml/tree.h>

#include <QScopeGuard>

#include <array>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

using xmlnode::child;

// The text of one element as the reader takes it: whether the element is there, and its text (all
// character data inside it, CDATA and that of the elements inside it included, with the blanks at
// both ends cut; xmlnode::textView).
class FieldText {
public:
    bool present = false;
    QByteArrayView text;

    // From a tree: the element, or null when it is absent.
    void take(const xmlNode* node) {
        present = node != nullptr;
        text = xmlnode::textView(node, m_storage);
    }
    // From a reading: the element starts, its text comes in pieces, it ends.
    void start() {
        present = true;
        m_storage.clear();
        text = {};
    }
    void append(QByteArrayView piece) { m_storage.append(piece); }
    void end() { text = xmlnode::trimmed(m_storage); }

private:
    QByteArray m_storage;
};

// The texts of the first child element of each of N names.
template <std::size_t N> struct Fields {
    std::array<FieldText, N> of;

    const FieldText& operator[](std::size_t i) const { return of[i]; }
    QByteArrayView text(std::size_t i) const { return of[i].text; }
    // From a tree: the first child of each name, found in one pass over the children.
    void take(const xmlNode* parent, const std::array<QByteArrayView, N>& names) {
        std::array<const xmlNode*, N> found{};
        for (const xmlNode* c = parent ? parent->children : nullptr; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE)
                continue;
            const QByteArrayView name = xmlnode::localName(c);
            for (std::size_t i = 0; i < N; ++i) {
                if (!found[i] && name == names[i]) {
                    found[i] = c;
                    break;
                }
            }
        }
        for (std::size_t i = 0; i < N; ++i)
            of[i].take(found[i]);
    }
    void clear() {
        for (FieldText& f : of) {
            f.present = false;
            f.text = {};
        }
    }
};

// The names of the fields each group is read from, in the order of its Fields.
constexpr std::array<QByteArrayView, 10> kIdeNames = {"nNF",   "cUF",  "cNF",    "mod",   "serie",
                                                      "dhEmi", "dEmi", "tpEmis", "tpAmb", "cDV"};
constexpr std::array<QByteArrayView, 3> kEmitNames = {"CNPJ", "CPF", "xNome"};
constexpr std::array<QByteArrayView, 6> kProdNames = {"CFOP", "vProd", "vDesc", "vFrete", "vSeg", "vOutro"};
constexpr std::array<QByteArrayView, 9> kIcmsNames = {"orig",  "CST",  "CSOSN",   "vBC",   "pICMS",
                                                      "vICMS", "vFCP", "vICMSST", "vFCPST"};
constexpr std::array<QByteArrayView, 4> kProtocolNames = {"chNFe", "dhRecbto", "cStat", "nProt"};
constexpr std::array<QByteArrayView, 2> kPaymentNames = {"tPag", "vPag"};

// The ICMSTot fields by element name.
struct IcmsTotField {
    QByteArrayView name;
    Amount TICMSTot::*field;
};

constexpr std::array kIcmsTotFields = {
    IcmsTotField{"vBC", &TICMSTot::vBC},
    IcmsTotField{"vICMS", &TICMSTot::vICMS},
    IcmsTotField{"vICMSDeson", &TICMSTot::vICMSDeson},
    IcmsTotField{"vFCPUFDest", &TICMSTot::vFCPUFDest},
    IcmsTotField{"vICMSUFDest", &TICMSTot::vICMSUFDest},
    IcmsTotField{"vICMSUFRemet", &TICMSTot::vICMSUFRemet},
    IcmsTotField{"vFCP", &TICMSTot::vFCP},
    IcmsTotField{"vBCST", &TICMSTot::vBCST},
    IcmsTotField{"vST", &TICMSTot::vST},
    IcmsTotField{"vFCPST", &TICMSTot::vFCPST},
    IcmsTotField{"vFCPSTRet", &TICMSTot::vFCPSTRet},
    IcmsTotField{"qBCMono", &TICMSTot::qBCMono},
    IcmsTotField{"vICMSMono", &TICMSTot::vICMSMono},
    IcmsTotField{"qBCMonoReten", &TICMSTot::qBCMonoReten},
    IcmsTotField{"vICMSMonoReten", &TICMSTot::vICMSMonoReten},
    IcmsTotField{"qBCMonoRet", &TICMSTot::qBCMonoRet},
    IcmsTotField{"vICMSMonoRet", &TICMSTot::vICMSMonoRet},
    IcmsTotField{"vProd", &TICMSTot::vProd},
    IcmsTotField{"vFrete", &TICMSTot::vFrete},
    IcmsTotField{"vSeg", &TICMSTot::vSeg},
    IcmsTotField{"vDesc", &TICMSTot::vDesc},
    IcmsTotField{"vII", &TICMSTot::vII},
    IcmsTotField{"vIPI", &TICMSTot::vIPI},
    IcmsTotField{"vIPIDevol", &TICMSTot::vIPIDevol},
    IcmsTotField{"vPIS", &TICMSTot::vPIS},
    IcmsTotField{"vCOFINS", &TICMSTot::vCOFINS},
    IcmsTotField{"vOutro", &TICMSTot::vOutro},
    IcmsTotField{"vNF", &TICMSTot::vNF},
    IcmsTotField{"vTotTrib", &TICMSTot::vTotTrib},
};

constexpr std::array<QByteArrayView, kIcmsTotFields.size()> kIcmsTotNames = [] {
    std::array<QByteArrayView, kIcmsTotFields.size()> names{};
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = kIcmsTotFields[i].name;
    return names;
}();

// Texts that repeat from one document to the next (CFOP, the issuer's name and number): each
// thread keeps the last few and hands out shared copies instead of a new text per document.
QString repeatedText(QByteArrayView bytes) {
    struct Entry {
        QByteArray bytes;
        QString text;
    };
    constexpr std::size_t kKept = 16;
    thread_local std::vector<Entry> kept;
    for (const Entry& e : kept)
        if (e.bytes == bytes)
            return e.text;
    QString text = QString::fromUtf8(bytes);
    if (bytes.size() <= 64 && kept.size() < kKept)
        kept.push_back({bytes.toByteArray(), text});
    return text;
}

// A whole number the file may lack: -1 when the element is absent or empty.
std::int32_t optionalInteger(QByteArrayView text) {
    return text.isEmpty() ? -1 : xmlvalue::toInteger(text);
}

// The issue date-time; a text that is no date gives 0 here, so that a field the document's checks
// read never stops the reading of the document.
TDateTime lenientDateTime(QByteArrayView text) {
    try {
        return xmlvalue::toDateTime(text);
    } catch (const NFeError&) {
        return 0;
    }
}

// From the texts to the document's values: the same for a tree and for a reading.

void ideFrom(TIde& ide, const Fields<10>& f) {
    ide.nNF = xmlvalue::toInteger(f.text(0));
    ide.cUF = optionalInteger(f.text(1));
    ide.cNF = optionalInteger(f.text(2));
    ide.mod = optionalInteger(f.text(3));
    ide.serie = optionalInteger(f.text(4));
    ide.dhEmi = lenientDateTime(f[5].present ? f.text(5) : f.text(6));
    ide.tpEmis = optionalInteger(f.text(7));
    ide.tpAmb = optionalInteger(f.text(8));
    ide.cDV = optionalInteger(f.text(9));
}

void emitFrom(TEmit& issuer, const Fields<3>& f) {
    issuer.CNPJCPF = repeatedText(f.text(0));
    if (issuer.CNPJCPF.isEmpty())
        issuer.CNPJCPF = repeatedText(f.text(1));
    issuer.xNome = repeatedText(f.text(2));
}

void prodFrom(TProd& prod, const Fields<6>& f) {
    prod.CFOP = repeatedText(f.text(0));
    prod.vProd = xmlvalue::toAmount(f.text(1));
    prod.vDesc = xmlvalue::toAmount(f.text(2));
    prod.vFrete = xmlvalue::toAmount(f.text(3));
    prod.vSeg = xmlvalue::toAmount(f.text(4));
    prod.vOutro = xmlvalue::toAmount(f.text(5));
}

// The one group inside imposto/ICMS (ICMS00, ICMS20, ..., ICMSSN102, ...).
void icmsFrom(TItemICMS& icms, const Fields<9>& f) {
    icms.orig = repeatedText(f.text(0));
    icms.CST = repeatedText(f[1].present ? f.text(1) : f.text(2));
    icms.vBC = xmlvalue::toAmount(f.text(3));
    icms.pICMS = xmlvalue::toAmount(f.text(4));
    icms.vICMS = xmlvalue::toAmount(f.text(5));
    icms.vFCP = xmlvalue::toAmount(f.text(6));
    icms.vICMSST = xmlvalue::toAmount(f.text(7));
    icms.vFCPST = xmlvalue::toAmount(f.text(8));
}

void icmsTotFrom(TICMSTot& tot, const Fields<kIcmsTotFields.size()>& f) {
    for (std::size_t i = 0; i < kIcmsTotFields.size(); ++i)
        if (f[i].present)
            tot.*(kIcmsTotFields[i].field) = xmlvalue::toAmount(f.text(i));
}

TDetPag paymentFrom(const Fields<2>& f) {
    return {optionalInteger(f.text(0)), xmlvalue::toAmount(f.text(1))};
}

void protocolFrom(TProcNFe& proc, const Fields<4>& f) {
    proc.chNFe = QString::fromUtf8(f.text(0));
    proc.dhRecbto = xmlvalue::toDateTime(f.text(1));
    proc.cStat = xmlvalue::toInteger(f.text(2));
    proc.nProt = QString::fromUtf8(f.text(3));
}

// The infNFe element's attributes; throws when one is missing.
void attributesFrom(TNFe& nfe, const std::optional<QByteArray>& id, const std::optional<QByteArray>& version) {
    if (!id)
        throw NFeError(QStringLiteral("Não encontrei o atributo: Id"));
    nfe.infNFe.ID = QString::fromUtf8(*id);
    if (!version)
        throw NFeError(QStringLiteral("Não encontrei o atributo: versao"));
    nfe.infNFe.Versao = xmlvalue::toRealStrict(*version);
}

// ---------------------------------------------------------------------------------------------
// From a tree

void readDet(TDetCollectionItem& item, const xmlNode* det) {
    const xmlNode* prod = child(det, "prod");
    if (!prod)
        return;
    Fields<6> p;
    p.take(prod, kProdNames);
    prodFrom(item.Prod, p);
    const xmlNode* imposto = child(det, "imposto");
    const xmlNode* icms = imposto ? child(imposto, "ICMS") : nullptr;
    const xmlNode* group = nullptr;
    for (const xmlNode* c = icms ? icms->children : nullptr; c && !group; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            group = c;
    if (!group)
        return;
    Fields<9> g;
    g.take(group, kIcmsNames);
    icmsFrom(item.ICMS, g);
}

void readTotal(TTotal& total, const xmlNode* node) {
    const xmlNode* icmsTot = child(node, "ICMSTot");
    const xmlNode* issqnTot = child(node, "ISSQNtot");
    if (icmsTot) {
        Fields<kIcmsTotFields.size()> f;
        f.take(icmsTot, kIcmsTotNames);
        icmsTotFrom(total.ICMSTot, f);
    }
    if (issqnTot) {
        QByteArray storage;
        total.ISSQNtot.vServ = xmlvalue::toAmount(xmlnode::textView(child(issqnTot, "vServ"), storage));
    }
}

// A payment group: its detPag children (current layouts) or its own tPag and vPag (older ones).
void readPag(TPag& pag, const xmlNode* node) {
    pag.presente = true;
    bool details = false;
    for (const xmlNode* c = node->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE)
            continue;
        const QByteArrayView name = xmlnode::localName(c);
        if (name == "detPag") {
            Fields<2> f;
            f.take(c, kPaymentNames);
            pag.detPag.push_back(paymentFrom(f));
            details = true;
        } else if (name == "vTroco") {
            QByteArray storage;
            pag.vTroco += xmlvalue::toAmount(xmlnode::textView(c, storage));
        }
    }
    if (!details && child(node, "vPag")) {
        Fields<2> f;
        f.take(node, kPaymentNames);
        pag.detPag.push_back(paymentFrom(f));
    }
}

void readProtocol(TProcNFe& proc, const xmlNode* protNFe) {
    const xmlNode* infProt = child(protNFe, "infProt");
    if (!infProt)
        return;
    Fields<4> f;
    f.take(infProt, kProtocolNames);
    protocolFrom(proc, f);
}

std::optional<QByteArray> attributeOf(const xmlNode* node, QByteArrayView name) {
    QByteArray value;
    if (!xmlnode::attribute(node, name, value))
        return std::nullopt;
    return value;
}

void readInfNFe(TNFe& nfe, const xmlNode* inf) {
    attributesFrom(nfe, attributeOf(inf, "Id"), attributeOf(inf, "versao"));
    const xmlNode* ide = nullptr;
    const xmlNode* issuer = nullptr;
    const xmlNode* total = nullptr;
    for (const xmlNode* c = inf->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE)
            continue;
        const QByteArrayView name = xmlnode::localName(c);
        if (name == "det")
            readDet(nfe.Det.New(), c);
        else if (!ide && name == "ide")
            ide = c;
        else if (!issuer && name == "emit")
            issuer = c;
        else if (!total && name == "total")
            total = c;
        else if (name == "pag")
            readPag(nfe.pag, c);
    }
    if (ide) {
        Fields<10> f;
        f.take(ide, kIdeNames);
        ideFrom(nfe.Ide, f);
    }
    if (issuer) {
        Fields<3> f;
        f.take(issuer, kEmitNames);
        emitFrom(nfe.Emit, f);
    }
    if (total)
        readTotal(nfe.Total, total);
}

// ---------------------------------------------------------------------------------------------
// From a reading: the same rules met element by element. Each element the reader passes through
// is a frame; the values of a group are taken where the tree reader takes them (an item, a payment
// and a change amount at their end, the identification, issuer and totals at the end of infNFe,
// the protocol at the end of infProt), and a failure is kept and thrown once the whole text has
// been read, in the order the tree reader would meet it: a text that is not well-formed first, then
// the protocol's, then the document's first.
class DocumentEvents : public xmlstream::Handler {
public:
    explicit DocumentEvents(TNFe& nfe) : m_nfe(nfe) { m_frames.reserve(16); }

    void startElement(QByteArrayView name, std::span<const xmlstream::Attribute> attributes) noexcept override;
    void endElement() noexcept override;
    void text(QByteArrayView bytes) noexcept override {
        if (m_field)
            m_field->append(bytes);
    }

    // After a reading that found the text well-formed: what the tree reader would have thrown.
    void finish();
    // An attribute the reading cannot give as the tree does (an entity reference in it).
    bool needsTree() const { return m_needsTree; }

private:
    enum class Kind : std::uint8_t {
        Skipped,   // read past
        Wrapper,   // nfeProc / procNFe
        ProtNFe,   // the wrapper's protNFe
        InfProt,   // its infProt
        Holder,    // the element whose first infNFe child is the document (NFe, or the root)
        InfNFe,    // the document
        Det,       // an item
        Prod,      // its prod
        Imposto,   // its imposto
        Icms,      // imposto's ICMS
        IcmsGroup, // ICMS's first element
        Ide,
        Emit,
        Total,
        IcmsTot,
        IssqnTot,
        Pag,
        DetPag,
        Field, // an element whose text is taken (its own elements are part of the text)
        Troco, // a pag's vTroco (a field added up at its end)
    };
    struct Frame {
        Kind kind;
        std::uint64_t seen = 0; // the children of a name met so far, by bit
        FieldText* field = nullptr;
    };

    // The first child of the name at `index`: true once, for the first.
    static bool first(Frame& frame, int index) {
        const std::uint64_t bit = std::uint64_t(1) << index;
        if (frame.seen & bit)
            return false;
        frame.seen |= bit;
        return true;
    }
    template <std::size_t N>
    void pushField(Frame& parent, QByteArrayView name, const std::array<QByteArrayView, N>& names, Fields<N>& into) {
        for (std::size_t i = 0; i < N; ++i) {
            if (name == names[i]) {
                if (first(parent, static_cast<int>(i)))
                    return pushText(Kind::Field, into.of[i]);
                break;
            }
        }
        m_frames.push_back({Kind::Skipped});
    }
    void pushText(Kind kind, FieldText& field) {
        field.start();
        m_field = &field;
        m_frames.push_back({kind, 0, &field});
    }
    // A value of the document taken: a failure is kept, and the document's values stop there.
    template <typename Take> void document(Take take) noexcept {
        if (m_documentError)
            return;
        try {
            take();
        } catch (...) {
            m_documentError = std::current_exception();
        }
    }
    void startInfNFe(std::span<const xmlstream::Attribute> attributes);

    TNFe& m_nfe;
    std::vector<Frame> m_frames;
    FieldText* m_field = nullptr; // the text being taken
    bool m_needsTree = false;
    bool m_holderFound = false; // an element that should hold infNFe was met
    bool m_documentFound = false;
    std::exception_ptr m_protocolError, m_documentError;

    Fields<4> m_protocol;
    Fields<10> m_ide;
    Fields<3> m_emit;
    Fields<kIcmsTotFields.size()> m_icmsTot;
    FieldText m_vServ;
    bool m_ideFound = false, m_emitFound = false, m_totalFound = false, m_icmsTotFound = false, m_issqnTotFound = false;
    // The item being read.
    TDetCollectionItem* m_item = nullptr;
    Fields<6> m_prod;
    Fields<9> m_icms;
    bool m_prodFound = false, m_icmsGroupFound = false;
    // The payment group being read.
    Fields<2> m_pagOwn, m_detPag;
    FieldText m_troco;
    bool m_pagDetails = false;
};

void DocumentEvents::startInfNFe(std::span<const xmlstream::Attribute> attributes) {
    std::optional<QByteArray> id, version;
    for (const xmlstream::Attribute& a : attributes) {
        std::optional<QByteArray>* into = a.localName == "Id" ? &id : a.localName == "versao" ? &version : nullptr;
        if (!into || *into)
            continue;
        if (a.value.contains('&'))
            m_needsTree = true; // the tree gives the reference's replacement text
        *into = a.value.toByteArray();
    }
    document([&] { attributesFrom(m_nfe, id, version); });
}

void DocumentEvents::startElement(QByteArrayView name, std::span<const xmlstream::Attribute> attributes) noexcept {
    if (m_frames.empty()) {
        const bool wrapper = name == "nfeProc" || name == "procNFe";
        m_frames.push_back({wrapper ? Kind::Wrapper : Kind::Holder});
        m_holderFound = !wrapper;
        return;
    }
    Frame& parent = m_frames.back();
    switch (parent.kind) {
    case Kind::Skipped:
        break;
    case Kind::Field:
    case Kind::Troco:
        // Part of the text being taken.
        m_frames.push_back({Kind::Field, 0, m_field});
        return;
    case Kind::Wrapper:
        if (name == "protNFe" && first(parent, 0))
            return m_frames.push_back({Kind::ProtNFe});
        if (name == "NFe" && first(parent, 1)) {
            m_holderFound = true;
            return m_frames.push_back({Kind::Holder});
        }
        break;
    case Kind::ProtNFe:
        if (name == "infProt" && first(parent, 0)) {
            m_protocol.clear();
            return m_frames.push_back({Kind::InfProt});
        }
        break;
    case Kind::InfProt:
        return pushField(parent, name, kProtocolNames, m_protocol);
    case Kind::Holder:
        if (name == "infNFe" && first(parent, 0)) {
            m_documentFound = true;
            try {
                startInfNFe(attributes);
            } catch (...) {
                m_documentError = std::current_exception(); // no memory for an attribute's copy
            }
            return m_frames.push_back({Kind::InfNFe});
        }
        break;
    case Kind::InfNFe:
        if (name == "det") {
            m_item = nullptr;
            document([&] { m_item = &m_nfe.Det.New(); });
            m_prod.clear();
            m_icms.clear();
            m_prodFound = m_icmsGroupFound = false;
            return m_frames.push_back({Kind::Det});
        }
        if (name == "ide" && !m_ideFound) {
            m_ideFound = true;
            return m_frames.push_back({Kind::Ide});
        }
        if (name == "emit" && !m_emitFound) {
            m_emitFound = true;
            return m_frames.push_back({Kind::Emit});
        }
        if (name == "total" && !m_totalFound) {
            m_totalFound = true;
            return m_frames.push_back({Kind::Total});
        }
        if (name == "pag") {
            document([&] { m_nfe.pag.presente = true; });
            m_pagOwn.clear();
            m_pagDetails = false;
            return m_frames.push_back({Kind::Pag});
        }
        break;
    case Kind::Det:
        if (name == "prod" && first(parent, 0)) {
            m_prodFound = true;
            return m_frames.push_back({Kind::Prod});
        }
        if (name == "imposto" && first(parent, 1))
            return m_frames.push_back({Kind::Imposto});
        break;
    case Kind::Prod:
        return pushField(parent, name, kProdNames, m_prod);
    case Kind::Imposto:
        if (name == "ICMS" && first(parent, 0))
            return m_frames.push_back({Kind::Icms});
        break;
    case Kind::Icms:
        if (first(parent, 0)) {
            m_icmsGroupFound = true;
            return m_frames.push_back({Kind::IcmsGroup});
        }
        break;
    case Kind::IcmsGroup:
        return pushField(parent, name, kIcmsNames, m_icms);
    case Kind::Ide:
        return pushField(parent, name, kIdeNames, m_ide);
    case Kind::Emit:
        return pushField(parent, name, kEmitNames, m_emit);
    case Kind::Total:
        if (name == "ICMSTot" && first(parent, 0)) {
            m_icmsTotFound = true;
            return m_frames.push_back({Kind::IcmsTot});
        }
        if (name == "ISSQNtot" && first(parent, 1)) {
            m_issqnTotFound = true;
            return m_frames.push_back({Kind::IssqnTot});
        }
        break;
    case Kind::IcmsTot:
        return pushField(parent, name, kIcmsTotNames, m_icmsTot);
    case Kind::IssqnTot:
        if (name == "vServ" && first(parent, 0))
            return pushText(Kind::Field, m_vServ);
        break;
    case Kind::Pag:
        if (name == "detPag") {
            m_detPag.clear();
            return m_frames.push_back({Kind::DetPag});
        }
        if (name == "vTroco")
            return pushText(Kind::Troco, m_troco);
        return pushField(parent, name, kPaymentNames, m_pagOwn);
    case Kind::DetPag:
        return pushField(parent, name, kPaymentNames, m_detPag);
    }
    m_frames.push_back({Kind::Skipped});
}

void DocumentEvents::endElement() noexcept {
    if (m_frames.empty())
        return;
    const Frame frame = m_frames.back();
    m_frames.pop_back();
    switch (frame.kind) {
    case Kind::Field:
    case Kind::Troco:
        if (!m_frames.empty() && m_frames.back().field == frame.field)
            return; // an element inside the text
        frame.field->end();
        m_field = nullptr;
        if (frame.kind == Kind::Troco)
            document([&] { m_nfe.pag.vTroco += xmlvalue::toAmount(m_troco.text); });
        return;
    case Kind::InfProt:
        try {
            protocolFrom(m_nfe.procNFe, m_protocol);
        } catch (...) {
            m_protocolError = std::current_exception();
        }
        return;
    case Kind::Det:
        document([&] {
            if (!m_item || !m_prodFound)
                return;
            prodFrom(m_item->Prod, m_prod);
            if (m_icmsGroupFound)
                icmsFrom(m_item->ICMS, m_icms);
        });
        return;
    case Kind::DetPag:
        document([&] {
            m_nfe.pag.detPag.push_back(paymentFrom(m_detPag));
            m_pagDetails = true;
        });
        return;
    case Kind::Pag:
        document([&] {
            if (!m_pagDetails && m_pagOwn[1].present)
                m_nfe.pag.detPag.push_back(paymentFrom(m_pagOwn));
        });
        return;
    case Kind::InfNFe:
        document([&] {
            if (m_ideFound)
                ideFrom(m_nfe.Ide, m_ide);
            if (m_emitFound)
                emitFrom(m_nfe.Emit, m_emit);
            if (m_totalFound) {
                if (m_icmsTotFound)
                    icmsTotFrom(m_nfe.Total.ICMSTot, m_icmsTot);
                if (m_issqnTotFound)
                    m_nfe.Total.ISSQNtot.vServ = xmlvalue::toAmount(m_vServ.text);
            }
        });
        return;
    default:
        return;
    }
}

void DocumentEvents::finish() {
    if (m_protocolError)
        std::rethrow_exception(m_protocolError);
    if (m_holderFound && !m_documentFound)
        throw NFeError(QStringLiteral("Arquivo xml incorreto."));
    if (m_documentError)
        std::rethrow_exception(m_documentError);
}

} // namespace

bool TNFeXmlReader::LerXml() {
    return lerXmlUtf8(Arquivo.toUtf8());
}

bool TNFeXmlReader::lerXmlUtf8(QByteArrayView document) {
    // The parser's input, in a buffer each thread keeps from one document to the next.
    thread_local std::string whole;
    whole.assign(xmltext::kUtf8Declaration);
    whole.append(document.data(), static_cast<std::size_t>(document.size()));
    const QByteArrayView text(whole.data(), static_cast<qsizetype>(whole.size()));
    const auto release = qScopeGuard([] {
        if (whole.capacity() > (1u << 20))
            std::string().swap(whole); // no thread keeps a large buffer
    });

    // Read as it comes, without a tree: the memory stays a small multiple of the text however many
    // elements it holds. A text the reading cannot give as the tree does is read as a tree.
    // A text that is not a well-formed document leaves the document empty, as the tree's parse does
    // (it fails before anything is read); a field that fails keeps what was read before it.
    DocumentEvents events(m_nfe);
    xmlstream::Outcome outcome = xmlstream::Outcome::NeedsTree;
    try {
        outcome = xmlstream::read(text, events);
    } catch (...) {
        m_nfe = TNFe();
        throw;
    }
    if (outcome == xmlstream::Outcome::Read && !events.needsTree()) {
        events.finish();
        return true;
    }
    m_nfe = TNFe();
    const XmlDocument doc(text);
    return lerElemento(doc.root());
}

bool TNFeXmlReader::lerElemento(const _xmlNode* document) {
    const xmlNode* element = document;
    const QByteArrayView rootName = xmlnode::localName(element);
    if (rootName == "nfeProc" || rootName == "procNFe") {
        if (const xmlNode* prot = child(element, "protNFe"))
            readProtocol(m_nfe.procNFe, prot);
        element = child(element, "NFe");
        if (!element)
            return true;
    }
    const xmlNode* inf = child(element, "infNFe");
    if (!inf)
        throw NFeError(QStringLiteral("Arquivo xml incorreto."));
    readInfNFe(m_nfe, inf);
    return true;
}
