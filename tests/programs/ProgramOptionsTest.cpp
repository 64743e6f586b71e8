// Every installed program answers --help and --version, without a display and without touching the
// settings; the version is the one the window's caption shows. Usage errors print the usage line.
#include "util/Version.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

#ifndef _WIN32
#include <signal.h>
#endif

namespace {

struct Program {
    QString name, path;
    QString usage; // the word that starts the usage line, in the program's language
};

// The paths are macros set by the build. The desktop program joins the list only when VEXILO_GUI
// is defined, so the tests below adapt to what was built.
std::vector<Program> programs() {
    std::vector<Program> list{
        {QStringLiteral("vexilo-cli"), QStringLiteral(VEXILO_CLI), QStringLiteral("uso: ")},
        {QStringLiteral("vexilo-access-code"), QStringLiteral(VEXILO_ACCESS_CODE), QStringLiteral("uso: ")}};
#ifdef VEXILO_GUI
    list.push_back({QStringLiteral("vexilo"), QStringLiteral(VEXILO_GUI), QStringLiteral("uso: ")});
#endif
    return list;
}

// The defaults describe a run that failed, so an outcome that was never filled in does not pass
// for a success.
struct Outcome {
    int exitCode = -1;
    QString out, err;
    bool homeUntouched = false;
};

// Runs a program with no display at all: a program that made a window application first would fail.
Outcome run(const QString& path, const QStringList& args) {
    // A fresh folder for each run. It is deleted when this function returns, so its contents have
    // to be examined before then.
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Overrides any platform inherited from the caller. Under an inherited "offscreen", a program
    // that made a window application would start without a display and the mistake would go
    // unseen.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Both variables lead to the same temporary folder, so a file written through either one shows
    // up in homeUntouched, and the user's own settings stay out of the run.
    env.insert(QStringLiteral("VEXILO_HOME"), home.path());
    env.insert(QStringLiteral("HOME"), home.path());
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(path, args);
    // Closes the program's standard input, so one that reads from it gets end of file instead of
    // waiting for the time limit.
    p.closeWriteChannel();
    p.waitForFinished(30000);
    Outcome r;
    // A program ended by a signal is reported as -1, which matches neither the 0 nor the 2 that
    // the tests expect.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    // Hidden entries are included because settings are often kept in dot files; a single one makes
    // this false.
    r.homeUntouched = QDir(home.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    return r;
}

// Builds the expected text from the build's version string with the helpers of util/Version.h, so
// the tests hold no version number that would need updating.
QString captionVersion() {
    return dottedBuildDigits(buildDigitsOf(QStringLiteral(VEXILO_VERSION)));
}

} // namespace

TEST(ProgramOptions, VersionIsTheCaptionsVersion) {
    for (const Program& p : programs()) {
        const Outcome r = run(p.path, {QStringLiteral("--version")});
        EXPECT_EQ(r.exitCode, 0) << p.name.toStdString() << ": " << r.err.toStdString();
        // The whole output is compared: name, one space, version and a line end, with nothing
        // before or after.
        EXPECT_EQ(r.out, p.name + QLatin1Char(' ') + captionVersion() + QLatin1Char('\n')) << p.name.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        EXPECT_TRUE(r.homeUntouched) << p.name.toStdString();
    }
}

TEST(ProgramOptions, HelpStartsWithTheUsageAndNamesTheManualPage) {
    for (const Program& p : programs()) {
        const Outcome r = run(p.path, {QStringLiteral("--help")});
        EXPECT_EQ(r.exitCode, 0) << p.name.toStdString() << ": " << r.err.toStdString();
        // The space after the name is part of the check. Without it, the desktop program's "uso:
        // vexilo" would also accept the usage line of vexilo-cli.
        EXPECT_TRUE(r.out.startsWith(p.usage + p.name + QLatin1Char(' '))) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("man ") + p.name)) << r.out.toStdString();
        EXPECT_TRUE(r.out.endsWith(QLatin1Char('\n')));
        EXPECT_TRUE(r.homeUntouched) << p.name.toStdString();
    }
}

