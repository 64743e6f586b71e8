/*
 * Answers the help and version options on the spot, or runs the application and hands its exit
 * code back to the system. The order in main matters: the options come first, then the termination
 * handling, then the application object.
 */
#include "app/VexiloApp.h"
#include "util/Paths.h"
#include "util/ProgramInfo.h"
#include "util/Termination.h"

namespace {

QString helpText() {
    return QStringLiteral("uso: vexilo [--help | --version]\n"
                          "\n"
                          "Abre o Vexilo: os documentos NFC-e de uma pasta comparados com as vendas que os\n"
                          "terminais do ponto de venda registraram. Ao iniciar, conecta o banco da retaguarda\n"
                          "indicado em %1, ou mostra o cadastro de empresas quando\n"
                          "%2 existe.\n"
                          "\n"
                          "  --help     este texto\n"
                          "  --version  a versão, como o título da janela a mostra\n"
                          "\n"
                          "A pasta das configurações é VEXILO_HOME, quando definida. Manual: man vexilo.")
        .arg(paths::confIni(), paths::profileDb());
}

} // namespace

int main(int argc, char** argv) {
    // With a status to return, main leaves before the application object is built, so these
    // options never start the program proper.
    if (const auto status = programinfo::answerHelpOrVersion(argc, argv, QStringLiteral("vexilo"), helpText()))
        return *status;
    termination::install(); // before any thread starts
    VexiloApp app(argc, argv);
    const int code = app.Run();
    // Run() has returned here, but app still exists: its destructor runs only when main returns.
    termination::endIfReceived();
    return code;
}
