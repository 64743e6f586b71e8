#pragma once

#include "nfe/NotasFiscais.h"

#include <QString>
#include <QStringList>

#include <functional>

// What reading one file of the NFC-e folder gave, before anything of the page changes.
struct NfceReadResult {
    enum class Kind {
        Documents, // the readers' collection (empty when the file holds no NF-e document)
        Invalid,   // no reader could read the file: "Arquivo NFe Inválido"
    };
    Kind kind = Kind::Documents;
    TNotasFiscais notas;
    QString error; // the reader's own message when Invalid (not shown to the user)
};

// Reads one file the way the folder scan does: the TXT layout reader first, then the XML reader.
// Pure: touches no page state, so files can be read on worker threads. Never throws.
NfceReadResult readNfceFile(const QString& path);

// Reads `paths` in order and hands every result to `apply` strictly in file order, on the calling
// thread. With threads > 1, `threads` workers read ahead (a bounded window of files) while the
// calling thread only applies; the results are the same as with one thread. threads <= 0 means one
// per core.
void readNfceFilesInOrder(const QStringList& paths, int threads,
                          const std::function<void(int index, NfceReadResult& result)>& apply);
