/*
 * Creates, attaches to, fills and drops Firebird databases through one attachment and at most one
 * open transaction. Both sit in the shared Impl: the first statement that needs a transaction
 * starts it, direct and prepared statements reuse it, and a commit, a rollback or the destructor
 * ends it. A script is cut into statements that run in that transaction, with a commit after those
 * that do more than change rows. A prepared statement points back at the Impl, so the admin must
 * outlive its use.
 */
#include "db/FbAdmin.h"

#include "db/FbInternal.h"
#include "util/Cp1252.h"

#include <QRegularExpression>

using namespace Firebird;
using db::fbi::guarded;
using db::fbi::quietly;

namespace db {

struct FbAdmin::Impl {
    IAttachment* attachment = nullptr;
    ITransaction* transaction = nullptr;
    Charset charset = Charset::Utf8;

    // Must agree with the lcCtype chosen in dpbOptions(): with NONE the server converts nothing,
    // so the bytes produced here are the ones it parses and stores.
    QByteArray encode(const QString& sql) const {
        return charset == Charset::None ? cp1252::encode(sql) : sql.toUtf8();
    }

    ITransaction* current() {
        if (!transaction)
            transaction = fbi::startReadCommitted(attachment, false);
        return transaction;
    }

    // The pointer is cleared before the call, so a failing rollback is not tried twice. A rollback
    // that succeeds also gives up the interface's reference; release() is called only when it
    // failed and done stayed false.
    void rollback() {
        if (!transaction)
            return;
        ITransaction* t = transaction;
        transaction = nullptr;
        bool done = false;
        quietly([&](ThrowStatusWrapper* st) {
            t->rollback(st);
            done = true;
        });
        if (!done)
            t->release();
    }
};

struct FbAdmin::Statement::Impl {
    // Not owned. Its current() is asked at each execution, so the statement moves on to the new
    // transaction after a commit.
    FbAdmin::Impl* admin = nullptr;
    IStatement* statement = nullptr;
    fbi::ParamMessage input;
};

namespace {

fbi::DpbOptions dpbOptions(const FbAdmin::Options& o) {
    fbi::DpbOptions d;
    d.user = o.user;
    d.password = o.password;
    d.embeddedOnly = o.embeddedOnly;
    d.lcCtype = o.connectionCharset == FbAdmin::Charset::None ? "NONE" : "UTF8";
    return d;
}

// Looks at the first word only, so the text must not begin with a comment; splitSqlScript() has
// taken those out. "insert into T" gives INSERT and stays uncommitted, "CREATE TABLE T" gives
// CREATE and is committed.
bool keepsWorkOpen(const QString& statement) {
    const QString head = statement.trimmed().section(QRegularExpression(QStringLiteral("\\s+")), 0, 0).toUpper();
    return head == QLatin1String("INSERT") || head == QLatin1String("UPDATE") || head == QLatin1String("DELETE") ||
           head == QLatin1String("MERGE");
}

} // namespace

QStringList splitSqlScript(const QString& script) {
    QStringList out;
    QString cur;
    const qsizetype n = script.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = script[i];
        // A quoted run is copied whole, so a semicolon or "--" inside it has no effect. For
        // 'it''s' the first pass copies 'it' and the next one 's'. A quote that is not closed
        // takes the rest of the script.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype end = script.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? n - 1 : end;
            cur += script.mid(i, stop - i + 1);
            i = stop;
            // a doubled quote inside a literal continues it: handled by the next iteration
        } else if (c == QLatin1Char('-') && i + 1 < n && script[i + 1] == QLatin1Char('-')) {
            const qsizetype end = script.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? n : end;
            cur += QLatin1Char('\n');
        } else if (c == QLatin1Char('/') && i + 1 < n && script[i + 1] == QLatin1Char('*')) {
            const qsizetype end = script.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 1;
            cur += QLatin1Char(' ');
        } else if (c == QLatin1Char(';')) {
            if (!cur.trimmed().isEmpty())
                out << cur.trimmed();
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.trimmed().isEmpty())
        out << cur.trimmed();
    return out;
}

