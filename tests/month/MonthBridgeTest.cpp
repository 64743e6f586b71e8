// The reconciliation's walk from the folder's total to the period total on a demo month (the
// generator's planted value differences and withheld file, databases on the Firebird test server):
// nothing is left unexplained, the planted differences are exactly the value-difference line's items,
// the withheld file's sale is a sale without its document, the days add up to the lines, and the
// spreadsheet's sheet holds the same walk.
#include "db/FbAdmin.h"
#include "tests/report/ReportReaders.h"
#include "tests/support/FbTestDatabase.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <map>
#include <set>

namespace {

// A file that cannot be opened reads as empty, so the checks on its content fail instead of the
// read.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// "1.234,56" or "-2,05" in hundredths.
qint64 cents(QString text) {
    // The thousands dots must go before the comma becomes a point, or the two could not be told
    // apart: "1.234,56" becomes "1234.56" and then 123456. Rounding is needed because the product
    // of a double may fall just beside the whole number. Text that is no number gives 0.
    text.remove(QLatin1Char('.')).replace(QLatin1Char(','), QLatin1Char('.'));
    return qRound64(text.toDouble() * 100);
}

// Amounts are whole hundredths so that the walk can be compared exactly, without a tolerance.
struct BridgeLine {
    QString code;
    qint64 count = 0;
    qint64 amount = 0; // hundredths
};

// The command's "Conciliacao;TERMINAL;CODE;DESCRIPTION;COUNT;AMOUNT" lines, by terminal.
std::map<QString, std::vector<BridgeLine>> bridgeLines(const QByteArray& out) {
    // Lines keep the order in which they were printed, and expectCloses depends on it: the first
    // is the start of the walk and each subtotal stands after its steps.
    std::map<QString, std::vector<BridgeLine>> bridges;
    for (const QByteArray& raw : out.split('\n')) {
        if (!raw.startsWith("Conciliacao;"))
            continue;
        const QStringList f = QString::fromUtf8(raw).split(QLatin1Char(';'));
        // A line with another number of fields is dropped silently; the missing step then shows as
        // a walk that does not add up.
        if (f.size() != 6)
            continue;
        bridges[f[1]].push_back({f[2], f[4].toLongLong(), cents(f[5])});
    }
    return bridges;
}

// Every bridge's walk adds up, and nothing is left unexplained.
void expectCloses(const QString& terminal, const std::vector<BridgeLine>& lines) {
    // This also guards front() and back(), which need a line to exist. A failed ASSERT leaves only
    // this function, and the calling test goes on.
    ASSERT_GE(lines.size(), 3u) << terminal.toStdString();
    EXPECT_EQ(lines.front().code, QStringLiteral("total-xml"));
    EXPECT_EQ(lines.back().code, QStringLiteral("nao-explicado"));
    EXPECT_EQ(lines.back().amount, 0) << terminal.toStdString() << ": nao-explicado";
    // The walk starts at the folder's total. A step is added to `running`, and a "total-" line is
    // only compared with it: from 100,00 with steps of -5,00 and 2,00, the next subtotal must be
    // 97,00.
    qint64 running = lines.front().amount;
    for (const BridgeLine& l : lines) {
        if (l.code == QLatin1String("total-xml"))
            continue;
        if (l.code.startsWith(QLatin1String("total-")))
            EXPECT_EQ(l.amount, running) << terminal.toStdString() << ": " << l.code.toStdString();
        else
            running += l.amount;
    }
}

// `number` stays as text; the tests turn it into an integer before comparing, so leading zeros
// make no difference.
struct ItemRow {
    QString terminal, code, number, key, date;
    qint64 amount = 0;
};

std::vector<ItemRow> itemRows(const QByteArray& csv) {
    std::vector<ItemRow> rows;
    const QList<QByteArray> lines = csv.split('\n');
    // Row 0 is the heading. An empty file splits into one empty piece and gives no rows.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        // Splitting at the line feed leaves the carriage return at the end of the amount. It is
        // cut before the test for an empty line, so that a lone carriage return counts as empty
        // too.
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const QStringList f = QString::fromUtf8(line).split(QLatin1Char(';'));
        if (f.size() == 6)
            rows.push_back({f[0], f[1], f[2], f[3], f[4], cents(f[5])});
    }
    return rows;
}

