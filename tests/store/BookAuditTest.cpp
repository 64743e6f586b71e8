// The audit of the store's folder held against the terminals' books: each finding where it belongs,
// one terminal or the whole store, the book's figures per day, the terminals' summary, and the
// command line's lines and files.
#include "tests/store/StoreFixture.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/StallingRelay.h"

#include "audit/AuditReport.h"
#include "audit/FolderAudit.h"
#include "audit/PosChecks.h"
#include "util/IniFile.h"
#include "util/Paths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using storetest::StoreFixture;

namespace {

// The codes that tell a finding against the books from one the folder gives by itself.
// bookFindings and otherFindings split the report on this list, so a book code left out of it
// would turn up in otherFindings and break the comparison with the folder-only audit.
const char* const kBookCodes[] = {
    "pos-cancelled-document-authorised", "document-cancelled-sale-active", "pos-offline-not-transmitted",
    "pos-sale-without-document",         "document-without-sale",          "value-differs"};

bool isBookCode(const QString& code) {
    return std::any_of(std::begin(kBookCodes), std::end(kBookCodes),
                       [&](const char* c) { return code == QLatin1String(c); });
}

// The findings against the books as "code series-number", in the report's order.
QStringList bookFindings(const audit::AuditResult& r) {
    QStringList out;
    // Only the first number of a finding is shown: series 1, numberFrom 2 and code value-differs
    // give "value-differs 1-2".
    for (const audit::Finding& f : r.findings)
        if (isBookCode(f.code))
            out << QStringLiteral("%1 %2-%3").arg(f.code).arg(f.series).arg(f.numberFrom);
    return out;
}

// The remaining findings as whole report lines, so that comparing two audits covers everything a
// line shows and the order too, not just the codes.
QStringList otherFindings(const audit::AuditResult& r) {
    QStringList out;
    for (const audit::Finding& f : r.findings)
        if (!isBookCode(f.code))
            out << audit::report::findingLine(f);
    return out;
}

// Takes the terminal from the loaded list, row counting from 0 and not checked against its size.
// The list must be open already, which is why callers run fx.prepare(0) first.
audit::PosTerminal terminal(const StoreFixture& fx, int row) {
    const TerminalRow& t = fx.f->dm.DSTerminal.rows[static_cast<std::size_t>(row)];
    return {t.TERMINAL.trimmed(), t.ENDERECO};
}

// Audits the folder for March 2026, then hands the same result to auditAgainstBooks, which adds to
// it in place. Both steps get the same dates, since a document and its sale can only be matched
// when both fall inside the period.
audit::AuditResult auditOf(StoreFixture& fx, std::vector<int> rows, bool wholeStore) {
    fx.prepare(0); // opens the terminal list
    audit::AuditOptions options;
    options.folder = fx.folder.path();
    options.from = QDate(2026, 3, 1);
    options.to = QDate(2026, 3, 31);
    audit::AuditResult result = audit::runAudit(options);
    audit::BookAuditOptions books;
    for (int r : rows)
        books.terminals.push_back(terminal(fx, r));
    // When true, documents of series that no terminal in the list accounts for are reported as
    // well: 3-1 and 4-1 show up in the whole-store test and not in the single-terminal ones.
    books.wholeStore = wholeStore;
    books.from = options.from;
    books.to = options.to;
    audit::auditAgainstBooks(result, books);
    return result;
}

} // namespace

