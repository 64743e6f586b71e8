/*
 * Lets a producer write into a QSaveFile, whose temporary file replaces the target only on commit,
 * so a failure at any step leaves an existing file as it was.
 */
#include "report/SaveFile.h"

#include <QDir>
#include <QSaveFile>

namespace report {

bool saveFile(const QString& path, const Producer& write, QString* error) {
    const QString shown = QDir::toNativeSeparators(path);
    const auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(shown, why);
        return false;
    };
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    QString why;
    if (!write(file, &why)) {
        file.cancelWriting();
        return fail(why.isEmpty() ? file.errorString() : why);
    }
    // A producer can return true although a write failed, so the device's own error is checked
    // before the commit.
    if (file.error() != QFileDevice::NoError) {
        const QString message = file.errorString();
        file.cancelWriting();
        return fail(message);
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

} // namespace report
