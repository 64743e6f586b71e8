// The whole store in one run ("Todos os terminais") on the store fixture: every document attributed
// to the terminal whose book holds it, the terminal that cannot be reached named while the others
// run, the deactivated one left out; each terminal's part is the one-terminal run of its documents
// alone; the command line's one-terminal outputs stay as they were.
#include "tests/store/StoreFixture.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/StallingRelay.h"
#include "tests/support/WaitingAsTheWindowDoes.h"

#include "nfce/StoreRun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using storetest::StoreFixture;

namespace {

// "SERIES-NUMBER" of the document of an XML-grid row.
QString documentOf(const NfcePage& page, int r) {
    const nfce::DocumentRow& d = page.result().documents[static_cast<std::size_t>(r - 1)];
    return QStringLiteral("%1-%2").arg(d.series).arg(d.number);
}

QStringList documentsOf(const NfcePage& page, const std::vector<int>& rows) {
    QStringList out;
    for (int r : rows)
        out << documentOf(page, r);
    return out;
}

QString cells(const TextGrid& g, int r, int from, int to) {
    QStringList out;
    for (int c = from; c <= to; ++c)
        out << g.Cells(c, r);
    return out.join(QLatin1Char(';'));
}

QString label(const std::vector<std::pair<QString, QString>>& labels, const char* name) {
    for (const auto& [n, caption] : labels)
        if (n == QLatin1String(name))
            return caption;
    return QStringLiteral("(none)");
}

std::unique_ptr<StoreFixture> storeRun() {
    auto fx = std::make_unique<StoreFixture>();
    fx->prepare(TerminalList::All);
    fx->f->page.Button3Click();
    return fx;
}

} // namespace

