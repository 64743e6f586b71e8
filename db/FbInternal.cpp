/*
 * Turns the raw message buffers of the Firebird client into program values and back, and holds the
 * shared steps for opening attachments, starting transactions and wording errors. describe() reads
 * the server's metadata into Column records, whose offsets tell where each value and its null
 * indicator lie in the buffer. The as... functions read one column of a row through such a record,
 * and ParamMessage uses the same records to write parameters into a buffer it owns. Blob contents
 * do not travel in the buffer, only their ids, so readers and writers take a callback that moves
 * the bytes. Parameter blocks and interface references are released on the error paths too.
 */
#include "db/FbInternal.h"

#include "util/Cp1252.h"
#include "util/Regional.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace Firebird;

namespace {

// Entry n is 10 to the power n. The table ends at 18 because the next power no longer fits a
// signed 64-bit integer.
constexpr std::int64_t kPow10[] = {1LL,
                                   10LL,
                                   100LL,
                                   1000LL,
                                   10000LL,
                                   100000LL,
                                   1000000LL,
                                   10000000LL,
                                   100000000LL,
                                   1000000000LL,
                                   10000000000LL,
                                   100000000000LL,
                                   1000000000000LL,
                                   10000000000000LL,
                                   100000000000000LL,
                                   1000000000000000LL,
                                   10000000000000000LL,
                                   100000000000000000LL,
                                   1000000000000000000LL};

// The only way into the table: an exponent outside 0 to 18 throws instead of reading past its
// ends, so callers pass a scale straight from the metadata with its sign turned.
std::int64_t pow10(int n) {
    if (n < 0 || n > 18)
        throw db::FbError(QStringLiteral("Valor numérico do banco com escala fora do intervalo que o programa lê"));
    return kPow10[n];
}

// value / divisor rounded half away from zero (divisor > 0).
std::int64_t divRound(std::int64_t value, std::int64_t divisor) {
    // C++ division cuts toward zero and the remainder keeps the sign of the value. For -1250 /
    // 100, q is -12 and r is -50; twice 50 reaches 100, so q moves away from zero to -13.
    std::int64_t q = value / divisor;
    const std::int64_t r = value % divisor;
    if (2 * (r < 0 ? -r : r) >= divisor)
        q += value < 0 ? -1 : 1;
    return q;
}

// Copies the bytes instead of casting the pointer: the buffer is a plain byte array, and reading
// it through a pointer to another type would break the aliasing and alignment rules. store() does
// the same for writing.
template <class T> T load(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T> void store(unsigned char* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// Gives the stored integer without applying the column's scale: a NUMERIC of 12.50 with scale -2
// comes back as 1250. Other types yield 0, so callers test the type first.
std::int64_t rawInteger(const db::fbi::Column& c, const unsigned char* buf) {
    const unsigned char* p = buf + c.offset;
    switch (c.type) {
    case SQL_SHORT:
        return load<std::int16_t>(p);
    case SQL_LONG:
        return load<std::int32_t>(p);
    case SQL_INT64:
        return load<std::int64_t>(p);
    case SQL_BOOLEAN:
        return *p ? 1 : 0;
    default:
        return 0;
    }
}

bool isIntegerType(unsigned type) {
    return type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64;
}

// Everything but SQL_FLOAT is read as eight bytes, so the caller must have made sure the column is
// a floating type.
double rawDouble(const db::fbi::Column& c, const unsigned char* buf) {
    const unsigned char* p = buf + c.offset;
    return c.type == SQL_FLOAT ? static_cast<double>(load<float>(p)) : load<double>(p);
}

// A VARCHAR begins with a two-byte length followed by the text. A CHAR has no length of its own
// and comes back with its full width, padding included.
QByteArray rawBytes(const db::fbi::Column& c, const unsigned char* buf) {
    const unsigned char* p = buf + c.offset;
    if (c.type == SQL_VARYING) {
        const auto len = load<std::uint16_t>(p);
        return QByteArray(reinterpret_cast<const char*>(p + 2), len);
    }
    return QByteArray(reinterpret_cast<const char*>(p), static_cast<qsizetype>(c.length));
}

int bytesPerChar(unsigned charSet) {
    switch (charSet) {
    case 3:
        return 3; // UNICODE_FSS
    case 4:
        return 4; // UTF8
    default:
        return 1;
    }
}

// Integer value with scale as a decimal text with the regional separator, trailing zeros dropped.
QString scaledText(std::int64_t value, int scale) {
    // A scale of zero or more means the value counts whole tens, hundreds and so on: 12 with scale
    // 2 is 1200.
    if (scale >= 0)
        return QString::number(value * pow10(scale));
    const std::int64_t div = pow10(-scale);
    const bool negative = value < 0;
    // Negating after the cast to unsigned is defined even for the smallest 64-bit integer, which
    // has no positive counterpart as a signed value.
    const auto mag = negative ? -static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    QString whole = QString::number(mag / static_cast<unsigned long long>(div));
    // Padding on the left keeps the zeros after the separator. The value -5 with scale -2 gives
    // whole "0" and frac "05", thus -0.05 with the regional separator; the sign is added apart
    // because a whole part of 0 could not carry it.
    QString frac = QString::number(mag % static_cast<unsigned long long>(div)).rightJustified(-scale, QLatin1Char('0'));
    // 1250 with scale -2 has frac "50", cut to "5"; 1200 has "00", cut to nothing, and then no
    // separator is written either.
    while (frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    QString text = negative ? QStringLiteral("-") + whole : whole;
    if (!frac.isEmpty())
        text += regional::current().decimalSeparator + frac;
    return text;
}

// A date or time taken apart by the client library. The fraction counts ten-thousandths of a
// second, and hasDate tells a DATE or TIMESTAMP from a TIME, whose date fields stay 0.
struct Parts {
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, fraction = 0;
    bool hasDate = false;
};

Parts dateParts(const db::fbi::Column& c, const unsigned char* buf) {
    Parts d;
    const unsigned char* p = buf + c.offset;
    if (c.type == SQL_TYPE_DATE || c.type == SQL_TIMESTAMP) {
        db::fbi::util()->decodeDate(load<ISC_DATE>(p), &d.year, &d.month, &d.day);
        d.hasDate = true;
    }
    // A TIMESTAMP is a date followed directly by a time, so its time part starts one ISC_DATE
    // further on.
    if (c.type == SQL_TIMESTAMP)
        db::fbi::util()->decodeTime(load<ISC_TIME>(p + sizeof(ISC_DATE)), &d.hour, &d.minute, &d.second, &d.fraction);
    if (c.type == SQL_TYPE_TIME)
        db::fbi::util()->decodeTime(load<ISC_TIME>(p), &d.hour, &d.minute, &d.second, &d.fraction);
    return d;
}

QDate dateOf(const Parts& d) {
    return QDate(static_cast<int>(d.year), static_cast<int>(d.month), static_cast<int>(d.day));
}

// Fractions of a second are dropped, not rounded.
QString timeText(const Parts& d) {
    return QStringLiteral("%1:%2:%3")
        .arg(d.hour, 2, 10, QLatin1Char('0'))
        .arg(d.minute, 2, 10, QLatin1Char('0'))
        .arg(d.second, 2, 10, QLatin1Char('0'));
}

QString doubleText(double v) {
    // Fifteen significant digits hide the binary noise of a double: 0.1 + 0.2 shows as 0.3 and not
    // as 0.30000000000000004.
    QString text = QString::number(v, 'g', 15);
    return text.replace(QLatin1Char('.'), regional::current().decimalSeparator);
}

db::FbError conversionError(const db::fbi::Column& c, const char* what) {
    return db::FbError(QStringLiteral("A coluna %1 do banco de dados não pode ser lida como %2.")
                           .arg(c.name, QString::fromUtf8(what)));
}

} // namespace

namespace db::fbi {

// Fetched on the first call and kept for the life of the process. util() and provider() are built
// on it in the same way, so no start-up step is needed.
IMaster* master() {
    static IMaster* m = fb_get_master_interface();
    return m;
}

IUtil* util() {
    static IUtil* u = master()->getUtilInterface();
    return u;
}

IProvider* provider() {
    static IProvider* p = master()->getDispatcher();
    return p;
}

QString statusText(IStatus* status) {
    char buffer[2048];
    util()->formatStatus(buffer, sizeof buffer, status);
    // The length is bounded by the buffer, so a status text that fills it is cut there and not
    // read beyond.
    QString text = cp1252::decodeUtf8OrCp1252(QByteArrayView(buffer, qstrnlen(buffer, sizeof buffer)));
    return text.trimmed();
}

namespace {

// The common failures, in the order they are looked for in the status vector: a later, more
// general code (a dynamic SQL error) gives way to the precise one.
struct KnownError {
    // Compared with the error codes anywhere in the status vector, not just with the first one.
    ISC_STATUS code;
    // UTF-8 text shown to the user; errorOf() adds the server's own words after it.
    const char* text;
};
constexpr KnownError kKnownErrors[] = {
    {isc_login, "O servidor do banco recusou o usuário e a senha: verifique a senha da instalação (ISC_PASSWORD ou o "
                "arquivo fbpassword) e o usuário (USUARIO da seção DADOS do Conf.ini)."},
    {isc_login_error, "O servidor do banco recusou a entrada (login): verifique o usuário, a senha e a "
                      "configuração de autenticação do servidor."},
    {isc_network_error, "O servidor do banco não foi alcançado: verifique o endereço do servidor, a rede e se o "
                        "serviço do banco de dados está no ar."},
    {isc_net_connect_err, "O servidor do banco não foi alcançado: verifique o endereço do servidor, a rede e se o "
                          "serviço do banco de dados está no ar."},
    {isc_connect_reject, "O servidor do banco recusou a conexão: verifique o endereço do servidor e se o serviço do "
                         "banco de dados está no ar."},
    {isc_io_open_err, "O arquivo do banco de dados não foi encontrado ou não pôde ser aberto no servidor: verifique o "
                      "caminho do banco."},
    {isc_io_error, "O servidor não conseguiu ler ou gravar o arquivo do banco de dados: verifique o caminho do banco e "
                   "o disco do servidor."},
    {isc_bad_db_format, "O arquivo indicado não é um banco de dados: verifique o caminho do banco."},
    {isc_wrong_ods, "O banco de dados é de outra versão do servidor e não pode ser aberto por este: verifique o "
                    "caminho do banco e a versão do servidor."},
    {isc_shutdown, "O banco de dados está fechado para manutenção: tente de novo quando ele voltar ao ar."},
    {isc_att_shutdown, "O servidor encerrou a conexão (banco fechado para manutenção ou servidor desligado): tente de "
                       "novo quando ele voltar ao ar."},
    {isc_unavailable, "O serviço do banco de dados não está disponível: verifique se o servidor está no ar."},
    {isc_lost_db_connection, "A conexão com o servidor do banco caiu: verifique a rede e tente de novo."},
    {isc_conn_lost, "A conexão com o servidor do banco caiu: verifique a rede e tente de novo."},
    {isc_net_read_err, "A conexão com o servidor do banco caiu: verifique a rede e tente de novo."},
    {isc_net_write_err, "A conexão com o servidor do banco caiu: verifique a rede e tente de novo."},
    {isc_no_priv, "O usuário do banco não tem permissão para ler estes dados: peça ao responsável pelo banco a "
                  "permissão de leitura."},
    {isc_dsql_relation_err, "O banco de dados não tem a tabela esperada: verifique se o caminho aponta para o banco "
                            "certo e se a versão dele é a esperada."},
    {isc_dsql_field_err, "O banco de dados não tem a coluna esperada: verifique se o caminho aponta para o banco "
                         "certo e se a versão dele é a esperada."},
};

bool holdsCode(IStatus* status, ISC_STATUS code) {
    const ISC_STATUS* v = status->getErrors();
    // The vector is a run of tag and value pairs, hence the step of two; only values tagged
    // isc_arg_gds are error codes. The limit on i ends the walk even when no end tag turns up.
    for (int i = 0; v && v[i] != isc_arg_end && i < 40; i += 2) {
        if (v[i] == isc_arg_gds && v[i + 1] == code)
            return true;
        if (v[i] == isc_arg_cstring) // a counted string takes two words after its tag
            ++i;
    }
    return false;
}

} // namespace

FbError errorOf(IStatus* status) {
    const QString server = statusText(status);
    QString own = QStringLiteral("O servidor do banco de dados recusou a operação.");
    // The table's order decides, not the vector's: a status holding both isc_net_read_err and
    // isc_login gets the text about the login, because that entry comes first. With no match the
    // general sentence above stays.
    for (const KnownError& known : kKnownErrors) {
        if (holdsCode(status, known.code)) {
            own = QString::fromUtf8(known.text);
            break;
        }
    }
    // The parentheses are left out when the server gave no text. The second argument keeps that
    // text alone for serverText().
    return FbError(server.isEmpty() ? own : own + QStringLiteral(" (") + server + QLatin1Char(')'), server);
}

void quietly(const std::function<void(ThrowStatusWrapper*)>& f) {
    // A status of its own, so a failed clean-up does not overwrite the one an earlier error was
    // reported in. Callers that need to know the outcome set a flag as the last step of f.
    Status st;
    try {
        f(st.get());
    } catch (...) {
        // Releasing and closing on the way out (destructors, an error already on its way): a
        // second error here has nothing to add and must not replace the first.
    }
}

// "server:path" has its colon further on and is remote; a name without a colon is local.
// "C:data.fdb", with no slash after the colon, counts as a server named C.
bool isLocalPath(const QString& name) {
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return true;
    // "C:\..." or "C:/..." is a Windows drive, not a server named C.
    return colon == 1 && name.at(0).isLetter() && name.size() > 2 &&
           (name.at(2) == QLatin1Char('\\') || name.at(2) == QLatin1Char('/'));
}

// The caller owns the returned builder and must dispose of it. Optional items are inserted only
// when set, so the defaults of the client and the server apply to the others.
IXpbBuilder* buildDpb(const DpbOptions& o, const QString& databaseName) {
    return guarded([&](ThrowStatusWrapper* st) {
        IXpbBuilder* dpb = util()->getXpbBuilder(st, IXpbBuilder::DPB, nullptr, 0);
        try {
            // Declares the strings of this block and the file name to be UTF-8, which is how they
            // are encoded here and in openWithDpb().
            dpb->insertTag(st, isc_dpb_utf8_filename);
            dpb->insertString(st, isc_dpb_user_name, o.user.toUtf8().constData());
            if (!o.password.isEmpty())
                dpb->insertString(st, isc_dpb_password, o.password.toUtf8().constData());
            dpb->insertString(st, isc_dpb_lc_ctype, o.lcCtype.constData());
            if (o.connectTimeout > 0)
                dpb->insertInt(st, isc_dpb_connect_timeout, o.connectTimeout);
            // Restricts the client to the embedded engine, without which it could go on to try a
            // server for the same path. A name with a server in it is left alone, since the engine
            // could not open it.
            if (o.embeddedOnly && isLocalPath(databaseName))
                dpb->insertString(st, isc_dpb_config, "Providers=Engine12");
            if (!o.setDbCharset.isEmpty())
                dpb->insertString(st, isc_dpb_set_db_charset, o.setDbCharset.constData());
            if (o.pageSize > 0)
                dpb->insertInt(st, isc_dpb_page_size, o.pageSize);
            // A database character set is given only when a database is created, so it also stands
            // for that case here: dialect 3 is asked for then and not on a plain attach.
            if (!o.setDbCharset.isEmpty())
                dpb->insertInt(st, isc_dpb_sql_dialect, 3);
            if (o.noDbTriggers)
                dpb->insertInt(st, isc_dpb_no_db_triggers, 1);
        } catch (...) {
            // No caller has the builder yet, so it would leak if it were not disposed of before
            // the error goes on.
            dpb->dispose();
            throw;
        }
        return dpb;
    });
}

namespace {

// True when the server refused a task that only SYSDBA and the database's owner may ask for.
bool taskDenied(IStatus* status) {
    const ISC_STATUS* v = status->getErrors();
    for (int i = 0; v && v[i] != isc_arg_end && i < 40; i += 2)
        if (v[i] == isc_arg_gds && v[i + 1] == isc_adm_task_denied)
            return true;
    return false;
}

} // namespace

// Common to attaching and creating: the two differ only in the call made by open. The parameter
// block is disposed of on each way out, and the caller owns the attachment returned.
IAttachment* openWithDpb(const QString& name, const DpbOptions& options, const DpbOpener& open) {
    IXpbBuilder* dpb = buildDpb(options, name);
    const QByteArray file = name.toUtf8();
    Status st;
    try {
        // The block's bytes belong to dpb, so it must stay alive until open has returned.
        IAttachment* att = open(st.get(), file.constData(), dpb->getBufferLength(st.get()), dpb->getBuffer(st.get()));
        dpb->dispose();
        return att;
    } catch (const FbException& e) {
        dpb->dispose();
        // Only SYSDBA and the owner may switch the database triggers off. For another login the
        // same opening is repeated without that request; as the copy has noDbTriggers off, this
        // branch cannot be taken a second time.
        if (options.noDbTriggers && taskDenied(e.getStatus())) {
            DpbOptions plain = options;
            plain.noDbTriggers = false;
            return openWithDpb(name, plain, open);
        }
        throw errorOf(e.getStatus());
    } catch (...) {
        dpb->dispose();
        throw;
    }
}

IAttachment* attach(const QString& name, const DpbOptions& options) {
    return openWithDpb(name, options,
                       [](ThrowStatusWrapper* st, const char* file, unsigned length, const unsigned char* dpb) {
                           return provider()->attachDatabase(st, file, length, dpb);
                       });
}

// With rec_version a reader gets the last committed version of a row that another transaction is
// changing, instead of a conflict. With nowait a lock conflict fails at once and does not block
// the caller. The caller owns the transaction and must commit it or roll it back.
ITransaction* startReadCommitted(IAttachment* attachment, bool readOnly) {
    return guarded([&](ThrowStatusWrapper* st) {
        IXpbBuilder* tpb = util()->getXpbBuilder(st, IXpbBuilder::TPB, nullptr, 0);
        ITransaction* tra = nullptr;
        try {
            tpb->insertTag(st, isc_tpb_read_committed);
            tpb->insertTag(st, isc_tpb_rec_version);
            tpb->insertTag(st, isc_tpb_nowait);
            tpb->insertTag(st, readOnly ? isc_tpb_read : isc_tpb_write);
            tra = attachment->startTransaction(st, tpb->getBufferLength(st), tpb->getBuffer(st));
        } catch (...) {
            tpb->dispose();
            throw;
        }
        tpb->dispose();
        return tra;
    });
}

// The records hold copies and plain offsets, so they stay usable without the metadata, but they
// fit only buffers laid out by that same metadata.
std::vector<Column> describe(IMessageMetadata* meta) {
    return guarded([&](ThrowStatusWrapper* st) {
        std::vector<Column> cols;
        const unsigned n = meta->getCount(st);
        cols.reserve(n);
        for (unsigned i = 0; i < n; ++i) {
            Column c;
            const char* alias = meta->getAlias(st, i);
            const char* field = meta->getField(st, i);
            // The alias comes first, so "SELECT A AS B" is found under B; the field name serves
            // when the alias is missing or empty.
            c.name = QString::fromUtf8(alias && *alias ? alias : field);
            // The lowest bit of a Firebird type code only says that the column may be null.
            // Without clearing it, a nullable column would match none of the SQL_ constants.
            c.type = meta->getType(st, i) & ~1u;
            c.subType = static_cast<unsigned>(meta->getSubType(st, i));
            c.scale = meta->getScale(st, i);
            c.length = meta->getLength(st, i);
            // The low byte is the character set; the bits above it hold the collation, which does
            // not matter for decoding.
            c.charSet = meta->getCharSet(st, i) & 0xFFu;
            c.offset = meta->getOffset(st, i);
            c.nullOffset = meta->getNullOffset(st, i);
            cols.push_back(std::move(c));
        }
        return cols;
    });
}

QString decodeText(const QByteArray& bytes, unsigned charSet) {
    // Sets 0 (NONE) and 1 (OCTETS) declare no encoding, so the bytes may be in either form. Text
    // in other sets is taken as UTF-8, which holds when the connection was opened with UTF8 and
    // the server converts.
    if (charSet == 0 || charSet == 1)
        return cp1252::decodeUtf8OrCp1252(bytes);
    return QString::fromUtf8(bytes);
}

bool isNull(const Column& c, const unsigned char* buffer) {
    // The indicator is a 16-bit integer beside the value: 0 means a value is present, and set()
    // writes -1 for null.
    return load<std::int16_t>(buffer + c.nullOffset) != 0;
}

QString asText(const Column& c, const unsigned char* buf, const BlobReader& readBlob) {
    // A null column gives a null QString, which also counts as empty; callers that must tell it
    // from an empty text use isNull().
    if (isNull(c, buf))
        return QString();
    switch (c.type) {
    case SQL_TEXT: {
        QString text = decodeText(rawBytes(c, buf), c.charSet);
        // A CHAR(10) in UTF8 has length 40. "ABC" arrives with 37 spaces after it, and cutting at
        // 40 / 4 = 10 characters leaves the 7 that belong to the column.
        const int bpc = bytesPerChar(c.charSet);
        if (bpc > 1) // CHAR(n) in a multi-byte set arrives padded to n * bytes-per-char bytes
            text.truncate(static_cast<qsizetype>(c.length / static_cast<unsigned>(bpc)));
        return text;
    }
    case SQL_VARYING:
        return decodeText(rawBytes(c, buf), c.charSet);
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        return scaledText(rawInteger(c, buf), c.scale);
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return doubleText(rawDouble(c, buf));
    case SQL_BOOLEAN:
        return rawInteger(c, buf) ? QStringLiteral("True") : QStringLiteral("False");
    case SQL_TYPE_DATE:
        return regional::formatDate(dateOf(dateParts(c, buf)));
    case SQL_TYPE_TIME:
        return timeText(dateParts(c, buf));
    case SQL_TIMESTAMP: {
        const Parts d = dateParts(c, buf);
        QString text = regional::formatDate(dateOf(d));
        // A timestamp at exactly midnight is shown as a date alone.
        if (d.hour || d.minute || d.second)
            text += QLatin1Char(' ') + timeText(d);
        return text;
    }
    case SQL_BLOB:
        // Only subtype 1 is a text blob with a character set of its own; the others are decoded as
        // set 0.
        return decodeText(readBlob(load<ISC_QUAD>(buf + c.offset)), c.subType == 1 ? c.charSet : 0);
    default:
        throw conversionError(c, "texto");
    }
}

Amount asAmount(const Column& c, const unsigned char* buf, const BlobReader& readBlob) {
    if (isNull(c, buf))
        return Amount();
    if (isIntegerType(c.type))
        return Amount::fromScaled(rawInteger(c, buf), c.scale);
    switch (c.type) {
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return Amount::fromDouble(rawDouble(c, buf));
    case SQL_TEXT:
    case SQL_VARYING:
    case SQL_BLOB: {
        const QString text = asText(c, buf, readBlob).trimmed();
        if (text.isEmpty())
            return Amount();
        // The regional form is tried first, so a text that both parsers accept is read the
        // regional way. Null and blank texts have already given a default Amount, while one that
        // neither accepts throws.
        if (auto a = regional::parseAmount(text))
            return *a;
        if (auto a = Amount::parse(text))
            return *a;
        throw FbError(QStringLiteral("O banco de dados devolveu '%1' onde se espera um valor.").arg(text));
    }
    default:
        throw conversionError(c, "valor");
    }
}

qint64 asInteger(const Column& c, const unsigned char* buf, const BlobReader& readBlob) {
    if (isNull(c, buf))
        return 0;
    if (isIntegerType(c.type) || c.type == SQL_BOOLEAN) {
        const std::int64_t v = rawInteger(c, buf);
        if (c.scale >= 0)
            return v * pow10(c.scale);
        // Decimals are rounded, not cut: 250 with scale -2 is 2.5 and gives 3, and -250 gives -3.
        // llround() below treats halves of floating columns the same way.
        return divRound(v, pow10(-c.scale));
    }
    switch (c.type) {
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return std::llround(rawDouble(c, buf));
    case SQL_TEXT:
    case SQL_VARYING:
    case SQL_BLOB: {
        const QString text = asText(c, buf, readBlob).trimmed();
        bool ok = false;
        // Only a plain whole number is accepted. An empty text throws here, whereas asAmount()
        // takes it as a default Amount.
        const qint64 v = text.toLongLong(&ok);
        if (!ok)
            throw FbError(QStringLiteral("O banco de dados devolveu '%1' onde se espera um número inteiro.").arg(text));
        return v;
    }
    default:
        throw conversionError(c, "número inteiro");
    }
}

TDateTime asDateTime(const Column& c, const unsigned char* buf, const BlobReader& readBlob) {
    if (isNull(c, buf))
        return 0.0;
    switch (c.type) {
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TIMESTAMP: {
        const Parts d = dateParts(c, buf);
        // From ten-thousandths of a second to milliseconds: 1234 becomes 123.
        const int ms = static_cast<int>(d.fraction / 10);
        // A TIME alone becomes a fraction of a day: 18:00:00 is 64,800,000 ms out of 86,400,000,
        // thus 0.75.
        if (!d.hasDate)
            return (((d.hour * 60.0 + d.minute) * 60.0 + d.second) * 1000.0 + ms) / 86400000.0;
        // A date that cannot be encoded gives 0.0, the same value as a null column.
        return dt::encode(static_cast<int>(d.year), static_cast<int>(d.month), static_cast<int>(d.day),
                          static_cast<int>(d.hour), static_cast<int>(d.minute), static_cast<int>(d.second), ms)
            .value_or(0.0);
    }
    case SQL_TEXT:
    case SQL_VARYING: {
        const QString text = asText(c, buf, readBlob).trimmed();
        // The regional date is tried before ISO; a time of day is taken only from the ISO form.
        if (auto d = regional::parseDate(text))
            return dt::fromQDate(*d);
        const QDateTime iso = QDateTime::fromString(text, Qt::ISODate);
        if (iso.isValid())
            return dt::fromQDateTime(iso);
        throw FbError(QStringLiteral("O banco de dados devolveu '%1' onde se espera uma data.").arg(text));
    }
    default:
        throw conversionError(c, "data e hora");
    }
}

// ---------------------------------------------------------------------------------------------
// Parameters

namespace {

// Bool counts as an integer, so true is sent to a numeric column as 1.
bool isIntegral(const QVariant& v) {
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

bool isFloating(const QVariant& v) {
    return v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float;
}

// Plain notation goes before the regional one, the reverse of asAmount(). The index counts from 0,
// the message from 1.
Amount amountOfText(const QString& text, unsigned index) {
    if (auto a = Amount::parse(text))
        return *a;
    if (auto a = regional::parseAmount(text))
        return *a;
    throw FbError(QStringLiteral("Parameter %1: '%2' is not a number").arg(index + 1).arg(text));
}

// The value as an integer counting units of 10^scale.
std::int64_t scaledParam(const QVariant& v, int scale, unsigned index) {
    // The number of decimals the column keeps; negative when the scale is positive.
    const int digits = -scale;
    Amount amount;
    if (v.metaType() == QMetaType::fromType<Amount>()) {
        amount = v.value<Amount>();
    } else if (isIntegral(v)) {
        // 7 for a column with scale -2 becomes 700. With scale 2 the value is divided instead:
        // 1250 gives 13, the half rounded away from zero.
        return digits >= 0 ? v.toLongLong() * pow10(digits) : divRound(v.toLongLong(), pow10(-digits));
    } else if (isFloating(v)) {
        // Scaled directly and not through Amount, so a column with more than four decimals
        // receives those too.
        return std::llround(v.toDouble() * std::pow(10.0, digits));
    } else if (v.canConvert<QString>()) {
        amount = amountOfText(v.toString().trimmed(), index);
    } else {
        throw FbError(QStringLiteral("Parameter %1: unsupported value").arg(index + 1));
    }
    // An Amount's raw value counts ten-thousandths, hence the 4. For 12.3456 and two decimals,
    // 123456 is divided by 100 and rounded to 1235, that is 12.35; for six decimals it is
    // multiplied by 100.
    if (digits >= 4)
        return amount.raw() * pow10(digits - 4);
    return divRound(amount.raw(), pow10(4 - digits));
}

QDateTime dateTimeParam(const QVariant& v, unsigned index) {
    switch (v.metaType().id()) {
    case QMetaType::QDate:
        return QDateTime(v.toDate(), QTime(0, 0));
    case QMetaType::QDateTime:
        return v.toDateTime();
    case QMetaType::QTime:
        // Day zero of Firebird's calendar. It is there to make a valid QDateTime and is not stored
        // when the column is a TIME.
        return QDateTime(QDate(1858, 11, 17), v.toTime());
    case QMetaType::Double:
        // A double is taken as a TDateTime, the form asDateTime() returns, so a value read from
        // one row can be passed on as a parameter.
        return dt::toQDateTime(v.toDouble());
    default:
        break;
    }
    const QString text = v.toString().trimmed();
    // ISO is tried first, then the regional date at midnight.
    QDateTime d = QDateTime::fromString(text, Qt::ISODate);
    if (!d.isValid()) {
        if (auto date = regional::parseDate(text))
            d = QDateTime(*date, QTime(0, 0));
    }
    if (!d.isValid())
        throw FbError(QStringLiteral("Parameter %1: '%2' is not a valid date").arg(index + 1).arg(text));
    return d;
}

// Byte arrays go out unchanged; other values become text first, dates in ISO form and an Amount
// through toPlainString().
QByteArray textParam(const QVariant& v, unsigned charSet) {
    QString text;
    if (v.metaType() == QMetaType::fromType<Amount>())
        text = v.value<Amount>().toPlainString();
    else if (v.metaType().id() == QMetaType::QByteArray)
        return v.toByteArray();
    else if (v.metaType().id() == QMetaType::QDate)
        text = v.toDate().toString(Qt::ISODate);
    else
        text = v.toString();
    if (charSet == 0) {
        // Databases without a character set hold Windows-1252 bytes.
        const QByteArray bytes = cp1252::encode(text);
        // Windows-1252 is used only when decoding gives the same text back. A text with a
        // character outside that set, such as a Greek omega, goes as UTF-8 instead of losing it.
        if (cp1252::decode(bytes) == text)
            return bytes;
    }
    return text.toUtf8();
}

} // namespace

void ParamMessage::reset(IMessageMetadata* meta) {
    // The old metadata, columns and buffer go first, so a null meta leaves an empty message with a
    // count of 0.
    clear();
    if (!meta)
        return;
    // The message keeps a reference of its own until clear(), so the caller may release its
    // pointer at once.
    meta->addRef();
    m_meta = meta;
    m_columns = describe(meta);
    // The server's metadata fixes the size and layout of the buffer; the column offsets are valid
    // only within this length.
    const unsigned len = guarded([&](ThrowStatusWrapper* st) { return meta->getMessageLength(st); });
    m_buffer.assign(len, 0);
}

void ParamMessage::clear() {
    if (m_meta)
        m_meta->release();
    m_meta = nullptr;
    m_columns.clear();
    m_buffer.clear();
}

void ParamMessage::set(unsigned index, const QVariant& value, const BlobWriter& writeBlob) {
    if (index >= m_columns.size())
        throw FbError(QStringLiteral("Parameter %1 is not in the statement").arg(index + 1));
    const Column& c = m_columns[index];
    unsigned char* buf = m_buffer.data();
    unsigned char* p = buf + c.offset;
    if (!value.isValid() || value.isNull()) {
        // Only the indicator is written: for a null the server ignores the value's bytes, which
        // may still be those of an earlier execution.
        store<std::int16_t>(buf + c.nullOffset, -1);
        return;
    }
    // The buffer is reused between executions, so the indicator must be reset or a null sent
    // earlier would hide the new value.
    store<std::int16_t>(buf + c.nullOffset, 0);
    switch (c.type) {
    case SQL_SHORT: {
        const std::int64_t v = scaledParam(value, c.scale, index);
        // The limit applies to the scaled integer: 400 in a SMALLINT column with scale -2 is
        // 40000, above 32767, and is refused instead of wrapping in the cast.
        if (v < std::numeric_limits<std::int16_t>::min() || v > std::numeric_limits<std::int16_t>::max())
            throw FbError(QStringLiteral("Parameter %1: value out of range").arg(index + 1));
        store<std::int16_t>(p, static_cast<std::int16_t>(v));
        break;
    }
    case SQL_LONG: {
        const std::int64_t v = scaledParam(value, c.scale, index);
        if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
            throw FbError(QStringLiteral("Parameter %1: value out of range").arg(index + 1));
        store<std::int32_t>(p, static_cast<std::int32_t>(v));
        break;
    }
    case SQL_INT64:
        store<std::int64_t>(p, scaledParam(value, c.scale, index));
        break;
    case SQL_FLOAT:
        store<float>(p, static_cast<float>(value.metaType() == QMetaType::fromType<Amount>()
                                               ? value.value<Amount>().toDouble()
                                               : value.toDouble()));
        break;
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        store<double>(p, value.metaType() == QMetaType::fromType<Amount>() ? value.value<Amount>().toDouble()
                                                                           : value.toDouble());
        break;
    case SQL_BOOLEAN:
        *p = value.toBool() ? 1 : 0;
        break;
    case SQL_TYPE_DATE:
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIME: {
        const QDateTime d = dateTimeParam(value, index);
        const QTime t = d.time();
        // The time is encoded in ten-thousandths of a second, so 250 ms is passed as 2500.
        const ISC_TIME time =
            util()->encodeTime(static_cast<unsigned>(t.hour()), static_cast<unsigned>(t.minute()),
                               static_cast<unsigned>(t.second()), static_cast<unsigned>(t.msec()) * 10u);
        const QDate dd = d.date();
        const ISC_DATE date = util()->encodeDate(static_cast<unsigned>(dd.year()), static_cast<unsigned>(dd.month()),
                                                 static_cast<unsigned>(dd.day()));
        if (c.type == SQL_TYPE_TIME) {
            store<ISC_TIME>(p, time);
        } else {
            // A DATE stops here and loses the time of day; a TIMESTAMP has its time stored right
            // after the date.
            store<ISC_DATE>(p, date);
            if (c.type == SQL_TIMESTAMP)
                store<ISC_TIME>(p + sizeof(ISC_DATE), time);
        }
        break;
    }
    case SQL_TEXT:
    case SQL_VARYING: {
        const QByteArray bytes = textParam(value, c.charSet);
        // The limit is in bytes, so accented letters in UTF-8 count more than once. It must come
        // before the copies below, which would otherwise write past the column.
        if (static_cast<unsigned>(bytes.size()) > c.length)
            throw FbError(QStringLiteral("Parameter %1: text longer than %2 bytes").arg(index + 1).arg(c.length));
        if (c.type == SQL_VARYING) {
            // The length goes first, in two bytes, and the text follows it; bytes left over from a
            // longer earlier value are not read.
            store<std::uint16_t>(p, static_cast<std::uint16_t>(bytes.size()));
            std::memcpy(p + 2, bytes.constData(), static_cast<size_t>(bytes.size()));
        } else {
            // A CHAR has no length field, so the whole width is filled with spaces before the text
            // is laid over its start.
            std::memset(p, ' ', c.length);
            std::memcpy(p, bytes.constData(), static_cast<size_t>(bytes.size()));
        }
        break;
    }
    case SQL_BLOB:
        // The contents are sent first by the callback, and only the resulting id is stored. The
        // blob must be made in the transaction that runs the statement.
        store<ISC_QUAD>(p, writeBlob(textParam(value, c.charSet)));
        break;
    default:
        throw FbError(QStringLiteral("Parameter %1: unsupported type %2").arg(index + 1).arg(c.type));
    }
}

} // namespace db::fbi
