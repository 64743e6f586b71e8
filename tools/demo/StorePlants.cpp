/*
 * Plants known mismatches between a store month's sales and their documents, and collects the
 * lines that an audit is expected to report. plant() changes only the sales in memory, so it must
 * run before the database and documents are written from them. finish() then derives the expected
 * lines from the final state of those sales, and writeExpected() comes last. The sets of sale
 * codes pass from plant() to finish() and are shared by all terminals, so a code must not repeat
 * between terminals.
 */
#include "tools/demo/StorePlants.h"

#include "tools/demo/NfceFiles.h"

#include <QFile>

#include <algorithm>
#include <stdexcept>

namespace demo {

namespace {

// Must match the condition under which writeDocuments in main.cpp writes a file, or the answer
// would disagree with the folder.
bool written(const Sale& s) {
    return !s.protocolo.isEmpty() && !s.semArquivo;
}

QString line(const char* code, const Sale& s) {
    return QStringLiteral("%1;%2;%3").arg(QLatin1String(code)).arg(s.serie).arg(s.nfceNum);
}

} // namespace

std::vector<Terminal> storeTerminals(int sales) {
    // Integer division rounds down and the third terminal takes the rest: 101 sales split into 40,
    // 35 and 26.
    const int first = sales * 40 / 100, second = sales * 35 / 100;
    return {
        {1, QStringLiteral("CAIXA 01"), QStringLiteral("frente01.fdb"), QStringLiteral("NAO"), false, 1, 1, first},
        {2, QStringLiteral("CAIXA 02"), QStringLiteral("frente02.fdb"), QString(), true, 2, 1, second},
        {3, QStringLiteral("CAIXA 03"), QStringLiteral("frente03.fdb"), QStringLiteral("NAO"), false, 3, 1,
         sales - first - second},
        {4, QStringLiteral("CAIXA 04"), QString(), QStringLiteral("SIM"), false, 4, 1, 3},
    };
}

QStringList StorePlanting::plant(const Terminal& t, std::vector<Sale>& sales) {
    // Only what is planted is wrong: a sale refused by the authority is never an offline one.
    for (Sale& s : sales)
        if (!s.chave.isEmpty() && s.protocolo.isEmpty())
            s.offline = false;
    // Holds only untouched sales, so no plant lands on one that already differs. The pointers are
    // valid only while the vector is not resized.
    std::vector<Sale*> free;
    for (Sale& s : sales)
        if (written(s) && !s.offline && !s.cancelada && s.xmlDiferenca.isZero() && !s.comoTxt)
            free.push_back(&s);
    const int wanted = t.nreg == 1 ? 6 : 5;
    if (static_cast<int>(free.size()) < wanted * 4)
        throw std::runtime_error("--store precisa de um mês maior (--sales)");
    // Spreads the picks evenly. The size check above keeps them distinct: 20 free sales and 5
    // wanted give indices 3, 6, 10, 13 and 16.
    const auto pick = [&](int k) { return free[static_cast<std::size_t>(k + 1) * free.size() / (wanted + 1)]; };

    QStringList notes;
    Sale& till = *pick(0);
    till.cancelada = true;
    // Without this entry finish() would write a cancellation event for the sale, and the mismatch
    // would vanish.
    m_tillCancelled.insert(till.codVen);
    notes << QStringLiteral("NFC-e %1: venda cancelada no caixa, documento autorizado").arg(till.nfceNum);
    if (t.nreg == 1) {
        Sale& again = *pick(5);
        again.cancelada = true;
        m_tillCancelled.insert(again.codVen);
        notes << QStringLiteral("NFC-e %1: venda cancelada no caixa, documento autorizado").arg(again.nfceNum);
    }
    Sale& offline = *pick(1);
    offline.offline = true;
    offline.protocolo.clear();
    // The emission type is part of the access key, so the key is rebuilt with 9, keeping the
    // eight-digit code found at offset 35.
    offline.chave = accessKey(m_company, offline.emissao.date(), offline.serie, offline.nfceNum, 9,
                              offline.chave.mid(35, 8).toInt());
    notes << QStringLiteral("NFC-e %1: emitida em contingência (offline), nunca transmitida").arg(offline.nfceNum);
    Sale& missing = *pick(2);
    missing.semArquivo = true;
    notes << QStringLiteral("NFC-e %1: venda válida sem o seu documento").arg(missing.nfceNum);
    Sale& cancelled = *pick(3);
    // The sale itself stays uncancelled; only finish() acts on this, by writing the event.
    m_withEvent.insert(cancelled.codVen);
    notes << QStringLiteral("NFC-e %1: documento cancelado, a venda ainda conta").arg(cancelled.nfceNum);
    Sale& differs = *pick(4);
    differs.xmlDiferenca = Amount::fromRaw(2500);
    notes << QStringLiteral("NFC-e %1: total do documento difere da venda em 0.25").arg(differs.nfceNum);
    return notes;
}

int StorePlanting::finish(const Terminal& t, const std::vector<Sale>& sales) {
    int files = 0;
    if (t.arquivo.isEmpty()) { // no database: no terminal's book holds its documents
        for (const Sale& s : sales)
            if (written(s)) {
                m_expected.push_back(line("document-without-sale", s));
                m_expected.push_back(QStringLiteral("unattributed;%1").arg(s.nfceNum, 9, 10, QLatin1Char('0')));
            }
        return files;
    }
    m_folder.mkpath(QStringLiteral("eventos"));
    int documents = 0;
    for (const Sale& s : sales) {
        // Ordinary cancelled sales get their event here, before the lookup below, so that sale and
        // document agree and yield no finding.
        if (s.cancelada && written(s) && !m_tillCancelled.count(s.codVen))
            m_withEvent.insert(s.codVen);
        const bool event = m_withEvent.count(s.codVen) > 0;
        if (event) {
            QFile f(m_folder.filePath(QStringLiteral("eventos/") + s.chave +
                                      QStringLiteral("_110111_01-procEventoNFe.xml")));
            const QByteArray xml = cancellationXml(m_company, s);
            if (!f.open(QIODevice::WriteOnly) || f.write(xml) != xml.size())
                throw std::runtime_error("não foi possível gravar " + f.fileName().toStdString());
            ++files;
        }
        const bool valid = !s.chave.isEmpty() && !s.protocolo.isEmpty() && !s.offline && !s.cancelada;
        if (written(s)) {
            ++documents;
            if (!event && s.cancelada)
                m_expected.push_back(line("pos-cancelled-document-authorised", s));
            if (event && valid)
                m_expected.push_back(line("document-cancelled-sale-active", s));
            // A document with an event is left out, so a differing total on it adds no second
            // finding.
            if (!event && !s.cancelada && documentTotal(s).roundedTo2() != s.total.roundedTo2())
                m_expected.push_back(line("value-differs", s));
        } else {
            if (s.offline && !s.chave.isEmpty())
                m_expected.push_back(line("pos-offline-not-transmitted", s));
            if (valid)
                m_expected.push_back(line("pos-sale-without-document", s));
        }
    }
    m_expected.push_back(QStringLiteral("documents;%1;%2").arg(t.nome).arg(documents));
    return files;
}

void StorePlanting::writeExpected(const QString& path) const {
    // Sorts a copy as text, not by number: for the same code and series, number 10 comes before 9.
    std::vector<QString> lines = m_expected;
    std::sort(lines.begin(), lines.end());
    QByteArray text;
    for (const QString& l : lines)
        text += l.toUtf8() + '\n';
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        throw std::runtime_error("não foi possível gravar " + path.toStdString());
}

} // namespace demo
