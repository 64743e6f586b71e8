/*
 * Reads an EFD file in one pass and then compares its declared counts with the lines found.
 * Reader::read cuts the device's bytes into lines; the first goes to opening(), which decides
 * whether this is an EFD at all, and the rest to take(), which counts the line before its content
 * is parsed. Helpers throw FieldError for a bad field, and take() turns it into a bad line and
 * goes on. Fields are views into the line being read, so whatever is kept is copied. The current
 * document and NF-e are state that ties child records to the C100 before them.
 */
#include "efd/EfdFile.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

namespace efd {

namespace c100 {
namespace {
// Indexed by field number, with an empty entry for 0; the order must follow the enum c100::Field.
const char* const kNames[] = {"",           "REG",      "IND_OPER",  "IND_EMIT",   "COD_PART",  "COD_MOD",
                              "COD_SIT",    "SER",      "NUM_DOC",   "CHV_NFE",    "DT_DOC",    "DT_E_S",
                              "VL_DOC",     "IND_PGTO", "VL_DESC",   "VL_ABAT_NT", "VL_MERC",   "IND_FRT",
                              "VL_FRT",     "VL_SEG",   "VL_OUT_DA", "VL_BC_ICMS", "VL_ICMS",   "VL_BC_ICMS_ST",
                              "VL_ICMS_ST", "VL_IPI",   "VL_PIS",    "VL_COFINS",  "VL_PIS_ST", "VL_COFINS_ST"};
} // namespace

QString fieldName(int field) {
    if (field < 1 || field >= static_cast<int>(std::size(kNames)))
        return QString();
    return QLatin1String(kNames[field]);
}
} // namespace c100

namespace {

constexpr int kMaxFields = 64;

// The fields of one line; fields[0] is the record type.
struct Fields {
    std::array<QByteArrayView, kMaxFields> at;
    int count = 0;
    // An index past the last field gives an empty view, so an absent field reads like an empty
    // one.
    QByteArrayView operator[](int i) const { return i < count ? at[static_cast<std::size_t>(i)] : QByteArrayView(); }
};

// A field that cannot be read: its name and text, for the message.
struct FieldError {
    QString message;
};

bool isDigits(QByteArrayView v) {
    if (v.isEmpty())
        return false;
    for (char c : v)
        if (c < '0' || c > '9')
            return false;
    return true;
}

QString shown(QByteArrayView v) {
    // At most 40 bytes go into a message, so a damaged line cannot flood it.
    return QString::fromLatin1(v.first(std::min<qsizetype>(v.size(), 40)));
}

std::int64_t integer(QByteArrayView v, const char* name) {
    // Eighteen digits are the most that fit std::int64_t whatever their value. An empty field is
    // refused too, so callers with optional fields test first.
    if (!isDigits(v) || v.size() > 18)
        throw FieldError{QStringLiteral("campo %1 não é um número: \"%2\"").arg(QLatin1String(name), shown(v))};
    std::int64_t n = 0;
    for (char c : v)
        n = n * 10 + (c - '0');
    return n;
}

// Digits with an optional decimal comma and up to four decimals; empty: zero. One pass over the
// text: a file holds hundreds of thousands of them.
Amount amount(QByteArrayView v, const char* name) {
    if (v.isEmpty())
        return Amount();
    // The digits gather without the comma and are scaled at the end: "12,5" gives raw 125 with
    // decimals 1, then three zeros make 125000, which is 12.5 in ten-thousandths.
    std::int64_t raw = 0;
    qsizetype whole = 0, decimals = -1; // digits before the comma; after it (-1: no comma)
    for (char c : v) {
        if (c >= '0' && c <= '9') {
            raw = raw * 10 + (c - '0');
            if (decimals < 0)
                ++whole;
            else
                ++decimals;
        } else if (c == ',' && decimals < 0) {
            // From here digits count as decimals. A second comma falls into the branch below, and
            // "5," is accepted as 5.
            decimals = 0;
        } else {
            // Zero whole digits is also the mark of a refused text, so a sign, a letter or ",5"
            // all end in the same error.
            whole = 0; // not a value
            break;
        }
        // Stops at the first digit too many, before raw can overflow: 14 whole digits and 4
        // decimals make 18.
        if (whole > 14 || decimals > 4)
            break;
    }
    if (whole == 0 || whole > 14 || decimals > 4)
        throw FieldError{QStringLiteral("campo %1 não é um valor (dígitos e vírgula decimal): \"%2\"")
                             .arg(QLatin1String(name), shown(v))};
    for (qsizetype i = std::max<qsizetype>(decimals, 0); i < 4; ++i)
        raw *= 10;
    return Amount::fromRaw(raw);
}

// The few distinct short texts of a field (CST, CFOP, series), each decoded once and then shared.
class Interned {
public:
    QString operator()(QByteArrayView v) {
        // A linear search suits the few values expected. The empty test keeps memcmp from being
        // given a null pointer.
        for (const auto& [bytes, text] : m_seen)
            if (bytes.size() == v.size() &&
                (v.isEmpty() || std::memcmp(bytes.constData(), v.data(), static_cast<std::size_t>(v.size())) == 0))
                return text;
        QString text = QString::fromLatin1(v);
        // The table stops growing at 64 texts; later ones are decoded anew each time, so odd input
        // cannot make the search ever longer.
        if (m_seen.size() < 64)
            m_seen.emplace_back(v.toByteArray(), text);
        return text;
    }

private:
    std::vector<std::pair<QByteArray, QString>> m_seen;
};

QDate date(QByteArrayView v, const char* name) {
    QDate d;
    // Day, month, year without separators: "31012024" gives QDate(2024, 1, 31). "31022024" passes
    // the digit test but is no valid date, so it is refused below.
    if (v.size() == 8 && isDigits(v))
        d = QDate(static_cast<int>(integer(v.sliced(4), name)), static_cast<int>(integer(v.sliced(2, 2), name)),
                  static_cast<int>(integer(v.first(2), name)));
    if (!d.isValid())
        throw FieldError{QStringLiteral("campo %1 não é uma data ddmmaaaa: \"%2\"").arg(QLatin1String(name), shown(v))};
    return d;
}

// UTF-8 when the bytes are valid UTF-8, ISO-8859-1 otherwise.
QString decoded(QByteArrayView v) {
    // Stateless makes a sequence cut off at the end count as an error, which sends the text to the
    // ISO-8859-1 reading.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(v);
    if (utf8.hasError())
        return QString::fromLatin1(v);
    return text;
}

// Exactly four digits or capital letters; count() relies on the length to pack a type into 32
// bits.
bool isRecordType(QByteArrayView v) {
    if (v.size() != 4)
        return false;
    for (char c : v)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')))
            return false;
    return true;
}

// Good for one file: read() moves the result out, and the running state is never reset.
class Reader {
public:
    EfdFile read(QIODevice& device) {
        // Read in blocks of 1 MiB; a line is taken in place, or from `pending` when it spans blocks.
        constexpr qint64 kBlock = 1 << 20;
        QByteArray block(kBlock, Qt::Uninitialized);
        QByteArray pending;
        bool first = true;
        bool go = true;
        const auto line = [&](QByteArrayView text) {
            // Chopped here and not while searching, so a CR and LF that fall into different blocks
            // are still handled.
            if (text.endsWith('\r'))
                text.chop(1);
            // A UTF-8 byte order mark may stand before the first record; left in place, it would
            // hide the opening bar from split().
            if (first && text.startsWith("\xEF\xBB\xBF"))
                text = text.sliced(3);
            // Raised before the line is handled, so m_file.lines is the number of the current
            // line, starting at 1, and the total includes the 9999 line.
            ++m_file.lines;
            // A false answer ends both loops: the first line is no usable 0000 record, or the 9999
            // line was read.
            go = first ? opening(text) : take(text);
            first = false;
        };
        while (go) {
            const qint64 n = device.read(block.data(), kBlock);
            if (n <= 0)
                break;
            QByteArrayView rest(block.constData(), n);
            while (go) {
                const qsizetype end = rest.indexOf('\n');
                if (end < 0) {
                    // The tail must be copied, because the next read overwrites the block. A line
                    // longer than a block gathers here over several reads.
                    pending += rest;
                    break;
                }
                if (pending.isEmpty()) {
                    line(rest.first(end));
                } else {
                    pending += rest.first(end);
                    line(pending);
                    pending.clear();
                }
                rest = rest.sliced(end + 1);
            }
        }
        if (go && !pending.isEmpty())
            line(pending); // the last line, without a line end
        // Still first means no line was handled, so opening() never had the chance to set an
        // error.
        if (first && !m_file.isEfd && m_file.error.isEmpty())
            m_file.error = QStringLiteral("Arquivo vazio.");
        countsByType();
        return std::move(m_file);
    }

private:
    // The fields between the bars, by a plain scan (fields are a few bytes each).
    bool split(QByteArrayView text, Fields& f) {
        // Both outer bars are required, and two bytes at least, so that a lone bar is not taken as
        // both.
        if (text.size() < 2 || !text.startsWith('|') || !text.endsWith('|'))
            return false;
        const char* at = text.data() + 1;
        const char* const end = text.data() + text.size() - 1;
        f.count = 0;
        for (;;) {
            // A further field would not fit the array, so the line is refused as a whole.
            if (f.count == kMaxFields)
                return false;
            const char* bar = at;
            while (bar != end && *bar != '|')
                ++bar;
            // The outer bars bound no extra fields: "|9999|120|" gives two, "9999" and "120",
            // while "||" gives one empty field.
            f.at[static_cast<std::size_t>(f.count++)] = QByteArrayView(at, bar - at);
            if (bar == end)
                return true;
            at = bar + 1;
        }
    }

