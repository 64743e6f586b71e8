// vexilo-cli audit: its lines, its files and its exit status.
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace {

// Starts the built vexilo-cli as a child process and judges it by what a caller can see: exit
// status, standard output, standard error and the files it leaves. One helper puts the audit
// subcommand before the arguments and another cuts the captured output into lines for the tests to
// index. Exit 0 means the audit ran, even with errors among its findings; 2 means the command line
// was refused; 1 means the run failed later, in adding up or in writing. The month folder is only
// read, so tests that need other input or output build it in temporary folders that go away with
// the test.
const QString kMonth = QStringLiteral(VEXILO_TEST_FIXTURES "/audit/month");

using CliRun = testsupport::ProgramRun;

// Expected texts hold accented letters as UTF-8 bytes and are compared byte by byte, so the
// C.UTF-8 locale name goes with each run started here.
CliRun audit(const QStringList& args) {
    return testsupport::runProgram(QStringLiteral(VEXILO_CLI), QStringList{QStringLiteral("audit")} + args, QString(),
                                   QStringLiteral("C.UTF-8"), 120000);
}

// Output that ends in a line break splits into one piece too many, and only that last empty piece
// is dropped: "a\nb\n" gives "a", "b" and "", so two lines remain. A blank line elsewhere stays
// and counts, which lets the size checks notice it. Empty output gives an empty list.
QList<QByteArray> lines(const QByteArray& text) {
    QList<QByteArray> out = text.split('\n');
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

} // namespace

TEST(CliAudit, FindingsThenDaysThenCounts) {
    const CliRun r = audit({kMonth});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, QByteArray());
    const QList<QByteArray> all = lines(r.out);
    // 24 findings, 6 days and 11 counts make 41 lines. The size is asserted and not merely
    // expected because the fixed indexes below would run past the end of a shorter list.
    ASSERT_EQ(all.size(), 24 + 6 + 11);

    // One line per finding, nine fields, ordered by issuer, model, series, number, code.
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(all[i].count(';'), 8) << all[i].toStdString();
    // A finding about a file with no document in it leaves issuer, model, series, number and key
    // empty, hence the six semicolons in a row. With no issuer to order by, it comes ahead of the
    // findings that have one.
    EXPECT_EQ(all[0], "info;not-a-document;;;;;;cadastro.xml;XML sem documento, evento ou inutilização de numeração.");
    // Same issuer as the lines after it, but model 55 sorts before 65.
    EXPECT_EQ(all[2], "info;model-55;11222333000181;55;1;1;35260311222333000181550010000000011100000010;"
                      "nfe-001-modelo55.xml;NF-e (modelo 55) na pasta das NFC-e.");
    // The file column names the cancelled document, while the message names the event that
    // cancelled it; a ZIP member is written as archive, "!", then its path inside.
    EXPECT_EQ(all[4], "info;cancelled;11222333000181;65;1;3;35260311222333000181650010000000031100000034;nfce-003.xml;"
                      "Cancelada por evento registrado (eventos.zip!cancelamentos/canc-003.xml).");
    // A gap is a number with nothing behind it, so key and file stay empty while issuer, model,
    // series and number are filled in.
    EXPECT_EQ(all[6], "error;gap;11222333000181;65;1;7;;;Número 7 sem documento e sem inutilização.");

    // Then one line per day, then the counts.
    EXPECT_EQ(all[24], "day;27/02/2026;1;5,55;0;0,00;0;0,00");
    // Index 28 is the fifth day, since the days start at 24. After the date come count and total
    // three times: authorised, cancelled, pending. Amounts take a decimal comma, which is why the
    // fields are parted by semicolons.
    EXPECT_EQ(all[28], "day;05/03/2026;8;139,80;1;4,40;1;1,75");
    // Index 30 is 24 + 6, and taking everything from there also proves that nothing follows the
    // counts. The figures agree with each other: 15 + 3 + 1 + 2 gives the 21 documents, and 12 + 4
    // + 8 gives the 24 findings above.
    EXPECT_EQ(all.mid(30), (QList<QByteArray>{"files=31", "documents=21", "authorised=15", "cancelled=3", "denied=1",
                                              "pending=2", "events=4", "voided=3", "error=12", "warning=4", "info=8"}));
}

