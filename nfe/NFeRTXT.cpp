#include "nfe/NFeRTXT.h"

#include "nfe/NFeError.h"
#include "nfe/NotasFiscais.h"
#include "nfe/TxtLayouts.h"
#include "util/Cp1252.h"
#include "util/NativeFile.h"

#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>

namespace {

const QChar kSecao(0x00A7);  // "§", marks a prepared line or row
const QChar kFimTag(0x00A8); // "¨", closes a tag in a layout row
const QChar kBarra(u'|');

bool isBlank(QChar c) {
    return c.unicode() <= 32;
}

QStringView trimLeft(QStringView s) {
    qsizetype i = 0;
    while (i < s.size() && isBlank(s[i]))
        ++i;
    return s.mid(i);
}

QStringView trimBlanks(QStringView s) {
    s = trimLeft(s);
    qsizetype n = s.size();
    while (n > 0 && isBlank(s[n - 1]))
        --n;
    return s.left(n);
}

// Splits at CR, LF or CR LF; a final line break makes no extra line.
QStringList splitLines(QStringView text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c != u'\r' && c != u'\n')
            continue;
        lines << text.mid(start, i - start).toString();
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines << text.mid(start).toString();
    return lines;
}

// The header test on line 1. Letter case counts.
template <typename View, typename Pattern>
bool headerMatches(View line, Pattern notaFiscal, Pattern notaEspacoFiscal, Pattern notaFiscalBarra) {
    return line.startsWith(notaFiscal) || line.startsWith(notaEspacoFiscal) || line.contains(notaFiscalBarra);
}

// "§" + the row after its first ">", blanks trimmed, in upper case (the rows are upper case already).
QString prepareRow(QStringView row) {
    const qsizetype gt = row.indexOf(u'>');
    return kSecao + trimBlanks(row.mid(gt + 1)).toString();
}

// The record ID of a prepared row or line: the text between its leading "§" and its first "|".
QString idOfPrepared(const QString& prepared) {
    const qsizetype bar = prepared.indexOf(kBarra);
    return prepared.mid(1, bar < 0 ? -1 : bar - 1);
}

// The records whose fields the reader reads: the version line and the records with a handler.
bool isReadRecord(QStringView id) {
    static constexpr std::array<QStringView, 8> ids{u"A", u"B", u"C", u"C02", u"C02A", u"H", u"I", u"W02"};
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The number of fields of a line (without its preparation): the bars after the ID, a final bar
// closing the last field rather than opening an empty one. Blanks after the final bar are no field.
int fieldCount(QStringView line) {
    qsizetype n = line.size();
    while (n > 0 && isBlank(line[n - 1]))
        --n;
    line = line.left(n);
    const qsizetype bars = line.count(kBarra);
    return static_cast<int>(line.endsWith(kBarra) ? bars - 1 : bars);
}

} // namespace

// The prepared rows of a version and, for each record ID, the first row that holds "§" + ID + "|".
// A prepared row holds "§" only at its start, so that row is the first one starting with it.
// `candidates` holds those rows followed by the prepared later rows (TxtLayouts::LaterRows); for
// each record the reader reads, `rowOfCount` gives the candidate to read a line of n fields with:
// the table's row when n is its field count, else the later row of n fields.
struct TNFeRTXT::LayoutPreparado {
    QStringList rows;
    QStringList candidates;
    QHash<QString, int> rowOfId;
    QHash<QString, QHash<int, int>> rowOfCount;

    int rowFor(const QString& id, int campos) const {
        const auto byCount = rowOfCount.constFind(id);
        return byCount == rowOfCount.cend() ? -1 : byCount->value(campos, -1);
    }
};