    bool opening(QByteArrayView text) {
        Fields f;
        // Nine fields are needed because UF is read from index 8; further ones are allowed.
        if (!split(text, f) || f[0] != "0000" || f.count < 9) {
            m_file.error = QStringLiteral("Não é um arquivo EFD ICMS/IPI: a primeira linha não é um registro 0000.");
            return false;
        }
        count(f[0]);
        Header& h = m_file.header;
        try {
            // Both dates must be readable before isEfd is set, so a file marked as EFD always has
            // a valid period.
            h.start = date(f[3], "DT_INI");
            h.end = date(f[4], "DT_FIN");
        } catch (const FieldError& e) {
            m_file.error = QStringLiteral("Não é um arquivo EFD ICMS/IPI legível: registro 0000, %1.").arg(e.message);
            return false;
        }
        h.line = m_file.lines;
        h.version = QString::fromLatin1(f[1]);
        h.companyName = decoded(f[5]);
        h.cnpj = QString::fromLatin1(f[6].isEmpty() ? f[7] : f[6]);
        h.uf = QString::fromLatin1(f[8]);
        m_file.isEfd = true;
        return true;
    }

    // Counts a line of a readable type: by type (in a small table, the file's map at the end) and
    // by block.
    void count(QByteArrayView type) {
        // Remembered for later lines without a readable type, which are counted in this block.
        m_block = type[0];
        std::uint32_t code = 0;
        // Packs the four bytes into one number, so "C190" becomes 0x43313930 and finding its
        // counter is an integer comparison instead of a map lookup by text.
        for (char c : type)
            code = code << 8 | static_cast<unsigned char>(c);
        auto found = std::find_if(m_types.begin(), m_types.end(), [code](const auto& t) { return t.first == code; });
        if (found == m_types.end())
            found = m_types.insert(m_types.end(), {code, 0});
        ++found->second;
        ++m_file.linesByBlock[m_block];
    }

