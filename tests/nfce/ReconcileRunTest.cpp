// A reconciliation run as the command line and the window make it, against the test server: the
// period reaches the database as dates whatever the locale, the command line never depends on the
// stored period, a missing output folder is refused before the run, a run writes nothing to
// either database, not even through their triggers, and a server that stops answering neither
// hangs a run nor keeps it from being cancelled.
#include "tests/nfce/PosFixture.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/StallingRelay.h"
#include "tests/support/WaitingAsTheWindowDoes.h"

#include "db/FbPosBook.h"
#include "util/IniFile.h"
#include "util/Paths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

#include <signal.h>

#include <gtest/gtest.h>

using namespace nfcetest;

// Texts in failure messages as text.
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

struct CliRun {
    int exitCode = -1;
    QStringList out;
    QString err;
};

// vexilo-cli reconcile on the fixture's installation, with the locale `locale`.
CliRun reconcile(ReconcileFixture& fx, const QString& locale, const QStringList& more) {
    IniFile(paths::confIni())
        .WriteString(QStringLiteral("DADOS"), QStringLiteral("Caminho_Dados"), fx.backOffice->connectionName());
    const testsupport::ProgramRun p =
        testsupport::runProgram(QStringLiteral(VEXILO_CLI),
                                QStringList{QStringLiteral("reconcile"), QStringLiteral("--terminal"),
                                            QStringLiteral("CAIXA01"), QStringLiteral("--folder"), fx.folder.path()} +
                                    more,
                                fx.f->home(), locale, 120000);
    return {p.exitCode, QString::fromUtf8(p.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
            QString::fromUtf8(p.err)};
}

QString confValue(const char* key) {
    return IniFile(paths::confIni()).ReadString(QStringLiteral("NFE"), QString::fromLatin1(key));
}

// The lines of `out` that start with one of `names` followed by "=".
QStringList labels(const QStringList& out, std::initializer_list<const char*> names) {
    QStringList found;
    for (const QString& line : out)
        for (const char* name : names)
            if (line.startsWith(QString::fromLatin1(name) + QLatin1Char('=')))
                found << line;
    return found;
}

} // namespace

// 1 to 10 March: six sales in the book (1001 to 1003, 1009 twice, 1010) and a period total that also
// counts 1007 and 1008 (no customer, no user), whatever the order of day and month in the locale's
// short date; read month-first, the period would be 3 January to 3 October and hold the whole month. The settings file
// keeps the period in the locale's own short date, and a stored period that is no date does not matter to the command
// line.
TEST(CliReconcile, PeriodReachesTheDatabaseAsDatesWhateverTheLocale) {
    VEXILO_REQUIRE_FB_SERVER();
    struct Case {
        const char* locale;
        const char* total;
        const char* dataIni;
        const char* dataFin;
    };
    const Case cases[] = {
        {"C.UTF-8", "72,00", "01/03/2026", "10/03/2026"},
        {"pt_BR.UTF-8", "72,00", "01/03/2026", "10/03/2026"},
        {"en_US.UTF-8", "72.00", "3/1/2026", "3/10/2026"},
    };
    for (const Case& c : cases) {
        ReconcileFixture fx;
        fx.writeDocuments();
        IniFile(paths::confIni()).WriteString(QStringLiteral("NFE"), QStringLiteral("DATA_INI"), QStringLiteral("x"));
        const CliRun r = reconcile(fx, QString::fromLatin1(c.locale),
                                   {QStringLiteral("--from"), QStringLiteral("01/03/2026"), QStringLiteral("--to"),
                                    QStringLiteral("10/03/2026")});
        EXPECT_EQ(r.exitCode, 0) << c.locale;
        EXPECT_EQ(r.err, QString()) << c.locale;
        EXPECT_EQ(labels(r.out, {"LBContBD", "LBToltalNFCe"}),
                  (QStringList{QStringLiteral("LBContBD=6"), QStringLiteral("LBToltalNFCe=") + QLatin1String(c.total)}))
            << c.locale;
        EXPECT_EQ(confValue("DATA_INI"), QString::fromLatin1(c.dataIni)) << c.locale;
        EXPECT_EQ(confValue("DATA_FIN"), QString::fromLatin1(c.dataFin)) << c.locale;
    }
}