namespace {

TNFeRTXT::LayoutPreparado prepareLayout(const char* versao) {
    TNFeRTXT::LayoutPreparado layout;
    const QString v = QString::fromLatin1(versao);
    for (const QString& row : splitLines(TNFeRTXT::CarregarLayoutTXT(v))) {
        const QString prepared = prepareRow(row);
        const QString id = idOfPrepared(prepared);
        const int index = static_cast<int>(layout.rows.size());
        if (!id.isEmpty() && prepared.contains(kBarra) && !layout.rowOfId.contains(id)) {
            layout.rowOfId.insert(id, index);
            if (isReadRecord(id))
                layout.rowOfCount[id].insert(static_cast<int>(prepared.count(kBarra)), index);
        }
        layout.rows << prepared;
    }
    layout.candidates = layout.rows;
    for (const QString& row : TxtLayouts::LaterRows(v)) {
        const QString prepared = prepareRow(row.toUpper());
        const QString id = idOfPrepared(prepared);
        QHash<int, int>& byCount = layout.rowOfCount[id];
        const int campos = static_cast<int>(prepared.count(kBarra));
        if (!byCount.contains(campos)) // the table's row comes first
            byCount.insert(campos, static_cast<int>(layout.candidates.size()));
        layout.candidates << prepared;
    }
    return layout;
}

// The prepared layouts of the four versions, built once (thread-safe) and never changed.
const TNFeRTXT::LayoutPreparado& preparedLayout(const QString& versao) {
    // Built once and never destroyed (see TxtLayouts::Rows).
    static const auto* const tables = new std::array<TNFeRTXT::LayoutPreparado, 4>{
        prepareLayout("1.10"), prepareLayout("2.00"), prepareLayout("3.10"), prepareLayout("4.00")};
    static const auto* const none = new TNFeRTXT::LayoutPreparado;
    static constexpr std::array<QStringView, 4> names{u"1.10", u"2.00", u"3.10", u"4.00"};
    for (std::size_t t = 0; t < names.size(); ++t)
        if (versao == names[t])
            return (*tables)[t];
    return *none;
}

// The document identifier of the version line: its second field (from character 8 up to the next
// bar), blanks trimmed, as the Id attribute of the same document's XML holds it.
QString identifier(const QString& versionLine) {
    QStringView id = QStringView(versionLine).mid(qMin<qsizetype>(7, versionLine.size()));
    const qsizetype bar = id.indexOf(kBarra);
    return trimBlanks(bar < 0 ? id : id.left(bar)).toString();
}

// The text after the n-th "|" of a record up to the next "|"; for n = 0 the text before the
// first "|"; empty when the record has fewer fields.
QString fieldAt(const QString& registro, int n) {
    qsizetype pos = -1;
    for (int k = 0; k < n; ++k) {
        pos = registro.indexOf(kBarra, pos + 1);
        if (pos < 0)
            return {};
    }
    const qsizetype end = registro.indexOf(kBarra, pos + 1);
    return registro.mid(pos + 1, end < 0 ? -1 : end - pos - 1);
}

int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// "&#x...;" at the start of s: the number of characters it spans and its code point, or 0.
qsizetype hexReference(QStringView s, char32_t& codePoint) {
    if (!s.startsWith(u"&#x"))
        return 0;
    const qsizetype semi = s.indexOf(u';', 3);
    if (semi <= 3)
        return 0;
    char32_t cp = 0;
    for (qsizetype i = 3; i < semi; ++i) {
        const int h = hexValue(s[i]);
        if (h < 0)
            return 0;
        cp = cp > 0x10FFFF ? cp : cp * 16 + char32_t(h); // past the last code point it stays invalid
    }
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    codePoint = cp;
    return semi + 1;
}

// Replaces the five named references and the hexadecimal references by their characters.
QString decodeReferences(QStringView s) {
    static constexpr std::array<std::pair<QStringView, QChar>, 5> named{
        {{u"&amp;", u'&'}, {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&quot;", u'"'}, {u"&#39;", u'\''}}};
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size();) {
        if (s[i] != u'&') {
            out += s[i++];
            continue;
        }
        const QStringView rest = s.mid(i);
        qsizetype used = 0;
        for (const auto& [ref, ch] : named) {
            if (rest.startsWith(ref)) {
                out += ch;
                used = ref.size();
                break;
            }
        }
        char32_t cp = 0;
        if (used == 0 && (used = hexReference(rest, cp)) > 0)
            out += QString::fromUcs4(&cp, 1);
        if (used == 0) {
            out += s[i];
            used = 1;
        }
        i += used;
    }
    return out;
}

QString textValue(QStringView valor) {
    static constexpr QStringView cdataStart = u"<![CDATA[";
    static constexpr QStringView cdataEnd = u"]]>";
    QString v;
    if (valor.contains(cdataStart)) {
        v = valor.toString();
        v.remove(v.indexOf(cdataStart), cdataStart.size());
        const qsizetype end = v.indexOf(cdataEnd);
        if (end >= 0)
            v.remove(end, cdataEnd.size());
    } else {
        v = decodeReferences(valor);
    }
    return trimBlanks(v).toString();
}

