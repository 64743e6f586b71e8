#pragma once

#include <QString>

class IniFile;

// The largest document file the folder scan reads, a setting of the installation: section "NFE",
// key "TAMANHO_MAX_XML_MB" of Conf.ini, a whole number of megabytes from 1 to 128 (the
// parse of a document that large may take 24 times its size). Without the
// key the limit is 64 MB (kDefaultMaxDocumentFileSize). A larger file is reported as unreadable,
// with the reason, and never read into memory.
struct DocumentSizeSetting {
    qint64 maxBytes = 0;
    // Not empty when the stored value is not such a number: it names the key, and the default
    // limit applies.
    QString problem;
};

DocumentSizeSetting readDocumentSizeSetting(const IniFile& ini);
