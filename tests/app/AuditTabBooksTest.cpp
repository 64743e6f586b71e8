// The "Auditoria" tab held against the point-of-sale books: the terminal box, the book's columns in
// the day grid, the grid of the terminals read and the message naming those that could not be.
#include "app/AuditModels.h"
#include "app/AuditTab.h"
#include "db/DataModule.h"
#include "tests/app/GuiTest.h"
#include "tests/support/FbTestDatabase.h"
#include "tests/support/TempHome.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

const QString kMonth = QStringLiteral(VEXILO_TEST_FIXTURES "/audit/month");

// Stands in for the dialogs: it chooses nothing and keeps the messages, so no window waits for a
// user during the test.
class RecordingHost : public AuditTabHost {
public:
    QString chooseFolder(QWidget*, const QString&) override { return QString(); }
    QString saveFile(QWidget*, const QString&, const QString&) override { return QString(); }
    void openFolder(const QString&) override {}
    void message(QWidget*, const QString& text) override { messages << text; }
    QStringList messages;
};

class AuditTabBooksTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Widgets can only be created once the application object exists.
        guitest::ensureApplication();
        // Both terminals point to database files in a directory that is not meant to exist, so
        // reading them is expected to fail.
        m_terminals.rows = {
            {QStringLiteral("CAIXA 01"), testsupport::fbHost() + QStringLiteral(":/nonexistent-vexilo/a.fdb")},
            {QStringLiteral("CAIXA 02"), testsupport::fbHost() + QStringLiteral(":/nonexistent-vexilo/b.fdb")}};
        m_tab = std::make_unique<AuditTab>(nullptr, &m_host);
        m_tab->resize(1000, 600);
        // isVisible() is true only inside a window that is shown, and the tests below ask it of
        // the grids.
        m_tab->show();
    }

    QStringList boxItems() const {
        QStringList out;
        for (int i = 0; i < m_tab->terminalBox->count(); ++i)
            out << m_tab->terminalBox->itemText(i);
        return out;
    }

    bool audit() { return guitest::runAudit(*m_tab, kMonth); }

    testsupport::TempHome m_home;
    // The tab receives pointers to the host and the terminal list, so both are declared before it
    // and outlive it.
    RecordingHost m_host;
    TerminalList m_terminals;
    std::unique_ptr<AuditTab> m_tab;
};

} // namespace

TEST_F(AuditTabBooksTest, TheBoxOffersTheFolderAloneTheWholeStoreAndEachTerminal) {
    // Before a terminal list is given, the folder alone is the only choice.
    EXPECT_EQ(boxItems(), QStringList{QStringLiteral("Nenhum (só a pasta)")});
    m_tab->setTerminals(&m_terminals);
    EXPECT_EQ(boxItems(), (QStringList{QStringLiteral("Nenhum (só a pasta)"), QStringLiteral("Todos os terminais"),
                                       QStringLiteral("CAIXA 01"), QStringLiteral("CAIXA 02")}));
    EXPECT_EQ(m_tab->terminalBox->currentIndex(), 0);
    // The choice stays when the list is read again, and falls back to the folder alone when gone.
    m_tab->terminalBox->setCurrentIndex(3);
    m_tab->refreshTerminals();
    EXPECT_EQ(m_tab->terminalBox->currentText(), QStringLiteral("CAIXA 02"));
    // Removes the terminal that is selected at this moment.
    m_terminals.rows.pop_back();
    m_tab->refreshTerminals();
    EXPECT_EQ(m_tab->terminalBox->currentIndex(), 0);
}

TEST_F(AuditTabBooksTest, TheFolderAloneShowsNoBook) {
    m_tab->setTerminals(&m_terminals);
    ASSERT_TRUE(audit());
    EXPECT_TRUE(m_host.messages.isEmpty()) << m_host.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(m_tab->terminalsView->isVisible());
    // The day and three pairs of count and value; the book would add two more columns.
    EXPECT_EQ(m_tab->daysView->model()->columnCount(), 7);
}

TEST_F(AuditTabBooksTest, TerminalsThatCannotBeReadAreNamedAndTheFolderIsStillAudited) {
    VEXILO_REQUIRE_FB_SERVER();
    m_tab->setTerminals(&m_terminals);
    m_tab->terminalBox->setCurrentIndex(1); // Todos os terminais
    ASSERT_TRUE(audit());
    // Both failures come in a single message, so the user closes one dialog and not one per
    // terminal.
    ASSERT_EQ(m_host.messages.size(), 1);
    EXPECT_TRUE(
        m_host.messages[0].startsWith(QStringLiteral("Não foi possível conectar no banco do terminal CAIXA 01: ")))
        << m_host.messages[0].toStdString();
    // The line break in front shows that the second terminal has its own line in that message.
    EXPECT_TRUE(
        m_host.messages[0].contains(QStringLiteral("\nNão foi possível conectar no banco do terminal CAIXA 02: ")));
    // The folder's findings are there although no book could be read.
    EXPECT_FALSE(m_tab->result().findings.empty());
    EXPECT_TRUE(m_tab->terminalsView->isVisible());
    const QAbstractItemModel* terminals = m_tab->terminalsView->model();
    // The terminals that failed are listed too, one row each.
    ASSERT_EQ(terminals->rowCount(), 2);
    EXPECT_EQ(terminals->data(terminals->index(0, 0)).toString(), QStringLiteral("CAIXA 01"));
    EXPECT_EQ(terminals->data(terminals->index(0, 6)).toString(), QStringLiteral("S"));
    const QAbstractItemModel* days = m_tab->daysView->model();
    // The 7 columns of the folder alone plus the book's 2, which come last.
    ASSERT_EQ(days->columnCount(), 9);
    EXPECT_EQ(days->headerData(7, Qt::Horizontal).toString(), QStringLiteral("Vendas no livro"));
}