// A usage error exits with 2, writes nothing to standard output and puts the usage line on
// standard error, so a script that captures the output never takes the message for a result.
TEST(ProgramOptions, UsageErrorsPrintTheUsageLine) {
    const QString cli = QStringLiteral(VEXILO_CLI);
    // The cases range from no command at all to a bad value deep in the arguments. The one with
    // 2026-03-01 is otherwise complete, with its terminal and a well-written end date, so the only
    // thing left to refuse is the form of the first date. `--help x` is refused as well, although
    // --help after a command word is accepted.
    const struct {
        const char* what;
        QString path, name;
        QStringList args;
    } cases[] = {
        {"no command", cli, QStringLiteral("uso: vexilo-cli"), {}},
        {"an unknown command", cli, QStringLiteral("uso: vexilo-cli"), {QStringLiteral("--bogus")}},
        {"an option after --help",
         cli,
         QStringLiteral("uso: vexilo-cli"),
         {QStringLiteral("--help"), QStringLiteral("x")}},
        {"scan without a folder", cli, QStringLiteral("uso: vexilo-cli"), {QStringLiteral("scan")}},
        {"scan of a missing folder",
         cli,
         QStringLiteral("uso: vexilo-cli"),
         {QStringLiteral("scan"), QStringLiteral("/no/such/folder")}},
        {"reconcile with an option lacking its value",
         cli,
         QStringLiteral("uso: vexilo-cli"),
         {QStringLiteral("reconcile"), QStringLiteral("--terminal")}},
        {"reconcile with a date not written DD/MM/YYYY",
         cli,
         QStringLiteral("uso: vexilo-cli"),
         {QStringLiteral("reconcile"), QStringLiteral("--terminal"), QStringLiteral("CAIXA 01"),
          QStringLiteral("--from"), QStringLiteral("2026-03-01"), QStringLiteral("--to"),
          QStringLiteral("31/03/2026")}},
        {"the access-code tool without a command",
         QStringLiteral(VEXILO_ACCESS_CODE),
         QStringLiteral("uso: vexilo-access-code"),
         {}},
        {"the access-code tool with an unknown command",
         QStringLiteral(VEXILO_ACCESS_CODE),
         QStringLiteral("uso: vexilo-access-code"),
         {QStringLiteral("--bogus")}},
    };
    for (const auto& c : cases) {
        const Outcome r = run(c.path, c.args);
        EXPECT_EQ(r.exitCode, 2) << c.what;
        EXPECT_TRUE(r.out.isEmpty()) << c.what;
        // Searches the whole error text instead of its start, because the reason for the refusal
        // may come before the usage line. The added space ends the program's name.
        EXPECT_TRUE(r.err.contains(c.name + QLatin1Char(' '))) << c.what << ": " << r.err.toStdString();
    }
}

