// The walk from the folder's total to the point of sale's period total, one reason at a time, on a
// point-of-sale month held in memory (testsupport::FakePosBook).
#include "nfce/Bridge.h"
#include "nfce/BridgeText.h"
#include "tests/support/FakePosBook.h"

#include <gtest/gtest.h>

using bridge::Document;
using bridge::DocumentState;
using testsupport::PosSale;
using testsupport::PosSaleItem;

// Texts in failure messages as text: PrintTo(const QString&) of ReconcilePageTest.cpp.
void PrintTo(const QString& text, std::ostream* os);

namespace {

// The period handed to bridge::read throughout this file, both ends included: a document dated
// 31/03 still counts as inside it, while one of 27/02 leaves the walk as nfce-fora-do-periodo.
const QDate kFrom(2026, 3, 1), kTo(2026, 3, 31);

// The parse result is dereferenced unchecked, so the text must be a valid amount written with a
// decimal point, as "10.00".
Amount money(const char* text) {
    return *Amount::parse(QString::fromLatin1(text));
}

// Two decimals, or four when it has more.
QString text(Amount a) {
    // Amounts are compared through this text, so a fraction below a cent can't hide: 10.004 gives
    // "10.0040" and never passes for "10.00".
    return a.toPlainString(a == a.roundedTo2() ? 2 : 4);
}

// Reads the literals as UTF-8, so a list may hold accented words.
QStringList strings(std::initializer_list<const char*> texts) {
    QStringList out;
    for (const char* t : texts)
        out << QString::fromUtf8(t);
    return out;
}

// The defaults match sale 1 of baseMonth: same day, authorised, so doc(101, "10.00") pairs with it
// and leaves no reason behind. Pass QDate() for a document without a date.
Document doc(qint64 number, const char* amount, QDate date = QDate(2026, 3, 5),
             DocumentState state = DocumentState::Authorised) {
    Document d;
    d.number = number;
    d.series = 1;
    // 30 fixed digits and the number padded to 14 make a key of 44 digits. It depends on the
    // number alone, so two calls with 101 give the same key, as two copies of one document have.
    d.key = QStringLiteral("352603123456780001906500100000%1").arg(number, 14, 10, QLatin1Char('0'));
    d.date = date;
    d.amount = money(amount);
    d.state = state;
    return d;
}

// The month every case starts from: sale 1, number 101, R$ 10,00, and its document.
testsupport::PosMonth baseMonth() {
    // The item equals the sale's total, so the month by itself yields no difference between items
    // and sale. Cases chain further sales onto the returned month; their .cod must differ from 1.
    testsupport::PosMonth m;
    m.sale({.cod = 1, .num = 101, .aut = "2026-03-05 10:00:00", .total = "10.00"}).item({.cod = 1, .valor = "10.00"});
    return m;
}

// Reads and builds in one go. The fake book is connected before the read, and it has to live only
// until build returns, since the bridge is returned by value.
bridge::Bridge bridgeOf(const testsupport::PosMonth& month, std::vector<Document> docs) {
    testsupport::FakePosBook pos(month);
    pos.connect(QStringLiteral("frente:/caixa01.fdb"));
    return bridge::build(bridge::read(pos, QStringLiteral("CAIXA01"), kFrom, kTo, std::move(docs)));
}

// Writes the items in the form of ExpectedLine::items. A sale without a number shows "-", and an
// invalid date becomes an empty string, which leaves two spaces: "201/0  -5.00". A cod_ven of 0
// stands on the document's side of an item, even where a sale of that number exists.
QString itemsText(const bridge::Line& line) {
    QStringList out;
    for (const bridge::Item& i : line.items)
        out << QStringLiteral("%1/%2 %3 %4")
                   .arg(i.number ? QString::number(*i.number) : QStringLiteral("-"))
                   .arg(i.codVen)
                   .arg(i.date.toString(Qt::ISODate), text(i.amount));
    return out.join(QStringLiteral(", "));
}

// The start plus every line that is no total gives each subtotal and the end; per day as well.
void expectWalkAddsUp(const bridge::Bridge& b) {
    // The ASSERTs here end this helper but not the test that called it. This one protects front()
    // and back() below.
    ASSERT_FALSE(b.lines.empty());
    Amount running;
    std::vector<Amount> runningByDay(b.days.size());
    for (const bridge::Line& l : b.lines) {
        // The loops below index byDay and runningByDay together, so a line with another number of
        // days must stop the check here.
        ASSERT_EQ(l.byDay.size(), b.days.size()) << l.code.toStdString();
        Amount days;
        for (Amount a : l.byDay)
            days += a;
        EXPECT_EQ(text(days), text(l.amount)) << l.code.toStdString() << ": its days add up to it";
        // Ties the code's prefix to the kind in both directions: a new total needs a code starting
        // with "total-", and a step must not have one.
        EXPECT_EQ(l.isTotal(), l.code.startsWith(QLatin1String("total-"))) << l.code.toStdString();
        switch (l.kind) {
        case bridge::LineKind::Start:
            // The start replaces the running sums instead of adding to them; the steps that follow
            // are signed changes to it.
            running = l.amount;
            runningByDay = l.byDay;
            break;
        // Adding the residue here would count it twice, as the End case has already taken it from
        // the last line.
        case bridge::LineKind::Residue:
            break; // after the end, which it is part of
        case bridge::LineKind::Step: {
            Amount items;
            for (const bridge::Item& i : l.items)
                items += i.amount;
            // A step must be fully accounted for by its items, so an amount added to a line
            // without an item fails here, even if the walk still closes.
            EXPECT_EQ(text(items), text(l.amount)) << l.code.toStdString() << ": its items add up to it";
            running += l.amount;
            for (std::size_t d = 0; d < l.byDay.size(); ++d)
                runningByDay[d] += l.byDay[d];
            break;
        }
        case bridge::LineKind::Subtotal:
        // A subtotal is compared with the running sum but doesn't change it, so one wrong subtotal
        // doesn't upset the checks after it. For example 30.50 at the start and a step of -1.00
        // require 29.50 at total-xml-livro.
        case bridge::LineKind::End: {
            // The end holds what no line explains too.
            const bool end = l.kind == bridge::LineKind::End;
            // The residue is the last line, after the end that includes it, so it is fetched ahead
            // of its turn in the loop.
            const bridge::Line& residue = b.lines.back();
            EXPECT_EQ(text(l.amount), text(running + (end ? residue.amount : Amount()))) << l.code.toStdString();
            // The same sum day by day: two errors on different days that cancel out in the month
            // still show here.
            for (std::size_t d = 0; d < l.byDay.size(); ++d)
                EXPECT_EQ(text(l.byDay[d]), text(runningByDay[d] + (end ? residue.byDay[d] : Amount())))
                    << l.code.toStdString() << " on " << d;
            break;
        }
        }
    }
    // Fixes the order that readers of the lines rely on: the folder's total first, the period
    // total last but one, and the residue at the very end.
    EXPECT_EQ(b.lines.front().code, QLatin1String("total-xml"));
    EXPECT_EQ(b.lines.back().code, QLatin1String("nao-explicado"));
    EXPECT_EQ(b.lines[b.lines.size() - 2].code, QLatin1String("total-bd-geral"));
}

// One step as it should come out; amount is written as text() gives it and items as itemsText()
// does.
struct ExpectedLine {
    const char* code;
    qint64 count;
    const char* amount;
    const char* items; // "number/cod_ven date amount, ..."
};

// Here `lines` names the steps that must hold something. A step left out of it must be empty, so a
// case also fails when its amount lands under a second reason. A step may be named with count 0 to
// check its amount and items too.
struct Case {
    const char* name;
    testsupport::PosMonth month;
    std::vector<Document> docs;
    std::vector<ExpectedLine> lines;
};

// To cover a new reason, add a case that changes one thing from baseMonth, usually keeping
// doc(101, "10.00") so that the first pair stays matched.
std::vector<Case> cases() {
    std::vector<Case> c;
    c.push_back({"a document twice in the folder counts once",
                 baseMonth(),
                 {doc(101, "10.00"), doc(101, "10.00")},
                 {{"nfce-duplicada-na-pasta", 1, "-10.00", "101/0 2026-03-05 -10.00"}}});
    c.push_back({"a document of another month",
                 baseMonth(),
                 {doc(101, "10.00"), doc(99, "7.00", QDate(2026, 2, 27))},
                 {{"nfce-fora-do-periodo", 1, "-7.00", "99/0 2026-02-27 -7.00"}}});
    // The missing date doesn't make it a document out of the period: its state decides the reason.
    c.push_back({"a document not authorised",
                 baseMonth(),
                 {doc(101, "10.00"), doc(201, "5.00", QDate(), DocumentState::NotAuthorised)},
                 {{"nfce-nao-autorizada", 1, "-5.00", "201/0  -5.00"}}});
    c.push_back({"a denied document",
                 baseMonth(),
                 {doc(101, "10.00"), doc(202, "5.50", QDate(2026, 3, 7), DocumentState::Denied)},
                 {{"nfce-denegada", 1, "-5.50", "202/0 2026-03-07 -5.50"}}});
    // The till has the document as cancelled too, yet only nfce-cancelada may take it: the
    // folder's event comes before the till's mark. With an authorised document the same kind of
    // sale gives nfce-cancelada-no-caixa.
    c.push_back(
        {"a document cancelled by an event in the folder",
         baseMonth().sale({.cod = 2, .num = 203, .aut = "2026-03-07 10:00:00", .nfceCancelled = "S", .total = "6.00"}),
         {doc(101, "10.00"), doc(203, "6.00", QDate(2026, 3, 7), DocumentState::CancelledByEvent)},
         {{"nfce-cancelada", 1, "-6.00", "203/0 2026-03-07 -6.00"}}});
    // Differs from the next case in the field that is set: .cancelled is on the sale,
    // .nfceCancelled on its document, and the two have separate lines.
    c.push_back(
        {"an authorised document whose sale was cancelled at the till",
         baseMonth().sale({.cod = 2, .num = 204, .aut = "2026-03-06 10:00:00", .cancelled = 1, .total = "4.00"}),
         {doc(101, "10.00"), doc(204, "4.00", QDate(2026, 3, 6))},
         {{"nfce-venda-cancelada-no-caixa", 1, "-4.00", "204/0 2026-03-06 -4.00"}}});
    c.push_back(
        {"an authorised document cancelled at the till",
         baseMonth().sale({.cod = 2, .num = 205, .aut = "2026-03-06 10:00:00", .nfceCancelled = "S", .total = "4.00"}),
         {doc(101, "10.00"), doc(205, "4.00", QDate(2026, 3, 6))},
         {{"nfce-cancelada-no-caixa", 1, "-4.00", "205/0 2026-03-06 -4.00"}}});
    c.push_back({"an authorised document whose sale is offline at the till",
                 baseMonth().sale({.cod = 2, .num = 206, .aut = "2026-03-06 10:00:00", .offline = 1, .total = "3.00"}),
                 {doc(101, "10.00"), doc(206, "3.00", QDate(2026, 3, 6))},
                 {{"nfce-offline", 1, "-3.00", "206/0 2026-03-06 -3.00"}}});
    c.push_back({"an authorised document without a sale of its number",
                 baseMonth(),
                 {doc(101, "10.00"), doc(207, "2.00", QDate(2026, 3, 8))},
                 {{"nfce-sem-venda", 1, "-2.00", "207/0 2026-03-08 -2.00"}}});
    // No customer row matches .cli = 9, so the book doesn't list the sale, though the period total
    // counts it. The walk goes 18.00, then 10.00 without the document, and back to 18.00 with the
    // sale.
    c.push_back({"a sale without a customer row: its document out, its sale back in",
                 baseMonth()
                     .sale({.cod = 2, .num = 208, .aut = "2026-03-09 10:00:00", .total = "8.00", .cli = 9})
                     .item({.cod = 2, .valor = "8.00"}),
                 {doc(101, "10.00"), doc(208, "8.00", QDate(2026, 3, 9))},
                 {{"nfce-venda-fora-do-livro", 1, "-8.00", "208/0 2026-03-09 -8.00"},
                  {"venda-fora-do-livro", 1, "8.00", "208/2 2026-03-09 8.00"}}});
    // The document is placed by its own date, 31/03, and the sale by its authorisation, ten
    // seconds into April. Only the document is in the period, so it goes out and no sale comes
    // back in.
    c.push_back({"a document whose sale the till authorised in another month",
                 baseMonth().sale({.cod = 2, .num = 209, .aut = "2026-04-01 00:00:10", .total = "9.00"}),
                 {doc(101, "10.00"), doc(209, "9.00", QDate(2026, 3, 31))},
                 {{"nfce-venda-em-outro-periodo", 1, "-9.00", "209/0 2026-03-31 -9.00"}}});
    c.push_back(
        {"a document whose sale has no protocol at the till",
         baseMonth().sale({.cod = 2, .num = 210, .aut = "2026-03-10 10:00:00", .protocol = false, .total = "1.00"}),
         {doc(101, "10.00"), doc(210, "1.00", QDate(2026, 3, 10))},
         {{"nfce-venda-sem-protocolo", 1, "-1.00", "210/0 2026-03-10 -1.00"}}});
    // The fraction is taken off first, so 10.00 meets 10.00 and diferenca-de-valor stays at zero
    // instead of showing 0.004.
    c.push_back(
        {"a document with more decimals than the screen shows",
         baseMonth(),
         {doc(101, "10.004")},
         {{"arredondamento-xml", 1, "-0.0040", "101/0 2026-03-05 -0.0040"}, {"diferenca-de-valor", 0, "0.00", ""}}});
    // Two items but a count of 1, as one document is concerned. The month doesn't change; the pair
    // of items moves 10.00 from 04/03 to 05/03 so that the sums per day close as well.
    c.push_back({"a document dated unlike its sale: its value passes to the sale's day",
                 baseMonth(),
                 {doc(101, "10.00", QDate(2026, 3, 4))},
                 {{"nfce-em-outro-dia", 1, "0.00", "101/0 2026-03-04 -10.00, 101/1 2026-03-05 10.00"}}});
    // The pair is matched without the help of a date. The value leaves the row without a date and
    // enters the sale's day.
    c.push_back({"a document without a date, matched",
                 baseMonth(),
                 {doc(101, "10.00", QDate())},
                 {{"nfce-em-outro-dia", 1, "0.00", "101/0  -10.00, 101/1 2026-03-05 10.00"}}});
    // 10.00 in the book minus 9.50 in the document gives +0.50. The item carries cod_ven 1, as it
    // belongs to the sale.
    c.push_back({"a value difference: book minus document",
                 baseMonth(),
                 {doc(101, "9.50")},
                 {{"diferenca-de-valor", 1, "0.50", "101/1 2026-03-05 0.50"}}});
    // The document is compared with the sum of the items, 9.90, and agrees with it. The 0.10 up to
    // the sale's total of 10.00 is a step of its own.
    c.push_back(
        {"a sale whose total is not its items' sum",
         [] {
             // Built from an empty month, since baseMonth would bring an item of 10.00 for sale 1.
             testsupport::PosMonth m;
             m.sale({.cod = 1, .num = 101, .aut = "2026-03-05 10:00:00", .total = "10.00"})
                 .item({.cod = 1, .valor = "9.90"});
             return m;
         }(),
         {doc(101, "9.90")},
         {{"diferenca-itens-venda", 1, "0.10", "101/1 2026-03-05 0.10"}, {"diferenca-de-valor", 0, "0.00", ""}}});
    c.push_back({"a sale of the book without its document",
                 baseMonth()
                     .sale({.cod = 3, .num = 300, .aut = "2026-03-12 10:00:00", .total = "4.00"})
                     .item({.cod = 3, .valor = "4.00"}),
                 {doc(101, "10.00")},
                 {{"venda-sem-nfce", 1, "4.00", "300/3 2026-03-12 4.00"}}});
    // The sale enters at the sum of its items, 3.50, and the missing 0.50 follows under
    // diferenca-itens-venda; together they make its total of 4.00.
    c.push_back({"a sale without its document whose total is not its items' sum",
                 baseMonth()
                     .sale({.cod = 3, .num = 300, .aut = "2026-03-12 10:00:00", .total = "4.00"})
                     .item({.cod = 3, .valor = "3.50"}),
                 {doc(101, "10.00")},
                 {{"venda-sem-nfce", 1, "3.50", "300/3 2026-03-12 3.50"},
                  {"diferenca-itens-venda", 1, "0.50", "300/3 2026-03-12 0.50"}}});
    // The sale has no item rows, and then its total of 3.00 is what counts, without a difference
    // between items and sale.
    c.push_back({"a sale of the book without a number",
                 baseMonth().sale({.cod = 4, .num = std::nullopt, .aut = "2026-03-13 10:00:00", .total = "3.00"}),
                 {doc(101, "10.00")},
                 {{"venda-sem-numero", 1, "3.00", "-/4 2026-03-13 3.00"}}});
    // One document against two sales of its number. The second sale counts the document's 10.00
    // again and adds the 2.00 it differs by, so the walk ends at 22.00, the sum of both sales.
    c.push_back({"a number the book holds twice",
                 baseMonth()
                     .sale({.cod = 2, .num = 101, .aut = "2026-03-05 11:00:00", .total = "12.00"})
                     .item({.cod = 2, .valor = "12.00"}),
                 {doc(101, "10.00")},
                 {{"nfce-contada-de-novo", 1, "10.00", "101/2 2026-03-05 10.00"},
                  {"venda-repetida-no-livro", 1, "2.00", "101/2 2026-03-05 2.00"}}});
    // The doubled customer row makes the book list sale 1 twice. The second listing counts the
    // document again with no difference, 0.00 but still a count of 1, and venda-listada-de-novo
    // takes the 10.00 out, because the period total has the sale once.
    c.push_back({"a sale the book lists twice (its customer has two rows)",
                 baseMonth().customers({1, 1}),
                 {doc(101, "10.00")},
                 {{"nfce-contada-de-novo", 1, "10.00", "101/1 2026-03-05 10.00"},
                  {"venda-repetida-no-livro", 1, "0.00", "101/1 2026-03-05 0.00"},
                  {"venda-listada-de-novo", 1, "-10.00", "101/1 2026-03-05 -10.00"}}});
    // Number 150 has no sale either, but being unlisted decides: nothing may appear under
    // nfce-sem-venda.
    c.push_back({"a document of a file with several, not listed",
                 baseMonth(),
                 {[] {
                      Document d = doc(150, "2.50");
                      d.listed = false;
                      return d;
                  }(),
                  doc(101, "10.00")},
                 {{"nfce-fora-da-grade", 1, "-2.50", "150/0 2026-03-05 -2.50"}}});
    return c;
}

} // namespace