TEST(BookAudit, TheWholeStoreGivesEveryFindingWhereItBelongs) {
    VEXILO_REQUIRE_FB_SERVER();
    StoreFixture fx;
    fx.prepare(0);
    // The baseline: the same folder and dates without the books. The checks below measure what the
    // books add against it.
    audit::AuditOptions alone;
    alone.folder = fx.folder.path();
    alone.from = QDate(2026, 3, 1);
    alone.to = QDate(2026, 3, 31);
    const audit::AuditResult folderOnly = audit::runAudit(alone);

    // Rows 0 to 2 are CAIXA 01, 02 and 03; CAIXA 04 is not asked for, yet its document 4-1 is
    // still expected because the whole store is audited.
    const audit::AuditResult r = auditOf(fx, {0, 1, 2}, true);
    EXPECT_EQ(bookFindings(r), (storetest::texts({
                                   "value-differs 1-2",                     // 21,00 against 20,00
                                   "pos-cancelled-document-authorised 1-3", // no cancellation in the folder
                                   "document-cancelled-sale-active 1-4",    //
                                   "pos-offline-not-transmitted 1-5",       // no document at all
                                   "pos-sale-without-document 1-7",         //
                                   "pos-offline-not-transmitted 1-11",      // its document has no protocol
                                   "document-without-sale 2-4",             // no sale of series 2 has it
                                   "document-without-sale 3-1",             // CAIXA 03 could not be read
                                   "document-without-sale 4-1",             // CAIXA 04 is deactivated
                               })));
    // Guards the list itself: a code added to kBookCodes fails here until the fixture holds a case
    // that produces it.
    for (const char* code : kBookCodes)
        EXPECT_TRUE(bookFindings(r).join(QLatin1Char('|')).contains(QLatin1String(code))) << code;
    // What the folder alone gives stays as it was.
    EXPECT_EQ(otherFindings(r), otherFindings(folderOnly));
    // The severities, counted again.
    EXPECT_EQ(r.counts.errors, folderOnly.counts.errors + 5);
    EXPECT_EQ(r.counts.warnings, folderOnly.counts.warnings + 4);
    EXPECT_EQ(r.counts.infos, folderOnly.counts.infos);

    // The messages say which sale of which terminal, and which terminals were not read.
    for (const audit::Finding& f : r.findings) {
        if (f.code == QLatin1String("pos-cancelled-document-authorised")) {
            EXPECT_TRUE(f.message.contains(QStringLiteral("terminal CAIXA 01, venda 3"))) << f.message.toStdString();
        }
        if (f.code == QLatin1String("document-without-sale")) {
            // With one book unread, a document without a sale may still have its sale there, so
            // each such message has to name the unread terminal.
            EXPECT_TRUE(f.message.contains(QStringLiteral("Terminais não lidos: CAIXA 03.")))
                << f.message.toStdString();
        }
        if (f.code == QLatin1String("document-without-sale") && f.series == 2) {
            EXPECT_TRUE(f.message.contains(QStringLiteral("A série é a do terminal CAIXA 02.")))
                << f.message.toStdString();
        }
        if (f.code == QLatin1String("pos-offline-not-transmitted") && f.numberFrom == 11) {
            EXPECT_TRUE(f.message.contains(QStringLiteral("off-line pendente"))) << f.message.toStdString();
        }
    }

    // Per terminal: documents that go with its sales, its sales of the period, their totals.
    ASSERT_EQ(r.terminals.size(), 3u);
    QStringList terminals;
    // Only the first seven fields are compared. The reason for CAIXA 03 is left out of the exact
    // text, and is just checked below for not being empty.
    for (const audit::TerminalSummary& t : r.terminals)
        terminals << audit::report::terminalFields(t).mid(0, 7).join(QLatin1Char(';'));
    // The sixth field agrees with the findings above: 6 of series 1 for CAIXA 01 and 1 of series 2
    // for CAIXA 02. CAIXA 03 has blanks instead of zeros, so an unread terminal can't be mistaken
    // for one without sales.
    EXPECT_EQ(terminals, (storetest::texts(
                             {"CAIXA 01;9;11;60,00;63,00;6;N", "CAIXA 02;3;3;120,00;120,00;1;N", "CAIXA 03;;;;;;S"})));
    EXPECT_FALSE(r.terminals[2].error.isEmpty());

    // Per day, the book's sales (with their customer and user rows) beside the documents; the 7th has
    // a sale and no document.
    ASSERT_TRUE(r.againstBooks);
    QStringList days;
    // The true adds the book's two columns, number of sales and their total, at the end of the
    // line. On 02/03 the documents make 61,00 and the sales 60,00; the 1,00 between them is the
    // value-differs finding of 1-2, 21,00 against 20,00.
    for (const audit::DaySummary& d : r.days)
        days << audit::report::dayLine(d, true);
    EXPECT_EQ(days, (storetest::texts({
                        "day;01/03/2026;4;170,00;0;0,00;0;0,00;2;40,00", // 1-1, 2-1, 3-1, 4-1; sales 1 and 21
                        "day;02/03/2026;2;61,00;0;0,00;0;0,00;2;60,00",
                        "day;03/03/2026;2;55,00;0;0,00;0;0,00;0;0,00", // sale 3 cancelled, 23 without customer
                        "day;04/03/2026;1;15,00;1;7,00;0;0,00;1;7,00",
                        "day;06/03/2026;1;9,00;0;0,00;0;0,00;0;0,00",
                        "day;07/03/2026;0;0,00;0;0,00;0;0,00;1;11,00",
                        "day;08/03/2026;1;12,00;0;0,00;0;0,00;1;12,00",
                        "day;09/03/2026;0;0,00;1;4,00;0;0,00;0;0,00",
                        "day;10/03/2026;1;3,00;0;0,00;0;0,00;1;3,00",
                        "day;11/03/2026;0;0,00;0;0,00;1;6,00;0;0,00",
                    })));
    // Without the books, the day lines are as they always were.
    EXPECT_EQ(audit::report::dayLine(folderOnly.days.front()), QStringLiteral("day;01/03/2026;4;170,00;0;0,00;0;0,00"));
}

