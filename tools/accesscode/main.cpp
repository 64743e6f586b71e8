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

const char* const kUsage = "uso: vexilo-access-code set | reset";

int usage() {
    QTextStream err(stderr);
    err.setEncoding(QStringConverter::Utf8);
    err << kUsage << "\n";
    return 2;
}

QString helpText() {
    return QString::fromUtf8(kUsage) +
           QStringLiteral("\n     vexilo-access-code --help | --version\n"
                          "\n"
                          "Define a senha de acesso à página \"Configurar\" do cadastro de empresas.\n"
                          "  set    lê a nova senha da primeira linha da entrada padrão\n"
                          "  reset  volta à senha de fábrica\n"
                          "\n"
                          "A senha é guardada como hash com sal em %1\n"
                          "(seção MULTIEMP, chave SENHA_HASH). Manual: man vexilo-access-code.")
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
    err.setEncoding(QStringConverter::Utf8);
    try {
        if (args[1] == QLatin1String("reset")) {
            AccessCode::ResetToFactory();
            err << QStringLiteral("senha de acesso de volta à de fábrica em ") << paths::confIni() << "\n";
            return 0;
        }
        if (args[1] != QLatin1String("set"))
            return usage();
        err << "Nova senha de acesso: " << Qt::flush;
        QTextStream in(stdin);
        const QString code = AccessCode::TrimBlanks(in.readLine());
        if (code.isEmpty()) {
            err << QStringLiteral("a senha de acesso não pode ser vazia; nada foi alterado\n");
            return 1;
        }
        AccessCode::Store(code);
        err << QStringLiteral("senha de acesso guardada (hash com sal) em ") << paths::confIni() << "\n";
        return 0;
    } catch (const IniError& e) {
        err << e.message() << "\n";
        return 1;
    }
}