TEST(StoreRun, EveryDocumentGoesToTheTerminalWhoseBookHoldsIt) {
    VEXILO_REQUIRE_FB_SERVER();
    auto fx = storeRun();
    NfcePage& page = fx->f->page;
    ASSERT_TRUE(page.view.RunCompleted);
    const StoreOutcome& store = page.view.Store;
    ASSERT_TRUE(store.ran);
    // The active terminals in the list's order; CAIXA 04 is deactivated, its book never read.
    ASSERT_EQ(store.terminals.size(), 3u);
    EXPECT_EQ(store.terminals[0].name, QStringLiteral("CAIXA 01"));
    EXPECT_EQ(store.terminals[1].name, QStringLiteral("CAIXA 02"));
    EXPECT_EQ(store.terminals[2].name, QStringLiteral("CAIXA 03"));
    // By key; 1-8 by its number within series 1 (its key is another); the numbers 1 to 3 of both
    // series each to their own terminal.
    EXPECT_EQ(documentsOf(page, store.terminals[0].rows),
              (storetest::texts({"1-1", "1-2", "1-3", "1-4", "1-6", "1-8", "1-9", "1-10", "1-11"})));
    EXPECT_EQ(documentsOf(page, store.terminals[1].rows), (storetest::texts({"2-1", "2-2", "2-3"})));
    EXPECT_TRUE(store.terminals[2].rows.empty());
    // No sale of series 2 has 2-4; CAIXA 03 cannot be read; CAIXA 04 is not read.
    EXPECT_EQ(documentsOf(page, store.unattributedRows), (storetest::texts({"2-4", "3-1", "4-1"})));

    EXPECT_TRUE(store.terminals[0].reached);
    EXPECT_TRUE(store.terminals[1].reached);
    EXPECT_FALSE(store.terminals[2].reached);
    EXPECT_FALSE(store.terminals[2].error.isEmpty());
    EXPECT_EQ(store.unreachable(), 1);
    const QStringList messages = fx->f->messages();
    ASSERT_EQ(messages.size(), 1) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Não foi possível conectar no banco do terminal CAIXA 03: ")));

    // Each document's row marked against the sale of its own terminal, those of no terminal as a
    // number without a sale.
    QStringList marks;
    for (int r = 1; r <= 15; ++r)
        marks << documentOf(page, r) + QLatin1Char(' ') + cells(page.view.StringGrid1, r, 6, 8);
    EXPECT_EQ(marks, (storetest::texts({"1-1 OK;10,00;", "1-2 DIF;20,00;1,00", "1-3 OK;5,00;", "1-4 OK;7,00;",
                                        "1-6 OK;9,00;", "1-8 OK;12,00;", "1-9 OK;4,00;", "1-10 OK;3,00;",
                                        "1-11 DIF;0,00;6,00", "2-1 OK;30,00;", "2-2 OK;40,00;", "2-3 OK;50,00;",
                                        "2-4 DIF;0,00;15,00", "3-1 DIF;0,00;70,00", "4-1 DIF;0,00;60,00"})));

    // The sales book of each terminal, one after the other, each row with its terminal.
    QStringList book;
    for (int r = 1; r < page.view.StringGrid2.RowCount(); ++r)
        if (!page.view.StringGrid2.Cells(0, r).isEmpty())
            book << page.view.StringGrid2.Cells(8, r) + QLatin1Char(' ') + page.view.StringGrid2.Cells(0, r) +
                        QLatin1Char(' ') + page.view.StringGrid2.Cells(9, r) + QLatin1Char(' ') +
                        page.view.StringGrid2.Cells(17, r);
    EXPECT_EQ(book, (storetest::texts({"CAIXA 01 1 000000001 ", "CAIXA 01 2 000000002 <- DIF", "CAIXA 01 4 000000004 ",
                                       "CAIXA 01 7  ", "CAIXA 01 8 000000008 ", "CAIXA 01 10 000000010 ",
                                       "CAIXA 02 1 000000001 ", "CAIXA 02 2 000000002 "})));
    ASSERT_EQ(store.missingSales.size(), 1u);
    EXPECT_EQ(store.missingSales[0].terminal, 0);
    EXPECT_EQ(store.missingSales[0].nfceNum, QStringLiteral("7"));
    EXPECT_EQ(store.missingSales[0].total.toPlainString(2), QStringLiteral("11.00"));

    // Per terminal, what its run shows.
    const StoreTerminal& t1 = store.terminals[0];
    EXPECT_EQ(label(t1.labels, "LBContXML"), QStringLiteral("9"));
    EXPECT_EQ(label(t1.labels, "LBContBD"), QStringLiteral("6"));
    EXPECT_EQ(label(t1.labels, "LBTotNFCe"), QStringLiteral("77,00"));
    EXPECT_EQ(label(t1.labels, "LBTotalLivroSaida"), QStringLiteral("52,00"));
    EXPECT_EQ(label(t1.labels, "LBToltalNFCe"), QStringLiteral("63,00"));
    EXPECT_EQ(label(t1.labels, "LBNomeTerminal"), QStringLiteral("CAIXA 01"));
    EXPECT_EQ(t1.sales, 6);
    EXPECT_EQ(t1.differences, 2);
    EXPECT_EQ(t1.missing, 1);
    EXPECT_EQ(t1.documentsTotal.toPlainString(2), QStringLiteral("77.00"));
    EXPECT_EQ(t1.periodTotal.toPlainString(2), QStringLiteral("63.00"));
    const StoreTerminal& t2 = store.terminals[1];
    EXPECT_EQ(label(t2.labels, "LBContXML"), QStringLiteral("3"));
    EXPECT_EQ(label(t2.labels, "LBContBD"), QStringLiteral("2")); // sale 3 has no customer row
    EXPECT_EQ(label(t2.labels, "LBTotalLivroSaida"), QStringLiteral("70,00"));
    EXPECT_EQ(label(t2.labels, "LBToltalNFCe"), QStringLiteral("120,00")); // the period total counts it
    EXPECT_EQ(t2.differences, 0);
    EXPECT_TRUE(store.terminals[2].labels.empty());

    // The store: the folder's documents, the books added up, the terminals reached.
    const auto storeLabels = runLabels(page);
    EXPECT_EQ(label(storeLabels, "LBContXML"), QStringLiteral("15"));
    EXPECT_EQ(label(storeLabels, "LBTotNFCe"), QStringLiteral("342,00"));
    EXPECT_EQ(label(storeLabels, "LBContBD"), QStringLiteral("8"));
    EXPECT_EQ(label(storeLabels, "LBContDif"), QStringLiteral("-7"));
    EXPECT_EQ(label(storeLabels, "LBTotalLivroSaida"), QStringLiteral("122,00"));
    EXPECT_EQ(label(storeLabels, "LBTotalNFCeBD"), QStringLiteral("190,00"));
    EXPECT_EQ(label(storeLabels, "LBNomeTerminal"), QStringLiteral("TODOS"));
    EXPECT_EQ(label(storeLabels, "LBQtde"), QStringLiteral("2"));
    EXPECT_EQ(label(storeLabels, "LBToltalNFCe"), QStringLiteral("183,00"));
    EXPECT_EQ(page.view.StatusPanel1, QStringLiteral("Todos os terminais"));

    // The log: each terminal's, then the store's.
    EXPECT_TRUE(page.view.Memo1.contains(QStringLiteral("Terminal: CAIXA 01")));
    EXPECT_TRUE(page.view.Memo1.contains(QStringLiteral("XML não encontrado:  NFCe:7     Valor: 11,00")));
    for (const char* line : {"NFC-e sem terminal: 000000004  XML: 15,00", "NFC-e sem terminal: 000000001  XML: 70,00",
                             "NFC-e sem terminal: 000000001  XML: 60,00", "NFC-e sem terminal...: 3",
                             "Vendas sem XML.......: 1", "Terminais não comparados: CAIXA 03",
                             "Encontrado..........: 2 terminal NFC-e", "Valor total da NFC-e.: 183,00"})
        EXPECT_TRUE(page.view.Memo1.contains(QString::fromUtf8(line))) << line;
}

