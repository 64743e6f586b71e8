#pragma once

#include "nfe/NFe.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <stdexcept>
#include <vector>

// The size of the largest document file read when the settings name none: far above any real
// NF-e file (a few hundred kilobytes), far below what would exhaust memory while parsing.
constexpr qint64 kDefaultMaxDocumentFileSize = 64LL * 1024 * 1024;

// Raised by the readers; what() is the UTF-8 of the message.
class NFeError : public std::runtime_error {
public:
    explicit NFeError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

class NotaFiscal {
public:
    TNFe& NFe() { return *m_nfe; }
    const TNFe& NFe() const { return *m_nfe; }
    QString NomeArq;

    // Reads the XML text of one document into NFe.
    void LerXML(const QString& text);

private:
    std::unique_ptr<TNFe> m_nfe = std::make_unique<TNFe>();
};

// The documents read from one file.
class TNotasFiscais {
public:
    void Clear() { m_items.clear(); }
    NotaFiscal& Add() {
        m_items.push_back(std::make_unique<NotaFiscal>());
        return *m_items.back();
    }
    NotaFiscal& Items(int i) { return *m_items.at(static_cast<std::size_t>(i)); }
    const NotaFiscal& Items(int i) const { return *m_items.at(static_cast<std::size_t>(i)); }
    int Count() const { return static_cast<int>(m_items.size()); }

    // Appends the documents of an XML file; true when the list then holds at least one.
    // Throws NFeError when a document cannot be read, and when the file is not a regular file of
    // at most kDefaultMaxDocumentFileSize (never blocking on a FIFO or reading a device).
    bool LoadFromFile(const QString& path, bool AGerarNFe = false);
    // The same for file bytes already in memory (as read from disk).
    bool LoadFromBytes(const QByteArray& bytes, const QString& path, bool AGerarNFe = false);
    // The same for text already in memory.
    bool LoadFromString(const QString& text, bool AGerarNFe = false);

private:
    std::vector<std::unique_ptr<NotaFiscal>> m_items;
};
