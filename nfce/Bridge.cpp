/*
 * Explains, step by step, how the total of a folder's NFC-e documents becomes the period total of
 * the database. gather or read collects the input of one terminal, build turns each disagreement
 * into signed items on the lines of a Draft, and finish derives the subtotals, the amounts per day
 * and the unexplained residue. merge replays the items of finished terminal bridges into a new
 * Draft and goes through the same finish. The order of kLines is shared by all of this: it decides
 * which steps each subtotal includes.
 */
#include "nfce/Bridge.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace bridge {

namespace {

// Every line a bridge may hold, in the order of the walk.
struct LineDef {
    const char* code;
    const char16_t* description;
    LineKind kind;
    bool always; // shown even when nothing is in it
};

// Draft makes one line per entry, at the same index. finish takes the front as the start and the
// back as the residue, and pairs the four subtotals with their counts by position, so a moved,
// added or removed row must keep to that. A step placed on the other side of a subtotal changes
// that subtotal's amount.
const LineDef kLines[] = {
    {StartCode, u"Total NFCe xml (documentos da pasta)", LineKind::Start, true},
    {"nfce-fora-da-grade", u"NFC-e de arquivo com várias (só a última vai à grade)", LineKind::Step, false},
    {"nfce-duplicada-na-pasta", u"NFC-e repetida na pasta (vale uma vez)", LineKind::Step, false},
    {"nfce-sem-terminal", u"NFC-e que nenhum terminal tem", LineKind::Step, false},
    {"terminal-inacessivel", u"Terminal não alcançado e as NFC-e que lhe cabem", LineKind::Step, false},
    {"nfce-fora-do-periodo", u"NFC-e autorizada fora do período", LineKind::Step, false},
    {"nfce-nao-autorizada", u"NFC-e não autorizada", LineKind::Step, false},
    {"nfce-denegada", u"NFC-e denegada", LineKind::Step, false},
    {"nfce-cancelada", u"NFC-e cancelada (evento na pasta)", LineKind::Step, false},
    {"nfce-venda-cancelada-no-caixa", u"NFC-e autorizada com a venda cancelada no caixa", LineKind::Step, false},
    {"nfce-cancelada-no-caixa", u"NFC-e autorizada e cancelada no caixa", LineKind::Step, false},
    {"nfce-offline", u"NFC-e autorizada com a venda offline no caixa", LineKind::Step, false},
    {"nfce-sem-venda", u"NFC-e autorizada sem venda com esse número no caixa", LineKind::Step, false},
    {"nfce-venda-fora-do-livro", u"NFC-e cuja venda o livro deixa de fora (sem cliente ou usuário)", LineKind::Step,
     false},
    {"nfce-venda-em-outro-periodo", u"NFC-e cuja venda o caixa autorizou fora do período", LineKind::Step, false},
    {"nfce-venda-sem-protocolo", u"NFC-e cuja venda não tem chave ou protocolo no caixa", LineKind::Step, false},
    {"arredondamento-xml", u"Valor do XML arredondado a duas casas", LineKind::Step, false},
    {"nfce-contada-de-novo", u"NFC-e contada de novo (número repetido no livro)", LineKind::Step, false},
    {"nfce-em-outro-dia", u"NFC-e com data diferente da venda (o valor passa ao dia do livro)", LineKind::Step, false},
    {"total-xml-livro", u"TOTAL XML (NFC-e com venda no livro)", LineKind::Subtotal, true},
    {ValueDifferenceCode, u"Diferença de valor (livro - XML)", LineKind::Step, true},
    {"venda-repetida-no-livro", u"Venda repetida no livro (venda - XML já contado)", LineKind::Step, false},
    {"total-livro-saida", u"LIVRO SAÍDA (vendas com NFC-e na pasta, pelos itens)", LineKind::Subtotal, true},
    {SaleWithoutDocumentCode, u"Venda do livro sem NFC-e na pasta", LineKind::Step, true},
    {BookItemsCode, u"Livro de saída pelos itens (vendas com número de NFC-e)", LineKind::Subtotal, true},
    {"diferenca-itens-venda", u"Total da venda diferente da soma dos itens", LineKind::Step, false},
    {"venda-sem-numero", u"Venda do livro sem número de NFC-e", LineKind::Step, false},
    {"total-livro", u"Total do livro de saída (valor das vendas)", LineKind::Subtotal, true},
    {"venda-listada-de-novo", u"Venda que o livro lista mais de uma vez (cadastro repetido)", LineKind::Step, false},
    {"venda-fora-do-livro", u"Venda sem cliente ou usuário: fora do livro, no total do período", LineKind::Step, false},
    {EndCode, u"Total BD Geral NFCe", LineKind::End, true},
    {ResidueCode, u"Não explicado", LineKind::Residue, true},
};

constexpr std::size_t kLineCount = std::size(kLines);

// Gives kLineCount for an unknown code. Draft::at indexes with the answer unchecked, so the codes
// handed to a Draft must be in kLines.
std::size_t indexOf(const char* code) {
    for (std::size_t i = 0; i < kLineCount; ++i)
        if (qstrcmp(kLines[i].code, code) == 0)
            return i;
    return kLineCount;
}

// The lines of a bridge being built, all of them, in the walk's order.
struct Draft {
    std::vector<Line> lines;

