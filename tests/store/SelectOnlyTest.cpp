// The whole store and the audit against the books as a login that may only read (SELECT on the
// tables the runs read, nothing else): the same outcome as SYSDBA's.
#include "tests/store/StoreFixture.h"

#include "audit/FolderAudit.h"
#include "audit/PosChecks.h"
#include "db/FbAdmin.h"
#include "db/FbPosBook.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using storetest::StoreFixture;

namespace {

// What a run leaves on the page, copied out as plain values so that two runs on the same fixture
// can be compared after the second has replaced the first.
struct Outcome {
    std::vector<std::vector<int>> rows;
    std::vector<std::vector<std::pair<QString, QString>>> labels;
    std::vector<int> unattributed;
    QStringList log;
};

// Prepares the page anew on each call, so a second run starts from the same terminal choice,
// folder and period as the first.
Outcome storeRun(StoreFixture& fx) {
    fx.prepare(TerminalList::All);
    fx.f->page.Button3Click();
    EXPECT_TRUE(fx.f->page.view.RunCompleted);
    Outcome o;
    for (const StoreTerminal& t : fx.f->page.view.Store.terminals) {
        o.rows.push_back(t.rows);
        o.labels.push_back(t.labels);
    }
    o.unattributed = fx.f->page.view.Store.unattributedRows;
    o.log = fx.f->page.view.Memo1;
    return o;
}

// The folder is audited first, and the comparison with the books then adds to that same result.
// Findings and terminals come back as text lines, so a difference in content or order shows in a
// plain list comparison.
QStringList bookAudit(StoreFixture& fx, const audit::PosBookMaker& books) {
    audit::AuditOptions options;
    options.folder = fx.folder.path();
    options.from = QDate(2026, 3, 1);
    options.to = QDate(2026, 3, 31);
    audit::AuditResult r = audit::runAudit(options);
    audit::BookAuditOptions against;
    // The terminals are the rows DSTerminal already holds, deactivated or not; nothing is loaded
    // here.
    for (const TerminalRow& t : fx.f->dm.DSTerminal.rows)
        against.terminals.push_back({t.TERMINAL.trimmed(), t.ENDERECO});
    against.wholeStore = true;
    against.from = options.from;
    against.to = options.to;
    against.books = books;
    audit::auditAgainstBooks(r, against);
    QStringList out;
    for (const audit::Finding& f : r.findings)
        out << f.code + QLatin1Char(' ') + f.numberText() + QLatin1Char(' ') + f.message;
    for (const audit::TerminalSummary& t : r.terminals)
        out << QStringLiteral("%1 %2 %3 %4").arg(t.name).arg(t.documents).arg(t.sales).arg(t.reached);
    return out;
}

} // namespace

// The SYSDBA outcomes are taken first, because the test later changes the login on the fixture's
// own connections.
TEST(StoreRun, ALoginThatMayOnlyReadRunsTheStoreAndItsAudit) {
    VEXILO_REQUIRE_FB_SERVER();
    StoreFixture fx;
    const Outcome asSysdba = storeRun(fx);
    const QStringList auditAsSysdba = bookAudit(fx, {});

    const testsupport::TemporaryLogin reader(*fx.backOffice, QStringLiteral("VXREADER"));
    // Rights are granted database by database. The database of CAIXA 04, the deactivated terminal,
    // gets none.
    reader.mayRead(*fx.backOffice, {QStringLiteral("TERMINAL"), QStringLiteral("EMPRESA")});
    for (testsupport::FbTestDatabase* db : {fx.frente01.get(), fx.frente02.get()})
        reader.mayRead(*db, {QStringLiteral("vendas"), QStringLiteral("itens_venda"), QStringLiteral("cliente"),
                             QStringLiteral("usuario")});
    // It may read and nothing else.
    {
        db::FbAdmin::Options o;
        o.user = reader.name();
        o.password = reader.password();
        auto admin = db::FbAdmin::attach(fx.frente01->connectionName(), o);
        // The update goes to a table the login may read, so the error comes from the missing right
        // to write. Were it to pass, equal outcomes would say nothing about a login that only
        // reads.
        EXPECT_THROW(admin->execute(QStringLiteral("update vendas set total_ven = 0"), {}), db::FbError);
    }

    // The fixture opened this connection under its first login; a Firebird attachment keeps the
    // user it was made with, so it is closed before the change and opened again.
    db::FbConnection& backOffice = fx.f->dm.IbConexaoNFe;
    backOffice.close();
    backOffice.setUserName(reader.name());
    backOffice.setPassword(reader.password());
    backOffice.open();
    // Each call makes a new book with the login set before anyone connects it. The lambda holds
    // reader by reference, so it must not outlive the test.
    const audit::PosBookMaker asReader = [&reader] {
        auto book = std::make_unique<db::FbPosBook>();
        book->connection().setUserName(reader.name());
        book->connection().setPassword(reader.password());
        return std::unique_ptr<db::PosBook>(std::move(book));
    };
    // The page's reader, whose login the whole store's readers take.
    fx.f->dm.Frente.connection().setUserName(reader.name());
    fx.f->dm.Frente.connection().setPassword(reader.password());
    const Outcome asReaderRun = storeRun(fx);
    EXPECT_EQ(asReaderRun.rows, asSysdba.rows);
    EXPECT_EQ(asReaderRun.labels, asSysdba.labels);
    EXPECT_EQ(asReaderRun.unattributed, asSysdba.unattributed);
    EXPECT_EQ(asReaderRun.log, asSysdba.log);
    EXPECT_EQ(bookAudit(fx, asReader), auditAsSysdba);
    // reader is declared after fx and is destroyed before it, so the connection under its login is
    // closed first.
    backOffice.close();
}