TEST(Bridge, EachReasonIsALineWithItsItemsAndTheWalkCloses) {
    for (const Case& c : cases()) {
        // Names the case in a failure message, which the shared code and helper couldn't do by
        // themselves.
        SCOPED_TRACE(c.name);
        const bridge::Bridge b = bridgeOf(c.month, c.docs);
        expectWalkAddsUp(b);
        for (const ExpectedLine& e : c.lines) {
            const bridge::Line* l = b.line(QString::fromLatin1(e.code));
            // Stops the whole test, as l is dereferenced next; the cases after this one don't run
            // then.
            ASSERT_NE(l, nullptr) << e.code;
            EXPECT_EQ(l->count, e.count) << e.code;
            EXPECT_EQ(text(l->amount), QString::fromLatin1(e.amount)) << e.code;
            EXPECT_EQ(itemsText(*l), QString::fromLatin1(e.items)) << e.code;
        }
        EXPECT_TRUE(b.closes()) << text(b.residue()).toStdString();
        EXPECT_EQ(text(b.line(QStringLiteral("nao-explicado"))->amount), QStringLiteral("0.00"));
        // The lines not asked about hold nothing.
        for (const bridge::Line& l : b.lines) {
            // Totals and the residue are skipped, since a total's count is legitimately above
            // zero.
            if (l.kind != bridge::LineKind::Step)
                continue;
            const bool expected = std::any_of(c.lines.begin(), c.lines.end(),
                                              [&](const ExpectedLine& e) { return l.code == QLatin1String(e.code); });
            if (!expected) {
                EXPECT_EQ(l.count, 0) << l.code.toStdString();
            }
        }
    }
}

