#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <map>

namespace testsupport {

// One run of a program of the build (the command or the demo generator): what it printed and its
// exit status (-1 when it crashed or did not end in time).
struct ProgramRun {
    int exitCode = -1;
    QByteArray out, err;
};

// Runs `program` under the locale `locale`, on the installation in `home` (VEXILO_HOME; the
// inherited environment's when empty), waiting for it at most `timeoutMs`.
inline ProgramRun runProgram(const QString& program, const QStringList& args, const QString& home = QString(),
                             const QString& locale = QStringLiteral("C.UTF-8"), int timeoutMs = 300000) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!home.isEmpty())
        env.insert(QStringLiteral("VEXILO_HOME"), home);
    env.insert(QStringLiteral("LC_ALL"), locale);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    const bool ended = p.waitForFinished(timeoutMs);
    ProgramRun r;
    r.exitCode = ended && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// The files of a folder (what a run's --out received), by name.
inline std::map<QString, QByteArray> filesOf(const QString& folder) {
    std::map<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        QFile f(QDir(folder).filePath(name));
        if (f.open(QIODevice::ReadOnly))
            files[name] = f.readAll();
    }
    return files;
}

} // namespace testsupport
