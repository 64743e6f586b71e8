#include "nfe/NFeXmlReader.h"

#include "nfe/NFeError.h"
#include "nfe/XmlDocument.h"
#include "nfe/XmlText.h"
#include "nfe/XmlValue.h"

#include <libxml/tree.h>

#include <array>
#include <string>
#include <vector>

namespace {

using xmlnode::child;

// The first child element of each name, found in one pass over the children.
template <std::size_t N>
std::array<xmlNode*, N> firstChildren(const xmlNode* parent, const std::array<QByteArrayView, N>& names) {
    std::array<xmlNode*, N> found{};
    if (!parent)
        return found;
    for (xmlNode* c = parent->children; c; c = c->next) {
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
    return found;
}

// An element's text, read in place (no copy unless it is split over several nodes).
class TextOf {
public:
    QByteArrayView operator()(const xmlNode* node) { return xmlnode::textView(node, m_storage); }

private:
    QByteArray m_storage;
};

QString textOf(const xmlNode* node) {
    QByteArray storage;
    return QString::fromUtf8(xmlnode::textView(node, storage));
}

// Texts that repeat from one document to the next (CFOP, the issuer's name and number): each
// thread keeps the last few and hands out shared copies instead of a new text per document.
QString repeatedTextOf(const xmlNode* node) {
    struct Entry {
        QByteArray bytes;
        QString text;
    };
    constexpr std::size_t kKept = 16;
    thread_local std::vector<Entry> kept;
    QByteArray storage;
    const QByteArrayView bytes = xmlnode::textView(node, storage);
    for (const Entry& e : kept)
        if (e.bytes == bytes)
            return e.text;
    QString text = QString::fromUtf8(bytes);
    if (bytes.size() <= 64 && kept.size() < kKept)
        kept.push_back({bytes.toByteArray(), text});
    return text;
}

void readIde(TIde& ide, const xmlNode* node) {
    ide.nNF = xmlvalue::toInteger(TextOf()(child(node, "nNF")));
}

void readEmit(TEmit& issuer, const xmlNode* node) {
    const auto [cnpj, cpf, xNome] = firstChildren<3>(node, {"CNPJ", "CPF", "xNome"});
    issuer.CNPJCPF = repeatedTextOf(cnpj);
    if (issuer.CNPJCPF.isEmpty())
        issuer.CNPJCPF = repeatedTextOf(cpf);
    issuer.xNome = repeatedTextOf(xNome);
}

void readDet(TDetCollectionItem& item, const xmlNode* det) {
    const xmlNode* prod = child(det, "prod");
    if (!prod)
        return;
    const auto [cfop, vProd, vDesc] = firstChildren<3>(prod, {"CFOP", "vProd", "vDesc"});
    TextOf text;
    item.Prod.CFOP = repeatedTextOf(cfop);
    item.Prod.vProd = xmlvalue::toAmount(text(vProd));
    item.Prod.vDesc = xmlvalue::toAmount(text(vDesc));
}

void readTotal(TTotal& total, const xmlNode* node) {
    const xmlNode* tot = child(node, "ICMSTot");
    if (!tot)
        return;
    const auto [vProd, vDesc, vNF] = firstChildren<3>(tot, {"vProd", "vDesc", "vNF"});
    TextOf text;
    total.ICMSTot.vProd = xmlvalue::toAmount(text(vProd));
    total.ICMSTot.vDesc = xmlvalue::toAmount(text(vDesc));
    total.ICMSTot.vNF = xmlvalue::toAmount(text(vNF));
}

void readProtocol(TProcNFe& proc, const xmlNode* protNFe) {
    const xmlNode* infProt = child(protNFe, "infProt");
    if (!infProt)
        return;
    const auto [chNFe, dhRecbto] = firstChildren<2>(infProt, {"chNFe", "dhRecbto"});
    proc.chNFe = textOf(chNFe);
    proc.dhRecbto = xmlvalue::toDateTime(TextOf()(dhRecbto));
}

void readInfNFe(TNFe& nfe, const xmlNode* inf) {
    QByteArray value;
    if (!xmlnode::attribute(inf, "Id", value))
        throw NFeError(QStringLiteral("Não encontrei o atributo: Id"));
    nfe.infNFe.ID = QString::fromUtf8(value);
    if (!xmlnode::attribute(inf, "versao", value))
        throw NFeError(QStringLiteral("Não encontrei o atributo: versao"));
    nfe.infNFe.Versao = xmlvalue::toRealStrict(value);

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
    }
    if (ide)
        readIde(nfe.Ide, ide);
    if (issuer)
        readEmit(nfe.Emit, issuer);
    if (total)
        readTotal(nfe.Total, total);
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
    const XmlDocument doc(QByteArrayView(whole.data(), static_cast<qsizetype>(whole.size())));
    if (whole.capacity() > (1u << 20))
        std::string().swap(whole); // no thread keeps a large buffer

    const xmlNode* element = doc.root();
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