// "0" followed by the value trimmed, "," read as ".", all separators but the last dropped.
QString decimalText(QStringView valor) {
    QString t = QLatin1Char('0') + trimBlanks(valor).toString();
    t.replace(u',', u'.');
    const qsizetype last = t.lastIndexOf(u'.');
    for (qsizetype i = last - 1; i >= 0; --i)
        if (t[i] == u'.')
            t.remove(i, 1);
    return t;
}

// Reads `len` digits at 1-based position `from`; false when one is missing or not a digit.
bool digitsAt(QStringView v, int from, int len, int& out) {
    if (v.size() < from - 1 + len)
        return false;
    out = 0;
    for (int i = from - 1; i < from - 1 + len; ++i) {
        const char16_t c = v[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        out = out * 10 + (c - u'0');
    }
    return true;
}

std::optional<TDateTime> dateTimeValue(TpcnTipoCampo tipo, QStringView v) {
    int y = 1899, mo = 12, d = 30, h = 0, mi = 0, s = 0;
    if (tipo == tcDat || tipo == tcDatHor) {
        if (!digitsAt(v, 1, 4, y) || !digitsAt(v, 6, 2, mo) || !digitsAt(v, 9, 2, d))
            return std::nullopt;
    }
    if (tipo == tcDatHor && (!digitsAt(v, 12, 2, h) || !digitsAt(v, 15, 2, mi) || !digitsAt(v, 18, 2, s)))
        return std::nullopt;
    if (tipo == tcHor && (!digitsAt(v, 1, 2, h) || !digitsAt(v, 4, 2, mi) || !digitsAt(v, 7, 2, s)))
        return std::nullopt;
    return dt::encode(y, mo, d, h, mi, s);
}

std::optional<std::int32_t> integerValue(QStringView v) {
    std::int64_t n = 0;
    for (QChar c : v) {
        const char16_t u = c.unicode();
        if (u < u'0' || u > u'9')
            continue;
        n = n * 10 + (u - u'0');
        if (n > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
    }
    return static_cast<std::int32_t>(n);
}

int versionCode(const QString& versao) {
    return static_cast<int>(std::lround(versao.toDouble() * 100));
}

} // namespace

TNFeRTXT::TNFeRTXT(TNFe& nfe) : m_nfe(nfe) {}

const QStringList& TNFeRTXT::ConteudoArquivo() {
    if (!m_linhasProntas) {
        m_conteudo = splitLines(decodificar(QByteArrayView(m_bytes).sliced(m_inicio)));
        m_linhasProntas = true;
        m_bytes.clear();
    }
    return m_conteudo;
}

bool TNFeRTXT::CarregarArquivo(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() || info.isDir())
        return false;
    QByteArray bytes;
    const nativefile::ReadResult read =
        nativefile::readRegularFile(nativefile::fromText(path), kDefaultMaxDocumentFileSize, bytes);
    if (read.status != nativefile::ReadStatus::Ok)
        throw NFeError(QStringLiteral("Não foi possível abrir o arquivo ") + path + QStringLiteral(": ") +
                       nativefile::reasonText(read, kDefaultMaxDocumentFileSize));
    CarregarConteudo(bytes);
    return true;
}

void TNFeRTXT::CarregarConteudo(const QByteArray& bytes) {
    m_bytes = bytes;
    m_conteudo.clear();
    m_linhasProntas = false;
    m_codificacao = Codificacao::Ansi;
    m_inicio = 0;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        m_codificacao = Codificacao::Utf8;
        m_inicio = 3;
    } else if (bytes.startsWith("\xFF\xFE")) {
        m_codificacao = Codificacao::Utf16LE;
        m_inicio = 2;
    } else if (bytes.startsWith("\xFE\xFF")) {
        m_codificacao = Codificacao::Utf16BE;
        m_inicio = 2;
    }
}