TEST(StoreRun, EachTerminalIsTheOneTerminalRunOfItsDocumentsAlone) {
    VEXILO_REQUIRE_FB_SERVER();
    auto fx = storeRun();
    NfcePage& page = fx->f->page;
    ASSERT_TRUE(page.view.RunCompleted);
    const StoreOutcome store = page.view.Store;
    std::vector<QStringList> bookRows(2);
    for (int r = 1; r < page.view.StringGrid2.RowCount(); ++r) {
        const QString terminal = page.view.StringGrid2.Cells(8, r);
        if (terminal.isEmpty())
            continue;
        bookRows[terminal == QLatin1String("CAIXA 01") ? 0 : 1]
            << cells(page.view.StringGrid2, r, 0, 7) + QLatin1Char('|') + cells(page.view.StringGrid2, r, 9, 17);
    }
    std::vector<QStringList> xmlRows(2);
    for (int t = 0; t < 2; ++t)
        for (int r : store.terminals[static_cast<std::size_t>(t)].rows)
            xmlRows[static_cast<std::size_t>(t)] << cells(page.view.StringGrid1, r, 0, 12);

    // Each terminal's files, named from the store run's documents before the runs below replace them.
    std::vector<QStringList> files(2);
    for (int t = 0; t < 2; ++t)
        for (int r : store.terminals[static_cast<std::size_t>(t)].rows) {
            const nfce::DocumentRow& d = page.result().documents[static_cast<std::size_t>(r - 1)];
            files[static_cast<std::size_t>(t)]
                << QStringLiteral("%1-%2.xml").arg(d.series).arg(d.number, 9, 10, QLatin1Char('0'));
        }

    for (int t = 0; t < 2; ++t) {
        const QString alone = fx->folderOf(files[static_cast<std::size_t>(t)]);
        fx->prepare(t);
        page.view.Label21.Visible = page.view.Label23.Visible = false; // as on a page that never ran
        page.setFolder(alone);
        page.Button3Click();
        ASSERT_TRUE(page.view.RunCompleted) << t;
        EXPECT_FALSE(page.view.Store.ran);
        const StoreTerminal& part = store.terminals[static_cast<std::size_t>(t)];
        EXPECT_EQ(page.view.Memo1, part.log) << t;
        EXPECT_EQ(runLabels(page), part.labels) << t;
        QStringList alonesXml, alonesBook;
        for (int r = 1; r + 1 < page.view.StringGrid1.RowCount(); ++r)
            alonesXml << cells(page.view.StringGrid1, r, 0, 12);
        for (int r = 1; r < page.values().k; ++r)
            alonesBook << cells(page.view.StringGrid2, r, 0, 7) + QLatin1Char('|') +
                              cells(page.view.StringGrid2, r, 9, 17);
        EXPECT_EQ(alonesXml, xmlRows[static_cast<std::size_t>(t)]) << t;
        EXPECT_EQ(alonesBook, bookRows[static_cast<std::size_t>(t)]) << t;
    }
}