TEST(Bridge, TheSubtotalsAreTheScreensTotals) {
    // Two documents with sales (one R$ 0,50 apart), one sale without a document, one document without
    // a sale, one sale outside the book.
    testsupport::PosMonth m = baseMonth();
    // Sale 104 differs from the others by .usu = 5, and that keeps it out of the book: it returns
    // only between total-livro and the period total.
    m.sale({.cod = 2, .num = 102, .aut = "2026-03-06 10:00:00", .total = "20.00"})
        .item({.cod = 2, .valor = "20.00"})
        .sale({.cod = 3, .num = 103, .aut = "2026-03-07 10:00:00", .total = "5.00"})
        .item({.cod = 3, .valor = "5.00"})
        .sale({.cod = 4, .num = 104, .aut = "2026-03-08 10:00:00", .total = "7.00", .usu = 5});
    const bridge::Bridge b =
        bridgeOf(m, {doc(101, "10.00"), doc(102, "19.50", QDate(2026, 3, 6)), doc(110, "1.00", QDate(2026, 3, 9))});
    expectWalkAddsUp(b);
    QStringList walk;
    for (const bridge::Line& l : b.lines)
        walk << QStringLiteral("%1 %2 %3").arg(l.code).arg(l.count).arg(text(l.amount));
    // The list is exact, so it also shows that steps with nothing in them, such as
    // nfce-duplicada-na-pasta, are left out of the walk. diferenca-de-valor is looked up with a
    // count of 0 in the cases above, so that one stays even when empty.
    EXPECT_EQ(walk, strings({
                        "total-xml 3 30.50",
                        "nfce-sem-venda 1 -1.00",
                        "total-xml-livro 2 29.50",   // TOTAL XML
                        "diferenca-de-valor 1 0.50", //
                        "total-livro-saida 2 30.00", // LIVRO SAÍDA
                        "venda-sem-nfce 1 5.00",
                        "total-livro-itens 3 35.00", // the book by its items
                        "total-livro 3 35.00",
                        "venda-fora-do-livro 1 7.00",
                        "total-bd-geral 4 42.00", // Total BD Geral NFCe
                        "nao-explicado 0 0.00",
                    }));
    // Per day: 05/03 the first pair, 06/03 the second with its difference, 07/03 the sale without a
    // document, 08/03 the sale outside the book, 09/03 the document without a sale.
    ASSERT_EQ(b.days.size(), 5u);
    EXPECT_EQ(b.days.front(), QDate(2026, 3, 5));
    const bridge::Line& end = *b.line(QStringLiteral("total-bd-geral"));
    const bridge::Line& start = *b.line(QStringLiteral("total-xml"));
    QStringList days;
    // End minus start is what the steps moved on that day. The five values add up to 11.50, the
    // way from 30.50 to 42.00.
    for (std::size_t d = 0; d < b.days.size(); ++d)
        days << QStringLiteral("%1 %2").arg(b.days[d].day()).arg(text(end.byDay[d] - start.byDay[d]));
    EXPECT_EQ(days, strings({"5 0.00", "6 0.50", "7 5.00", "8 7.00", "9 -1.00"}));
}