FbAdmin::FbAdmin(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

std::unique_ptr<FbAdmin> FbAdmin::create(const QString& name, Charset defaultCharset, const Options& options,
                                         int pageSize) {
    fbi::DpbOptions d = dpbOptions(options);
    // Set for both character sets, which also makes buildDpb() ask for dialect 3.
    d.setDbCharset = defaultCharset == Charset::None ? "NONE" : "UTF8";
    d.pageSize = pageSize;
    auto impl = std::make_unique<Impl>();
    impl->charset = options.connectionCharset;
    impl->attachment = fbi::openWithDpb(
        name, d, [](Firebird::ThrowStatusWrapper* st, const char* file, unsigned length, const unsigned char* dpb) {
            return fbi::provider()->createDatabase(st, file, length, dpb);
        });
    return std::unique_ptr<FbAdmin>(new FbAdmin(std::move(impl)));
}

std::unique_ptr<FbAdmin> FbAdmin::attach(const QString& name, const Options& options) {
    auto impl = std::make_unique<Impl>();
    impl->charset = options.connectionCharset;
    impl->attachment = fbi::attach(name, dpbOptions(options));
    return std::unique_ptr<FbAdmin>(new FbAdmin(std::move(impl)));
}

FbAdmin::~FbAdmin() {
    // The transaction must end before the attachment it belongs to is detached.
    m_impl->rollback();
    if (IAttachment* att = m_impl->attachment) {
        m_impl->attachment = nullptr;
        bool done = false;
        quietly([&](ThrowStatusWrapper* st) {
            att->detach(st);
            done = true;
        });
        if (!done)
            att->release();
    }
}

void FbAdmin::executeScript(const QString& script) {
    for (const QString& statement : splitSqlScript(script)) {
        execute(statement);
        // Firebird lets later statements fill a new table only once its creation is committed.
        // This commit also takes in the rows written by the statements before it.
        if (!keepsWorkOpen(statement))
            commit();
    }
    commit();
}

void FbAdmin::execute(const QString& sql, const QVariantList& params) {
    if (params.isEmpty()) {
        const QByteArray text = m_impl->encode(sql);
        ITransaction* tra = m_impl->current();
        guarded([&](ThrowStatusWrapper* st) {
            m_impl->attachment->execute(st, tra, 0, text.constData(), SQL_DIALECT_V6, nullptr, nullptr, nullptr,
                                        nullptr);
        });
        return;
    }
    prepare(sql).execute(params);
}

FbAdmin::Statement FbAdmin::prepare(const QString& sql) {
    auto impl = std::make_unique<Statement::Impl>();
    impl->admin = m_impl.get();
    const QByteArray text = m_impl->encode(sql);
    ITransaction* tra = m_impl->current();
    impl->statement = guarded([&](ThrowStatusWrapper* st) {
        return m_impl->attachment->prepare(st, tra, 0, text.constData(), SQL_DIALECT_V6, 0);
    });
    IMessageMetadata* meta = guarded([&](ThrowStatusWrapper* st) { return impl->statement->getInputMetadata(st); });
    // reset() takes its own reference, so the one returned by getInputMetadata() can be released
    // right after.
    impl->input.reset(meta);
    meta->release();
    return Statement(std::move(impl));
}

void FbAdmin::commit() {
    if (!m_impl->transaction)
        return;
    guarded([&](ThrowStatusWrapper* st) { m_impl->transaction->commit(st); });
    // Reached only when the commit succeeded; after a failure the transaction stays set and the
    // destructor rolls it back.
    m_impl->transaction = nullptr;
}

void FbAdmin::drop() {
    m_impl->rollback();
    IAttachment* att = m_impl->attachment;
    guarded([&](ThrowStatusWrapper* st) { att->dropDatabase(st); });
    // Cleared only after the drop succeeded, so the destructor has nothing left to detach; after a
    // failure it still detaches.
    m_impl->attachment = nullptr;
}

FbAdmin::Statement::Statement(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
FbAdmin::Statement::Statement(Statement&&) noexcept = default;

FbAdmin::Statement::~Statement() {
    if (!m_impl || !m_impl->statement)
        return;
    IStatement* s = m_impl->statement;
    m_impl->statement = nullptr;
    bool done = false;
    quietly([&](ThrowStatusWrapper* st) {
        s->free(st);
        done = true;
    });
    if (!done)
        s->release();
}

void FbAdmin::Statement::execute(const QVariantList& params) {
    Impl& d = *m_impl;
    if (static_cast<unsigned>(params.size()) != d.input.count())
        throw FbError(
            QStringLiteral("The statement takes %1 parameter(s), %2 given").arg(d.input.count()).arg(params.size()));
    ITransaction* tra = d.admin->current();
    // Stores the bytes as a new blob in the statement's own transaction and returns its id, which
    // goes into the message in place of the data.
    auto writeBlob = [&](const QByteArray& bytes) {
        return guarded([&](ThrowStatusWrapper* st) {
            ISC_QUAD id{};
            IBlob* blob = d.admin->attachment->createBlob(st, tra, &id, 0, nullptr);
            blob->putSegment(st, static_cast<unsigned>(bytes.size()), bytes.constData());
            blob->close(st);
            return id;
        });
    };
    for (unsigned i = 0; i < d.input.count(); ++i)
        d.input.set(i, params[static_cast<qsizetype>(i)], writeBlob);
    guarded([&](ThrowStatusWrapper* st) {
        d.statement->execute(st, tra, d.input.metadata(), d.input.data(), nullptr, nullptr);
    });
}

} // namespace db