// Audits each terminal alone. CAIXA 01 gets the six findings of series 1 and CAIXA 02 the one of
// series 2, while 3-1 and 4-1 appear in neither.
TEST(BookAudit, OneTerminalTakesTheDocumentsOfItsSeriesOnly) {
    VEXILO_REQUIRE_FB_SERVER();
    StoreFixture fx;
    const audit::AuditResult caixa01 = auditOf(fx, {0}, false);
    EXPECT_EQ(bookFindings(caixa01),
              (storetest::texts({"value-differs 1-2", "pos-cancelled-document-authorised 1-3",
                                 "document-cancelled-sale-active 1-4", "pos-offline-not-transmitted 1-5",
                                 "pos-sale-without-document 1-7", "pos-offline-not-transmitted 1-11"})));
    const audit::AuditResult caixa02 = auditOf(fx, {1}, false);
    EXPECT_EQ(bookFindings(caixa02), storetest::texts({"document-without-sale 2-4"}));
    // The terminal that cannot be read: named, nothing held against it.
    const audit::AuditResult caixa03 = auditOf(fx, {2}, false);
    EXPECT_EQ(bookFindings(caixa03), QStringList());
    ASSERT_EQ(caixa03.terminals.size(), 1u);
    EXPECT_FALSE(caixa03.terminals[0].reached);
}

