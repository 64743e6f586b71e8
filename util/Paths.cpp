/*
 * Chooses between installation paths fixed per platform at compile time and the same file names
 * inside an override folder. The override is read anew on each call, so a changed variable counts
 * from the next one.
 */
#include "util/Paths.h"

#include <QDir>

namespace {

QString inHomeOr(const QString& name, const QString& fixed) {
    const QString home = paths::homeOverride();
    // A variable set to nothing counts as unset.
    if (home.isEmpty())
        return fixed;
    return QDir(home).filePath(name);
}

} // namespace

namespace paths {

QString homeOverride() {
    return qEnvironmentVariable("VEXILO_HOME");
}

// Ignores the override. `sub` is appended as it stands, so an empty one gives the folder with its
// trailing separator.
QString keruFrente(const QString& sub) {
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\KERUFRENTE\\") + sub;
#else
    return QStringLiteral("/opt/kerufrente/") + sub;
#endif
}

QString confIni() {
#ifdef Q_OS_WIN
    return inHomeOr(QStringLiteral("Conf.ini"), QStringLiteral("C:\\Windows\\Conf.ini"));
#else
    return inHomeOr(QStringLiteral("Conf.ini"), QStringLiteral("/etc/vexilo/Conf.ini"));
#endif
}

QString profileDb() {
#ifdef Q_OS_WIN
    return inHomeOr(QStringLiteral("multiemp.db"), QStringLiteral("C:\\Program Files\\KERU\\multiemp.db"));
#else
    return inHomeOr(QStringLiteral("multiemp.db"), QStringLiteral("/opt/keru/multiemp.db"));
#endif
}

QString csvExport() {
#ifdef Q_OS_WIN
    return inHomeOr(QStringLiteral("NFCe.csv"), QStringLiteral("C:\\Program Files\\Keru\\NFCe.csv"));
#else
    return inHomeOr(QStringLiteral("NFCe.csv"), QStringLiteral("/opt/keru/NFCe.csv"));
#endif
}

} // namespace paths
