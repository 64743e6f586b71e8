/*
 * Sets a folder's documents against a point-of-sale database and records the findings in one
 * RunResult that the stages share. reconcile() runs them in order: the lookup gives the documents
 * the totals of their numbers' sales, the book comparison builds a row per numbered sale and finds
 * its document by number, and the period total is read last over a fresh connection. Its database
 * reads go through the runRead hook; marking and comparing then work on the values read. Book rows
 * and log entries point to others by index, so reordering run.documents or run.book breaks those
 * links.
 */
#include "nfce/Reconcile.h"

#include "nfce/Bridge.h"
#include "nfce/RunText.h"
#include "util/Error.h"
#include "util/Progress.h"
#include "util/Regional.h"

#include <QSet>

#include <stdexcept>

namespace nfce {

namespace {

void status(ReconcileHooks& hooks, const QString& text) {
    if (hooks.status)
        hooks.status(text);
}

void runRead(ReconcileHooks& hooks, const std::function<void()>& read) {
    if (hooks.runRead)
        hooks.runRead(read);
    else
        read();
}

bool cancelRequested(ReconcileHooks& hooks) {
    return hooks.cancelRequested && hooks.cancelRequested();
}

// 5101 and 5102 share one bucket, so a sale with only 5101 items also gets has5102 set.
bool is5102(const QString& cfop) {
    return cfop == QLatin1String("5102") || cfop == QLatin1String("5101");
}

// Whether a matched sale differs from its document in any figure the grid sets side by side.
bool differs(const BookRow& sale, const DocumentRow& doc) {
    // Two blanks agree, but a blank against an amount is a difference. BookRow blanks a group that
    // rounds to zero, so a 5405 group of 0.00 agrees with a document without a 5405 net.
    if (sale.shown5102() != doc.shown5102() || sale.shown5405() != doc.shown5405())
        return true;
    // bookDiscount() rounds its two parts before adding them: 1.004 and 2.004 make 3.00, though
    // their sum, 3.008, would round to 3.01.
    if (sale.bookDiscount() != doc.vDesc.roundedTo2())
        return true;
    return !sameAsShown(sale.itemsTotal, doc.vNF);
}

} // namespace

bool sameAsShown(Amount a, Amount b) {
    return a.roundedTo2() == b.roundedTo2();
}

// The values are indexes into `documents`. A negative number is left out, and 1234567890 is filed
// under 234567890, its last nine digits.
std::unordered_map<qint64, int> documentsByNumber(const std::vector<DocumentRow>& documents) {
    std::unordered_map<qint64, int> rows;
    for (std::size_t i = 0; i < documents.size(); ++i) {
        if (!documents[i].hasDocument())
            continue;
        if (const std::optional<qint64> n = documents[i].shownNumber())
            rows.emplace(*n, static_cast<int>(i)); // keeps the first row of a number
    }
    return rows;
}

// Each row with a document must have a shownNumber(), as its value is taken unchecked below.
// lookUpDocuments() ensures this by throwing first; a direct caller has to see to it.
void markDocuments(RunResult& run, const std::unordered_map<qint64, Amount>& totals, ReconcileHooks& hooks) {
    int lookups = 0, looked = 0;
    for (const DocumentRow& d : run.documents)
        lookups += d.hasDocument() ? 1 : 0;
    if (hooks.progress)
        hooks.progress->start(QStringLiteral("Comparando com banco de dados"), lookups);
    run.totals.lookupTotal = Amount();
    run.totals.lookupDifferences = false;
    for (std::size_t i = 0; i < run.documents.size(); ++i) {
        DocumentRow& d = run.documents[i];
        if (!d.hasDocument())
            continue;
        if (hooks.progress)
            hooks.progress->advance(looked++);
        status(hooks, QStringLiteral("Comparando com banco de dados: ") + shownNumberText(d));
        const auto found = totals.find(*d.shownNumber());
        d.saleFound = found != totals.end();
        // A number without a sale gets a zero total, so a document of 50.00 is marked Different by
        // 50.00.
        d.saleTotal = d.saleFound ? found->second : Amount();
        // Adds the amount as shown, so the total agrees with the rounded figures: 1.004 twice adds
        // 2.00, not 2.008.
        run.totals.lookupTotal += d.saleTotal.roundedTo2();
        if (sameAsShown(d.vNF, d.saleTotal)) {
            d.lookup = Lookup::Equal;
            continue;
        }
        d.lookup = Lookup::Different;
        run.say(LogEntry::Kind::LookupDifference, lookupDifferenceLine(d), static_cast<int>(i));
        run.totals.lookupDifferences = true;
    }
    if (hooks.progress)
        hooks.progress->finish();
    status(hooks, QString());
    if (run.totals.lookupDifferences)
        run.say(LogEntry::Kind::Text, QString(61, QLatin1Char('_')));
    run.stages.lookedUp = true;
}

// The numbers are checked before the read, so a refused one leaves the run unchanged.
void lookUpDocuments(RunResult& run, db::PosBook& pos, ReconcileHooks& hooks) {
    std::vector<qint64> numbers;
    for (const DocumentRow& d : run.documents) {
        if (!d.hasDocument())
            continue;
        const std::optional<qint64> n = d.shownNumber();
        if (!n) // the server would refuse it as a number in the statement
            throw VexiloError(QStringLiteral("O número de NFC-e \"%1\" de um documento não é um número que o banco "
                                             "aceite: confira o arquivo desse documento.")
                                  .arg(shownNumberText(d)));
        numbers.push_back(*n);
    }
    std::unordered_map<qint64, Amount> totals;
    // The read fills `totals` by reference, so a runRead hook must not return before the read has
    // ended. Marking stays outside it because it calls the status and progress hooks.
    runRead(hooks, [&] { totals = pos.totalsByNumber(numbers); });
    markDocuments(run, totals, hooks);
}

// Rebuilds run.book and the book totals from scratch, but appends to the log already there. After
// a cancel, the rows and totals of the sales handled so far stay, with bookCompared false.
bool compareBook(RunResult& run, const BookRead& read, ReconcileHooks& hooks) {
    run.book.clear();
    run.book.reserve(read.sales.size());
    run.totals.bookSales = 0;
    run.totals.bookTotal = run.totals.bookDocumentsTotal = run.totals.itemDiscounts = run.totals.apportionedDiscounts =
        Amount();
    run.stages.bookCompared = run.stages.cancelled = false;
    const std::unordered_map<qint64, int> byNumber = documentsByNumber(run.documents);
    QSet<QString> listed; // the NFC-e numbers of the sales listed so far
    if (hooks.progress)
        hooks.progress->start(QStringLiteral("Comparando LIVRO DE SAÍDA  x  XML"),
                              static_cast<std::int64_t>(read.sales.size()));
    std::int64_t done = 0;
    for (const db::PosBookSale& sale : read.sales) {
        // Checked between sales, so a cancel leaves no half-built row.
        if (cancelRequested(hooks)) {
            if (hooks.progress)
                hooks.progress->stop();
            status(hooks, QString());
            run.stages.cancelled = true;
            if (hooks.cancelled)
                hooks.cancelled();
            return false;
        }
        if (sale.nfceNumNull) {
            // A sale without its number can be set against no document: said and left out.
            run.say(LogEntry::Kind::SaleWithoutNumber,
                    QStringLiteral("Venda sem número de NFC-e no livro, ignorada: cod_ven ") +
                        QString::number(sale.codVen));
            // A skipped sale still counts as a step, since the meter was started with the size of
            // the whole book.
            if (hooks.progress)
                hooks.progress->advance(++done);
            continue;
        }
        BookRow row;
        row.codVen = sale.codVen;
        row.nfceNum = sale.nfceNum;
        row.day = sale.day;
        row.saleTotal = sale.total;
        // Repeats are found by the number's text, while the match with a document below goes by
        // its numeric value.
        row.duplicateNumber = listed.contains(sale.nfceNum);
        listed.insert(sale.nfceNum);
        status(hooks, QStringLiteral("Comparando Livro de Saída: ") + row.nfceNum);
        for (const db::PosItemGroup& group : read.groups.of(sale.codVen)) {
            row.itemsTotal += group.total;
            if (is5102(group.cfop)) {
                row.has5102 = true;
                // Added up because 5101 and 5102 may come as separate groups: 10.00 and 5.00 make
                // 15.00.
                row.total5102 += group.total;
            } else if (group.cfop == QLatin1String("5405")) {
                row.has5405 = true;
                row.total5405 = group.total;
            }
            row.discount += group.desconto;
            row.apportioned += group.rateio;
        }
        // Counted for each numbered sale, with or without a document; bookTotal and
        // bookDocumentsTotal take in matched sales only.
        run.totals.itemDiscounts += row.discount;
        run.totals.apportionedDiscounts += row.apportioned;
        ++run.totals.bookSales;
        // The position the row will take when it is pushed below, so that log entries made before
        // then can already point to it.
        const int index = static_cast<int>(run.book.size());
        if (row.duplicateNumber)
            run.say(LogEntry::Kind::DuplicateNumber, QStringLiteral("NFC-e em duplicidade no livro: ") + row.nfceNum,
                    -1, index);
        // The sale's number equals the document's nine-digit number as a number.
        const std::optional<qint64> number = bridge::saleNumber(row.nfceNum);
        // A sale whose text gives no number is handled like one without a document.
        const auto match = number ? byNumber.find(*number) : byNumber.end();
        if (match != byNumber.end()) {
            row.document = match->second;
            const DocumentRow& doc = run.documents[static_cast<std::size_t>(row.document)];
            // Both sides grow once per matched sale. Two sales of 100.00 with the number of one
            // 100.00 document add 200.00 to each, so the repeat alone makes no difference between
            // the totals.
            run.totals.bookTotal += row.itemsTotal.roundedTo2();
            run.totals.bookDocumentsTotal += doc.vNF.roundedTo2();
            row.different = differs(row, doc);
        } else {
            run.say(LogEntry::Kind::SaleWithoutDocument,
                    QStringLiteral("XML não encontrado:  NFCe:") + row.nfceNum + QStringLiteral("     Valor: ") +
                        regional::formatPlain2(row.saleTotal),
                    -1, index);
        }
        run.book.push_back(std::move(row));
        if (hooks.progress)
            hooks.progress->advance(++done);
    }
    if (hooks.progress)
        hooks.progress->finish();
    run.stages.bookCompared = true;
    summariseBook(run);
    status(hooks, QString());
    return true;
}

bool compareBook(RunResult& run, db::PosBook& pos, const ReconcileRequest& request, ReconcileHooks& hooks) {
    status(hooks, QStringLiteral("Comparando LIVRO DE SAÍDA  x  XML"));
    // Logged before the read, so the heading stands even when the read throws.
    run.say(LogEntry::Kind::Text, QStringLiteral("Comparado LIVRO DE SAÍDA  x  XML"));
    std::optional<BookRead> read;
    runRead(hooks, [&] {
        // A preRead that returns nothing leaves `read` empty, and the book is then read through
        // `pos`, as when preRead is unset.
        if (request.preRead)
            read = request.preRead();
        if (!read) {
            read.emplace();
            read->sales = pos.salesBook(request.from, request.to);
            read->groups = pos.itemGroups(request.from, request.to);
        }
    });
    return compareBook(run, *read, hooks);
}

// Compares sums, so differences that offset each other go unsaid: one sale 1.00 above its document
// and another 1.00 below leave the totals equal, though both rows are marked different.
void summariseBook(RunResult& run) {
    run.say(LogEntry::Kind::Text, QString());
    if (run.totals.bookDiffers())
        run.say(LogEntry::Kind::BookDifference, bookDifferenceLine(run.totals));
}

void readPeriodTotal(RunResult& run, db::PosBook& pos, const ReconcileRequest& request) {
    // Zeroed before connecting, so a failed connection or query leaves zeros and not the figures
    // of an earlier read.
    run.totals.periodTotal = Amount();
    run.totals.terminalsRead = 0;
    pos.disconnect();
    pos.connect(request.location);
    run.totals.periodTotal += pos.periodTotal(request.from, request.to);
    ++run.totals.terminalsRead;
    run.stages.periodRead = true;
    sayPeriodTotal(run);
}

void reconcile(RunResult& run, db::PosBook& pos, const ReconcileRequest& request, ReconcileHooks& hooks) {
    lookUpDocuments(run, pos, hooks);
    compareBook(run, pos, request, hooks);
    status(hooks, QString());
    // The whole stage runs inside the read: it reconnects `pos` and writes to `run`, so nothing
    // else may use either until runRead returns.
    runRead(hooks, [&] { readPeriodTotal(run, pos, request); });
}

} // namespace nfce
