#pragma once

#include "nfe/NFe.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <variant>

// Kinds of field conversion of the TXT layout reader.
enum TpcnTipoCampo { tcStr, tcEsp, tcInt, tcDe2, tcDe4, tcDat, tcDatHor, tcHor };

// A converted field: text (tcStr, tcEsp), integer (tcInt), amount (tcDe2, tcDe4) or date-time
// (tcDat, tcDatHor, tcHor; 0 for an empty field).
using TValorCampo = std::variant<QString, std::int32_t, Amount, TDateTime>;

// Reads an NF-e written in the TXT layout (one record per line, fields separated by "|") into a
// document. It decides from the first two lines whether the file is such a document; when it is
// not, LerTxt answers false and the document is untouched. A field that cannot be converted
// raises NFeError ("Erro ao ler o campo ..."), keeping what was stored before it.
//
// A record the reader reads (the version line A, B, C, C02, C02A, H, I, W02) is read through the
// row of its field count: the version's table row when the counts are equal, else the later row of
// that count (TxtLayouts::LaterRows). A count no row of the record has raises NFeError ("Erro ao
// ler o registro ID. Quantidade de campos inválida = n"), so no field is read from a wrong position.
//
// A reader serves one file. It holds no shared mutable state: readers may run on several threads
// at once (each on its own document).
class TNFeRTXT {
public:
    static constexpr QStringView VERSOES_VALIDAS_LAYOUT_TXT = u"|1.10|2.00|3.10|4.00|";

    explicit TNFeRTXT(TNFe& nfe);

    TNFe& NFe() const { return m_nfe; }
    // The lines of the loaded file (decoded on first use).
    const QStringList& ConteudoArquivo();
    // The prepared layout rows of the document's version (after LerTxt).
    const QStringList& LayoutArquivoTXT() const { return m_layout; }
    const QString& Registro() const { return m_registro; }
    const QString& ID() const { return m_id; }

    // False when no file of that name exists (the lines stay as they were); otherwise loads the
    // file's lines and answers true. Throws NFeError when the file exists but cannot be read.
    bool CarregarArquivo(const QString& path);
    // Loads file bytes already in memory. Decoding waits until the lines are needed, so a file
    // whose first line fails the header test is declined without decoding or splitting it.
    void CarregarConteudo(const QByteArray& bytes);
    // Recognises and reads the loaded lines; true when they were a TXT-layout document of an
    // accepted version and have been read into the document.
    bool LerTxt();

    // Reads one prepared line ("§" + line + "|") as a record.
    void LerRegistro(const QString& linha);
    // The raw text of the field of the current record that its row (chosen by the record's field
    // count) names `tag`.
    QString RetornarConteudoTag(const QString& tag) const;
    // The position (from 1) of `tag` in a prepared layout row; 0 when the row lacks it.
    static int LocalizarPosicaoTAG(const QString& tag, const QString& linhaLayout);
    // Converts the field `tag` of the current record; throws NFeError when it cannot.
    TValorCampo LerCampo(TpcnTipoCampo tipo, const QString& tag) const;
    // The layout rows of a version, each in upper case and followed by a line break; empty text
    // for a version outside VERSOES_VALIDAS_LAYOUT_TXT.
    static QString CarregarLayoutTXT(const QString& versao);

    // The prepared rows of a version, shared by all readers (defined with the reader).
    struct LayoutPreparado;

private:
    enum class Codificacao { Ansi, Utf8, Utf16LE, Utf16BE };

    bool cabecalhoValido();
    QString decodificar(QByteArrayView bytes) const;
    [[noreturn]] void erroCampo(const QString& tag, const QString& conteudo) const;

    QString texto(const QString& tag) const;
    void codigo(const QString& tag) const;
    std::int32_t inteiro(const QString& tag) const;
    Amount valor(const QString& tag) const;
    double real(const QString& tag) const;
    TDateTime data(TpcnTipoCampo tipo, const QString& tag) const;

    void LerB();
    void LerC();
    void LerC02(const QString& tag);
    void LerH();
    void LerI();
    void LerW02();

    TNFe& m_nfe;
    QByteArray m_bytes;
    Codificacao m_codificacao = Codificacao::Ansi;
    qsizetype m_inicio = 0; // first byte after the byte-order mark
    bool m_linhasProntas = true;
    QStringList m_conteudo;
    QStringList m_layout;
    const LayoutPreparado* m_layoutPreparado = nullptr; // the version's prepared rows (built once, shared)
    int m_linhaLayout = -1; // candidate row of m_layoutPreparado for the current record, -1 when none
    int m_versao = 0;       // 110, 200, 310 or 400 while reading
    QString m_registro;
    QString m_id;
};