QString TNFeRTXT::decodificar(QByteArrayView bytes) const {
    switch (m_codificacao) {
    case Codificacao::Ansi:
        return cp1252::decode(bytes);
    case Codificacao::Utf8:
        return QStringDecoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless).decode(bytes);
    case Codificacao::Utf16LE:
        return QStringDecoder(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless).decode(bytes);
    case Codificacao::Utf16BE:
        return QStringDecoder(QStringConverter::Utf16BE, QStringConverter::Flag::Stateless).decode(bytes);
    }
    return {};
}

// The header test on line 1, without a line: false. For single-byte and UTF-8 text the test runs
// on the bytes of line 1 (its patterns are ASCII), so a declined file is never decoded.
bool TNFeRTXT::cabecalhoValido() {
    const bool bytewise =
        !m_linhasProntas && (m_codificacao == Codificacao::Ansi || m_codificacao == Codificacao::Utf8);
    if (!bytewise) {
        const QStringList& linhas = ConteudoArquivo();
        return !linhas.isEmpty() && headerMatches(QStringView(linhas.front()), QStringView(u"NOTAFISCAL"),
                                                  QStringView(u"NOTA FISCAL"), QStringView(u"NOTAFISCAL|"));
    }
    const QByteArrayView rest = QByteArrayView(m_bytes).sliced(m_inicio);
    if (rest.isEmpty())
        return false;
    // Line 1 ends at the first CR or LF (an XML file is often one long line: memchr keeps it cheap).
    const std::string_view bytes(rest.data(), static_cast<std::size_t>(rest.size()));
    std::string_view line = bytes.substr(0, bytes.find('\n'));
    line = line.substr(0, line.find('\r'));
    return line.starts_with("NOTAFISCAL") || line.starts_with("NOTA FISCAL") ||
           line.find("NOTAFISCAL|") != std::string_view::npos;
}

bool TNFeRTXT::LerTxt() {
    if (!cabecalhoValido())
        return false;
    const QStringList& linhas = ConteudoArquivo();
    if (linhas.size() < 2)
        return false;
    const QString versao = linhas[1].mid(2, 4);
    if (!VERSOES_VALIDAS_LAYOUT_TXT.contains(QString(kBarra + versao + kBarra)))
        return false;
    const LayoutPreparado& layout = preparedLayout(versao);
    m_layout = layout.rows;
    m_layoutPreparado = &layout;
    m_versao = versionCode(versao);
    m_nfe.infNFe.ID = identifier(linhas[1]);
    for (QString& linha : m_conteudo)
        linha = kSecao + linha + kBarra;
    m_nfe.infNFe.Versao = versao.toDouble();
    for (qsizetype i = 1; i < m_conteudo.size(); ++i)
        LerRegistro(m_conteudo[i]);
    return true;
}

void TNFeRTXT::LerRegistro(const QString& linha) {
    m_registro = linha;
    m_id = idOfPrepared(linha).toUpper();
    m_linhaLayout = -1;
    if (m_id.isEmpty())
        return;
    if (!isReadRecord(m_id)) {
        m_linhaLayout = m_layoutPreparado ? m_layoutPreparado->rowOfId.value(m_id, -1) : -1;
        return;
    }
    // The row that fits the line's field count; a count no row of the record has would read the
    // fields from the wrong positions, so it stops the reading.
    QStringView original(linha);
    if (original.startsWith(kSecao))
        original = original.mid(1);
    if (original.endsWith(kBarra))
        original.chop(1);
    const int campos = fieldCount(original);
    m_linhaLayout = m_layoutPreparado ? m_layoutPreparado->rowFor(m_id, campos) : -1;
    if (m_linhaLayout < 0)
        throw NFeError(QStringLiteral("Erro ao ler o registro ") + m_id +
                       QStringLiteral(". Quantidade de campos inválida = ") + QString::number(campos));
    if (m_id == u"B")
        LerB();
    else if (m_id == u"C")
        LerC();
    else if (m_id == u"C02")
        LerC02(QStringLiteral("CNPJ"));
    else if (m_id == u"C02A")
        LerC02(QStringLiteral("CPF"));
    else if (m_id == u"H")
        LerH();
    else if (m_id == u"I")
        LerI();
    else if (m_id == u"W02")
        LerW02();
    // A (the version line): its version and identifier are taken before the records are read.
}