    Draft() {
        lines.reserve(kLineCount);
        for (const LineDef& d : kLines)
            lines.push_back({QString::fromLatin1(d.code), QString::fromUtf16(d.description), d.kind, 0, {}, {}, {}});
    }
    Line& at(const char* code) { return lines[indexOf(code)]; }
    // Amounts are signed: negative takes value out of the walk, positive brings it in. The line's
    // amount stays the sum of its items, which finish relies on when it spreads the same items
    // over the days.
    void add(const char* code, Item item) {
        Line& l = at(code);
        ++l.count;
        l.amount += item.amount;
        l.items.push_back(std::move(item));
    }
    // One count, two items (an amount moved from one day to another).
    void addPair(const char* code, Item from, Item to) {
        add(code, std::move(from));
        Line& l = at(code);
        l.amount += to.amount;
        l.items.push_back(std::move(to));
    }
};

// A valid date before 1900 counts as no date. The item builders turn such dates into an empty
// QDate, so finish needs to test only isValid to find what belongs to the undated column.
bool dated(const QDate& d) {
    return d.isValid() && d.year() >= 1900;
}

Item documentItem(const QString& terminal, const Document& d, Amount amount, qint64 codVen = 0) {
    return {terminal, d.number, d.key, dated(d.date) ? d.date : QDate(), amount, codVen};
}

Item saleItem(const QString& terminal, const Sale& s, Amount amount, const QString& key = QString()) {
    return {terminal, s.number, key, dated(s.day) ? s.day : QDate(), amount, s.codVen};
}

// The number stays empty when the till has none, so that a null is not shown as a document number.
Item tillItem(const QString& terminal, const db::PosNfceSale& s, Amount amount) {
    Item i{terminal, {}, s.key, dated(s.authorisedDay) ? s.authorisedDay : QDate(), amount, s.codVen};
    if (!s.nfceNumNull)
        i.number = s.nfceNum;
    return i;
}

// Why an authorised document of the period whose number the book lacks is not in it, by the
// till's record of its number (the sale with its key, else the first with its number).
const char* tillReason(const Document& d, const std::vector<const db::PosNfceSale*>& records, const QDate& from,
                       const QDate& to) {
    const db::PosNfceSale* sale = nullptr;
    for (const db::PosNfceSale* s : records)
        if (!d.key.isEmpty() && s->key == d.key) {
            sale = s;
            break;
        }
    // Without a match by key the first record of the number decides, even if it carries another
    // key.
    if (!sale && !records.empty())
        sale = records.front();
    if (!sale)
        return "nfce-sem-venda";
    if (sale->saleCancelled)
        return "nfce-venda-cancelada-no-caixa";
    if (sale->nfceCancelled || sale->cancelled)
        return "nfce-cancelada-no-caixa";
    if (sale->offline)
        return "nfce-offline";
    // A valid sale inside the period should have been in the book, so what remains is that the
    // book leaves it out; outside the period, the date explains it.
    if (sale->valid)
        return db::inPeriod(*sale, from, to) ? "nfce-venda-fora-do-livro" : "nfce-venda-em-outro-periodo";
    return "nfce-venda-sem-protocolo";
}

// Fills the lines' totals, counts and days once their steps are in.
void finish(Bridge& b, Draft& draft, Amount start, qint64 startCount, const std::map<QDate, Amount>& startByDay,
            Amount end, qint64 endCount, const std::array<qint64, 4>& subtotalCounts) {
    // The days: the start's and every item's.
    std::set<QDate> days;
    bool undated = false;
    // Both arms are cast to void so that the conditional has one type; it either records the day
    // or notes that an undated column is needed.
    for (const auto& [day, amount] : startByDay)
        (day.isValid() ? days.insert(day), void() : void(undated = true));
    for (const Line& l : draft.lines)
        for (const Item& i : l.items)
            (i.date.isValid() ? days.insert(i.date), void() : void(undated = true));
    b.days.assign(days.begin(), days.end());

    Amount running = start;
    Line& first = draft.lines.front();
    first.amount = start;
    first.count = startCount;
    Line& residue = draft.lines.back();
    Amount steps;
    for (const Line& l : draft.lines)
        if (l.kind == LineKind::Step)
            steps += l.amount;
    // What the steps fail to explain. With a start of 100, steps adding up to -30 and an end of
    // 75, the residue is 75 - 100 + 30 = 5. It has no day of its own, so a residue other than zero
    // forces the undated column.
    residue.amount = end - start - steps;
    if (!residue.amount.isZero())
        undated = true;
    // The empty date goes last, after the sorted days. dayIndex depends on this place, and nothing
    // may be added to the days after it.
    if (undated)
        b.days.push_back(QDate());
    const auto dayIndex = [&](const QDate& d) -> std::size_t {
        if (!d.isValid())
            return b.days.size() - 1;
        // The binary search leaves out the trailing empty date, which would break the sort order.
        // Every valid day asked for was put in the set above, so the search lands on the day
        // itself.
        return static_cast<std::size_t>(std::lower_bound(b.days.begin(), b.days.end() - (undated ? 1 : 0), d) -
                                        b.days.begin());
    };
    std::vector<Amount> runningByDay(b.days.size());
    for (const auto& [day, amount] : startByDay)
        runningByDay[dayIndex(day)] += amount;
    first.byDay = runningByDay;

    std::size_t subtotal = 0;
    // Walks in table order and carries two running sums, one overall and one per day. A subtotal
    // is a copy of both at its place, so it holds the start plus the steps above it and adds
    // nothing itself.
    for (std::size_t i = 1; i < draft.lines.size(); ++i) {
        Line& l = draft.lines[i];
        l.byDay.assign(b.days.size(), Amount());
        switch (l.kind) {
        case LineKind::Step:
            for (const Item& item : l.items)
                l.byDay[dayIndex(item.date)] += item.amount;
            running += l.amount;
            for (std::size_t d = 0; d < l.byDay.size(); ++d)
                runningByDay[d] += l.byDay[d];
            break;
        case LineKind::Subtotal: {
            l.amount = running;
            l.byDay = runningByDay;
            l.count = subtotal < subtotalCounts.size() ? subtotalCounts[subtotal] : 0;
            ++subtotal;
            break;
        }
        case LineKind::Residue:
            if (!l.amount.isZero())
                l.byDay[b.days.size() - 1] = l.amount;
            break;
        case LineKind::End:
            l.amount = end;
            l.count = endCount;
            break;
        case LineKind::Start:
            break;
        }
    }
    // The end per day: the start's plus every step's and the residue's.
    Line& endLine = draft.at(EndCode);
    endLine.byDay = runningByDay;
    if (!residue.amount.isZero())
        endLine.byDay[b.days.size() - 1] += residue.amount;

    // The count is tested as well as the amount, so a step whose items cancel out, such as a value
    // moved between days, is still shown.
    for (std::size_t i = 0; i < draft.lines.size(); ++i)
        if (kLines[i].always || draft.lines[i].count > 0 || !draft.lines[i].amount.isZero())
            b.lines.push_back(std::move(draft.lines[i]));
}

} // namespace

