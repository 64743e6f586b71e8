#pragma once

// Internal to the Firebird layer (Fb.cpp, FbAdmin.cpp): the client's interfaces, error conversion,
// the parameter message and the decoding of result columns. Not for the rest of the program.

#include "db/Fb.h"
#include "util/Amount.h"
#include "util/DateTime.h"

#include <firebird/Interface.h>

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

namespace db::fbi {

Firebird::IMaster* master();
Firebird::IUtil* util();
Firebird::IProvider* provider();

// The text of a status vector (the server's message), lines joined by "\n".
QString statusText(Firebird::IStatus* status);

// The error of a failed call: what happened and what to do, in the user's words, for the common
// codes of the status vector (server unreachable, login refused, database file missing, ...), with
// the server's own text after it in parentheses.
FbError errorOf(Firebird::IStatus* status);

// A status object for one call; FbException thrown by the wrapper becomes FbError.
class Status {
public:
    Status() : m_status(master()->getStatus()), m_wrapper(m_status) {}
    ~Status() { m_status->dispose(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
    Firebird::ThrowStatusWrapper* get() { return &m_wrapper; }

private:
    Firebird::IStatus* m_status;
    Firebird::ThrowStatusWrapper m_wrapper;
};

// Runs f(status) and turns the client's exception into FbError with the server's message.
template <class F> auto guarded(F&& f) -> decltype(f(static_cast<Firebird::ThrowStatusWrapper*>(nullptr))) {
    Status st;
    try {
        return f(st.get());
    } catch (const Firebird::FbException& e) {
        throw errorOf(e.getStatus());
    }
}

// Runs f(status) and swallows every error (destructors, close paths).
void quietly(const std::function<void(Firebird::ThrowStatusWrapper*)>& f);

// A local path (no "server:" prefix; a Windows drive letter is not a server).
bool isLocalPath(const QString& name);

// The attach/create parameter block.
struct DpbOptions {
    QString user;
    QString password;
    QByteArray lcCtype = "UTF8";
    bool embeddedOnly = false;
    QByteArray setDbCharset; // creation only: the database's default character set
    int pageSize = 0;        // creation only
    int connectTimeout = 0;  // seconds to wait for the server; 0: the client's own default
    // Asks the server not to run the database's triggers (on connect, on transaction start). Only
    // SYSDBA and the database's owner may; for any other login the attachment is made again
    // without asking.
    bool noDbTriggers = false;
};
Firebird::IXpbBuilder* buildDpb(const DpbOptions& options, const QString& databaseName);
// Runs `open` (the provider's attach or create) on the database file name and the parameter block
// of these options, disposing of the block afterwards; the client's error propagates as FbError.
using DpbOpener = std::function<Firebird::IAttachment*(Firebird::ThrowStatusWrapper* status, const char* file,
                                                       unsigned dpbLength, const unsigned char* dpb)>;
Firebird::IAttachment* openWithDpb(const QString& databaseName, const DpbOptions& options, const DpbOpener& open);
// Attaches to the database with these options. (Creating one is FbAdmin's, outside the program.)
Firebird::IAttachment* attach(const QString& databaseName, const DpbOptions& options);

// A transaction with read_committed, rec_version, nowait; read-only unless `readOnly` is false
// (the program's transactions never write; test and demo databases are written through FbAdmin).
Firebird::ITransaction* startReadCommitted(Firebird::IAttachment* attachment, bool readOnly = true);

// One column (or parameter) of a message, with its place in the buffer.
struct Column {
    QString name; // alias, else field name
    unsigned type = 0;
    unsigned subType = 0;
    int scale = 0;
    unsigned length = 0;
    unsigned charSet = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
};
std::vector<Column> describe(Firebird::IMessageMetadata* meta);

// Reading one value from a message buffer. A blob is read through `readBlob`.
using BlobReader = std::function<QByteArray(const ISC_QUAD&)>;
bool isNull(const Column& c, const unsigned char* buffer);
QString asText(const Column& c, const unsigned char* buffer, const BlobReader& readBlob);
Amount asAmount(const Column& c, const unsigned char* buffer, const BlobReader& readBlob);
qint64 asInteger(const Column& c, const unsigned char* buffer, const BlobReader& readBlob);
TDateTime asDateTime(const Column& c, const unsigned char* buffer, const BlobReader& readBlob);

// Bytes of a text column in its character set as text: charset NONE/OCTETS as UTF-8 when valid,
// else Windows-1252; anything else is UTF-8 (the connection's lc_ctype).
QString decodeText(const QByteArray& bytes, unsigned charSet);

// Writes QVariant values into a parameter message described by `meta`, converting each to the
// parameter's type. Blob parameters are written through `writeBlob`.
class ParamMessage {
public:
    using BlobWriter = std::function<ISC_QUAD(const QByteArray&)>;

    void reset(Firebird::IMessageMetadata* meta); // takes a reference
    void clear();
    ~ParamMessage() { clear(); }
    unsigned count() const { return static_cast<unsigned>(m_columns.size()); }
    void set(unsigned index, const QVariant& value, const BlobWriter& writeBlob);
    Firebird::IMessageMetadata* metadata() const { return m_meta; }
    unsigned char* data() { return m_buffer.empty() ? nullptr : m_buffer.data(); }

private:
    Firebird::IMessageMetadata* m_meta = nullptr;
    std::vector<Column> m_columns;
    std::vector<unsigned char> m_buffer;
};

} // namespace db::fbi
