#include "util/ProgramInfo.h"

#include "util/Version.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstring>

#ifdef Q_OS_WIN
#include <cstdio>
#include <windows.h>
#endif

namespace programinfo {

QString captionVersion() {
    return dottedBuildDigits(GetVersion(QCoreApplication::applicationFilePath()));
}

std::optional<int> answerHelpOrVersion(int argc, char** argv, const QString& name, const QString& help) {
    if (argc != 2)
        return std::nullopt;
    const bool wantsHelp = std::strcmp(argv[1], "--help") == 0;
    if (!wantsHelp && std::strcmp(argv[1], "--version") != 0)
        return std::nullopt;
#ifdef Q_OS_WIN
    // A windowed program has no console of its own: unless its output goes to a file or a pipe,
    // answer in the console it was started from.
    if (GetStdHandle(STD_OUTPUT_HANDLE) == nullptr && AttachConsole(ATTACH_PARENT_PROCESS)) {
        FILE* console = nullptr;
        freopen_s(&console, "CONOUT$", "w", stdout);
    }
#endif
    int appArgc = 1; // the option is this function's, not the application's
    QCoreApplication app(appArgc, argv);
    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
    if (wantsHelp)
        out << help << (help.endsWith(QLatin1Char('\n')) ? "" : "\n");
    else
        out << name << ' ' << captionVersion() << '\n';
    out.flush();
    return out.status() == QTextStream::Ok ? 0 : 1;
}

} // namespace programinfo