namespace {

struct CliRun {
    int exitCode = -1;
    QByteArray out, err;
    std::map<QString, QByteArray> files; // what --out received
};

CliRun reconcile(StoreFixture& fx, const QString& terminal) {
    QTemporaryDir out;
    const testsupport::ProgramRun p = testsupport::runProgram(
        QStringLiteral(VEXILO_CLI),
        {QStringLiteral("reconcile"), QStringLiteral("--terminal"), terminal, QStringLiteral("--from"),
         QStringLiteral("01/03/2026"), QStringLiteral("--to"), QStringLiteral("31/03/2026"), QStringLiteral("--folder"),
         fx.folder.path(), QStringLiteral("--out"), out.path()},
        fx.f->home(), QStringLiteral("C.UTF-8"), 120000);
    return {p.exitCode, p.out, p.err, testsupport::filesOf(out.path())};
}

} // namespace

TEST(StoreRun, TheCommandRunsTheStoreAndLeavesTheOneTerminalOutputsAsTheyWere) {
    VEXILO_REQUIRE_FB_SERVER();
    StoreFixture fx;
    fx.writeConfIni();
    const CliRun before = reconcile(fx, QStringLiteral("CAIXA 01"));
    EXPECT_EQ(before.exitCode, 0) << before.err.toStdString();
    EXPECT_FALSE(before.out.contains("[CAIXA 01]"));
    // xml-grid.csv, comparison-grid.csv and the walk's conciliacao.csv and conciliacao-itens.csv; no
    // terminals.csv
    ASSERT_EQ(before.files.size(), 4u);

    const CliRun all = reconcile(fx, QStringLiteral("all"));
    EXPECT_EQ(all.exitCode, 3); // through, without CAIXA 03
    EXPECT_TRUE(all.err.startsWith("Não foi possível conectar no banco do terminal CAIXA 03: "));
    EXPECT_EQ(all.err.count('\n'), 1);
    const QList<QByteArray> lines = all.out.split('\n');
    const qsizetype first = lines.indexOf("[CAIXA 01]"), second = lines.indexOf("[CAIXA 02]"),
                    third = lines.indexOf("[CAIXA 03]");
    ASSERT_GT(first, 0);
    EXPECT_EQ(lines[first - 2], "LBQtde=2");
    EXPECT_EQ(lines[first - 1], "LBToltalNFCe=183,00");
    EXPECT_EQ(lines[first + 1], "LBContXML=9");
    EXPECT_EQ(lines[second + 1], "LBContXML=3");
    EXPECT_TRUE(lines[third + 1].startsWith("unreachable=")) << lines[third + 1].toStdString();
    // Then the walks of the terminals reached and of the store, each closing.
    const auto walk =
        std::count_if(lines.begin(), lines.end(), [](const QByteArray& l) { return l.startsWith("Conciliacao;"); });
    EXPECT_EQ(lines.size(), third + 3 + walk); // the last line, then nothing after its end
    for (const char* terminal : {"CAIXA 01", "CAIXA 02", "TODOS"})
        EXPECT_TRUE(
            lines.contains(QByteArray("Conciliacao;") + terminal + ";nao-explicado;N\xC3\xA3o explicado;0;0,00"))
            << terminal << "\n"
            << all.out.toStdString();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QByteArray& l) {
        return l.startsWith("Conciliacao;TODOS;terminal-inacessivel;");
    }));
    ASSERT_EQ(all.files.count(QStringLiteral("terminals.csv")), 1u);
    const QList<QByteArray> csv = all.files.at(QStringLiteral("terminals.csv")).split('\n');
    ASSERT_EQ(csv.size(), 5);
    EXPECT_EQ(csv[0], "\xEF\xBB\xBFTerminal;Documentos;Vendas;Total documentos;Total vendas;Diferenças;Inacessível;"
                      "Motivo\r");
    EXPECT_EQ(csv[1], "CAIXA 01;9;6;77,00;63,00;2;N;\r");
    EXPECT_EQ(csv[2], "CAIXA 02;3;2;120,00;120,00;0;N;\r");
    EXPECT_TRUE(csv[3].startsWith("CAIXA 03;;;;;;S;")) << csv[3].toStdString();

    const CliRun after = reconcile(fx, QStringLiteral("CAIXA 01"));
    EXPECT_EQ(after.exitCode, before.exitCode);
    EXPECT_EQ(after.out, before.out);
    EXPECT_EQ(after.err, before.err);
    EXPECT_EQ(after.files, before.files);
}