TEST(CliReconcile, MissingOutputFolderIsRefusedBeforeTheRun) {
    VEXILO_REQUIRE_FB_SERVER();
    ReconcileFixture fx;
    fx.writeDocuments();
    const QString missing = QDir(fx.f->home()).filePath(QStringLiteral("no/such/folder"));
    const CliRun r = reconcile(fx, QStringLiteral("C.UTF-8"),
                               {QStringLiteral("--from"), QStringLiteral("01/03/2026"), QStringLiteral("--to"),
                                QStringLiteral("31/03/2026"), QStringLiteral("--out"), missing});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("--out ") + missing + QStringLiteral(": não é uma pasta\n")))
        << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(confValue("DATA_INI").isEmpty()) << "the run did not begin";
}

// Each bad command line is refused with its exit status and a message naming what was typed, and
// leaves the settings file as it was; a terminal named in another case is the terminal.
TEST(CliReconcile, BadInputsAreRefusedNamingTheValueAndLeaveTheSettingsAlone) {
    VEXILO_REQUIRE_FB_SERVER();
    ReconcileFixture fx;
    fx.writeDocuments();
    IniFile(paths::confIni())
        .WriteString(QStringLiteral("DADOS"), QStringLiteral("Caminho_Dados"), fx.backOffice->connectionName());
    const auto confBytes = [] {
        QFile f(paths::confIni());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = confBytes();
    const QStringList period{QStringLiteral("--from"), QStringLiteral("01/03/2026"), QStringLiteral("--to"),
                             QStringLiteral("10/03/2026")};
    const QStringList terminal{QStringLiteral("--terminal"), QStringLiteral("CAIXA01"), QStringLiteral("--folder"),
                               fx.folder.path()};
    const QString reconcile = QStringLiteral("reconcile");
    struct Case {
        const char* what;
        QStringList args;
        int exitCode;
        QStringList messageHolds;
    };
    const Case cases[] = {
        {"a reversed period",
         QStringList{reconcile} + terminal +
             QStringList{QStringLiteral("--from"), QStringLiteral("31/03/2026"), QStringLiteral("--to"),
                         QStringLiteral("01/03/2026")},
         2,
         {QStringLiteral("período invertido"), QStringLiteral("--from 31/03/2026"), QStringLiteral("--to 01/03/2026")}},
        {"a day that does not exist",
         QStringList{reconcile} + terminal +
             QStringList{QStringLiteral("--from"), QStringLiteral("31/02/2026"), QStringLiteral("--to"),
                         QStringLiteral("10/03/2026")},
         2,
         {QStringLiteral("--from 31/02/2026: data inválida")}},
        {"a date written otherwise",
         QStringList{reconcile} + terminal +
             QStringList{QStringLiteral("--from"), QStringLiteral("01/03/2026"), QStringLiteral("--to"),
                         QStringLiteral("2026-03-10")},
         2,
         {QStringLiteral("--to 2026-03-10: data inválida")}},
        {"an unknown option",
         QStringList{reconcile} + terminal + period + QStringList{QStringLiteral("--bogus"), QStringLiteral("1")},
         2,
         {QStringLiteral("--bogus: opção desconhecida")}},
        {"an unknown word among the options",
         QStringList{reconcile} + terminal + QStringList{QStringLiteral("extra")} + period,
         2,
         {QStringLiteral("extra: palavra desconhecida")}},
        {"an unknown command word",
         QStringList{QStringLiteral("reconsile")} + terminal + period,
         2,
         {QStringLiteral("reconsile: comando desconhecido")}},
        {"an unknown terminal",
         QStringList{reconcile, QStringLiteral("--terminal"), QStringLiteral("CAIXA 09"), QStringLiteral("--folder"),
                     fx.folder.path()} +
             period,
         1,
         {QStringLiteral("CAIXA 09: nenhum terminal ativo com esse nome"), QStringLiteral("CAIXA01")}},
    };
    for (const Case& c : cases) {
        const testsupport::ProgramRun r =
            testsupport::runProgram(QStringLiteral(VEXILO_CLI), c.args, fx.f->home(), QStringLiteral("C.UTF-8"));
        const QString err = QString::fromUtf8(r.err);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what << ": " << err.toStdString();
        for (const QString& text : c.messageHolds)
            EXPECT_TRUE(err.contains(text)) << c.what << ": " << err.toStdString();
        if (c.exitCode == 2) {
            EXPECT_TRUE(err.contains(QStringLiteral("uso: vexilo-cli"))) << c.what << ": " << err.toStdString();
        }
        EXPECT_TRUE(r.out.isEmpty()) << c.what;
        EXPECT_EQ(confBytes(), before) << c.what << ": the settings file was written";
    }

    // The terminal named in lower case is the terminal: the run goes on and stores its period.
    const testsupport::ProgramRun lower =
        testsupport::runProgram(QStringLiteral(VEXILO_CLI),
                                QStringList{reconcile, QStringLiteral("--terminal"), QStringLiteral("caixa01"),
                                            QStringLiteral("--folder"), fx.folder.path()} +
                                    period,
                                fx.f->home(), QStringLiteral("C.UTF-8"));
    EXPECT_EQ(lower.exitCode, 0) << lower.err.toStdString();
    EXPECT_EQ(confValue("DATA_FIN"), QStringLiteral("10/03/2026"));
}

// Both databases count, through triggers, every connection and every transaction begun in them;
// a whole run (the window's, then the command line's) adds no row to either.
TEST(Reconcile, RunWritesNothingToEitherDatabase) {
    VEXILO_REQUIRE_FB_SERVER();
    ReconcileFixture fx;
    for (testsupport::FbTestDatabase* db : {fx.pos.get(), fx.backOffice.get()}) {
        db->exec(QStringLiteral("create table vx_hits (n integer)"));
        db->exec(QStringLiteral("create trigger vx_connect on connect as begin insert into vx_hits values (1); end"),
                 {});
        db->exec(QStringLiteral("create trigger vx_transaction on transaction start as begin "
                                "insert into vx_hits values (2); end"),
                 {});
        db->exec(QStringLiteral("update vx_hits set n = n")); // a transaction of another program
    }
    // Rows counted through a connection of the program's own, as a run makes them.
    const auto hits = [](testsupport::FbTestDatabase& db) {
        db::FbConnection c;
        db.configure(c);
        c.open();
        db::FbTransaction t(c);
        db::FbQuery q(c, t);
        q.setSQL(QStringLiteral("select count(*) as n from vx_hits"));
        q.open();
        return q.fieldAsInteger(QStringLiteral("n"));
    };
    const qint64 pos = hits(*fx.pos), backOffice = hits(*fx.backOffice);
    EXPECT_GT(pos, 0); // the triggers ran for the statements above

    fx.writeDocuments();
    fx.prepare();
    fx.f->page.Button3Click();
    EXPECT_TRUE(fx.f->page.view.RunCompleted) << fx.f->messages().join(QLatin1Char('\n')).toStdString();
    const CliRun r = reconcile(
        fx, QStringLiteral("C.UTF-8"),
        {QStringLiteral("--from"), QStringLiteral("01/03/2026"), QStringLiteral("--to"), QStringLiteral("31/03/2026")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(hits(*fx.pos), pos);
    EXPECT_EQ(hits(*fx.backOffice), backOffice);
}

#ifndef _WIN32
namespace {

// The fixture's installation with its terminal reached through `relay`, whose connections stall
// once opened, and the read timeout `seconds`.
void throughStallingRelay(ReconcileFixture& fx, testsupport::StallingRelay& relay, int seconds) {
    fx.writeDocuments();
    fx.backOffice->exec(QStringLiteral("update TERMINAL set ENDERECO = ?"), {relay.databaseName(fx.pos->path())});
    const IniFile ini(paths::confIni());
    ini.WriteString(QStringLiteral("DADOS"), QStringLiteral("Caminho_Dados"), fx.backOffice->connectionName());
    ini.WriteString(QStringLiteral("DADOS"), QStringLiteral("TEMPO_LEITURA"), QString::number(seconds));
    relay.stallAfterRoundTrips(testsupport::openingRoundTrips());
}

QStringList reconcileArgs(const ReconcileFixture& fx, const QString& out) {
    return {QStringLiteral("reconcile"),
            QStringLiteral("--terminal"),
            QStringLiteral("CAIXA01"),
            QStringLiteral("--from"),
            QStringLiteral("01/03/2026"),
            QStringLiteral("--to"),
            QStringLiteral("31/03/2026"),
            QStringLiteral("--folder"),
            fx.folder.path(),
            QStringLiteral("--out"),
            out};
}

// The round trips a reader just connected to the fixture's point of sale makes for `read`, and
// those of its connecting, through a relay that passes everything.
struct RoundTrips {
    int opening = 0;
    int read = 0;
};
RoundTrips roundTripsOf(const ReconcileFixture& fx, const std::function<void(db::PosBook&)>& read) {
    testsupport::StallingRelay relay;
    db::FbPosBook book;
    book.connect(relay.databaseName(fx.pos->path()));
    RoundTrips trips;
    trips.opening = relay.roundTrips();
    read(book);
    trips.read = relay.roundTrips() - trips.opening;
    book.disconnect();
    return trips;
}

} // namespace

// A run whose terminal's server stops answering in the middle of the run's reads, waited on as the
// window waits: "Sair" half a second into a wait ends the run within a second, with the
// cancellation's message, long before the read timeout (30 s here). The relay stalls each
// connection at its first statement (the lookups; the book's reader at the book), or once the
// lookups are answered (the book's reader, running ahead, stalls in the middle of the book).
TEST(Reconcile, SairEndsARunWaitingOnAStalledServerWithinASecond) {
    VEXILO_REQUIRE_FB_SERVER();
    struct Case {
        const char* stalls;
        bool lookupsAnswered;
        const char* statusAtSair; // the last status shown when "Sair" is pressed
    };
    const Case cases[] = {
        {"at the lookups", false, "Aguarde, comparando com banco de dados"},
        {"in the book", true, "Comparando LIVRO DE SAÍDA  x  XML"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stalls);
        ReconcileFixture fx;
        testsupport::StallingRelay relay;
        throughStallingRelay(fx, relay, 30);
        // Without its two numbers far from the others, the folder's lookups take one statement
        // (the book takes two).
        for (const char* far : {"a-000001123.xml", "n-000000123.xml"})
            ASSERT_TRUE(QFile::remove(QDir(fx.folder.path()).filePath(QString::fromLatin1(far))));
        fx.prepare();
        // The documents' numbers, as the lookups send them.
        fx.f->scan(fx.folder.path());
        std::vector<qint64> numbers;
        for (const nfce::DocumentRow& d : fx.f->page.result().documents)
            if (const std::optional<qint64> n = d.shownNumber(); n && d.hasDocument())
                numbers.push_back(*n);
        const RoundTrips lookups = roundTripsOf(fx, [&](db::PosBook& b) { b.totalsByNumber(numbers); });
        const RoundTrips book = roundTripsOf(fx, [](db::PosBook& b) {
            b.salesBook(QDate(2026, 3, 1), QDate(2026, 3, 31));
            b.itemGroups(QDate(2026, 3, 1), QDate(2026, 3, 31));
        });
        ASSERT_GT(book.read, lookups.read) << "the book's reader would not stall in the book";
        relay.stallAfterRoundTrips(lookups.opening + (c.lookupsAnswered ? lookups.read : 0));

        NfcePage& page = fx.f->page;
        QElapsedTimer sinceSair;
        QString statusAtSair;
        const testsupport::WaitingAsTheWindowDoes window([&](qint64 waitedMs) {
            if (waitedMs < 500 || sinceSair.isValid())
                return;
            const std::vector<QString> statuses = fx.f->host.Texts(HeadlessHost::Kind::Status);
            statusAtSair = statuses.empty() ? QString() : statuses.back();
            sinceSair.start();
            page.Cancel(); // "Sair"
        });
        page.Button3Click();
        ASSERT_TRUE(sinceSair.isValid()) << "no wait on the server seen";
        EXPECT_LT(sinceSair.elapsed(), 1000);
        EXPECT_EQ(statusAtSair, QString::fromUtf8(c.statusAtSair));
        EXPECT_EQ(page.result().stages.lookedUp, c.lookupsAnswered);
        EXPECT_FALSE(page.view.RunCompleted);
        EXPECT_EQ(fx.f->messages(), QStringList{QStringLiteral("Processo cancelado pelo usuário!")});
        EXPECT_TRUE(fx.f->host.Texts(HeadlessHost::Kind::Error).empty());
    }
}

// A terminal whose server stops answering once connected: the run fails after the read timeout
// with a message naming the terminal and the setting.
TEST(CliReconcile, AStalledTerminalFailsTheRunWithinTheReadTimeout) {
    VEXILO_REQUIRE_FB_SERVER();
    ReconcileFixture fx;
    testsupport::StallingRelay relay;
    throughStallingRelay(fx, relay, 2);
    QTemporaryDir out;
    QElapsedTimer waited;
    waited.start();
    const testsupport::ProgramRun p = testsupport::runProgram(QStringLiteral(VEXILO_CLI), reconcileArgs(fx, out.path()),
                                                              fx.f->home(), QStringLiteral("C.UTF-8"), 60000);
    EXPECT_LT(waited.elapsed(), 20000);
    EXPECT_EQ(p.exitCode, 1) << p.err.toStdString();
    const QString err = QString::fromUtf8(p.err);
    EXPECT_TRUE(err.contains(QStringLiteral("Terminal CAIXA01"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("não respondeu em 2 s"))) << err.toStdString();
    EXPECT_GE(relay.accepted(), 1);
}

// SIGTERM, SIGINT or SIGHUP to a run waiting on a stalled server: it ends at once, as killed by the
// signal, and writes nothing (the Firebird client's own handlers would keep it waiting).
TEST(CliReconcile, ASignalEndsARunWaitingOnAStalledServer) {
    VEXILO_REQUIRE_FB_SERVER();
    ReconcileFixture fx;
    testsupport::StallingRelay relay;
    throughStallingRelay(fx, relay, 60);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        QTemporaryDir out;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VEXILO_HOME"), fx.f->home());
        QProcess p;
        p.setProcessEnvironment(env);
        const int before = relay.accepted();
        p.start(QStringLiteral(VEXILO_CLI), reconcileArgs(fx, out.path()));
        ASSERT_TRUE(p.waitForStarted());
        // Both connections (the book's reader and the run's) made and waiting.
        QElapsedTimer waited;
        waited.start();
        while (relay.accepted() < before + 2 && waited.elapsed() < 30000)
            QThread::msleep(20);
        QThread::msleep(500);
        ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
        waited.restart();
        ::kill(static_cast<pid_t>(p.processId()), signal);
        EXPECT_TRUE(p.waitForFinished(10000));
        EXPECT_LT(waited.elapsed(), 3000);
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit) << "ended with status " << p.exitCode();
        EXPECT_TRUE(QDir(out.path()).isEmpty());
    }
}
#endif