TEST(CliAudit, PeriodAndFiles) {
    QTemporaryDir out;
    const CliRun r = audit({kMonth, QStringLiteral("--from"), QStringLiteral("01/03/2026"), QStringLiteral("--to"),
                            QStringLiteral("31/03/2026"), QStringLiteral("--out"), out.path()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // With a period set, the February document turns into a finding of its own and its day leaves
    // the summary. That is why 25 findings are expected in the CSV below where the run without a
    // period has 24.
    EXPECT_TRUE(r.out.contains("info;outside-period;11222333000181;65;1;22;"));
    EXPECT_FALSE(r.out.contains("day;27/02/2026"));

    QFile findings(QDir(out.path()).filePath(QStringLiteral("findings.csv")));
    ASSERT_TRUE(findings.open(QIODevice::ReadOnly));
    const QByteArray csv = findings.readAll();
    // The file must open with the UTF-8 byte order mark, directly followed by the heading.
    // Asserted because the next step cuts three bytes off blindly.
    ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBF"
                               "Gravidade;Código;CNPJ;Modelo;Série;Número;Chave;Arquivo;Mensagem\r\n"));
    // The three bytes cut are the byte order mark. Splitting at the line feed alone leaves the
    // carriage return on each row, so the row expected below ends in \r.
    const QList<QByteArray> rows = csv.mid(3).split('\n');
    EXPECT_EQ(rows.size(), 1 + 25 + 1); // heading, findings, nothing after the last line end
    EXPECT_EQ(rows[1], "info;not-a-document;;;;;;cadastro.xml;XML sem documento, evento ou inutilização de "
                       "numeração.\r");

    QFile days(QDir(out.path()).filePath(QStringLiteral("days.csv")));
    ASSERT_TRUE(days.open(QIODevice::ReadOnly));
    // The whole file is compared, so an extra day, a missing one or a changed line end fails. The
    // heading is in Portuguese and the lines lack the leading "day" field that standard output
    // has.
    EXPECT_EQ(days.readAll(), QByteArray("\xEF\xBB\xBF"
                                         "Dia;Autorizadas;Total autorizadas;Canceladas;Total canceladas;Pendentes;"
                                         "Total pendentes\r\n"
                                         "02/03/2026;1;10,00;1;20,50;0;0,00\r\n"
                                         "03/03/2026;1;5,50;1;7,25;0;0,00\r\n"
                                         "04/03/2026;3;6,00;0;0,00;1;12,00\r\n"
                                         "05/03/2026;8;139,80;1;4,40;1;1,75\r\n"
                                         "06/03/2026;1;3,30;0;0,00;0;0,00\r\n"));
}

TEST(CliAudit, WrongArgumentsExitWithTwo) {
    // Among the refused command lines are no folder at all, a file given as the folder, a period
    // with only one end, a date the calendar does not have (31/02/2026), a period that ends before
    // it starts (10/03 to 01/03) and an option with its value left out. Paths that do not exist
    // count as wrong arguments too.
    const QStringList cases[] = {
        {},
        {kMonth + QStringLiteral("/nfce-001.xml")},
        {QStringLiteral("/no/such/folder")},
        {kMonth, QStringLiteral("--from"), QStringLiteral("01/03/2026")},
        {kMonth, QStringLiteral("--from"), QStringLiteral("31/02/2026"), QStringLiteral("--to"),
         QStringLiteral("31/03/2026")},
        {kMonth, QStringLiteral("--from"), QStringLiteral("10/03/2026"), QStringLiteral("--to"),
         QStringLiteral("01/03/2026")},
        {kMonth, QStringLiteral("--out")},
        {kMonth, QStringLiteral("--out"), QStringLiteral("/no/such/folder")},
        {kMonth, QStringLiteral("--terminals"), QStringLiteral("CAIXA 01")},
        {kMonth, QStringLiteral("--terminal")},
    };
    for (const QStringList& args : cases) {
        const CliRun r = audit(args);
        // The arguments are joined into each message because all cases share these lines; without
        // them a failure would not tell which case it was.
        EXPECT_EQ(r.exitCode, 2) << args.join(QLatin1Char(' ')).toStdString();
        // The usage text belongs on standard error, so a script that reads standard output gets
        // nothing from a refused command.
        EXPECT_TRUE(r.out.isEmpty()) << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(r.err.contains("uso: vexilo-cli audit")) << args.join(QLatin1Char(' ')).toStdString();
    }
}