#ifndef _WIN32
// A terminal whose server stops answering once connected (CAIXA 01, read with CAIXA 02). Left
// alone, its reading is given up after the read timeout (2 s here) and it is named with the reason,
// CAIXA 02 still held against the folder. Cancelled half a second into the reading (the tab's
// "Cancelar"), the reading ends within a second, whatever the read timeout (30 s here), and the
// folder's audit is left as it was.
TEST(BookAudit, AStalledTerminalIsGivenUpAtTheReadTimeoutOrAtOnceWhenCancelled) {
    VEXILO_REQUIRE_FB_SERVER();
    // readTimeout is in seconds and goes to TEMPO_LEITURA. The cancelled case uses 30 so that an
    // end within a second of the cancel can't come from the timeout.
    struct Case {
        const char* name;
        int readTimeout;
        bool cancel;
    };
    for (const Case c : {Case{"left alone", 2, false}, Case{"cancelled", 30, true}}) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case, because the case changes both a terminal's address and the
        // settings file.
        StoreFixture fx;
        testsupport::StallingRelay relay;
        // Sends CAIXA 01 through the relay. The address and the read timeout are written before
        // fx.prepare(0) opens the terminal list, because terminal() copies the address from that
        // list.
        fx.backOffice->exec(QStringLiteral("update TERMINAL set ENDERECO = ? where TERMINAL = 'CAIXA 01'"),
                            {relay.databaseName(fx.frente01->path())});
        // The round trips that open the database are let through and the stall comes after them,
        // so it is the reading that hangs and not the connection.
        relay.stallAfterRoundTrips(testsupport::openingRoundTrips());
        IniFile(paths::confIni())
            .WriteString(QStringLiteral("DADOS"), QStringLiteral("TEMPO_LEITURA"), QString::number(c.readTimeout));
        fx.prepare(0);
        audit::AuditOptions options;
        options.folder = fx.folder.path();
        options.from = QDate(2026, 3, 1);
        options.to = QDate(2026, 3, 31);
        const audit::AuditResult folderOnly = audit::runAudit(options);
        audit::BookAuditOptions books;
        books.terminals = {terminal(fx, 0), terminal(fx, 1)};
        books.from = options.from;
        books.to = options.to;

        // Works on a copy, as auditAgainstBooks changes its argument and folderOnly is needed
        // unchanged for the comparison after a cancel.
        audit::AuditResult r = folderOnly;
        std::atomic<bool> cancel{false};
        std::atomic<qint64> cancelledAt{-1};
        QElapsedTimer waited;
        waited.start();
        std::thread canceller;
        if (c.cancel)
            canceller = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                // The time is taken before the flag is raised, so the delay measured below
                // includes all the time the reading takes to notice it.
                cancelledAt = waited.elapsed();
                cancel = true;
            });
        audit::auditAgainstBooks(r, books, &cancel);
        // Taken before the join, so that waiting for the other thread does not count as reading
        // time.
        const qint64 ended = waited.elapsed();
        // Must come before the assertions: a failed ASSERT returns from the test, and destroying a
        // thread that is still joinable ends the process.
        if (canceller.joinable())
            canceller.join();
        EXPECT_GE(relay.accepted(), 1);
        if (c.cancel) {
            ASSERT_GE(cancelledAt.load(), 0) << "the reading ended before the cancel";
            EXPECT_LT(ended - cancelledAt.load(), 1000);
            // A cancelled comparison leaves no half result: no terminals, no book findings, and
            // the folder's own findings as they were.
            EXPECT_FALSE(r.againstBooks);
            EXPECT_TRUE(r.terminals.empty());
            EXPECT_EQ(otherFindings(r), otherFindings(folderOnly));
            EXPECT_EQ(bookFindings(r), QStringList());
            continue;
        }
        // The lower bound sits 100 ms under the 2 s timeout to allow for timer differences; the
        // upper one leaves room for opening and reading CAIXA 02 as well.
        EXPECT_GE(ended, 1900);
        EXPECT_LT(ended, 20000);
        ASSERT_EQ(r.terminals.size(), 2u);
        EXPECT_FALSE(r.terminals[0].reached);
        EXPECT_TRUE(r.terminals[0].error.contains(QStringLiteral("não respondeu em 2 s")))
            << r.terminals[0].error.toStdString();
        EXPECT_TRUE(r.terminals[1].reached) << r.terminals[1].error.toStdString();
        // None of the six findings of series 1 may appear, since the book of CAIXA 01 was not read
        // through; the one of CAIXA 02 still must.
        EXPECT_EQ(bookFindings(r), storetest::texts({"document-without-sale 2-4"}));
    }
}
#endif

namespace {

// What one run of the command left behind, with the written files held as bytes under their names,
// so checks don't depend on the output folder still existing.
struct CliRun {
    int exitCode = -1;
    QByteArray out, err;
    std::map<QString, QByteArray> files;
};

// Runs the audit command for March 2026 with `more` added after the fixed arguments. The output
// folder is removed when this function returns, so its files are read into the result first.
CliRun auditCommand(StoreFixture& fx, const QStringList& more) {
    QTemporaryDir out;
    const testsupport::ProgramRun p = testsupport::runProgram(
        QStringLiteral(VEXILO_CLI),
        QStringList{QStringLiteral("audit"), fx.folder.path(), QStringLiteral("--from"), QStringLiteral("01/03/2026"),
                    QStringLiteral("--to"), QStringLiteral("31/03/2026"), QStringLiteral("--out"), out.path()} +
            more,
        fx.f->home(), QStringLiteral("C.UTF-8"), 120000);
    return {p.exitCode, p.out, p.err, testsupport::filesOf(out.path())};
}

// Splits on '\n' alone and keeps the order of the output, so the first "day;" line found is the
// first day printed.
QList<QByteArray> linesStarting(const QByteArray& out, const QByteArray& start) {
    QList<QByteArray> found;
    for (const QByteArray& line : out.split('\n'))
        if (line.startsWith(start))
            found << line;
    return found;
}

} // namespace

