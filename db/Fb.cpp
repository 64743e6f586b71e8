/*
 * Runs SQL on a Firebird server through the client's object interface, with a time limit and a
 * cancel flag on calls that wait. A connection is opened first; a query's open() then starts its
 * transaction if needed, prepares the statement when its text changed, sends the parameters and
 * fetches the first row, after which next() and the field readers walk the result. Transactions
 * and queries register with their connection, so closing it can close cursors, free statements and
 * roll back before it detaches. A call given up by the watchdog marks the connection broken until
 * it is closed and opened again.
 */
#include "db/Fb.h"

#include "db/FbInternal.h"

#include <QElapsedTimer>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <type_traits>

using namespace Firebird;
using db::fbi::guarded;
using db::fbi::quietly;

namespace db {

// ---------------------------------------------------------------------------------------------
// Impl structures. A connection knows its transactions and queries so that closing it first
// closes their cursors, frees their statements and ends their transactions.

struct FbConnection::Impl {
    IAttachment* attachment = nullptr;
    // Both lists hold plain pointers that own nothing: the constructors of FbTransaction and
    // FbQuery add themselves and their destructors take themselves out.
    std::vector<FbTransaction::Impl*> transactions;
    std::vector<FbQuery::Impl*> queries;
    // Set at open(): the database's name (for messages), the read timeout and the cancel flag.
    QString name;
    int readTimeoutMs = DefaultReadTimeout * 1000;
    std::shared_ptr<const std::atomic<bool>> cancel;
    // Why a call was given up (the connection is broken since): none, timeout or cancel.
    int broken = 0;
};

// `connection` becomes null when the connection is destroyed before the transaction, so code that
// uses it checks it first.
struct FbTransaction::Impl {
    FbConnection::Impl* connection = nullptr;
    ITransaction* transaction = nullptr;
};

// `statement` outlives a close() and even the end of the transaction, so that the same SQL can run
// again without a prepare. The connection and the transaction are held by reference and must both
// outlive the query.
struct FbQuery::Impl {
    FbConnection& connection;
    FbTransaction& transaction;
    IStatement* statement = nullptr;
    QString preparedSql;
    bool isSelect = true;
    IMessageMetadata* outMeta = nullptr;
    std::vector<fbi::Column> columns;
    std::vector<std::pair<QString, unsigned>> index; // name -> column, sorted without regard to case
    // The names last looked up, spelled as the caller spelled them (a run reads the same few fields
    // of every row): found by an exact comparison before the search without regard to case.
    mutable std::array<std::pair<QString, unsigned>, 8> recent;
    // Counts the names ever stored since the last prepare, not the entries in use, so it grows
    // past 8. The remainder by 8 gives the slot to overwrite next.
    mutable std::size_t recentCount = 0;
    fbi::ParamMessage input;
    std::vector<QVariant> params;
    IResultSet* cursor = nullptr;
    std::vector<unsigned char> row;  // the current row
    std::vector<unsigned char> next; // fetch target, swapped into `row` on success
    bool open = false;
    bool hasRow = false;
    bool eof = true;

    Impl(FbConnection& c, FbTransaction& t) : connection(c), transaction(t) {}

    void closeCursor();
    void freeStatement();
    void prepare(const QString& sql);
    bool fetch();
    const fbi::Column& column(const QString& name) const;
    QByteArray readBlob(const ISC_QUAD& id) const;
    ISC_QUAD writeBlob(const QByteArray& bytes) const;
};

// ---------------------------------------------------------------------------------------------
// Watched calls. Every call that waits on the server, once connected, is registered here with its
// deadline and its connection's cancel flag; one watchdog thread gives up a call past its deadline,
// or whose flag is set, by asking the client to close the connection at once (fb_cancel_abort):
// the waiting call then returns with an error, which becomes FbTimeout or FbCancelled.

namespace {

using Clock = std::chrono::steady_clock;

// Unscoped so that its values convert to the plain int of `broken` and of the atomic `gaveUp`.
enum GiveUp { None = 0, Timeout = 1, Cancel = 2 };

// Lives on the stack of the thread making the call. The watchdog touches it only while it is in
// the list and the lock is held, so it must be removed before that stack frame ends.
struct WatchedCall {
    IAttachment* attachment = nullptr;
    Clock::time_point start;
    Clock::time_point deadline;
    // How long a call may still run although the cancel flag is set, measured from the call's
    // start and not from the moment the flag was set.
    Clock::duration graceAfterCancel{};
    const std::atomic<bool>* cancel = nullptr; // held by the connection for the call's time
    std::atomic<int> gaveUp{None};
};

class CallWatch {
public:
    // Never destroyed: its thread runs until the process ends.
    static CallWatch& instance() {
        static CallWatch* watch = new CallWatch;
        return *watch;
    }