// Each database has its own try block, so one that cannot be attached or dropped does not keep the
// others from being dropped.
void dropDatabases(const QString& folder, std::initializer_list<const char*> names) {
    db::FbAdmin::Options o;
    o.password = testsupport::fbPassword();
    for (const char* name : names) {
        try {
            db::FbAdmin::attach(
                testsupport::fbHost() + QLatin1Char(':') + QDir(folder).filePath(QString::fromLatin1(name)), o)
                ->drop();
        } catch (...) {
            // The folder's removal takes the file away.
        }
    }
}

} // namespace

TEST(MonthBridge, TheDemoMonthClosesWithItsPlantedDifferencesAndWithheldFileNamed) {
    VEXILO_REQUIRE_FB_SERVER();
    // The folder lives as long as `scratch`, which must therefore stay in scope until the
    // databases in it have been dropped.
    const std::unique_ptr<QTemporaryDir> scratch = testsupport::serverFolder(QStringLiteral("vexilo-month-bridge"));
    const QString dir = scratch->path();
    const testsupport::ProgramRun demo =
        testsupport::runProgram(QStringLiteral(VEXILO_DEMO_EXE), testsupport::demoMonthArgs(dir, 400, 9, 0), dir);
    ASSERT_EQ(demo.exitCode, 0) << demo.out.toStdString() << demo.err.toStdString();

    // What the generator planted on the first terminal.
    std::map<QString, qint64> planted; // number -> document minus sale, hundredths
    QString withheld;
    // The generator prints these amounts with a decimal point, unlike the command's output, so
    // they are converted here without `cents`.
    const QRegularExpression differs(QStringLiteral("NFC-e (\\d+): total do documento difere da venda em (-?[\\d.]+)"));
    const QRegularExpression noFile(QStringLiteral("NFC-e (\\d+): venda autorizada sem o seu arquivo"));
    for (const QByteArray& line : demo.out.split('\n')) {
        const QString text = QString::fromUtf8(line);
        if (const QRegularExpressionMatch m = differs.match(text); m.hasMatch())
            planted[m.captured(1)] = qRound64(m.captured(2).toDouble() * 100);
        if (const QRegularExpressionMatch m = noFile.match(text); m.hasMatch())
            withheld = m.captured(1);
    }
    // If the generator's wording changed, the expressions would match nothing; stopping here keeps
    // the later comparison from passing on two empty maps.
    ASSERT_EQ(planted.size(), 3u) << demo.out.toStdString();
    ASSERT_FALSE(withheld.isEmpty());

    const QString out = QDir(dir).filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    const QString xlsx = QDir(dir).filePath(QStringLiteral("month.xlsx"));
    const testsupport::ProgramRun run = testsupport::runProgram(
        QStringLiteral(VEXILO_CLI),
        {QStringLiteral("reconcile"), QStringLiteral("--terminal"), QStringLiteral("CAIXA 01"),
         QStringLiteral("--from"), QStringLiteral("01/03/2026"), QStringLiteral("--to"), QStringLiteral("31/03/2026"),
         QStringLiteral("--out"), out, QStringLiteral("--xlsx"), xlsx},
        dir);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    const std::map<QString, std::vector<BridgeLine>> bridges = bridgeLines(run.out);
    // Only one terminal was asked for, so there is no line for the whole store, and the rest of
    // the test can use the first bridge.
    ASSERT_EQ(bridges.size(), 1u) << run.out.toStdString();
    ASSERT_EQ(bridges.begin()->first, QStringLiteral("CAIXA 01"));
    expectCloses(bridges.begin()->first, bridges.begin()->second);

    // The planted differences, book minus document, and nothing else.
    const std::vector<ItemRow> items = itemRows(readFile(QDir(out).filePath(QStringLiteral("conciliacao-itens.csv"))));
    std::map<QString, qint64> differences;
    bool withheldListed = false;
    for (const ItemRow& i : items) {
        // The number goes through an integer so that leading zeros do not make different keys.
        if (i.code == QLatin1String("diferenca-de-valor"))
            differences[QString::number(i.number.toLongLong())] = i.amount;
        if (i.code == QLatin1String("venda-sem-nfce") && i.number.toLongLong() == withheld.toLongLong())
            withheldListed = true;
    }
    std::map<QString, qint64> expected;
    // The sign turns round because the generator gives document minus sale and the command gives
    // book minus document: 1.50 planted must be reported as -1,50.
    for (const auto& [number, documentMinusSale] : planted)
        expected[QString::number(number.toLongLong())] = -documentMinusSale;
    EXPECT_EQ(differences, expected);
    EXPECT_TRUE(withheldListed) << "NFC-e " << withheld.toStdString();

    // Both files: a byte-order mark, CRLF line ends.
    const QByteArray linesCsv = readFile(QDir(out).filePath(QStringLiteral("conciliacao.csv")));
    EXPECT_TRUE(linesCsv.startsWith("\xEF\xBB\xBFTerminal;Linha;"));
    // Equal counts mean that no line feed stands without its carriage return.
    EXPECT_EQ(linesCsv.count('\n'), linesCsv.count("\r\n"));
    // One line for each line of the printed bridge, plus the heading; the last line has its line
    // end as well.
    EXPECT_EQ(linesCsv.count("\r\n"), static_cast<qsizetype>(bridges.begin()->second.size()) + 1);

    // The spreadsheet: the sheet's line amounts that are no totals add up to the end minus the start;
    // the day summary's lines add up per day to the day's "Livro - XML", and over the days to each line.
    const reporttest::Workbook book = reporttest::readXlsx(xlsx);
    ASSERT_TRUE(book.error.isEmpty()) << book.error.toStdString();
    const reporttest::Sheet* sheet = book.sheet(QStringLiteral("Conciliação"));
    ASSERT_NE(sheet, nullptr);
    double start = 0, end = 0, steps = 0;
    int lineRows = 0;
    // Rows with a description are the bridge's lines, and their number must match the printed
    // bridge. Column 2 holds the code and column 8 the amount.
    for (int r = 1; r < sheet->rowCount(); ++r) {
        if (sheet->text(r, 3).isEmpty()) // an item: no description
            continue;
        ++lineRows;
        const QString code = sheet->text(r, 2);
        const double amount = sheet->number(r, 8);
        if (code == QLatin1String("total-xml"))
            start = amount;
        else if (code == QLatin1String("total-bd-geral"))
            end = amount;
        else if (!code.startsWith(QLatin1String("total-")))
            steps += amount;
    }
    EXPECT_EQ(lineRows, static_cast<int>(bridges.begin()->second.size()));
    // The cells are doubles, so the sums are compared within a tenth of a hundredth.
    EXPECT_NEAR(steps, end - start, 0.001);

    const reporttest::Sheet* days = book.sheet(QStringLiteral("Resumo diário"));
    ASSERT_NE(days, nullptr);
    // -1 means that the column has not been found. The headings are read from left to right, and
    // the place of "Livro - XML" and of the two sums decides what the columns between them are.
    int difference = -1, toBook = -1, sum = -1;
    std::map<QString, int> lineColumns;
    std::set<QString> bookLines; // the lines up to the book's subtotal
    for (int c = 0; c < static_cast<int>(days->rows.at(0).toArray().size()); ++c) {
        const QString header = days->text(0, c);
        if (header == QLatin1String("Livro - XML")) {
            difference = c;
        } else if (header == QStringLiteral("Conciliação até o livro (Livro - XML)")) {
            toBook = c;
        } else if (header == QStringLiteral("Conciliação (soma das linhas)")) {
            sum = c;
        } else if (difference >= 0 && !header.isEmpty()) {
            // Any other heading after "Livro - XML" is taken for a bridge line's code. A column
            // that is not one fails further down, where its code is looked up in the printed
            // bridge.
            lineColumns[header] = c;
            // Until the sum up to the book is met, the columns belong to the part of the walk that
            // ends at the book.
            if (toBook < 0)
                bookLines.insert(header);
        }
    }
    // These checks fix the order that the loop relied on, and keep a -1 from being used as a
    // column.
    ASSERT_GE(difference, 0);
    ASSERT_GT(toBook, difference);
    ASSERT_GT(sum, toBook);
    ASSERT_FALSE(lineColumns.empty());
    // The last row holds the totals over the days, so the loop over the days stops before it.
    const int totalRow = days->rowCount() - 1;
    for (int r = 1; r < totalRow; ++r) {
        double lines = 0, untilBook = 0;
        for (const auto& [code, c] : lineColumns) {
            lines += days->number(r, c);
            if (bookLines.count(code))
                untilBook += days->number(r, c);
        }
        // Three equalities for each day: all lines give the overall sum, the lines up to the book
        // give the partial sum, and that partial sum is the day's difference between book and XML.
        EXPECT_NEAR(lines, days->number(r, sum), 0.001) << "row " << r;
        EXPECT_NEAR(untilBook, days->number(r, toBook), 0.001) << "row " << r;
        EXPECT_NEAR(days->number(r, toBook), days->number(r, difference), 0.001) << days->text(r, 0).toStdString();
    }
    for (const auto& [code, c] : lineColumns) {
        const auto line = std::find_if(bridges.begin()->second.begin(), bridges.begin()->second.end(),
                                       [&](const BridgeLine& l) { return l.code == code; });
        ASSERT_NE(line, bridges.begin()->second.end()) << code.toStdString();
        // The column's total over the days is compared with the printed line, whose hundredths are
        // divided by 100 to match the sheet's unit.
        EXPECT_NEAR(days->number(totalRow, c), static_cast<double>(line->amount) / 100, 0.001) << code.toStdString();
    }

    dropDatabases(dir, {"keru.fdb", "frente01.fdb", "frente02.fdb"});
}