TEST(Bridge, WhatNoLineExplainsIsTheResidue) {
    testsupport::FakePosBook pos(baseMonth());
    pos.connect(QStringLiteral("frente:/caixa01.fdb"));
    // Calls read and build separately, so that the input can be changed in between.
    bridge::Input in = bridge::read(pos, QStringLiteral("CAIXA01"), kFrom, kTo, {doc(101, "10.00")});
    // The period total becomes 11.25 while the sales read still add up to 10.00, so 1.25 is left
    // for the residue.
    in.periodTotal += money("1.25"); // a sale the period total counts that no read shows
    const bridge::Bridge b = bridge::build(in);
    expectWalkAddsUp(b);
    EXPECT_FALSE(b.closes());
    EXPECT_EQ(text(b.residue()), QStringLiteral("1.25"));
    // It has no day: the row of items without a date holds it.
    ASSERT_FALSE(b.days.empty());
    // The row without a date is an invalid QDate and comes after the dated ones.
    EXPECT_FALSE(b.days.back().isValid());
    EXPECT_EQ(text(b.lines.back().byDay.back()), QStringLiteral("1.25"));
}

TEST(Bridge, TheStoreAddsItsTerminalsAndNamesWhatNoTerminalHolds) {
    testsupport::PosMonth second;
    second.sale({.cod = 7, .num = 501, .aut = "2026-03-10 10:00:00", .total = "50.00"})
        .item({.cod = 7, .valor = "50.00"})
        .sale({.cod = 8, .num = 502, .aut = "2026-03-11 10:00:00", .total = "5.00"})
        .item({.cod = 8, .valor = "5.00"});
    // The document is 1.00 below its sale. bridgeOf names both terminals CAIXA01, so the merged
    // items of either show that name.
    const bridge::Bridge one = bridgeOf(baseMonth(), {doc(101, "9.00")});
    const bridge::Bridge two = bridgeOf(second, {doc(501, "50.00", QDate(2026, 3, 10))});
    // Start 9.00 + 50.00 + 3.00 = 62.00. Taking out the 3.00 no terminal holds and adding the 1.00
    // difference and the 5.00 sale without a document gives 65.00, the two terminals' sales.
    // CAIXA09 is recorded as a line but moves no amount.
    const bridge::Bridge store =
        bridge::merge({one, two}, {doc(900, "3.00", QDate(2026, 3, 12))}, {{QStringLiteral("CAIXA09"), {}}});
    expectWalkAddsUp(store);
    EXPECT_TRUE(store.closes());
    EXPECT_EQ(store.terminal, QStringLiteral("TODOS"));
    EXPECT_EQ(text(store.lines.front().amount), QStringLiteral("62.00"));
    EXPECT_EQ(store.lines.front().count, 3);
    EXPECT_EQ(text(store.line(QStringLiteral("total-bd-geral"))->amount), QStringLiteral("65.00"));
    EXPECT_EQ(itemsText(*store.line(QStringLiteral("nfce-sem-terminal"))), QStringLiteral("900/0 2026-03-12 -3.00"));
    const bridge::Line& unreachable = *store.line(QStringLiteral("terminal-inacessivel"));
    EXPECT_EQ(unreachable.count, 1);
    EXPECT_EQ(unreachable.items.front().terminal, QStringLiteral("CAIXA09"));
    EXPECT_EQ(itemsText(*store.line(QStringLiteral("diferenca-de-valor"))), QStringLiteral("101/1 2026-03-05 1.00"));
    // Each item keeps its terminal, which the merged line itself can no longer tell.
    EXPECT_EQ(store.line(QStringLiteral("diferenca-de-valor"))->items.front().terminal, QStringLiteral("CAIXA01"));
    EXPECT_EQ(itemsText(*store.line(QStringLiteral("venda-sem-nfce"))), QStringLiteral("502/8 2026-03-11 5.00"));
}