// --help after a command word answers that command's help; the words of each refusal are named.
TEST(ProgramOptions, HelpAfterEachCommandWordAndRefusalsNameTheWord) {
    const QString cli = QStringLiteral(VEXILO_CLI);
    for (const char* command : {"scan", "reconcile", "audit"}) {
        const QString word = QString::fromLatin1(command);
        const Outcome r = run(cli, {word, QStringLiteral("--help")});
        EXPECT_EQ(r.exitCode, 0) << command << ": " << r.err.toStdString();
        // Naming the command word in the usage line tells this command's own help from the
        // program's general one.
        EXPECT_TRUE(r.out.startsWith(QStringLiteral("uso: vexilo-cli ") + word + QLatin1Char(' ')))
            << r.out.toStdString();
        // Lines as lines: the line ends are not shown escaped.
        EXPECT_GT(r.out.count(QLatin1Char('\n')), 5) << r.out.toStdString();
        EXPECT_FALSE(r.out.contains(QStringLiteral("\\n"))) << r.out.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    }
    // --help is also honoured after the folder, with the other arguments of audit still missing.
    const Outcome afterFolder = run(cli, {QStringLiteral("audit"), QStringLiteral("/tmp"), QStringLiteral("--help")});
    EXPECT_EQ(afterFolder.exitCode, 0);
    EXPECT_TRUE(afterFolder.out.startsWith(QStringLiteral("uso: vexilo-cli audit "))) << afterFolder.out.toStdString();

    // `named` is the exact start of the error text: the offending word, a colon and the reason.
    // For a bad option value the option is named with it, as in "--from 1/3/26". These fix the
    // wording, while the cases of the previous test fix the usage line.
    const struct {
        QStringList args;
        QString named;
    } refusals[] = {
        {{QStringLiteral("scna"), QStringLiteral("/tmp")}, QStringLiteral("scna: comando desconhecido")},
        {{QStringLiteral("--bogus")}, QStringLiteral("--bogus: opção desconhecida")},
        {{QStringLiteral("scan"), QStringLiteral("/tmp"), QStringLiteral("more")},
         QStringLiteral("more: palavra desconhecida")},
        {{QStringLiteral("audit"), QStringLiteral("/tmp"), QStringLiteral("--bogus"), QStringLiteral("1")},
         QStringLiteral("--bogus: opção desconhecida")},
        {{QStringLiteral("audit"), QStringLiteral("/tmp"), QStringLiteral("--from"), QStringLiteral("1/3/26"),
          QStringLiteral("--to"), QStringLiteral("31/03/2026")},
         QStringLiteral("--from 1/3/26: data inválida")},
        {{QStringLiteral("audit"), QStringLiteral("/no/such/folder")},
         QStringLiteral("/no/such/folder: não é uma pasta")},
    };
    for (const auto& c : refusals) {
        const Outcome r = run(cli, c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args.join(QLatin1Char(' ')).toStdString();
        // The reason must come first on standard error, so that it is what the user reads before
        // the usage line.
        EXPECT_TRUE(r.err.startsWith(c.named)) << r.err.toStdString();
    }
}

#if defined(VEXILO_GUI) && !defined(_WIN32)
// SIGTERM, SIGINT and SIGHUP end the desktop program, as killed by the signal, once the Firebird
// client (which installs its own handlers) has been used: here for a start-up connection that the
// server refuses, with its message shown.
TEST(ProgramSignals, TheDesktopProgramEndsOnASignal) {
    // One settings folder serves all three rounds; each round starts a new process on it.
    QTemporaryDir home;
    QFile conf(QDir(home.path()).filePath(QStringLiteral("Conf.ini")));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    // Points the program at a database path that does not exist on the local machine, so the
    // connection at start-up fails and its message is shown.
    conf.write("[DADOS]\r\nCaminho_Dados=127.0.0.1:/nonexistent/keru.fdb\r\nTEMPO_CONEXAO=5\r\n");
    conf.close();
    // Each signal needs its own process, since the one before should have been ended by its
    // signal.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VEXILO_HOME"), home.path());
        // Unlike run(), this test needs the program to open its windows, and "offscreen" lets it
        // do so without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VEXILO_GUI), {});
        ASSERT_TRUE(p.waitForStarted());
        // A time-out is the expected result here. The four seconds let the program reach its error
        // message, and a program that had already ended would make the signal below prove nothing.
        EXPECT_FALSE(p.waitForFinished(4000)); // the start-up error stays shown
        ::kill(static_cast<pid_t>(p.processId()), signal);
        EXPECT_TRUE(p.waitForFinished(8000));
        // QProcess reports death by a signal as CrashExit. A handler that caught the signal and
        // left through a normal exit would give NormalExit and fail here.
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
        // Clean-up for a program that outlived the signal: it is killed and waited for, so it does
        // not run on into the next round.
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
        }
    }
}
#endif