    void countsByType() {
        for (const auto& [code, n] : m_types) {
            // Undoes the packing of count(), highest byte first, so the bytes come back in their
            // written order.
            const char text[4] = {static_cast<char>(code >> 24), static_cast<char>(code >> 16),
                                  static_cast<char>(code >> 8), static_cast<char>(code)};
            m_file.linesByType[QByteArray(text, 4)] = n;
        }
    }

    void bad(const QString& reason) { m_file.badLines.push_back({m_file.lines, reason}); }

    // One line after the first; false after the 9999 line.
    bool take(QByteArrayView text) {
        Fields& f = m_fields;
        if (!split(text, f)) {
            // An unreadable line still takes part in the block's count, as it does in the file's,
            // because the declared totals are compared with lines as they stand.
            ++m_file.linesByBlock[m_block];
            bad(text.isEmpty() ? QStringLiteral("Linha vazia.")
                               : QStringLiteral("Linha sem o separador \"|\" no início e no fim."));
            return true;
        }
        const QByteArrayView type = f[0];
        if (!isRecordType(type)) {
            ++m_file.linesByBlock[m_block];
            bad(QStringLiteral("Tipo de registro ilegível: \"%1\".").arg(shown(type)));
            return true;
        }
        count(type);
        try {
            // The line is already counted, so a bad field loses its content but not its place in
            // the totals.
            return record(type, f);
        } catch (const FieldError& e) {
            if (type == "C100")
                m_current = nullptr;
            bad(QStringLiteral("Registro %1: %2.").arg(QString::fromLatin1(type), e.message));
            return true;
        }
    }

    void expectFields(const Fields& f, int least, int most) {
        if (f.count < least || f.count > most)
            throw FieldError{QStringLiteral("%1 campos, o leiaute pede %2").arg(f.count).arg(least)};
    }

