#pragma once

#include "nfe/NFe.h"
#include "nfe/NFeError.h" // what a reading throws

#include <QByteArrayView>
#include <QString>

struct _xmlNode;

// Reads the XML text of one NF-e document (a bare NFe, or an nfeProc / procNFe wrapper with its
// authorisation protocol) into the document it is bound to. Throws NFeError on a failure.
class TNFeXmlReader {
public:
    explicit TNFeXmlReader(TNFe& nfe) : m_nfe(nfe) {}

    // The XML text to read.
    QString Arquivo;

    // Reads Arquivo into the bound document; returns true.
    bool LerXml();
    // The same for the document's UTF-8 text without a declaration. A text that is not a
    // well-formed document raises its error and leaves the bound document empty.
    bool lerXmlUtf8(QByteArrayView document);
    // The same for a document element of a tree already parsed (NFe, or an nfeProc / procNFe
    // wrapper), so that a file read whole is not parsed again per document.
    bool lerElemento(const _xmlNode* document);

private:
    TNFe& m_nfe;
};
