// vexilo-demo-profiles: writes the company-profile file multiemp.db of a demo installation, with
// two companies whose back-office and point-of-sale databases are the demo's own, served by the
// Firebird server on 127.0.0.1. The program itself never creates this file; an installation ships
// it, and this tool plays that part for the demo.
//
//   vexilo-demo-profiles [--out DIR]     (default: the folder of VEXILO_HOME, else ./demo)
//
// An existing multiemp.db in DIR is replaced.
#include "db/Schemas.h"
#include "util/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <sqlite3.h>

namespace {

struct Company {
    const char* cnpj;
    const char* razao;
    const char* fantasia;
    const char* frente;
};

bool insert(sqlite3* db, const Company& c, const QString& folder) {
    sqlite3_stmt* stmt = nullptr;
    const char* sql = "INSERT INTO EMPRESAS (cnpj, razao, fantasia, keru_ip, keru_db, frente_ip, frente_db) "
                      "VALUES (?, ?, ?, '127.0.0.1', ?, '127.0.0.1', ?)";
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        return false;
    const QByteArray keru = QDir(folder).filePath(QStringLiteral("keru.fdb")).toUtf8();
    const QByteArray frente = QDir(folder).filePath(QString::fromLatin1(c.frente)).toUtf8();
    sqlite3_bind_text(stmt, 1, c.cnpj, -1, SQLITE_STATIC);
    sqlite3_bind_text(stmt, 2, c.razao, -1, SQLITE_STATIC);
    sqlite3_bind_text(stmt, 3, c.fantasia, -1, SQLITE_STATIC);
    sqlite3_bind_text(stmt, 4, keru.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 5, frente.constData(), -1, SQLITE_TRANSIENT);
    const bool ok = sqlite3_step(stmt) == SQLITE_DONE;
    sqlite3_finalize(stmt);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    err.setEncoding(QStringConverter::Utf8);
    QStringList args = app.arguments().mid(1);
    QString folder = paths::homeOverride().isEmpty() ? QStringLiteral("demo") : paths::homeOverride();
    if (args.size() == 2 && args[0] == QLatin1String("--out")) {
        folder = args[1];
    } else if (!args.isEmpty()) {
        err << "uso: vexilo-demo-profiles [--out PASTA]\n";
        return 2;
    }
    folder = QFileInfo(folder).absoluteFilePath();
    if (!QDir().mkpath(folder)) {
        err << QStringLiteral("não foi possível criar a pasta ") << folder << "\n";
        return 1;
    }
    const QString path = QDir(folder).filePath(QStringLiteral("multiemp.db"));
    QFile::remove(path);

    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) ==
                  SQLITE_OK &&
              sqlite3_exec(db, db::schemas::profileFile().toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    const Company companies[] = {
        {"12345678000195", "COMERCIO DEMONSTRACAO LTDA", "LOJA DEMO", "frente01.fdb"},
        {"12345678000276", "COMERCIO DEMONSTRACAO LTDA - FILIAL", "LOJA DEMO FILIAL", "frente02.fdb"},
    };
    for (const Company& c : companies)
        ok = ok && insert(db, c, folder);
    if (!ok)
        err << QStringLiteral("não foi possível gravar ") << path << " (" << sqlite3_errmsg(db) << ")\n";
    sqlite3_close(db);
    if (!ok)
        return 1;
    err << QStringLiteral("empresas de demonstração: ") << path << " (2 empresas em 127.0.0.1)\n";
    return 0;
}
