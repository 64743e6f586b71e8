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

#include <QCoreApplication>
#include <QTextStream>

namespace {

int usage() {
    QTextStream(stderr) << "usage: vexilo-access-code set | reset\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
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