TEST(BridgeText, CommandLineLinesAndTheTwoFiles) {
    testsupport::PosMonth m = baseMonth();
    m.sale({.cod = 3, .num = 300, .aut = "2026-03-12 10:00:00", .total = "1234.00"})
        .item({.cod = 3, .valor = "1234.00"});
    // The document is above its sale of 10.00, so the difference is negative, -2,05 in the output,
    // and the sign gets checked along with the decimal comma.
    const bridge::Bridge b = bridgeOf(m, {doc(101, "12.05")});
    const QStringList lines = bridge::cliLines(b);
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(b.lines.size()));
    EXPECT_EQ(lines.front(),
              QStringLiteral("Conciliacao;CAIXA01;total-xml;Total NFCe xml (documentos da pasta);1;12,05"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Conciliacao;CAIXA01;diferenca-de-valor;Diferença de valor (livro - "
                                              "XML);1;-2,05")));
    EXPECT_EQ(lines.back(), QStringLiteral("Conciliacao;CAIXA01;nao-explicado;Não explicado;0;0,00"));

    const std::vector<bridge::Bridge> all{b};
    const QByteArray csv = bridge::linesCsv(all);
    // The file opens with the UTF-8 byte order mark. The literal is broken after \xB3 because a
    // hex escape takes in as many hex digits as follow, and the "d" of "digo" is one.
    EXPECT_TRUE(csv.startsWith("\xEF\xBB\xBFTerminal;Linha;C\xC3\xB3"
                               "digo;Descri\xC3\xA7\xC3\xA3o;Qtde;Valor\r\n"));
    EXPECT_TRUE(csv.contains("CAIXA01;1;total-xml;Total NFCe xml (documentos da pasta);1;12,05\r\n"));
    // 1234.00 is written without a thousands separator.
    EXPECT_TRUE(csv.contains(";venda-sem-nfce;Venda do livro sem NFC-e na pasta;1;1234,00\r\n"));
    // One row per line of the bridge and one for the header, the last row ended as well; the next
    // check rules out a bare line feed.
    EXPECT_EQ(csv.count("\r\n"), static_cast<qsizetype>(b.lines.size()) + 1);
    EXPECT_EQ(csv.count('\n'), csv.count("\r\n"));

    const QByteArray items = bridge::itemsCsv(all);
    EXPECT_TRUE(items.startsWith("\xEF\xBB\xBFTerminal;C\xC3\xB3"
                                 "digo;NFC-e;Chave;Data;Valor\r\n"));
    // The key is the one doc() builds for 101, so the item of a matched pair carries its
    // document's key.
    EXPECT_TRUE(items.contains("CAIXA01;diferenca-de-valor;101;35260312345678000190650010000000000000000101;"
                               "05/03/2026;-2,05\r\n"));
    // No document, no key: the field stays empty but keeps its place, so the columns don't shift.
    EXPECT_TRUE(items.contains("CAIXA01;venda-sem-nfce;300;;12/03/2026;1234,00\r\n"));
}