namespace {

// The month's first document with its note total (vNF) and its access key replaced.
QByteArray documentWith(const QByteArray& vNF, const QByteArray& key) {
    // The result stays a complete document apart from the two replaced values. Both are found by
    // their literal text, and a text that is not found is left as it was without any error, so a
    // change to nfce-001.xml must be followed here. A file that cannot be opened gives empty
    // bytes.
    QFile f(kMonth + QStringLiteral("/nfce-001.xml"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray xml = f.readAll();
    xml.replace("<vNF>10.00</vNF>", QByteArray("<vNF>" + vNF + "</vNF>"));
    // Replaces the key wherever it occurs, so that all its occurrences go on agreeing with each
    // other.
    xml.replace("35260311222333000181650010000000011100000013", key);
    return xml;
}

// The ASSERT macros need a function returning void, and they leave only this helper: the calling
// test records the failure but goes on. The file is closed when the helper returns, so the bytes
// are on disk before the program starts.
void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

} // namespace

// Two note totals whose sum for the day is beyond the largest amount: a message and exit 1, as scan
// and reconcile do, never an abort.
TEST(CliAudit, ASumBeyondTheLargestAmountStopsWithAMessage) {
    QTemporaryDir dir;
    // Each amount can be read on its own; only the sum, 1800000000000000.00, is too large. Both
    // documents come from the same source and so share its day, which makes them meet in one
    // total.
    write(dir.filePath(QStringLiteral("a.xml")),
          documentWith("900000000000000.00", "35260311222333000181650010000000011100000013"));
    // A second key, with number 2 in it, makes this a separate document and not another copy of
    // the first.
    write(dir.filePath(QStringLiteral("b.xml")),
          documentWith("900000000000000.00", "35260311222333000181650010000000021100000029"));
    const CliRun r = audit({dir.path()});
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral("Valor fora do limite"))) << r.err.toStdString();
    // Nothing may be printed before the sums are known to hold, or a caller would be left with
    // part of a report.
    EXPECT_EQ(r.out, QByteArray());
}

// A note total beyond what an amount holds makes the file unreadable, with the value named: never 0.
TEST(CliAudit, AnAmountBeyondTheRangeIsNamedNeverZero) {
    QTemporaryDir dir;
    write(dir.filePath(QStringLiteral("a.xml")), documentWith("1e28", "35260311222333000181650010000000011100000013"));
    const CliRun r = audit({dir.path()});
    // One unreadable file is a finding and does not fail the run, unlike the sum that goes too far
    // in the test before.
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("warning;unreadable;;;;;;a.xml;Arquivo ilegível: Valor fora do intervalo que o "
                               "programa representa: 1e28"))
        << r.out.toStdString();
    // The file is not counted as a document either, so the amount cannot slip into the figures as
    // zero.
    EXPECT_TRUE(r.out.contains("documents=0")) << r.out.toStdString();
}

