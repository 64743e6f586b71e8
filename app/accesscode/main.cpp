// vexilo-access-code: sets the access code of the company-profile form's configuration page.
//
//   vexilo-access-code set     reads the new code from the first line of standard input
//   vexilo-access-code reset   back to the factory code
//
// The code is stored as a salted hash in Conf.ini (section MULTIEMP, key SENHA_HASH); run it as a
// user who may write that file. VEXILO_HOME points it at another installation folder.
#include "db/AccessCode.h"
#include "util/IniFile.h"
#include "util/Paths.h"
#include "util/ProgramInfo.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

const char* const kUsage = "usage: vexilo-access-code set | reset";

int usage() {
    QTextStream(stderr) << kUsage << "\n";
    return 2;
}

QString helpText() {
    return QString::fromUtf8(kUsage) +
           QStringLiteral("\n       vexilo-access-code --help | --version\n"
                          "\n"
                          "Sets the access code of the company-profile form's page \"Configurar\".\n"
                          "  set    reads the new code from the first line of standard input\n"
                          "  reset  back to the factory code\n"
                          "\n"
                          "The code is stored as a salted hash in %1\n"
                          "(section MULTIEMP, key SENHA_HASH). Manual: man vexilo-access-code.")
               .arg(paths::confIni());
}

} // namespace

int main(int argc, char** argv) {
    if (const auto status =
            programinfo::answerHelpOrVersion(argc, argv, QStringLiteral("vexilo-access-code"), helpText()))
        return *status;
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2)
        return usage();
    QTextStream err(stderr);
    try {
        if (args[1] == QLatin1String("reset")) {
            AccessCode::ResetToFactory();
            err << "access code reset to the factory value in " << paths::confIni() << "\n";
            return 0;
        }
        if (args[1] != QLatin1String("set"))
            return usage();
        err << "New access code: " << Qt::flush;
        QTextStream in(stdin);
        const QString code = AccessCode::TrimBlanks(in.readLine());
        if (code.isEmpty()) {
            err << "the access code must not be empty; nothing changed\n";
            return 1;
        }
        AccessCode::Store(code);
        err << "access code stored (salted hash) in " << paths::confIni() << "\n";
        return 0;
    } catch (const IniError& e) {
        err << e.message() << "\n";
        return 1;
    }
}
