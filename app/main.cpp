#include "app/VexiloApp.h"
#include "util/Paths.h"
#include "util/ProgramInfo.h"
#include "util/Termination.h"

namespace {

QString helpText() {
    return QStringLiteral("usage: vexilo [--help | --version]\n"
                          "\n"
                          "Opens Vexilo: the NFC-e documents of a folder set against the sales that the\n"
                          "point-of-sale terminals recorded. Start-up connects the back-office database\n"
                          "named in %1, or shows the company-profile form when\n"
                          "%2 exists.\n"
                          "\n"
                          "  --help     this text\n"
                          "  --version  the version, as the window's caption shows it\n"
                          "\n"
                          "The settings' folder is VEXILO_HOME when that is set. Manual: man vexilo.")
        .arg(paths::confIni(), paths::profileDb());
}

} // namespace

int main(int argc, char** argv) {
    if (const auto status = programinfo::answerHelpOrVersion(argc, argv, QStringLiteral("vexilo"), helpText()))
        return *status;
    termination::install(); // before any thread starts
    VexiloApp app(argc, argv);
    const int code = app.Run();
    termination::endIfReceived();
    return code;
}