    bool record(QByteArrayView type, const Fields& f) {
        // C1xx lines other than C100 belong to the document before them and must leave m_current
        // alone. Any other record ends that document, so a stray child later on is not attached to
        // it.
        if (type.startsWith('C') && type != "C100" && type.startsWith("C1")) {
            child(type, f);
            return true;
        }
        m_current = nullptr;
        if (type == "C100") {
            c100(f);
        } else if (type.endsWith("990")) {
            expectFields(f, 2, 2);
            // integer() runs before push_back, so an unreadable count adds a bad line and no
            // declared count.
            m_file.blockCounts.push_back({m_file.lines, type.first(1).toByteArray(), integer(f[1], "QTD_LIN")});
        } else if (type == "9900") {
            expectFields(f, 3, 3);
            m_file.typeCounts.push_back({m_file.lines, f[1].toByteArray(), integer(f[2], "QTD_REG_BLC")});
        } else if (type == "9999") {
            expectFields(f, 2, 2);
            m_file.total = {m_file.lines, type.toByteArray(), integer(f[1], "QTD_LIN")};
            return false;
        }
        return true;
    }

    void c100(const Fields& f) {
        using namespace c100;
        // Cleared before the field count is checked: the C113 lines after a malformed C100 must
        // not be credited to the previous NF-e.
        m_nfeKey.clear();
        m_nfeNumber = -1;
        expectFields(f, FieldCount, FieldCount);
        // The enum numbers fields from 1 while split() stores them from 0; VL_DOC, field 12, is at
        // f[11].
        const auto at = [&f](int field) { return f[field - 1]; };
        if (at(COD_MOD) != "65") {
            if (at(COD_MOD) == "55") { // its C113 may reference NFC-e
                m_nfeKey = QString::fromLatin1(at(CHV_NFE));
                m_nfeNumber = isDigits(at(NUM_DOC)) ? integer(at(NUM_DOC), "NUM_DOC") : -1;
            }
            // Other models are not kept as documents. m_current stays null, so their C190 lines
            // are passed over.
            return;
        }
        C100 r;
        r.line = m_file.lines;
        // Records presence apart from value, since an empty amount and "0" both parse to zero. The
        // highest field number, 29, fits the 32 bits.
        for (int i = 1; i <= FieldCount; ++i)
            if (!at(i).isEmpty())
                r.filled |= 1u << i;
        r.indOper = static_cast<int>(integer(at(IND_OPER), "IND_OPER"));
        r.indEmit = static_cast<int>(integer(at(IND_EMIT), "IND_EMIT"));
        r.model = 65;
        r.situation = static_cast<int>(integer(at(COD_SIT), "COD_SIT"));
        r.seriesText = m_series(at(SER));
        // Both "1" and "001" give series 1, with the written form kept in seriesText. An unusable
        // series gives -1 and does not reject the document.
        r.series = isDigits(at(SER)) && at(SER).size() <= 3 ? static_cast<int>(integer(at(SER), "SER")) : -1;
        r.number = integer(at(NUM_DOC), "NUM_DOC");
        r.key = QString::fromLatin1(at(CHV_NFE));
        if (!at(DT_DOC).isEmpty())
            r.date = date(at(DT_DOC), "DT_DOC");
        // The date is not kept; it is parsed only so that an unreadable one makes the line a bad
        // line.
        if (!at(DT_E_S).isEmpty())
            date(at(DT_E_S), "DT_E_S");
        static const int kAmounts[] = {VL_DOC,    VL_DESC,    VL_ABAT_NT, VL_MERC,       VL_FRT,     VL_SEG,
                                       VL_OUT_DA, VL_BC_ICMS, VL_ICMS,    VL_BC_ICMS_ST, VL_ICMS_ST, VL_IPI,
                                       VL_PIS,    VL_COFINS,  VL_PIS_ST,  VL_COFINS_ST};
        for (int field : kAmounts)
            r.value[field] = amount(at(field), kNames[field]);
        // Stored only after every field has been read, so a C100 that throws leaves no half-filled
        // document.
        m_file.documents.push_back(std::move(r));
        // Points into the vector, so it holds only until the next push_back, and that one sets it
        // again.
        m_current = &m_file.documents.back();
    }