// "Sair" while the terminals are read: every terminal's book comparison stops, the user is told
// once, and the run still ends with the period totals, as the one-terminal run does.
TEST(StoreRun, SairStopsTheBookComparisonOfEveryTerminal) {
    VEXILO_REQUIRE_FB_SERVER();
    StoreFixture fx;
    fx.prepare(TerminalList::All);
    NfcePage& page = fx.f->page;
    fx.f->host.onStatus = [&page](const QString& text) {
        if (text.startsWith(QStringLiteral("Lendo as vendas dos terminais")))
            page.Cancel();
    };
    page.Button3Click();
    EXPECT_TRUE(page.view.RunCompleted);
    EXPECT_TRUE(page.view.Store.cancelled);
    const QStringList messages = fx.f->messages();
    EXPECT_EQ(messages.count(QStringLiteral("Processo cancelado pelo usuário!")), 1)
        << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(page.view.LBContBD.Caption, QStringLiteral("0")); // no book summed up
    EXPECT_EQ(page.view.LBQtde.Caption, QStringLiteral("2"));
    EXPECT_EQ(page.view.LBToltalNFCe.Caption, QStringLiteral("183,00"));
}

// A whole-store run that a message stops before the books (here: no document in the folder) leaves
// nothing of the store behind, as a one-terminal run leaves no comparison.
TEST(StoreRun, AStoppedRunLeavesNoStoreOutcome) {
    VEXILO_REQUIRE_FB_SERVER();
    StoreFixture fx;
    fx.prepare(TerminalList::All);
    const QString empty = fx.folderOf({});
    NfcePage& page = fx.f->page;
    page.setFolder(empty);
    page.Button3Click();
    EXPECT_FALSE(page.view.RunCompleted);
    EXPECT_FALSE(page.view.Store.ran);
    EXPECT_TRUE(page.view.Store.terminals.empty());
    EXPECT_EQ(fx.f->messages(), QStringList{QStringLiteral("XML não carregado no GRID, VERIFIQUE!")});
}