    void add(WatchedCall* call) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_started) {
            // The thread is started on first use. It blocks on the mutex held here until add()
            // returns, so it finds this first call already in the list.
            std::thread([this] { run(); }).detach();
            m_started = true;
        }
        m_calls.push_back(call);
        // Only a watch asleep is woken: calls come and go by the thousand (a fetch is one), and
        // waking the watch for each would cost more than the calls.
        if (m_idle) {
            m_idle = false;
            m_wake.notify_one();
        }
    }

    // Waits for the lock, and the watchdog holds the lock while it cancels. Once this returns, the
    // watchdog no longer uses the call or, on its behalf, the attachment.
    void remove(WatchedCall* call) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.erase(std::remove(m_calls.begin(), m_calls.end(), call), m_calls.end());
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            // Asleep while no call is watched; else a look every 50 ms.
            if (m_calls.empty()) {
                // Set under the lock in the same step that found the list empty, so a call added
                // after it sees the flag and wakes the thread. No wake-up can be lost between the
                // two.
                m_idle = true;
                m_wake.wait(lock, [this] { return !m_idle; });
            }
            // The wait comes before the first look, so a call shorter than about 50 ms usually
            // ends without being examined, and a deadline is noticed up to about 50 ms late.
            m_wake.wait_for(lock, std::chrono::milliseconds(50));
            const Clock::time_point now = Clock::now();
            for (WatchedCall* call : m_calls) {
                // A call stays in the list until its own thread removes it, which can take several
                // looks. Skipping it here means the connection is aborted once per call.
                if (call->gaveUp.load() != None)
                    continue;
                int why = None;
                // The deadline is tested first, so a call that is both overdue and cancelled
                // counts as a timeout.
                if (now >= call->deadline)
                    why = Timeout;
                else if (call->cancel && call->cancel->load() && now >= call->start + call->graceAfterCancel)
                    why = Cancel;
                if (why == None)
                    continue;
                // Stored before the abort, because the waiting thread may return with its error at
                // once and then reads this value to tell a give-up from an ordinary server error.
                call->gaveUp = why;
                // Closes the client's side of the connection: the call waiting on it returns.
                quietly([&](ThrowStatusWrapper* st) { call->attachment->cancelOperation(st, fb_cancel_abort); });
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<WatchedCall*> m_calls;
    bool m_started = false;
    bool m_idle = true; // the watch waits for a call, and add() wakes it
};

const QString& cancelledText() {
    static const QString text = QStringLiteral("Processo cancelado pelo usuário!");
    return text;
}

[[noreturn]] void throwGaveUp(const FbConnection::Impl& c, int why) {
    if (why == Cancel)
        throw FbCancelled(cancelledText());
    // The milliseconds are rounded up to whole seconds: 1500 becomes (1500 + 999) / 1000 = 2,
    // while 60000 stays 60.
    throw FbTimeout(QStringLiteral("O servidor do banco %1 não respondeu em %2 s (TEMPO_LEITURA da seção DADOS do "
                                   "Conf.ini); a conexão foi encerrada.")
                        .arg(c.name)
                        .arg((c.readTimeoutMs + 999) / 1000));
}

enum class CallKind { Work, Closing };

// Runs `f` (a call of connection `c` that waits on the server) under the watch. On a connection
// broken by an earlier give-up, a working call fails at once; a closing call (rollback, freeing,
// detaching) still runs, and fails at once by itself.
template <class F> auto watched(FbConnection::Impl& c, CallKind kind, F&& f) -> decltype(f()) {
    const bool closing = kind == CallKind::Closing;
    // The first give-up decides the message: later working calls repeat its reason, timeout or
    // cancel, without reaching the server.
    if (!closing && c.broken != None)
        throwGaveUp(c, c.broken);
    if (!c.attachment)
        return f();
    WatchedCall call;
    call.attachment = c.attachment;
    call.start = Clock::now();
    call.deadline = call.start + std::chrono::milliseconds(c.readTimeoutMs);
    // With the flag already set, a call that takes 20 ms still completes, while one still waiting
    // after 300 ms is given up at the next look. Short calls are therefore not cut off, and the
    // connection survives a cancel that arrives between them.
    call.graceAfterCancel = std::chrono::milliseconds(300);
    call.cancel = c.cancel.get();
    CallWatch::instance().add(&call);
    try {
        // A void result cannot be kept in a variable, hence the two branches. In both, the call
        // leaves the watch before this function returns.
        if constexpr (std::is_void_v<decltype(f())>) {
            f();
            CallWatch::instance().remove(&call);
        } else {
            auto result = f();
            CallWatch::instance().remove(&call);
            return result;
        }
    } catch (const FbError&) {
        CallWatch::instance().remove(&call);
        // The error of an aborted call is only a consequence of the abort, so it is replaced by
        // the reason. When the watchdog did nothing, the server's own error goes on unchanged.
        if (const int why = call.gaveUp.load(); why != None) {
            c.broken = why;
            throwGaveUp(c, why);
        }
        throw;
    } catch (...) {
        CallWatch::instance().remove(&call);
        throw;
    }
}

} // namespace