#ifndef _WIN32
// A file and a ZIP member whose trees would take over 40 times their text are each unreadable with
// the reason, and the audit stays under its budget: it ends well under a data limit of 400 MiB,
// below what the two trees alone would take (about 2 x 250 MiB), and its peak stays below it.
TEST(CliAudit, DocumentsPastTheMemoryBudgetAreUnreadableAndThePeakStaysUnderIt) {
    if (!QFile::exists(QStringLiteral("/usr/bin/prlimit")))
        GTEST_SKIP() << "prlimit is not installed";
    QTemporaryDir dir;
    // An empty element is four bytes of text but a whole node in a tree, which gives the large
    // ratio. After the 24 bytes of the start, the loop adds 1048570 elements to reach 4194304
    // bytes.
    QByteArray text("<?xml version=\"1.0\"?><a>");
    while (text.size() < (4 << 20))
        text += "<b/>";
    text += "</a>";
    write(dir.filePath(QStringLiteral("vazio.xml")), text);
    {
        struct archive* a = archive_write_new();
        archive_write_set_format_zip(a);
        archive_write_zip_set_compression_deflate(a);
        ASSERT_EQ(
            archive_write_open_filename(a, QFile::encodeName(dir.filePath(QStringLiteral("lote.zip"))).constData()), 0);
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, "vazio.xml");
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        // The size is declared before the header is written, and libarchive takes no more data for
        // the entry than that.
        archive_entry_set_size(e, text.size());
        archive_write_header(a, e);
        archive_write_data(a, text.constData(), static_cast<size_t>(text.size()));
        archive_entry_free(e);
        // Closing writes the ZIP's central directory, so it has to happen before the program opens
        // the archive.
        archive_write_close(a);
        archive_write_free(a);
    }
    // Calls the runner directly because the program to start is prlimit, which sets the limit and
    // then runs vexilo-cli under it. 400 shifted by 20 is 419430400 bytes; an allocation beyond
    // that fails, so keeping both trees would not end in exit 0.
    const CliRun r = testsupport::runProgram(QStringLiteral("/usr/bin/prlimit"),
                                             {QStringLiteral("--data=%1").arg(400LL << 20), QStringLiteral(VEXILO_CLI),
                                              QStringLiteral("audit"), dir.path()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QByteArray reason = "Arquivo ilegível: Documento exige mais memória do que o limite de 96 MB para um texto "
                              "de 4.0 MB: não foi lido.";
    EXPECT_TRUE(r.out.contains(QByteArray("warning;unreadable;;;;;;lote.zip!vazio.xml;" + reason)))
        << r.out.toStdString();
    // The semicolon just before the name keeps this from matching the ZIP member's line, where the
    // name follows "!".
    EXPECT_TRUE(r.out.contains(QByteArray("warning;unreadable;;;;;;vazio.xml;" + reason))) << r.out.toStdString();
    // For children, ru_maxrss is the largest single child waited for so far, not a sum, and Linux
    // gives it in KiB: the bound is 409600. The read has to come after the run has ended, and
    // earlier runs of this test process count as well.
    struct rusage usage {};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 400L * 1024) << "peak in KiB";
}
#endif

#ifndef Q_OS_WIN
// In a shared output folder another user planted a link at a name the audit writes: the write is
// refused with the reason, and the file the link points to is not touched.
TEST(CliAudit, ALinkPlantedAtAnOutputNameIsRefused) {
    struct Case {
        const char* name;
        const char* option; // --out takes the folder, the others the file
    };
    // The two CSV names are chosen by the audit inside the folder, while the XLSX and PDF paths
    // come from the caller; both ways of arriving at a path must refuse the link.
    for (const Case& c : {Case{"findings.csv", "--out"}, Case{"days.csv", "--out"}, Case{"audit.xlsx", "--xlsx"},
                          Case{"audit.pdf", "--pdf"}}) {
        SCOPED_TRACE(c.name);
        // The target lies in a second folder, outside the output folder, and each case gets a new
        // pair so that no case sees what another left.
        QTemporaryDir out, other;
        const QString target = other.filePath(QStringLiteral("root-only"));
        {
            // The inner block closes the file, so its content is written out before the audit
            // runs.
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("secret");
        }
        const QString planted = QDir(out.path()).filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(QFile::link(target, planted));
        const QString option = QString::fromLatin1(c.option);
        const CliRun r = audit({kMonth, option, option == QLatin1String("--out") ? out.path() : planted});
        // The command line itself is well formed, so the status is 1 and not 2.
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.name)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("link simbólico")) << r.err.toStdString();
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Unchanged content shows that the link was not followed, and the link still being there
        // shows that it was not replaced by a regular file.
        EXPECT_EQ(f.readAll(), QByteArray("secret"));
        EXPECT_TRUE(QFileInfo(planted).isSymLink());
    }
}
#endif

