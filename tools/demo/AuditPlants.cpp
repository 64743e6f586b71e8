/*
 * Turns a demo month already on disk into a test for the audit and writes the answer the audit
 * should give. plantAudit first sorts the sales into pools by state, then overwrites, adds or zips
 * documents built from them, and records the expected finding beside each plant. Plants are chosen
 * by position in a pool, so the same sales give the same plants. The gaps, day lines and counts
 * come last because they read the number and key sets that the earlier steps fill. One sale in the
 * caller's vector has its key changed on the way.
 */
#include "tools/demo/AuditPlants.h"

#include "tools/demo/NfceFiles.h"
#include "util/Regional.h"

#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <stdexcept>

namespace demo {

namespace {

// Opening for writing empties an existing file, which is how a planted document replaces the good
// one of the same name. A failed open or a short write throws and ends the planting.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("não foi possível gravar " + path.toStdString());
}

// The name follows the key, so changing a sale's key also changes the file this points to.
QString fileOf(const Sale& s) {
    return s.chave + QStringLiteral("-procNFe.xml");
}

// The authorised document written without its protocol: the bare NFe a point of sale keeps before
// the document is transmitted.
QByteArray withoutProtocol(const QByteArray& xml) {
    // Keeps the text from the opening NFe tag through the closing one, whose length is the 6
    // added, and so drops the wrapper and the protocol around it. The XML declaration lies outside
    // that span and is put back in front. Both tags must be present.
    const qsizetype from = xml.indexOf("<NFe ");
    const qsizetype to = xml.indexOf("</NFe>") + 6;
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + xml.mid(from, to - from);
}

// The first element's value changed by `delta`.
QByteArray withValue(QByteArray xml, const QByteArray& element, Amount delta) {
    // Finds the bare opening tag, without attributes, and reads up to the next '<'. With a delta
    // of 1, a first value of 12.50 becomes 13.50 while later elements of the same name keep
    // theirs, which is what makes the document disagree with itself. The element must exist and
    // hold a readable amount, because the parse result is used unchecked.
    const QByteArray open = '<' + element + '>';
    const qsizetype from = xml.indexOf(open) + open.size();
    const qsizetype to = xml.indexOf('<', from);
    const Amount value = *Amount::parse(QString::fromLatin1(xml.mid(from, to - from))) + delta;
    return xml.replace(from, to - from, value.toPlainString(2).toLatin1());
}

// A single number stands alone and a longer run is joined by an en dash, so range(7, 7) gives "7"
// and range(7, 9) gives "7–9".
QString range(int from, int to) {
    return from == to ? QString::number(from) : QString::number(from) + QChar(0x2013) + QString::number(to);
}

// Owns one libarchive handle from construction to destruction. Copying is deleted because two
// owners would close and free the same handle.
class ZipWriter {
public:
    explicit ZipWriter(const QString& path) : m_a(archive_write_new()) {
        archive_write_set_format_zip(m_a);
        if (archive_write_open_filename(m_a, QFile::encodeName(path).constData()) != ARCHIVE_OK)
            throw std::runtime_error("não foi possível gravar " + path.toStdString());
    }
    ~ZipWriter() {
        // Closing writes the ZIP directory that readers need, so the archive is complete only once
        // this object is destroyed.
        archive_write_close(m_a);
        archive_write_free(m_a);
    }
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // The entry's size and type must be set before the header is written, and the data must follow
    // its own header before the next entry begins.
    void add(const QString& name, const QByteArray& bytes) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname_utf8(e, name.toUtf8().constData());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_size(e, bytes.size());
        archive_write_header(m_a, e);
        archive_write_data(m_a, bytes.constData(), static_cast<size_t>(bytes.size()));
        archive_entry_free(e);
    }

private:
    struct archive* m_a;
};

} // namespace