// A code that is not listed here, zero included, counts as not authorised, and build then takes
// the document out for that reason unless the book has its number or its date is outside the
// period.
DocumentState stateOf(int cStat) {
    switch (cStat) {
    case 100: // authorised
    case 150: // authorised late
        return DocumentState::Authorised;
    case 110: // denied
    case 205:
    case 301:
    case 302:
    case 303:
        return DocumentState::Denied;
    case 101: // cancelled
    case 135:
    case 151:
    case 155:
        return DocumentState::CancelledByEvent;
    default:
        return DocumentState::NotAuthorised;
    }
}

QString storeName() {
    return QStringLiteral("TODOS");
}

// The pointer leads into lines and lasts only as long as that vector is unchanged. Null is a
// normal answer, since finish drops the optional lines that are empty.
const Line* Bridge::line(const QString& code) const {
    for (const Line& l : lines)
        if (l.code == code)
            return &l;
    return nullptr;
}

Amount Bridge::residue() const {
    const Line* r = line(QString::fromLatin1(ResidueCode));
    return r ? r->amount : Amount();
}

// Each document enters the start in full and each later item moves the sum towards the book. Take
// a document of 100.004 whose number has two book rows with items of 100.00 and 30.00: rounding
// gives -0.004 and the second row counts it again for +100.00, so the XML total is 200.00. The
// first row then differs by nothing and the second by 30.00 - 100.00 = -70.00, which leaves
// 130.00, the items of both rows.
Bridge build(const Input& in) {
    Bridge b;
    b.terminal = in.terminal;
    Draft draft;
    const QString& t = in.terminal;

    // The book's rows by number, and its sales (a row listed again has the cod_ven of an earlier one).
    std::unordered_map<qint64, std::vector<const Sale*>> bookByNumber;
    // The maps hold pointers into the input, which is const and outlives them. The order of the
    // rows is kept, so the front is the first row of its number, the one that the document is
    // matched with.
    for (const Sale& s : in.book)
        if (s.number)
            bookByNumber[*s.number].push_back(&s);
    std::unordered_map<qint64, std::vector<const db::PosNfceSale*>> tillByNumber;
    for (const db::PosNfceSale& s : in.till)
        if (!s.nfceNumNull)
            tillByNumber[s.nfceNum].push_back(&s);

    // The documents: the first of each number stands for it; the others, and those the book lacks,
    // are taken out with their reason.
    Amount start;
    std::map<QDate, Amount> startByDay;
    std::unordered_map<qint64, const Document*> firstOf;
    for (const Document& d : in.documents) {
        // Added before any test, so that a document taken out below has its full value in the
        // start to be taken from.
        start += d.amount;
        startByDay[dated(d.date) ? d.date : QDate()] += d.amount;
        if (!d.listed) {
            draft.add("nfce-fora-da-grade", documentItem(t, d, -d.amount));
            continue;
        }
        // Only listed documents compete for a number, so one outside the grid never stands for it
        // nor makes another a duplicate.
        const auto [at, first] = firstOf.try_emplace(d.number, &d);
        if (!first) {
            draft.add("nfce-duplicada-na-pasta", documentItem(t, d, -d.amount));
            continue;
        }
        const auto sales = bookByNumber.find(d.number);
        if (sales != bookByNumber.end()) {
            // As the screen shows it: two decimals.
            const Amount shown = d.amount.roundedTo2();
            if (shown != d.amount)
                draft.add("arredondamento-xml", documentItem(t, d, shown - d.amount));
            // Counted again for each further row of its number, on that row's day (where the book's
            // row stands in the day summary).
            for (std::size_t i = 1; i < sales->second.size(); ++i) {
                Item again = documentItem(t, d, shown, sales->second[i]->codVen);
                again.date = dated(sales->second[i]->day) ? sales->second[i]->day : QDate();
                draft.add("nfce-contada-de-novo", std::move(again));
            }
            // A document dated unlike its sale: its value passes to the sale's day.
            const Sale& first = *sales->second.front();
            const QDate docDay = dated(d.date) ? d.date : QDate(), saleDay = dated(first.day) ? first.day : QDate();
            // The pair adds up to zero: only the columns per day change. It moves the rounded
            // value, because the rounding item has already taken the rest from the document's day.
            if (docDay != saleDay)
                draft.addPair("nfce-em-outro-dia", documentItem(t, d, -shown), saleItem(t, first, shown, d.key));
            continue;
        }
        const char* reason = nullptr;
        // One reason per document, the first that holds. A known date outside the period comes
        // before the state, so a denied document of another month is reported as out of period. A
        // document without a date is first judged by its state and falls under the period only if
        // authorised.
        if (dated(d.date) && (d.date < in.from || d.date > in.to))
            reason = "nfce-fora-do-periodo";
        else if (d.state == DocumentState::NotAuthorised)
            reason = "nfce-nao-autorizada";
        else if (d.state == DocumentState::Denied)
            reason = "nfce-denegada";
        else if (d.state == DocumentState::CancelledByEvent)
            reason = "nfce-cancelada";
        else if (!dated(d.date))
            reason = "nfce-fora-do-periodo";
        else {
            const auto till = tillByNumber.find(d.number);
            reason = tillReason(d, till == tillByNumber.end() ? std::vector<const db::PosNfceSale*>() : till->second,
                                in.from, in.to);
        }
        draft.add(reason, documentItem(t, d, -d.amount));
    }

    // The book: its rows against the documents, in its order.
    qint64 matchedRows = 0, bookRows = 0, numberedRows = 0, endCount = 0;
    std::unordered_set<qint64> listed;            // cod_ven of the rows so far
    std::unordered_map<qint64, int> rowsOfNumber; // rows so far per number
    for (const Sale& s : in.book) {
        ++bookRows;
        // A repeated row still goes through the steps below like any other, which adds its total
        // once more; this item takes that total out again. A sale of 50 listed twice gives +50 -
        // 50 + 50 = 50, and it is counted once in the end.
        const bool again = !listed.insert(s.codVen).second;
        if (again)
            draft.add("venda-listada-de-novo", saleItem(t, s, -s.total));
        else
            ++endCount;
        const auto doc = s.number ? firstOf.find(*s.number) : firstOf.end();
        if (!s.number) {
            draft.add("venda-sem-numero", saleItem(t, s, s.total));
            continue;
        }
        ++numberedRows;
        if (doc == firstOf.end()) {
            // By its items, as the book lists it; its total's difference from them is a line of its own.
            draft.add(SaleWithoutDocumentCode, saleItem(t, s, s.items));
            // Every numbered row reaches its items first and its total here, so that the subtotal
            // by items and the one by sale value can both be read from the walk.
            if (s.total != s.items)
                draft.add("diferenca-itens-venda", saleItem(t, s, s.total - s.items));
            continue;
        }
        ++matchedRows;
        const Document& d = *doc->second;
        const Amount shown = d.amount.roundedTo2();
        // Zero for the first row of the number. Later rows are added even when the difference is
        // zero, so that the repetition is still counted.
        const int row = rowsOfNumber[*s.number]++;
        if (row > 0)
            draft.add("venda-repetida-no-livro", saleItem(t, s, s.items - shown, d.key));
        else if (s.items != shown)
            draft.add(ValueDifferenceCode, saleItem(t, s, s.items - shown, d.key));
        if (s.total != s.items)
            draft.add("diferenca-itens-venda", saleItem(t, s, s.total - s.items, d.key));
    }
    for (const db::PosNfceSale& s : in.outsideBook) {
        draft.add(s.nfceNumNull ? "venda-sem-numero" : "venda-fora-do-livro", tillItem(t, s, s.total));
        ++endCount;
    }

    // The subtotals' counts, in the walk's order.
    const std::array<qint64, 4> counts{matchedRows, matchedRows, numberedRows, bookRows};
    finish(b, draft, start, static_cast<qint64>(in.documents.size()), startByDay, in.periodTotal, endCount, counts);
    return b;
}

