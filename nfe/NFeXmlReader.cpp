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

void readIde(TIde& ide, const xmlNode* node) {
    const auto [nNF, cUF, cNF, mod, serie, dhEmi, dEmi, tpEmis, tpAmb, cDV] =
        firstChildren<10>(node, {"nNF", "cUF", "cNF", "mod", "serie", "dhEmi", "dEmi", "tpEmis", "tpAmb", "cDV"});
    TextOf text;
    ide.nNF = xmlvalue::toInteger(text(nNF));
    ide.cUF = optionalInteger(text(cUF));
    ide.cNF = optionalInteger(text(cNF));
    ide.mod = optionalInteger(text(mod));
    ide.serie = optionalInteger(text(serie));
    ide.dhEmi = lenientDateTime(text(dhEmi ? dhEmi : dEmi));
    ide.tpEmis = optionalInteger(text(tpEmis));
    ide.tpAmb = optionalInteger(text(tpAmb));
    ide.cDV = optionalInteger(text(cDV));
}

void readEmit(TEmit& issuer, const xmlNode* node) {
    const auto [cnpj, cpf, xNome] = firstChildren<3>(node, {"CNPJ", "CPF", "xNome"});
    issuer.CNPJCPF = repeatedTextOf(cnpj);
    if (issuer.CNPJCPF.isEmpty())
        issuer.CNPJCPF = repeatedTextOf(cpf);
    issuer.xNome = repeatedTextOf(xNome);
}

// The one group inside imposto/ICMS (ICMS00, ICMS20, ..., ICMSSN102, ...).
void readItemIcms(TItemICMS& icms, const xmlNode* node) {
    const xmlNode* group = nullptr;
    for (const xmlNode* c = node ? node->children : nullptr; c && !group; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            group = c;
    if (!group)
        return;
    const auto [orig, cst, csosn, vBC, pICMS, vICMS, vFCP, vICMSST, vFCPST] =
        firstChildren<9>(group, {"orig", "CST", "CSOSN", "vBC", "pICMS", "vICMS", "vFCP", "vICMSST", "vFCPST"});
    TextOf text;
    icms.orig = repeatedTextOf(orig);
    icms.CST = repeatedTextOf(cst ? cst : csosn);
    icms.vBC = xmlvalue::toAmount(text(vBC));
    icms.pICMS = xmlvalue::toAmount(text(pICMS));
    icms.vICMS = xmlvalue::toAmount(text(vICMS));
    icms.vFCP = xmlvalue::toAmount(text(vFCP));
    icms.vICMSST = xmlvalue::toAmount(text(vICMSST));
    icms.vFCPST = xmlvalue::toAmount(text(vFCPST));
}

void readDet(TDetCollectionItem& item, const xmlNode* det) {
    const xmlNode* prod = child(det, "prod");
    if (!prod)
        return;
    const auto [cfop, vProd, vDesc, vFrete, vSeg, vOutro] =
        firstChildren<6>(prod, {"CFOP", "vProd", "vDesc", "vFrete", "vSeg", "vOutro"});
    TextOf text;
    item.Prod.CFOP = repeatedTextOf(cfop);
    item.Prod.vProd = xmlvalue::toAmount(text(vProd));
    item.Prod.vDesc = xmlvalue::toAmount(text(vDesc));
    item.Prod.vFrete = xmlvalue::toAmount(text(vFrete));
    item.Prod.vSeg = xmlvalue::toAmount(text(vSeg));
    item.Prod.vOutro = xmlvalue::toAmount(text(vOutro));
    if (const xmlNode* imposto = child(det, "imposto"))
        readItemIcms(item.ICMS, child(imposto, "ICMS"));
}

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

// Every ICMSTot field, each from the first element of its name, in one pass over the children.
void readIcmsTot(TICMSTot& tot, const xmlNode* node) {
    std::array<bool, kIcmsTotFields.size()> seen{};
    TextOf text;
    for (const xmlNode* c = node->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE)
            continue;
        const QByteArrayView name = xmlnode::localName(c);
        for (std::size_t i = 0; i < kIcmsTotFields.size(); ++i) {
            if (!seen[i] && name == kIcmsTotFields[i].name) {
                seen[i] = true;
                tot.*(kIcmsTotFields[i].field) = xmlvalue::toAmount(text(c));
                break;
            }
        }
    }
}

void readTotal(TTotal& total, const xmlNode* node) {
    const auto [icmsTot, issqnTot] = firstChildren<2>(node, {"ICMSTot", "ISSQNtot"});
    if (icmsTot)
        readIcmsTot(total.ICMSTot, icmsTot);
    if (issqnTot)
        total.ISSQNtot.vServ = xmlvalue::toAmount(TextOf()(child(issqnTot, "vServ")));
}

TDetPag payment(const xmlNode* node) {
    const auto [tPag, vPag] = firstChildren<2>(node, {"tPag", "vPag"});
    TextOf text;
    return {optionalInteger(text(tPag)), xmlvalue::toAmount(text(vPag))};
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
            pag.detPag.push_back(payment(c));
            details = true;
        } else if (name == "vTroco") {
            pag.vTroco += xmlvalue::toAmount(TextOf()(c));
        }
    }
    if (!details && child(node, "vPag"))
        pag.detPag.push_back(payment(node));
}

void readProtocol(TProcNFe& proc, const xmlNode* protNFe) {
    const xmlNode* infProt = child(protNFe, "infProt");
    if (!infProt)
        return;
    const auto [chNFe, dhRecbto, cStat, nProt] = firstChildren<4>(infProt, {"chNFe", "dhRecbto", "cStat", "nProt"});
    proc.chNFe = xmlnode::textString(chNFe);
    proc.dhRecbto = xmlvalue::toDateTime(TextOf()(dhRecbto));
    proc.cStat = xmlvalue::toInteger(TextOf()(cStat));
    proc.nProt = xmlnode::textString(nProt);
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
        else if (name == "pag")
            readPag(nfe.pag, c);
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