#ifndef _WIN32
// A terminal whose server stops answering once connected. Left alone: after the read timeout (2 s
// here) it is listed as not reached, with the reason, and the other terminals finish. "Sair" half a
// second into the wait: the run ends within a second, whatever the read timeout (30 s here), with
// the cancellation's message once and no message that the terminal could not be reached; also
// when it is the store's only active terminal, waited on as the window waits.
TEST(StoreRun, AStalledTerminalIsGivenUpAndTheOthersFinish) {
    VEXILO_REQUIRE_FB_SERVER();
    struct Case {
        const char* name;
        int readTimeout;
        bool sair;
        bool alone; // CAIXA 01 the only active terminal
    };
    for (const Case c : {Case{"left alone", 2, false, false}, Case{"Sair", 30, true, false},
                         Case{"Sair, the only terminal", 30, true, true}}) {
        SCOPED_TRACE(c.name);
        StoreFixture fx;
        testsupport::StallingRelay relay;
        fx.backOffice->exec(QStringLiteral("update TERMINAL set ENDERECO = ? where TERMINAL = 'CAIXA 01'"),
                            {relay.databaseName(fx.frente01->path())});
        if (c.alone)
            fx.backOffice->exec(QStringLiteral("update TERMINAL set DESATIVAR = 'SIM' where TERMINAL <> 'CAIXA 01'"));
        relay.stallAfterRoundTrips(testsupport::openingRoundTrips());
        fx.f->dm.Frente.connection().setReadTimeout(c.readTimeout); // the whole store's readers are made alike
        fx.prepare(TerminalList::All);
        NfcePage& page = fx.f->page;
        // "Sair" once the terminals have been waited on for half a second: from the status the
        // wait for several terminals shows, or from the window's events while it waits on one.
        QElapsedTimer reading, sinceSair;
        const auto sairAfterHalfASecond = [&] {
            if (sinceSair.isValid())
                return;
            if (!reading.isValid())
                reading.start();
            else if (reading.elapsed() >= 500) {
                sinceSair.start();
                page.Cancel();
            }
        };
        if (c.sair)
            fx.f->host.onStatus = [&](const QString& text) {
                if (text.startsWith(QStringLiteral("Lendo as vendas dos terminais")))
                    sairAfterHalfASecond();
            };
        const testsupport::WaitingAsTheWindowDoes window([&](qint64) {
            if (c.sair)
                sairAfterHalfASecond();
        });
        QElapsedTimer waited;
        waited.start();
        page.Button3Click();
        EXPECT_LT(waited.elapsed(), 30000);
        const StoreOutcome& store = page.view.Store;
        ASSERT_EQ(store.terminals.size(), c.alone ? 1u : 3u);
        EXPECT_EQ(store.terminals[0].name, QStringLiteral("CAIXA 01"));
        EXPECT_FALSE(store.terminals[0].reached);
        if (!c.alone) {
            EXPECT_TRUE(store.terminals[1].reached) << store.terminals[1].error.toStdString();
        }
        EXPECT_GE(relay.accepted(), 1);
        const QStringList messages = fx.f->messages();
        if (!c.sair) {
            EXPECT_TRUE(store.terminals[0].error.contains(QStringLiteral("não respondeu em 2 s")))
                << store.terminals[0].error.toStdString();
            continue;
        }
        ASSERT_TRUE(sinceSair.isValid()) << "never seen waiting on the terminals";
        EXPECT_LT(sinceSair.elapsed(), 1000);
        EXPECT_TRUE(store.cancelled);
        EXPECT_EQ(messages.count(QStringLiteral("Processo cancelado pelo usuário!")), 1)
            << messages.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(messages.join(QLatin1Char('|')).contains(QStringLiteral("terminal CAIXA 01")))
            << messages.join(QLatin1Char('|')).toStdString();
    }
}
#endif
