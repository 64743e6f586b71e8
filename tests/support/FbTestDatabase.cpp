/*
 * Gives each test a database of its own on a Firebird server, and a login that lasts as long as
 * its object. Host, password and base folder are read from the environment at each call.
 * FbTestDatabase has the server create the file in a folder open to all users, then keeps the same
 * FbAdmin for later statements and the final drop. TemporaryLogin runs its user statements through
 * such a database, which must therefore outlive it.
 */
#include "tests/support/FbTestDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

namespace testsupport {

namespace {

QString tempBase() {
    const QString base = qEnvironmentVariable("VEXILO_TEST_TMP");
    return base.isEmpty() ? QDir::tempPath() : base;
}

db::FbAdmin::Options adminOptions(Charset charset) {
    db::FbAdmin::Options o;
    o.password = fbPassword();
    o.connectionCharset = charset == Charset::None ? db::FbAdmin::Charset::None : db::FbAdmin::Charset::Utf8;
    return o;
}

} // namespace

QString fbHost() {
    const QString host = qEnvironmentVariable("VEXILO_TEST_FB_HOST");
    return host.isEmpty() ? QStringLiteral("127.0.0.1") : host;
}

QString fbPassword() {
    return qEnvironmentVariable("ISC_PASSWORD");
}

std::unique_ptr<QTemporaryDir> serverFolder(const QString& prefix) {
    QDir().mkpath(tempBase());
    auto dir = std::make_unique<QTemporaryDir>(QDir(tempBase()).filePath(prefix + QStringLiteral("-XXXXXX")));
    QFile::setPermissions(dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                           QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                           QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
    return dir;
}

QStringList demoMonthArgs(const QString& folder, int sales, int seed, int differences) {
    return {QStringLiteral("--out"),         folder,
            QStringLiteral("--sales"),       QString::number(sales),
            QStringLiteral("--seed"),        QString::number(seed),
            QStringLiteral("--month"),       QStringLiteral("2026-03"),
            QStringLiteral("--server"),      fbHost(),
            QStringLiteral("--differences"), QString::number(differences)};
}

bool haveFbServer() {
    return !fbPassword().isEmpty();
}

// If creation or the script throws, the destructor does not run: the admin is released without a
// drop and m_dir removes the folder. The base folder must already exist here; serverFolder makes
// it, this constructor does not.
FbTestDatabase::FbTestDatabase(const QString& name, const QString& script, Charset charset)
    : m_dir(QDir(tempBase()).filePath(QStringLiteral("vexilo-fb-XXXXXX"))) {
    if (!m_dir.isValid())
        throw db::FbError(QStringLiteral("Cannot create a folder under %1").arg(tempBase()));
    // The server runs as its own user: it must be able to create the file here.
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                            QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
    m_path = QDir(m_dir.path()).filePath(name + QStringLiteral(".fdb"));
    const auto cs = charset == Charset::None ? db::FbAdmin::Charset::None : db::FbAdmin::Charset::Utf8;
    m_admin = db::FbAdmin::create(connectionName(), cs, adminOptions(charset), 4096);
    if (!script.isEmpty())
        m_admin->executeScript(script);
}

FbTestDatabase::~FbTestDatabase() {
    try {
        m_admin->drop();
    } catch (...) {
        // Someone still holds it open: the folder's removal takes the file away.
    }
    // Releases the admin while the folder still exists; m_dir is destroyed after this body.
    m_admin.reset();
}

void FbTestDatabase::exec(const QString& script) {
    m_admin->executeScript(script);
}

void FbTestDatabase::exec(const QString& statement, const QVariantList& params) {
    m_admin->execute(statement, params);
    m_admin->commit();
}

QString FbTestDatabase::connectionName() const {
    return fbHost() + QLatin1Char(':') + m_path;
}

void FbTestDatabase::configure(db::FbConnection& connection) const {
    connection.setDatabaseName(connectionName());
    connection.setPassword(fbPassword());
}

// The process id keeps test programs running at the same time apart: prefix T in process 4711
// gives T4711. Two objects with one prefix in one process share a login, and the first to end
// drops it.
TemporaryLogin::TemporaryLogin(FbTestDatabase& any, const QString& prefix)
    : m_any(any), m_name(prefix + QString::number(QCoreApplication::applicationPid())) {
    // No character here is a quote, so the password needs no escaping in the statement below.
    const QString chars = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789");
    for (int i = 0; i < 8; ++i)
        m_password += chars.at(static_cast<qsizetype>(QRandomGenerator::system()->bounded(chars.size())));
    m_any.exec(QStringLiteral("create or alter user %1 password '%2'").arg(m_name, m_password));
}

TemporaryLogin::~TemporaryLogin() {
    try {
        m_any.exec(QStringLiteral("drop user %1").arg(m_name));
    } catch (...) {
        // The server keeps a login without rights whose password nobody knows; the next run alters it.
    }
}

// The grants run in `db`, which holds the tables and need not be the database that created the
// login.
void TemporaryLogin::mayRead(FbTestDatabase& db, const QStringList& tables) const {
    for (const QString& t : tables)
        db.exec(QStringLiteral("grant select on %1 to user %2").arg(t, m_name));
}

} // namespace testsupport