// A file name holding terminal escapes (a new window title, a cleared screen) and a line break is
// shown escaped on standard output, its finding on one line.
TEST(CliAudit, ControlCharactersOfFileNamesAreShownEscaped) {
    QTemporaryDir folder;
    // A hex escape in C++ takes in every hex digit after it, so each one here is followed by a
    // character that is not one. Latin-1 maps each byte to the same code point, which brings the
    // control characters into the name unchanged.
    QFile f(QDir(folder.path()).filePath(QString::fromLatin1("02\x1b]0;owned\x07\x1b[2J\nfake.xml")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Broken content makes sure that the file gets a finding, and with it a line that has to show
    // the name.
    f.write("<not a document");
    f.close();
    const CliRun r = audit({folder.path()});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains('\x1b'));
    EXPECT_FALSE(r.out.contains('\x07'));
    EXPECT_FALSE(r.err.contains('\x1b'));
    const QList<QByteArray> all = lines(r.out);
    qsizetype named = 0;
    // The escape character appears as the four characters \x1B and the bell as \x07, while the
    // line break becomes a space. The semicolon in the name becomes a comma, or it would add a
    // tenth field to the line.
    for (const QByteArray& line : all)
        named += line.contains(";02\\x1B]0,owned\\x07\\x1B[2J fake.xml;") ? 1 : 0; // ";" as ",", as always
    EXPECT_EQ(named, 1) << r.out.toStdString();
    // No document was read, so there are no day lines between the finding and the 11 counts. A
    // line break let through from the name would make it 13.
    EXPECT_EQ(all.size(), 1 + 11) << r.out.toStdString(); // its finding, then the counts
}

TEST(CliAudit, AgainstTheEfdFile) {
    const QString efd = QStringLiteral(VEXILO_TEST_FIXTURES "/efd");
    QTemporaryDir out;
    const CliRun r = audit({efd + QStringLiteral("/month"), QStringLiteral("--efd"),
                            efd + QStringLiteral("/efd-com-achados.txt"), QStringLiteral("--out"), out.path()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QList<QByteArray> all = lines(r.out);
    // The code is the second field. value(1) gives an empty text for a line with no semicolon,
    // such as a count, so those lines need no check of their own.
    int efdFindings = 0;
    for (const QByteArray& l : all)
        if (l.split(';').value(1).startsWith("efd-"))
            ++efdFindings;
    // The same folder and EFD file are checked finding by finding in EfdAuditTest.cpp, whose table
    // has these 14 entries; a change to the fixture must reach both.
    EXPECT_EQ(efdFindings, 14);
    // Day lines end with the EFD's count and value; the EFD counts come last.
    EXPECT_TRUE(all.contains("day;02/03/2026;2;33,50;0;0,00;0;0,00;3;49,00"));
    // 10 regular and 4 cancelled bookings make up the 14.
    EXPECT_EQ(all.mid(all.size() - 4),
              (QList<QByteArray>{"EFD_C100_65=14", "EFD_regulares=10", "EFD_canceladas=4", "EFD_VL_DOC=121,00"}));
    QFile findings(QDir(out.path()).filePath(QStringLiteral("findings.csv")));
    ASSERT_TRUE(findings.open(QIODevice::ReadOnly));
    int efdRows = 0;
    for (const QByteArray& l : findings.readAll().split('\n'))
        if (l.split(';').value(1).startsWith("efd-"))
            ++efdRows;
    EXPECT_EQ(efdRows, 14);
    QFile days(QDir(out.path()).filePath(QStringLiteral("days.csv")));
    ASSERT_TRUE(days.open(QIODevice::ReadOnly));
    // The two EFD columns join the heading only when the audit is given an EFD file; the heading
    // in PeriodAndFiles ends at "Total pendentes".
    EXPECT_TRUE(days.readAll().contains("Total pendentes;NFC-e na EFD;Total na EFD\r\n"));

    // A missing EFD file is refused as a wrong argument, and the message names the option it came
    // from.
    const CliRun missing =
        audit({efd + QStringLiteral("/month"), QStringLiteral("--efd"), out.path() + QStringLiteral("/nada.txt")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.contains("--efd: o arquivo EFD")) << missing.err.toStdString();
}