int TNFeRTXT::LocalizarPosicaoTAG(const QString& tag, const QString& linhaLayout) {
    const QString procura = kBarra + trimBlanks(tag).toString().toUpper() + kFimTag;
    const qsizetype pos = linhaLayout.indexOf(procura);
    if (pos < 0)
        return 0;
    return static_cast<int>(QStringView(linhaLayout).left(pos + 1).count(kBarra));
}

QString TNFeRTXT::RetornarConteudoTag(const QString& tag) const {
    const int n = m_linhaLayout < 0 ? 0 : LocalizarPosicaoTAG(tag, m_layoutPreparado->candidates[m_linhaLayout]);
    return fieldAt(m_registro, n);
}

void TNFeRTXT::erroCampo(const QString& tag, const QString& conteudo) const {
    throw NFeError(QStringLiteral("Erro ao ler o campo ") + tag + QStringLiteral(". Conteúdo inválido = ") + conteudo);
}

TValorCampo TNFeRTXT::LerCampo(TpcnTipoCampo tipo, const QString& tag) const {
    const QString campo = RetornarConteudoTag(tag);
    QStringView v = trimLeft(campo);
    if (v.startsWith(kSecao))
        v = {};
    switch (tipo) {
    case tcStr:
        return textValue(v);
    case tcEsp:
        return v.toString();
    case tcInt:
        if (const auto n = integerValue(v))
            return *n;
        break;
    case tcDe2:
    case tcDe4:
        if (const auto a = Amount::parse(decimalText(v)))
            return *a;
        break;
    case tcDat:
    case tcDatHor:
    case tcHor:
        if (v.isEmpty())
            return TDateTime(0);
        if (const auto d = dateTimeValue(tipo, v))
            return *d;
        break;
    }
    erroCampo(tag, campo);
}

QString TNFeRTXT::CarregarLayoutTXT(const QString& versao) {
    QString texto;
    for (const QString& row : TxtLayouts::Rows(versao))
        texto += row.toUpper() + QStringLiteral("\r\n");
    return texto;
}

QString TNFeRTXT::texto(const QString& tag) const {
    return std::get<QString>(LerCampo(tcStr, tag));
}

// A code of the NF-e standard: read as text; its conversion never fails, and the model holds none.
void TNFeRTXT::codigo(const QString& tag) const {
    texto(tag);
}

std::int32_t TNFeRTXT::inteiro(const QString& tag) const {
    return std::get<std::int32_t>(LerCampo(tcInt, tag));
}

Amount TNFeRTXT::valor(const QString& tag) const {
    return std::get<Amount>(LerCampo(tcDe4, tag));
}

double TNFeRTXT::real(const QString& tag) const {
    const QString campo = RetornarConteudoTag(tag);
    QStringView v = trimLeft(campo);
    if (v.startsWith(kSecao))
        v = {};
    bool ok = false;
    const double d = decimalText(v).toDouble(&ok);
    if (!ok || !std::isfinite(d))
        erroCampo(tag, campo);
    return d;
}

TDateTime TNFeRTXT::data(TpcnTipoCampo tipo, const QString& tag) const {
    return std::get<TDateTime>(LerCampo(tipo, tag));
}

using namespace Qt::StringLiterals;

void TNFeRTXT::LerB() {
    TIde& ide = m_nfe.Ide;
    inteiro(u"cUF"_s);
    inteiro(u"cNF"_s);
    texto(u"natOp"_s);
    if (m_versao < 400)
        codigo(u"indPag"_s);
    inteiro(u"mod"_s);
    inteiro(u"serie"_s);
    ide.nNF = inteiro(u"nNF"_s);
    if (m_versao < 310) {
        data(tcDat, u"dEmi"_s);
        data(tcDat, u"dSaiEnt"_s);
        data(tcHor, u"hSaiEnt"_s);
    } else {
        data(tcDatHor, u"dhEmi"_s);
        data(tcDatHor, u"dhSaiEnt"_s);
        data(tcDat, u"dPrevEntrega"_s); // later 4.00 rows only
    }
    codigo(u"tpNF"_s);
    codigo(u"idDest"_s);
    inteiro(u"cMunFG"_s);
    inteiro(u"cMunFGIBS"_s); // later 4.00 rows only
    codigo(u"tpImp"_s);
    codigo(u"tpEmis"_s);
    inteiro(u"cDV"_s);
    codigo(u"tpAmb"_s);
    codigo(u"finNFe"_s);
    codigo(u"tpNFDebito"_s);  // later 4.00 rows only
    codigo(u"tpNFCredito"_s); // later 4.00 rows only
    codigo(u"indFinal"_s);
    codigo(u"indPres"_s);
    codigo(u"indIntermed"_s); // later 4.00 rows only
    codigo(u"procEmi"_s);
    texto(u"verProc"_s);
    data(tcDatHor, u"dhCont"_s);
    texto(u"xJust"_s);
}