QStringList plantAudit(const QDir& folder, const Company& c, std::vector<Sale>& sales, const QString& expectedPath) {
    QStringList notes;
    std::vector<QString> expected; // "code;number;file"
    // Findings may be recorded in any order, since the lines are sorted before they are written. A
    // finding that occurs twice must be recorded twice.
    const auto expect = [&expected](const char* code, const QString& number, const QString& file = QString()) {
        expected.push_back(QLatin1String(code) + QLatin1Char(';') + number + QLatin1Char(';') + file);
    };
    const QString events = QStringLiteral("eventos"), voids = QStringLiteral("inutilizacoes"),
                  copies = QStringLiteral("copias");
    // The subfolders are made before any plant because opening a file for writing does not create
    // its folder.
    for (const QString& sub : {events, voids, copies})
        folder.mkpath(sub);
    // Stays open until plantAudit returns, as both cancellations and voided ranges add to it. The
    // archive itself is not added to files; its contents are counted in members.
    ZipWriter zip(folder.filePath(QStringLiteral("eventos.zip")));
    int files = 0, members = 0;

    // Which sales have a readable document in the folder, and which numbers are taken.
    const auto written = [](const Sale& s) { return !s.protocolo.isEmpty() && !s.semArquivo; };
    // These pools point into the caller's vector, so sales must not grow or be reordered while
    // they are in use.
    std::vector<Sale*> free; // plain authorised documents nothing else was planted on
    std::vector<Sale*> offline, cancelled, rejected;
    std::set<int> present;
    for (Sale& s : sales) {
        if (s.chave.isEmpty())
            continue;
        if (written(s))
            ++files;
        if (written(s))
            present.insert(s.nfceNum);
        // The first match wins. A sale without protocol is rejected whatever its other flags, and
        // one both cancelled and offline counts as cancelled. A sale in the TXT layout, without a
        // file, or with a differing total and no cancellation joins no pool, so no further fault
        // is laid over it.
        if (s.protocolo.isEmpty())
            rejected.push_back(&s);
        else if (s.cancelada && written(s) && !s.comoTxt)
            cancelled.push_back(&s);
        else if (s.offline && written(s) && !s.comoTxt && s.xmlDiferenca.isZero())
            offline.push_back(&s);
        else if (written(s) && !s.comoTxt && s.xmlDiferenca.isZero() && !s.offline)
            free.push_back(&s);
    }
    // Twenty free documents keep the picks below distinct and leave at least one for the discount
    // search at the end. The three offline plants and the rejected number at index 2 need the
    // other two minimums.
    if (free.size() < 20 || offline.size() < 3 || rejected.size() < 3)
        throw std::runtime_error("--audit precisa de um mês maior (--sales)");
    // Spreads the plants over the month in twelfths: with 120 free documents, pick(0) is index 10,
    // pick(4) is 50 and pick(9) is 100. With at least 12 documents different k give different
    // sales, and k up to 10 stays in range.
    const auto pick = [&free](int k) { return free[static_cast<std::size_t>(k + 1) * free.size() / 12]; };

    // States: cancellations (half in a subfolder, half in the ZIP file), offline documents never
    // transmitted, one document without protocol.
    std::set<QString> cancelledKeys, pendingKeys;
    // Even positions go to the subfolder and odd ones to the archive, so three cancellations give
    // two files and one member. The cancelled document itself stays as it was.
    for (std::size_t i = 0; i < cancelled.size(); ++i) {
        const Sale& s = *cancelled[i];
        const QString name = s.chave + QStringLiteral("_110111_01-procEventoNFe.xml");
        if (i % 2 == 0) {
            writeFile(folder.filePath(events + QLatin1Char('/') + name), cancellationXml(c, s));
            ++files;
        } else {
            zip.add(QStringLiteral("cancelamentos/") + name, cancellationXml(c, s));
            ++members;
        }
        cancelledKeys.insert(s.chave);
        expect("cancelled", QString::number(s.nfceNum));
    }
    for (int i = 0; i < 3; ++i) {
        const Sale& s = *offline[static_cast<std::size_t>(i)];
        // This replaces a file already counted in the first loop, so files is not raised. Plants
        // that create a new path do raise it.
        writeFile(folder.filePath(fileOf(s)), withoutProtocol(nfceXml(c, s)));
        pendingKeys.insert(s.chave);
        expect("offline-pending", QString::number(s.nfceNum));
    }
    {
        // Taken from the free pool, which holds no offline sale, so the same missing protocol is
        // expected as not-authorised instead of offline-pending.
        const Sale& s = *pick(4);
        writeFile(folder.filePath(fileOf(s)), withoutProtocol(nfceXml(c, s)));
        pendingKeys.insert(s.chave);
        expect("not-authorised", QString::number(s.nfceNum));
    }
    notes << QStringLiteral("auditoria: %1 eventos de cancelamento, 3 documentos em contingência (offline) nunca "
                            "transmitidos, 1 documento sem protocolo")
                 .arg(cancelled.size());

    // Broken documents: a wrong check digit, each arithmetic fault, a truncated copy.
    Sale& broken = *pick(0);
    {
        // broken is a reference because the new key must reach sales, which the day summary reads
        // again. Adding one modulo ten always gives a different digit: 4 becomes 5 and 9 becomes
        // 0.
        const QString good = broken.chave;
        const int digit = (good.right(1).toInt() + 1) % 10;
        const QString bad = good.left(43) + QString::number(digit);
        QByteArray xml = nfceXml(c, broken);
        // Replaces the whole key wherever the document repeats it. The cDV element holds only the
        // last digit, so it is changed separately, with its tags, to leave other digits alone.
        xml.replace(good.toLatin1(), bad.toLatin1());
        const QByteArray oldDigit = QByteArray("<cDV>") + good.right(1).toLatin1() + "</cDV>";
        const QByteArray newDigit = QByteArray("<cDV>") + QByteArray::number(digit) + "</cDV>";
        xml.replace(oldDigit, newDigit);
        // The old file must go before the key changes, because fileOf would then name another path
        // and both documents would remain. One removal and one write leave the file count
        // unchanged.
        QFile::remove(folder.filePath(fileOf(broken)));
        broken.chave = bad;
        writeFile(folder.filePath(fileOf(broken)), xml);
        expect("key-check-digit", QString::number(broken.nfceNum));
    }
    {
        const Sale& s = *pick(1);
        // Adds 1.00 to the first item's value and leaves the totals as they were, so the items no
        // longer add up to them.
        writeFile(folder.filePath(fileOf(s)), withValue(nfceXml(c, s), "vProd", Amount::fromUnits(1)));
        expect("items-total", QString::number(s.nfceNum));
    }
    // A document whose first item has no discount of its own, after every other pick.
    for (std::size_t i = 11 * free.size() / 12 + 1; i < free.size(); ++i) {
        // The search starts past the last possible pick: with 120 free documents it begins at
        // index 111, while pick(10) would be 110. It stops at the first suitable document, and if
        // there is none, nothing is planted and no finding is expected.
        const Sale& s = *free[i];
        QByteArray xml = nfceXml(c, s);
        // A vDesc before the first indTot belongs to the first item, and a second one would repeat
        // the element. One found only later belongs to another item or to the totals, so the
        // document can be used.
        if (xml.indexOf("<vDesc>") >= 0 && xml.indexOf("<vDesc>") < xml.indexOf("<indTot>"))
            continue;
        xml.insert(xml.indexOf("<indTot>"), "<vDesc>0.50</vDesc>");
        writeFile(folder.filePath(fileOf(s)), xml);
        expect("discount-total", QString::number(s.nfceNum));
        break;
    }
    {
        const Sale& s = *pick(9);
        // Amounts are raw ten-thousandths, so 1000 adds 0.10 to the first payment.
        writeFile(folder.filePath(fileOf(s)), withValue(nfceXml(c, s), "vPag", Amount::fromRaw(1000)));
        expect("payment-total", QString::number(s.nfceNum));
    }
    {
        const Sale& s = *pick(6);
        // Half the bytes are written under a new name and the whole document stays in place. The
        // fragment raises the file count but not the document count, and its finding carries the
        // path because no number can be read from it.
        const QByteArray xml = nfceXml(c, s);
        writeFile(folder.filePath(copies + QStringLiteral("/") + s.chave + QStringLiteral("-incompleto.xml")),
                  xml.left(xml.size() / 2));
        ++files;
        expect("unreadable", QString(), copies + QStringLiteral("/") + s.chave + QStringLiteral("-incompleto.xml"));
    }
    // A duplicate file, and a number used by a second key.
    {
        const Sale& s = *pick(5);
        // The same document at a second path counts as one more file but not as one more document.
        writeFile(folder.filePath(copies + QLatin1Char('/') + fileOf(s)), nfceXml(c, s));
        ++files;
        expect("duplicate", QString::number(s.nfceNum));
    }
    Sale twin = *pick(7);
    {
        // The eight digits from position 35 of the key are raised by one, wrapping from 99999999
        // to 0, and the check digit is computed anew. twin is a copy, so the original sale keeps
        // its key and file, and each of the two documents has its own number-conflict finding.
        const int cNF = (twin.chave.mid(35, 8).toInt() + 1) % 100000000;
        twin.chave = accessKey(c, twin.emissao.date(), twin.serie, twin.nfceNum, 1, cNF);
        writeFile(folder.filePath(fileOf(twin)), nfceXml(c, twin));
        ++files;
        expect("number-conflict", QString::number(twin.nfceNum));
        expect("number-conflict", QString::number(twin.nfceNum));
    }
    notes << QStringLiteral("auditoria: documentos com defeito: NFC-e %1 (dígito verificador), %2 (itens), %3 "
                            "(pagamentos), uma cópia truncada, uma cópia repetida, NFC-e %4 com duas chaves")
                 .arg(broken.nfceNum)
                 .arg(pick(1)->nfceNum)
                 .arg(pick(9)->nfceNum)
                 .arg(twin.nfceNum);

    // Voided ranges: every other rejected number voided (in a subfolder or in the ZIP file), one
    // only requested, one range that also covers the next number, which has a document.
    std::set<int> voided;
    int voidedFiles = 0;
    // The position decides each number's fate: 0 goes to the subfolder, 1 is only requested, 2
    // goes to the archive, 3 is left alone, 4 goes to the subfolder again, and so on. Odd
    // positions after the first stay unvoided and can show up as gaps.
    for (std::size_t j = 0; j < rejected.size(); ++j) {
        const Sale& s = *rejected[j];
        const QString name = QStringLiteral("inut-%1.xml").arg(s.nfceNum);
        // The number is deliberately not added to voided: an unregistered request does not explain
        // a missing number, so it can still be expected as a gap.
        if (j == 1) {
            writeFile(folder.filePath(voids + QLatin1Char('/') + name),
                      voidedRangeXml(c, s.emissao.date(), s.serie, s.nfceNum, s.nfceNum, false));
            ++files;
            ++voidedFiles;
            expect("void-not-registered", QString::number(s.nfceNum));
            continue;
        }
        if (j % 2 != 0)
            continue;
        int last = s.nfceNum;
        // Stretches the range over a neighbour that has a document: rejected 57 with 58 present
        // gives the range 57 to 58 and a voided-used finding for 58. The twin's number is passed
        // over so that it does not gather a second kind of finding.
        if (j == 2 && present.count(s.nfceNum + 1) && s.nfceNum + 1 != twin.nfceNum) {
            last = s.nfceNum + 1;
            expect("voided-used", QString::number(last));
        }
        const QByteArray xml = voidedRangeXml(c, s.emissao.date(), s.serie, s.nfceNum, last, true);
        if (j % 4 == 0) {
            writeFile(folder.filePath(voids + QLatin1Char('/') + name), xml);
            ++files;
        } else {
            zip.add(QStringLiteral("inutilizacoes/") + name, xml);
            ++members;
        }
        ++voidedFiles;
        for (int n = s.nfceNum; n <= last; ++n)
            voided.insert(n);
    }
    notes << QStringLiteral("auditoria: %1 faixas inutilizadas").arg(voidedFiles);

    // What the month had already: the TXT file (read as the scan reads it: the layout holds no
    // authorisation protocol, so the document is not authorised), totals that differ, and every gap
    // left.
    for (const Sale& s : sales) {
        if (!written(s))
            continue;
        // The two tests are independent, so a TXT document with a differing total yields both
        // findings.
        if (s.comoTxt)
            expect("not-authorised", QString::number(s.nfceNum));
        if (!s.xmlDiferenca.isZero())
            expect("note-total", QString::number(s.nfceNum));
    }
    present.insert(twin.nfceNum);
    // Runs from the lowest to the highest number that has a document, so missing numbers outside
    // those ends are not gaps. With documents 10 and 14 and 12 voided, the gaps are 11 and 13. The
    // set cannot be empty, given the minimum size checked above.
    for (int n = *present.begin(); n <= *present.rbegin(); ++n) {
        if (present.count(n) || voided.count(n))
            continue;
        int to = n;
        while (to + 1 <= *present.rbegin() && !present.count(to + 1) && !voided.count(to + 1))
            ++to;
        expect("gap", range(n, to));
        // Moves to the end of the run so that the loop's own step continues after it and no run is
        // reported twice.
        n = to;
    }

    // The summary per day and the counts.
    std::map<QDate, std::array<std::pair<int, Amount>, 3>> days; // authorised, cancelled, pending
    int documents = 0, cancelledCount = 0, pending = 0;
    std::vector<const Sale*> docs;
    for (const Sale& s : sales)
        if (written(s))
            docs.push_back(&s);
    // The twin is not in sales, so it is added by hand to be counted as a document of its own.
    docs.push_back(&twin);
    for (const Sale* s : docs) {
        ++documents;
        // Cancelled is tested first, then pending, which includes TXT documents; the rest are
        // authorised. The result is also the index into the day's three figures.
        const int kind = cancelledKeys.count(s->chave) ? 1 : pendingKeys.count(s->chave) || s->comoTxt ? 2 : 0;
        cancelledCount += kind == 1 ? 1 : 0;
        pending += kind == 2 ? 1 : 0;
        // Placed after the counters, so a TXT document is in the totals but in no day line.
        if (s->comoTxt)
            continue; // the TXT reader keeps no date of issue: no day holds the document
        auto& d = days[s->emissao.date()][static_cast<std::size_t>(kind)];
        ++d.first;
        d.second += documentTotal(*s);
    }
    std::sort(expected.begin(), expected.end());
    QByteArray text;
    for (const QString& line : expected)
        text += line.toUtf8() + '\n';
    for (const auto& [day, figures] : days) {
        QString line = QStringLiteral("day;") + day.toString(QStringLiteral("dd/MM/yyyy"));
        for (const auto& [count, total] : figures)
            line += QLatin1Char(';') + QString::number(count) + QLatin1Char(';') + regional::formatPlain2(total);
        text += line.toUtf8() + '\n';
    }
    // Authorised is the remainder, so it adds up with cancelled and pending to documents. The
    // voided figure counts range files, including the one only requested, and not the numbers they
    // cover.
    const std::pair<const char*, int> counts[] = {
        {"files", files + members},
        {"documents", documents},
        {"authorised", documents - cancelledCount - pending},
        {"cancelled", cancelledCount},
        {"denied", 0},
        {"pending", pending},
        {"events", static_cast<int>(cancelled.size())},
        {"voided", voidedFiles},
    };
    for (const auto& [name, value] : counts)
        text += QByteArray(name) + '=' + QByteArray::number(value) + '\n';
    writeFile(expectedPath, text);
    return notes;
}

} // namespace demo