TEST(BookAudit, TheCommandTakesATerminalOrAll) {
    VEXILO_REQUIRE_FB_SERVER();
    StoreFixture fx;
    // The command runs as a process of its own and shares no memory with the fixture, so its
    // settings have to be on disk before the first run.
    fx.writeConfIni();
    // Without --terminal the books stay out of it: no terminal lines, no terminals.csv, and day
    // lines that end before the two book columns.
    const CliRun folder = auditCommand(fx, {});
    EXPECT_EQ(folder.exitCode, 0) << folder.err.toStdString();
    EXPECT_TRUE(linesStarting(folder.out, "terminal;").isEmpty());
    EXPECT_EQ(linesStarting(folder.out, "day;").front(), "day;01/03/2026;4;170,00;0;0,00;0;0,00");
    EXPECT_EQ(folder.files.count(QStringLiteral("terminals.csv")), 0u);

    const CliRun all = auditCommand(fx, {QStringLiteral("--terminal"), QStringLiteral("all")});
    // Exit code 3 goes with the unread CAIXA 03, not with the findings: the run for CAIXA 02 below
    // has a warning and still exits with 0. The lines and files are written all the same.
    EXPECT_EQ(all.exitCode, 3);
    EXPECT_TRUE(all.err.startsWith("Não foi possível conectar no banco do terminal CAIXA 03: "))
        << all.err.toStdString();
    // One line end means the unread terminal is the only thing reported on standard error.
    EXPECT_EQ(all.err.count('\n'), 1);
    EXPECT_EQ(linesStarting(all.out, "day;").front(), "day;01/03/2026;4;170,00;0;0,00;0;0,00;2;40,00");
    const QList<QByteArray> terminals = linesStarting(all.out, "terminal;");
    ASSERT_EQ(terminals.size(), 3);
    EXPECT_EQ(terminals[0], "terminal;CAIXA 01;9;11;60,00;63,00;6;N;");
    // The two are 1-5 and 1-11; the three warnings on the next line are 2-4, 3-1 and 4-1.
    EXPECT_EQ(linesStarting(all.out, "error;pos-offline-not-transmitted;").size(), 2);
    EXPECT_EQ(linesStarting(all.out, "warning;document-without-sale;").size(), 3);
    ASSERT_EQ(all.files.count(QStringLiteral("terminals.csv")), 1u);
    // The expected text stops right after "S;" because the reason that follows for CAIXA 03 is not
    // fixed here. The line ends around the CAIXA 02 row pin it from its first field to its last.
    EXPECT_TRUE(all.files.at(QStringLiteral("terminals.csv"))
                    .contains("\r\nCAIXA 02;3;3;120,00;120,00;1;N;\r\nCAIXA 03;;;;;;S;"));
    EXPECT_TRUE(all.files.at(QStringLiteral("days.csv")).contains(";Vendas no livro;Total do livro\r\n"));
    EXPECT_TRUE(all.files.at(QStringLiteral("days.csv")).contains("\r\n07/03/2026;0;0,00;0;0,00;0;0,00;1;11,00\r\n"));

    // CAIXA 03 is not asked for, so its unreachable book does not affect the exit code, and only
    // document 2-4 is left without a sale.
    const CliRun one = auditCommand(fx, {QStringLiteral("--terminal"), QStringLiteral("CAIXA 02")});
    EXPECT_EQ(one.exitCode, 0) << one.err.toStdString();
    EXPECT_EQ(linesStarting(one.out, "warning;document-without-sale;").size(), 1);
    EXPECT_EQ(linesStarting(one.out, "terminal;"), QList<QByteArray>{"terminal;CAIXA 02;3;3;120,00;120,00;1;N;"});

    // An unknown name is refused before anything is printed to standard output. The message lists
    // the names that would do, without CAIXA 04, which is deactivated.
    const CliRun none = auditCommand(fx, {QStringLiteral("--terminal"), QStringLiteral("CAIXA 09")});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.err, QString::fromUtf8("CAIXA 09: nenhum terminal ativo com esse nome; os terminais ativos são: "
                                          "CAIXA 01, CAIXA 02, CAIXA 03 (ou all)\n")
                            .toUtf8());
    EXPECT_TRUE(none.out.isEmpty());
}