// A store month (three terminals, a deactivated one whose documents no terminal holds): each
// terminal's bridge and the store's close.
TEST(MonthBridge, TheStoreMonthClosesPerTerminalAndForTheStore) {
    VEXILO_REQUIRE_FB_SERVER();
    const std::unique_ptr<QTemporaryDir> scratch =
        testsupport::serverFolder(QStringLiteral("vexilo-month-store-bridge"));
    const QString dir = scratch->path();
    const testsupport::ProgramRun demo = testsupport::runProgram(
        QStringLiteral(VEXILO_DEMO_EXE), testsupport::demoMonthArgs(dir, 1000, 7, 2) << QStringLiteral("--store"), dir);
    ASSERT_EQ(demo.exitCode, 0) << demo.out.toStdString() << demo.err.toStdString();
    const QString out = QDir(dir).filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    const testsupport::ProgramRun run = testsupport::runProgram(
        QStringLiteral(VEXILO_CLI),
        {QStringLiteral("reconcile"), QStringLiteral("--terminal"), QStringLiteral("all"), QStringLiteral("--folder"),
         QDir(dir).filePath(QStringLiteral("xml")), QStringLiteral("--from"), QStringLiteral("01/03/2026"),
         QStringLiteral("--to"), QStringLiteral("31/03/2026"), QStringLiteral("--out"), out},
        dir);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const std::map<QString, std::vector<BridgeLine>> bridges = bridgeLines(run.out);
    // The store's bridge must exist before at() is called on it below, since at() throws on a
    // missing key.
    ASSERT_TRUE(bridges.count(QStringLiteral("TODOS"))) << run.out.toStdString();
    EXPECT_GE(bridges.size(), 3u); // the reached terminals and the store
    for (const auto& [terminal, lines] : bridges)
        expectCloses(terminal, lines);
    // The store's start is the folder's total; the documents no terminal holds are a line of it.
    const std::vector<BridgeLine>& store = bridges.at(QStringLiteral("TODOS"));
    // Sum of the folder totals from which the terminals' own bridges start, leaving out the
    // store's.
    qint64 starts = 0;
    for (const auto& [terminal, lines] : bridges)
        if (terminal != QLatin1String("TODOS"))
            starts += lines.front().amount;
    const auto unattributed = std::find_if(
        store.begin(), store.end(), [](const BridgeLine& l) { return l.code == QLatin1String("nfce-sem-terminal"); });
    ASSERT_NE(unattributed, store.end());
    EXPECT_LT(unattributed->amount, 0);
    // The line is negative, a deduction on the way to the database total, so subtracting it adds
    // those documents back. With terminals starting at 600,00 and 300,00 and a line of -50,00, the
    // store starts at 950,00.
    EXPECT_EQ(store.front().amount, starts - unattributed->amount);
    const std::vector<ItemRow> items = itemRows(readFile(QDir(out).filePath(QStringLiteral("conciliacao-itens.csv"))));
    // The line's count must equal the number of documents listed one by one in the items file.
    EXPECT_EQ(std::count_if(items.begin(), items.end(),
                            [](const ItemRow& i) { return i.code == QLatin1String("nfce-sem-terminal"); }),
              unattributed->count);

    // The store month has one terminal database more than the single-terminal month, so the list
    // is longer here.
    dropDatabases(dir, {"keru.fdb", "frente01.fdb", "frente02.fdb", "frente03.fdb"});
}