// Amounts are not copied from the terminals' subtotals or residues; finish works them out again
// from the summed starts and ends and the replayed steps.
Bridge merge(const std::vector<Bridge>& terminals, const std::vector<Document>& unattributed,
             const std::vector<std::pair<QString, std::vector<Document>>>& unreachable) {
    Bridge b;
    b.terminal = storeName();
    Draft draft;
    Amount start, end;
    qint64 startCount = 0, endCount = 0;
    std::map<QDate, Amount> startByDay;
    std::array<qint64, 4> subtotals{0, 0, 0, 0};
    for (const Bridge& tb : terminals) {
        std::size_t subtotal = 0;
        for (const Line& l : tb.lines) {
            switch (l.kind) {
            case LineKind::Start:
                start += l.amount;
                startCount += l.count;
                // The columns of a line follow the days of its own bridge, and terminals can have
                // different days, so the values are summed by date and not by index.
                for (std::size_t d = 0; d < l.byDay.size() && d < tb.days.size(); ++d)
                    startByDay[tb.days[d]] += l.byDay[d];
                break;
            case LineKind::End:
                end += l.amount;
                endCount += l.count;
                break;
            case LineKind::Subtotal:
                // Matched by position, which works because the table marks all four subtotals as
                // shown even when empty.
                if (subtotal < subtotals.size())
                    subtotals[subtotal++] += l.count;
                break;
            case LineKind::Step: {
                const QByteArray code = l.code.toLatin1();
                for (const Item& i : l.items)
                    draft.add(code.constData(), i);
                break;
            }
            case LineKind::Residue:
                break;
            }
        }
    }
    for (const Document& d : unattributed) {
        start += d.amount;
        ++startCount;
        startByDay[dated(d.date) ? d.date : QDate()] += d.amount;
        draft.add("nfce-sem-terminal", documentItem(QString(), d, -d.amount));
    }
    for (const auto& [name, documents] : unreachable) {
        // An item of zero for the terminal itself, so that one with no documents still gives the
        // line a count and is shown.
        draft.add("terminal-inacessivel", Item{name, {}, {}, {}, {}, 0});
        for (const Document& d : documents) {
            start += d.amount;
            ++startCount;
            startByDay[dated(d.date) ? d.date : QDate()] += d.amount;
            draft.add("terminal-inacessivel", documentItem(name, d, -d.amount));
        }
    }
    finish(b, draft, start, startCount, startByDay, end, endCount, subtotals);
    return b;
}

