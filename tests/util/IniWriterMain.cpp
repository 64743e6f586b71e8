// test_ini_writer PATH SECTION PREFIX COUNT: writes the keys PREFIX0 .. PREFIX<COUNT-1> of SECTION,
// one write each, with the value "v" followed by the key. One of the programs that the settings
// tests run side by side.
#include "util/IniFile.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    const IniFile ini(args[1]);
    const int count = args[4].toInt();
    try {
        for (int i = 0; i < count; ++i) {
            const QString key = args[3] + QString::number(i);
            ini.WriteString(args[2], key, QStringLiteral("v") + key);
        }
    } catch (const IniError& e) {
        QTextStream(stderr) << e.message() << "\n";
        return 1;
    }
    return 0;
}