void TNFeRTXT::LerC() {
    TEmit& emitente = m_nfe.Emit;
    emitente.xNome = texto(u"xNome"_s);
    for (const QString& tag : {u"xFant"_s, u"IE"_s, u"IEST"_s, u"IM"_s, u"CNAE"_s})
        texto(tag);
    codigo(u"CRT"_s);
    emitente.CNPJCPF = texto(u"CNPJ"_s);
    if (emitente.CNPJCPF.isEmpty())
        emitente.CNPJCPF = texto(u"CPF"_s);
}

// C02 (tag CNPJ) and C02A (tag CPF): the first that gives a value wins.
void TNFeRTXT::LerC02(const QString& tag) {
    if (m_nfe.Emit.CNPJCPF.isEmpty())
        m_nfe.Emit.CNPJCPF = texto(tag);
}

void TNFeRTXT::LerH() {
    m_nfe.Det.New(); // its item number is the item count, which the model does not keep
    texto(u"infAdProd"_s);
}

void TNFeRTXT::LerI() {
    if (m_nfe.Det.Count() == 0)
        throw NFeError(u"Registro I sem item (H) anterior"_s);
    TProd& prod = m_nfe.Det.Items(m_nfe.Det.Count() - 1).Prod;
    for (const QString& tag : {u"cProd"_s, u"cEAN"_s, u"xProd"_s, u"NCM"_s, u"EXTIPI"_s})
        texto(tag);
    prod.CFOP = std::get<QString>(LerCampo(tcEsp, u"CFOP"_s));
    texto(u"uCom"_s);
    valor(u"qCom"_s);
    real(u"vUnCom"_s);
    prod.vProd = valor(u"vProd"_s);
    texto(u"cEANTrib"_s);
    texto(u"uTrib"_s);
    valor(u"qTrib"_s);
    real(u"vUnTrib"_s);
    valor(u"vFrete"_s);
    valor(u"vSeg"_s);
    prod.vDesc = valor(u"vDesc"_s);
    valor(u"vOutro"_s);
    codigo(u"indTot"_s);
    for (const QString& tag : {u"xPed"_s, u"nItemPed"_s, u"nFCI"_s})
        texto(tag);
    if (m_versao >= 400) {
        codigo(u"indEscala"_s);
        texto(u"CNPJFab"_s);
        texto(u"cBenef"_s);
    }
}

void TNFeRTXT::LerW02() {
    TICMSTot& tot = m_nfe.Total.ICMSTot;
    // vFCPUFDest to vICMSUFRemet and the single-phase totals (qBCMono to vICMSMonoRet) are in the
    // later 4.00 rows only.
    for (const QString& tag :
         {u"vBC"_s, u"vICMS"_s, u"vICMSDeson"_s, u"vFCPUFDest"_s, u"vICMSUFDest"_s, u"vICMSUFRemet"_s, u"vFCP"_s,
          u"vBCST"_s, u"vST"_s, u"vFCPST"_s, u"vFCPSTRet"_s, u"qBCMono"_s, u"vICMSMono"_s, u"qBCMonoReten"_s,
          u"vICMSMonoReten"_s, u"qBCMonoRet"_s, u"vICMSMonoRet"_s}) {
        valor(tag);
    }
    tot.vProd = valor(u"vProd"_s);
    valor(u"vFrete"_s);
    valor(u"vSeg"_s);
    tot.vDesc = valor(u"vDesc"_s);
    for (const QString& tag : {u"vII"_s, u"vIPI"_s, u"vIPIDevol"_s, u"vPIS"_s, u"vCOFINS"_s, u"vOutro"_s})
        valor(tag);
    tot.vNF = valor(u"vNF"_s);
    valor(u"vTotTrib"_s);
}