// Spaces around the number and leading zeros are accepted, so "000123" gives 123. Empty text or
// text with other characters gives no number, and build then treats the row as a sale without one.
std::optional<qint64> saleNumber(const QString& text) {
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

Sale saleOf(const db::PosBookSale& row, const db::PosItemGroups& groups) {
    Sale s;
    s.codVen = row.codVen;
    if (!row.nfceNumNull)
        s.number = saleNumber(row.nfceNum);
    s.day = row.day;
    s.total = row.total;
    // A sale with no item groups keeps items at zero, and its whole total then appears as a
    // difference between sale and items.
    for (const db::PosItemGroup& g : groups.of(row.codVen))
        s.items += g.total;
    return s;
}

Input gather(db::PosBook& pos, const QString& terminal, const QDate& from, const QDate& to,
             std::vector<Document> documents, const std::vector<db::PosBookSale>& book, const db::PosItemGroups& groups,
             Amount periodTotal) {
    Input in;
    in.terminal = terminal;
    in.from = from;
    in.to = to;
    in.documents = std::move(documents);
    in.book.reserve(book.size());
    for (const db::PosBookSale& row : book)
        if (!row.nfceNumNull) // the comparison leaves a sale without its number out of the book's rows
            in.book.push_back(saleOf(row, groups));
    in.periodTotal = periodTotal;
    // Comes last because readTill works from the documents, the book and the period already stored
    // in the input.
    readTill(pos, in);
    return in;
}

void readTill(db::PosBook& pos, Input& in) {
    std::unordered_set<qint64> inBook;
    for (const Sale& s : in.book)
        if (s.number)
            inBook.insert(*s.number);
    std::vector<qint64> missing;
    // Asks the till only about listed documents whose number the book lacks, the ones for which
    // build may need a reason. Sorting first is what lets unique drop the repeated numbers.
    for (const Document& d : in.documents)
        if (d.listed && !inBook.contains(d.number))
            missing.push_back(d.number);
    std::sort(missing.begin(), missing.end());
    missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
    if (!missing.empty())
        in.till = pos.salesByNumber(missing);
    in.outsideBook = pos.salesOutsideBook(in.from, in.to);
}

// Does all the reads itself, one after the other, on the given connection; a caller that already
// has the book and its groups can call gather directly.
Input read(db::PosBook& pos, const QString& terminal, const QDate& from, const QDate& to,
           std::vector<Document> documents) {
    const std::vector<db::PosBookSale> book = pos.salesBook(from, to);
    const db::PosItemGroups groups = pos.itemGroups(from, to);
    const Amount total = pos.periodTotal(from, to);
    return gather(pos, terminal, from, to, std::move(documents), book, groups, total);
}

} // namespace bridge
