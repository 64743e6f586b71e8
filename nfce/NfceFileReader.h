#pragma once

#include "nfce/RunResult.h"
#include "nfe/NotasFiscais.h"
#include "util/NativeFile.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <vector>

// What reading one file of the NFC-e folder gave, before anything of the page changes.
struct NfceReadResult {
    enum class Kind {
        Documents, // the readers' collection (empty when the file holds no NF-e document)
        Invalid,   // no reader could read the file: "Arquivo NFe Inválido"
    };
    Kind kind = Kind::Documents;
    // The layout the documents were read in: the TXT layout, or NF-e XML.
    nfce::DocumentRow::Layout layout = nfce::DocumentRow::Layout::Xml;
    TNotasFiscais notas;
    // A file without a document: the keys of the documents its registered cancellation events cancel.
    std::vector<QString> cancelledKeys;
    QString error; // the reader's own message when Invalid (not shown to the user)
    // Invalid because the file itself could not be read (missing, refused, not a regular file, too
    // large): what kept it from being read, the same text for every file of that cause. Empty
    // when the readers refused the file's content.
    QString cause;
};

// A file of the folder: the path the system knows it by, and the path as the user is shown it.
struct NfceFile {
    nativefile::Path path;
    QString text;
};

// The bytes of a document file, read the one way every reader of documents reads a file (the
// folder scan, the reconciliation and the audit): only a regular file of at most `maxBytes`, opened
// without waiting and checked once opened (see nativefile::readRegularFile). `cancel`, when set,
// stops the reading between blocks.
nativefile::ReadResult readDocumentBytes(const nativefile::Path& path, qint64 maxBytes, QByteArray& bytes,
                                         const std::atomic<bool>* cancel = nullptr);

// The first of the two readers of a document file, shared by the scan and the audit so that both
// read a TXT-layout document alike: true when `bytes` are a TXT-layout document, then read into
// `nfe`; false when they are not (the XML reader's turn). Throws the TXT reader's error when the
// layout is recognised but a field cannot be converted.
bool readTxtLayout(QByteArrayView bytes, TNFe& nfe);

// Reads one file the way the folder scan does: the TXT layout reader first, then the XML reader.
// Only a regular file of at most `maxBytes` is read. Pure: touches no page state, so files can be
// read on worker threads. Never throws.
NfceReadResult readNfceFile(const NfceFile& file, qint64 maxBytes = kDefaultMaxDocumentFileSize);
NfceReadResult readNfceFile(const QString& path, qint64 maxBytes = kDefaultMaxDocumentFileSize);

// Reads `files` in order and hands every result to `apply` strictly in file order, on the calling
// thread. With threads > 1, `threads` workers read ahead (a bounded window of files) while the
// calling thread only applies; the results are the same as with one thread. threads <= 0 means one
// per core.
void readNfceFilesInOrder(const std::vector<NfceFile>& files, qint64 maxBytes, int threads,
                          const std::function<void(int index, NfceReadResult& result)>& apply);

// Files that could not be read, gathered by cause over a scan, so that a cause met by many files
// (a folder removed during the scan) makes one message with their count instead of one per file.
class UnreadableFiles {
public:
    void add(const QString& cause, const QString& path);
    bool isEmpty() const { return m_causes.empty(); }
    // One message per cause, in the order the causes were first met: "Arquivo NFe Inválido", then
    // the file and its cause, or the count, the cause and the first files.
    QStringList messages() const;
    void clear() { m_causes.clear(); }

    // The files named in a message of many; the others are counted.
    static constexpr int NamedFiles = 10;

private:
    struct Cause {
        QString text;
        int count = 0;
        QStringList paths; // the first NamedFiles
    };
    std::vector<Cause> m_causes;
};