namespace {

template <class T> void unregister(std::vector<T*>& list, T* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// Ends the transaction by rolling it back; there is no commit here, so changes made in it are
// undone. Does nothing when none is active, and may be called repeatedly.
void endTransaction(FbTransaction::Impl& t) {
    if (!t.transaction)
        return;
    if (t.connection) {
        // A cursor cannot live on without its transaction. Only the queries that run in this one
        // are closed; those of other transactions on the same connection keep their rows.
        for (FbQuery::Impl* q : t.connection->queries)
            if (&q->transaction.impl() == &t)
                q->closeCursor();
    }
    ITransaction* tra = t.transaction;
    // Cleared before the rollback, so active() is false from here on, even when the server refuses
    // the rollback.
    t.transaction = nullptr;
    bool done = false;
    const auto rollback = [&] {
        quietly([&](ThrowStatusWrapper* st) {
            tra->rollback(st);
            done = true;
        });
    };
    if (t.connection)
        watched(*t.connection, CallKind::Closing, rollback);
    else
        rollback();
    // A rollback that succeeds releases the interface itself; after a failed one the reference is
    // still ours. The same pattern with `done` serves cursors, statements and the attachment
    // below.
    if (!done)
        tra->release();
}

} // namespace

namespace {

// The static inside the function is built on first use, so a runner can be installed at any point
// of the start-up. Access is not locked: install it before other threads connect.
BlockingCallRunner& blockingCallRunner() {
    static BlockingCallRunner runner;
    return runner;
}

} // namespace

void runBlockingCall(const std::function<void()>& call) {
    if (const BlockingCallRunner& runner = blockingCallRunner())
        runner(call);
    else
        call();
}

void setBlockingCallRunner(BlockingCallRunner runner) {
    blockingCallRunner() = std::move(runner);
}

// ---------------------------------------------------------------------------------------------
// FbConnection

FbConnection::FbConnection() : m_impl(std::make_unique<Impl>()) {}

// close() ends the transactions; clearing their back pointers lets an FbTransaction be destroyed
// later without reaching into this connection. Queries get no such treatment and have to be gone
// before.
FbConnection::~FbConnection() {
    close();
    for (FbTransaction::Impl* t : m_impl->transactions)
        t->connection = nullptr;
}

void FbConnection::setDatabaseName(const QString& name) {
    if (connected())
        throw FbError(QStringLiteral("O banco de uma conexão aberta não pode ser trocado."));
    m_databaseName = name;
}

// Remains true after a call was given up, because the attachment is still held. To recover, call
// close() and then open(): open() alone returns at once on such a connection.
bool FbConnection::connected() const {
    return m_impl->attachment != nullptr;
}

void FbConnection::open() {
    if (connected())
        return;
    if (m_databaseName.isEmpty())
        throw FbError(QStringLiteral("O caminho do banco de dados não foi informado: informe-o nas configurações."));
    // The installed runner may let windows answer while the attach waits, so a second open() can
    // arrive on this same object before the first has ended. It is refused here.
    if (m_opening)
        throw FbError(
            QStringLiteral("Uma conexão com %1 já está sendo feita: aguarde o fim dela.").arg(m_databaseName));
    fbi::DpbOptions options;
    options.user = m_userSet ? m_user : installationUser();
    options.password = m_passwordSet ? m_password : installationPassword();
    options.embeddedOnly = m_embeddedOnly;
    options.connectTimeout = m_connectTimeout > 0 ? m_connectTimeout : installationConnectTimeout();
    options.noDbTriggers = true;
    // A copy, because setDatabaseName() is still allowed while the attach runs. The attach and the
    // later messages then speak of the same database.
    const QString name = m_databaseName;
    IAttachment* attachment = nullptr;
    m_opening = true;
    // Measures the wait to tell a silent server from a quick refusal. With a limit of 10 s, an
    // error after 9750 ms or more is reported as no answer; one after 200 ms is passed on as it
    // came. The 250 ms allow for a client that gives up slightly early.
    QElapsedTimer waited;
    waited.start();
    try {
        runBlockingCall([&] { attachment = fbi::attach(name, options); });
    } catch (const FbError& e) {
        m_opening = false;
        // The client's word for a server that never answered is "connection rejected": say why.
        if (waited.elapsed() >= options.connectTimeout * 1000LL - 250)
            throw FbError(
                QStringLiteral("O servidor do banco não respondeu em %1 s (TEMPO_CONEXAO da seção DADOS do "
                               "Conf.ini): verifique se o servidor está no ar e se a rede chega até ele%2")
                    .arg(options.connectTimeout)
                    .arg(e.serverText().isEmpty() ? QStringLiteral(".") : QStringLiteral(" (%1).").arg(e.serverText())),
                e.serverText());
        throw;
    } catch (...) {
        // Reset on every way out: left set, it would make this object refuse all further attempts
        // to connect.
        m_opening = false;
        throw;
    }
    m_opening = false;
    // Assigned only after a successful attach, so a failed open() leaves the connection closed and
    // ready for another try.
    m_impl->attachment = attachment;
    m_impl->name = name;
    // The connection's own setting is in milliseconds and that of the installation in seconds,
    // hence the factor on one side only: 60 in Conf.ini becomes 60000.
    m_impl->readTimeoutMs = m_readTimeout > 0 ? m_readTimeout : installationReadTimeout() * 1000;
    m_impl->cancel = m_cancel;
    m_impl->broken = None;
}

// Works from the inside out: cursors and statements first, then transactions, then the attachment
// they all depend on. Does nothing on a closed connection, and server errors do not stop it, so
// the connection is closed afterwards in any case.
void FbConnection::close() {
    IAttachment* att = m_impl->attachment;
    if (!att)
        return;
    for (FbQuery::Impl* q : m_impl->queries)
        q->freeStatement();
    for (FbTransaction::Impl* t : m_impl->transactions)
        endTransaction(*t);
    bool done = false;
    // A reference of our own for the watch's time: a detach that succeeds releases the attachment,
    // which the watchdog may still be giving up at that moment.
    att->addRef();
    watched(*m_impl, CallKind::Closing, [&] {
        quietly([&](ThrowStatusWrapper* st) {
            att->detach(st);
            done = true;
        });
    });
    m_impl->attachment = nullptr;
    // Gives back the extra reference. After a successful detach this is the last of the two; after
    // a failed one the original reference is left and is released next.
    att->release();
    if (!done)
        att->release();
}

// ---------------------------------------------------------------------------------------------
// FbTransaction

FbTransaction::FbTransaction(FbConnection& connection) : m_connection(connection), m_impl(std::make_unique<Impl>()) {
    m_impl->connection = &connection.impl();
    m_impl->connection->transactions.push_back(m_impl.get());
}

FbTransaction::~FbTransaction() {
    end();
    if (m_impl->connection)
        unregister(m_impl->connection->transactions, m_impl.get());
}

bool FbTransaction::active() const {
    return m_impl->transaction != nullptr;
}

// Does nothing when the transaction is already running, so several queries can share it and each
// may call this before it executes.
void FbTransaction::start() {
    if (active())
        return;
    IAttachment* att = m_connection.impl().attachment;
    if (!att)
        throw FbError(QStringLiteral("A conexão com o banco de dados está fechada: conecte de novo."));
    m_impl->transaction = watched(m_connection.impl(), CallKind::Work, [&] { return fbi::startReadCommitted(att); });
}

void FbTransaction::end() {
    endTransaction(*m_impl);
}

// ---------------------------------------------------------------------------------------------
// FbQuery

void FbQuery::Impl::closeCursor() {
    // The state is reset before the server is asked, so the query counts as closed whatever the
    // server answers. The row buffer keeps its bytes, but with hasRow false the fields read as
    // null.
    open = false;
    hasRow = false;
    eof = true;
    if (!cursor)
        return;
    IResultSet* c = cursor;
    cursor = nullptr;
    bool done = false;
    watched(connection.impl(), CallKind::Closing, [&] {
        quietly([&](ThrowStatusWrapper* st) {
            c->close(st);
            done = true;
        });
    });
    if (!done)
        c->release();
}

// Drops everything that depends on the prepared statement. The parameter values stay, since open()
// adds them before a prepare and needs them after it.
void FbQuery::Impl::freeStatement() {
    closeCursor();
    input.clear();
    if (outMeta)
        outMeta->release();
    outMeta = nullptr;
    columns.clear();
    index.clear();
    // The remembered names point to column numbers of the old statement and would pick wrong
    // columns in the next one.
    recentCount = 0;
    preparedSql.clear();
    if (!statement)
        return;
    IStatement* s = statement;
    statement = nullptr;
    bool done = false;
    watched(connection.impl(), CallKind::Closing, [&] {
        quietly([&](ThrowStatusWrapper* st) {
            s->free(st);
            done = true;
        });
    });
    if (!done)
        s->release();
}

void FbQuery::Impl::prepare(const QString& sql) {
    freeStatement();
    IAttachment* att = connection.impl().attachment;
    ITransaction* tra = transaction.impl().transaction;
    const QByteArray text = sql.toUtf8();
    // Asks for the metadata along with the statement, so the calls in the block below are answered
    // from what has already arrived.
    statement = watched(connection.impl(), CallKind::Work, [&] {
        return guarded([&](ThrowStatusWrapper* st) {
            return att->prepare(st, tra, 0, text.constData(), SQL_DIALECT_V6, IStatement::PREPARE_PREFETCH_METADATA);
        });
    });
    guarded([&](ThrowStatusWrapper* st) {
        const unsigned type = statement->getType(st);
        isSelect = type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
        outMeta = statement->getOutputMetadata(st);
        IMessageMetadata* inMeta = statement->getInputMetadata(st);
        input.reset(inMeta);
        inMeta->release();
        const unsigned len = outMeta->getMessageLength(st);
        // Both buffers get the length of one output message, which is what allows fetch() to swap
        // them instead of copying.
        row.assign(len, 0);
        next.assign(len, 0);
    });
    columns = fbi::describe(outMeta);
    for (unsigned i = 0; i < columns.size(); ++i)
        index.emplace_back(columns[i].name, i);
    // Stable: with two columns of one name the first one wins, as a lookup by name does.
    std::stable_sort(index.begin(), index.end(), [](const auto& a, const auto& b) {
        return QString::compare(a.first, b.first, Qt::CaseInsensitive) < 0;
    });
    // Set last: an error on the way leaves it empty, which differs from any real SQL text, so the
    // next open() prepares again instead of using a half-described statement.
    preparedSql = sql;
}

// Returns false at the end of the result; a server error is thrown instead. The row is read into
// `next`, so the current row is untouched unless a new one has arrived.
bool FbQuery::Impl::fetch() {
    const int rc = watched(connection.impl(), CallKind::Work, [&] {
        return guarded([&](ThrowStatusWrapper* st) { return cursor->fetchNext(st, next.data()); });
    });
    if (rc != IStatus::RESULT_OK)
        return false;
    row.swap(next);
    return true;
}

// Finds a column first among the last 8 spellings used, then by binary search in the sorted index.
// It writes to that small store although it is const, so two threads must not read fields of one
// query at the same time. The reference is valid until the statement is freed.
const fbi::Column& FbQuery::Impl::column(const QString& name) const {
    const std::size_t kept = std::min(recentCount, recent.size());
    for (std::size_t i = 0; i < kept; ++i)
        if (recent[i].first == name)
            return columns[recent[i].second];
    auto it = std::lower_bound(index.begin(), index.end(), name, [](const auto& entry, const QString& k) {
        return QString::compare(entry.first, k, Qt::CaseInsensitive) < 0;
    });
    if (it == index.end() || QString::compare(it->first, name, Qt::CaseInsensitive) != 0)
        throw FbError(QStringLiteral("A coluna %1 não veio na resposta do banco de dados.").arg(name));
    // The oldest entry gives way: the ninth name is stored at 8 % 8 = 0, over the first. Two
    // spellings of one column take two entries.
    recent[recentCount++ % recent.size()] = {name, it->second};
    return columns[it->second];
}

QByteArray FbQuery::Impl::readBlob(const ISC_QUAD& id) const {
    IAttachment* att = connection.impl().attachment;
    ITransaction* tra = transaction.impl().transaction;
    if (!att || !tra)
        throw FbError(QStringLiteral("A conexão com o banco de dados está fechada: conecte de novo."));
    // The whole blob is one watched call, so the read timeout covers all its pieces together and
    // not each piece.
    return watched(connection.impl(), CallKind::Work, [&] {
        return guarded([&](ThrowStatusWrapper* st) {
            ISC_QUAD blobId = id;
            IBlob* blob = att->openBlob(st, tra, &blobId, 0, nullptr);
            QByteArray bytes;
            char chunk[16384];
            try {
                for (;;) {
                    unsigned got = 0;
                    const int rc = blob->getSegment(st, sizeof chunk, chunk, &got);
                    // RESULT_SEGMENT means that the segment was larger than the buffer and its
                    // rest follows. A segment of 40000 bytes arrives as 16384, 16384 and 7232, the
                    // first two with RESULT_SEGMENT.
                    if (rc == IStatus::RESULT_OK || rc == IStatus::RESULT_SEGMENT)
                        bytes.append(chunk, got);
                    else
                        break;
                }
                blob->close(st);
            } catch (...) {
                // A successful close releases the blob; when an error came first, it has to be
                // released by hand.
                blob->release();
                throw;
            }
            return bytes;
        });
    });
}

// Creates the blob in the query's transaction and returns its id, which is then sent as the
// parameter value. It relies on open() having checked the connection and started the transaction.
ISC_QUAD FbQuery::Impl::writeBlob(const QByteArray& bytes) const {
    IAttachment* att = connection.impl().attachment;
    ITransaction* tra = transaction.impl().transaction;
    return guarded([&](ThrowStatusWrapper* st) {
        ISC_QUAD id{};
        IBlob* blob = att->createBlob(st, tra, &id, 0, nullptr);
        try {
            // Written in pieces because the length of a segment is limited to 16 bits: 70000 bytes
            // go out as 32768, 32768 and 4464. Empty bytes give a blob without segments.
            for (qsizetype pos = 0; pos < bytes.size(); pos += 32768) {
                const auto n = static_cast<unsigned>(std::min<qsizetype>(32768, bytes.size() - pos));
                blob->putSegment(st, n, bytes.constData() + pos);
            }
            blob->close(st);
        } catch (...) {
            blob->release();
            throw;
        }
        return id;
    });
}

FbQuery::FbQuery(FbConnection& connection, FbTransaction& transaction)
    : m_impl(std::make_unique<Impl>(connection, transaction)) {
    connection.impl().queries.push_back(m_impl.get());
}

FbQuery::~FbQuery() {
    // On a closed connection there is nothing left to free, as its close() has already freed the
    // statements of all registered queries.
    if (m_impl->connection.connected())
        m_impl->freeStatement();
    unregister(m_impl->connection.impl().queries, m_impl.get());
}

// Only stores the text and closes the cursor; the server sees the new SQL at the next open(),
// which is also where an error in it shows.
void FbQuery::setSQL(const QString& sql) {
    close();
    m_sql = sql;
}

void FbQuery::clearParams() {
    m_impl->params.clear();
}

// Values are matched to the statement's parameters by position, in the order added. They stay for
// later runs, so clearParams() must come before a new set.
void FbQuery::addParam(const QVariant& value) {
    m_impl->params.push_back(value);
}

void FbQuery::open() {
    Impl& d = *m_impl;
    close();
    if (!d.connection.connected())
        throw FbError(QStringLiteral("A conexão com o banco de dados está fechada: conecte de novo."));
    // Has to precede both the prepare, which takes the transaction, and the parameters, as a blob
    // parameter is written to the database while it is being set.
    d.transaction.start();
    if (!d.statement || d.preparedSql != m_sql)
        d.prepare(m_sql);
    const unsigned expected = d.input.count();
    if (d.params.size() != expected)
        throw FbError(
            QStringLiteral("The statement takes %1 parameter(s), %2 given").arg(expected).arg(d.params.size()));
    auto blobWriter = [&d](const QByteArray& bytes) { return d.writeBlob(bytes); };
    for (unsigned i = 0; i < expected; ++i)
        d.input.set(i, d.params[i], blobWriter);
    ITransaction* tra = d.transaction.impl().transaction;
    if (d.isSelect) {
        d.cursor = watched(d.connection.impl(), CallKind::Work, [&] {
            return guarded([&](ThrowStatusWrapper* st) {
                return d.statement->openCursor(st, tra, d.input.metadata(), d.input.data(), d.outMeta, 0);
            });
        });
        d.open = true;
        // The first row is fetched at once, so eof() is right immediately after open(): a loop of
        // eof(), fields and next() handles an empty result without a special case.
        d.hasRow = d.fetch();
        d.eof = !d.hasRow;
        return;
    }
    watched(d.connection.impl(), CallKind::Work, [&] {
        guarded([&](ThrowStatusWrapper* st) {
            d.statement->execute(st, tra, d.input.metadata(), d.input.data(), d.outMeta, d.next.data());
        });
    });
    d.open = true;
    // A statement other than a select yields at most one row, such as the values of INSERT ...
    // RETURNING. Without output columns there is no row and eof() is true at once.
    d.hasRow = !d.columns.empty();
    if (d.hasRow)
        d.row.swap(d.next);
    d.eof = !d.hasRow;
}

void FbQuery::close() {
    m_impl->closeCursor();
}

bool FbQuery::isOpen() const {
    return m_impl->open;
}

bool FbQuery::eof() const {
    return m_impl->eof;
}

void FbQuery::next() {
    Impl& d = *m_impl;
    if (d.eof)
        return;
    // Without a cursor the single row of a RETURNING has been read, so the first next() ends the
    // result.
    if (!d.cursor || !d.fetch())
        d.eof = true; // the last row stays current, as after a move past the end
}

namespace {

// Fields of a query with no current row (empty result) read as null.
const unsigned char* currentRow(const FbQuery::Impl& d) {
    return d.hasRow ? d.row.data() : nullptr;
}

} // namespace

QString FbQuery::fieldAsString(const QString& name) const {
    // The name is looked up before the row is checked, here and in the readers below, so a
    // misspelt column throws even when the result is empty. A blob column makes a further call to
    // the server, in the query's transaction.
    const auto& c = m_impl->column(name);
    const unsigned char* row = currentRow(*m_impl);
    if (!row)
        return QString();
    return fbi::asText(c, row, [this](const ISC_QUAD& id) { return m_impl->readBlob(id); });
}

Amount FbQuery::fieldAsAmount(const QString& name) const {
    const auto& c = m_impl->column(name);
    const unsigned char* row = currentRow(*m_impl);
    if (!row)
        return Amount();
    return fbi::asAmount(c, row, [this](const ISC_QUAD& id) { return m_impl->readBlob(id); });
}

qint64 FbQuery::fieldAsInteger(const QString& name) const {
    const auto& c = m_impl->column(name);
    const unsigned char* row = currentRow(*m_impl);
    if (!row)
        return 0;
    return fbi::asInteger(c, row, [this](const ISC_QUAD& id) { return m_impl->readBlob(id); });
}

TDateTime FbQuery::fieldAsDateTime(const QString& name) const {
    const auto& c = m_impl->column(name);
    const unsigned char* row = currentRow(*m_impl);
    if (!row)
        return 0.0;
    return fbi::asDateTime(c, row, [this](const ISC_QUAD& id) { return m_impl->readBlob(id); });
}

bool FbQuery::fieldIsNull(const QString& name) const {
    const auto& c = m_impl->column(name);
    const unsigned char* row = currentRow(*m_impl);
    // Without a current row a field counts as null, which tells an empty result from a stored 0 or
    // empty text.
    return !row || fbi::isNull(c, row);
}

// The names in the order of the statement's columns. They remain after close() and are empty until
// a statement has been prepared.
QStringList FbQuery::fieldNames() const {
    QStringList names;
    for (const auto& c : m_impl->columns)
        names << c.name;
    return names;
}

} // namespace db