    void child(QByteArrayView type, const Fields& f) {
        // Handled before the m_current test, because the NF-e that makes the reference is not a
        // kept document and m_current is null then.
        if (type == "C113") {
            expectFields(f, 10, 10);
            if (f[4] == "65")
                m_file.references.push_back(
                    {m_file.lines, QString::fromLatin1(f[9]),
                     isDigits(f[5]) && f[5].size() <= 3 ? static_cast<int>(integer(f[5], "SER")) : -1,
                     integer(f[7], "NUM_DOC"), m_nfeKey, m_nfeNumber});
            return;
        }
        // Children of a C100 that was not kept, or could not be read, have been counted and need
        // nothing more.
        if (!m_current)
            return;
        if (type != "C190") {
            m_current->otherChildren.push_back(m_file.lines);
            return;
        }
        // The twelfth field is optional and is not read.
        expectFields(f, 11, 12);
        C190 t;
        t.line = m_file.lines;
        t.cst = m_cst(f[1]);
        t.cfop = m_cfop(f[2]);
        t.rate = amount(f[3], "ALIQ_ICMS");
        t.operation = amount(f[4], "VL_OPR");
        t.base = amount(f[5], "VL_BC_ICMS");
        t.icms = amount(f[6], "VL_ICMS");
        t.baseSt = amount(f[7], "VL_BC_ICMS_ST");
        t.icmsSt = amount(f[8], "VL_ICMS_ST");
        t.reducedBase = amount(f[9], "VL_RED_BC");
        t.ipi = amount(f[10], "VL_IPI");
        // Added last, so a C190 with a bad amount is left out whole while its document and sibling
        // lines stay.
        m_current->totals.push_back(std::move(t));
    }

    EfdFile m_file;
    Fields m_fields; // the fields of the line being read
    Interned m_series, m_cst, m_cfop;
    std::vector<std::pair<std::uint32_t, int>> m_types; // record type (4 bytes) -> lines
    char m_block = '0';
    C100* m_current = nullptr; // the model-65 C100 whose children follow
    QString m_nfeKey;          // the NF-e C100 whose C113 follow
    std::int64_t m_nfeNumber = -1;
};

} // namespace

EfdFile readEfd(QIODevice& device) {
    return Reader().read(device);
}

EfdFile readEfdFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives a default EfdFile, with isEfd false, plus the error;
    // callers need only one test for both kinds of failure.
    if (!file.open(QIODevice::ReadOnly)) {
        EfdFile out;
        out.error = QStringLiteral("Não foi possível abrir o arquivo EFD %1 (%2).").arg(path, file.errorString());
        return out;
    }
    return readEfd(file);
}

std::vector<CountProblem> countProblems(const EfdFile& file) {
    std::vector<CountProblem> out;
    if (!file.isEfd)
        return out;
    for (const DeclaredCount& c : file.blockCounts) {
        const auto found = file.linesByBlock.find(c.type[0]);
        // The closing line counts itself: a block of 0000, 0001 and 0990 has 3 lines, and 0990
        // must declare 3.
        const int counted = found == file.linesByBlock.end() ? 0 : found->second;
        if (counted != c.count)
            out.push_back({c.line, QStringLiteral("Bloco %1: o registro %2 declara %3 linhas, o bloco tem %4.")
                                       .arg(QString::fromLatin1(c.type), QString::fromLatin1(c.type + "990"))
                                       .arg(c.count)
                                       .arg(counted)});
    }
    std::map<QByteArray, bool> declared;
    for (const DeclaredCount& c : file.typeCounts) {
        // Marked even when the count is wrong, so that one type is not reported a second time as
        // having no 9900 line.
        declared[c.type] = true;
        const auto found = file.linesByType.find(c.type);
        const int counted = found == file.linesByType.end() ? 0 : found->second;
        if (counted != c.count)
            out.push_back({c.line, QStringLiteral("Registro %1: o 9900 declara %2 linhas, o arquivo tem %3.")
                                       .arg(QString::fromLatin1(c.type))
                                       .arg(c.count)
                                       .arg(counted)});
    }
    // Without a single readable 9900 line this check is skipped, or each type in the file would be
    // reported.
    if (!file.typeCounts.empty())
        for (const auto& [type, counted] : file.linesByType)
            if (!declared.count(type))
                out.push_back({0, QStringLiteral("Registro %1: %2 linhas e nenhuma linha 9900 que as conte.")
                                      .arg(QString::fromLatin1(type))
                                      .arg(counted)});
    if (file.total.line == 0)
        out.push_back({0, QStringLiteral("O arquivo não tem o registro 9999 (total de linhas).")});
    else if (file.total.count != file.lines)
        out.push_back({file.total.line, QStringLiteral("O registro 9999 declara %1 linhas, o arquivo tem %2.")
                                            .arg(file.total.count)
                                            .arg(file.lines)});
    return out;
}

} // namespace efd
