// The per-sale item statement through the Firebird layer, on a point-of-sale database such as
// the demo's frente01.fdb (a local path: embedded engine; "server:path": over the server).
//
//   vexilo-bench-db DATABASE [ROUNDS]
//
// The password comes from the installation setting (ISC_PASSWORD or the owner-only file).
#include "db/Fb.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The %1 takes either "?", which leaves one text to prepare for all sales, or the sale's number
// itself, which makes a new text for each. Rows are grouped by CFOP, so a sale with items under
// 5102 and 5405 gives two rows, and one whose items are all cancelled gives none.
const QString kItems = QStringLiteral(
    "select c.NFCE_NUM, i.CFOP_VENDAS_CF_EST_V as CFOP, sum(trunc(i.quant*i.valor,2)-i.desconto-i.RATEIO_VALORDESC) "
    "as vTotal, sum(i.desconto) as desconto, sum(i.RATEIO_VALORDESC) as RATEIO_VALORDESC from vendas c "
    "join itens_venda i on i.cod_ven = c.cod_ven where c.nfce_num = %1 and i.cancelado = 0 "
    "group by c.NFCE_NUM, i.CFOP_VENDAS_CF_EST_V");

// Needs `q` already open and leaves it at its end. CFOP is read and dropped so that fetching a
// text field counts in the time too.
Amount readAll(db::FbQuery& q) {
    Amount sum;
    for (; !q.eof(); q.next()) {
        sum += q.fieldAsAmount(QStringLiteral("vTotal"));
        (void)q.fieldAsString(QStringLiteral("CFOP"));
    }
    return sum;
}

// Sorts its own copy. An even count gives the upper of the two middle values: of 4, the third
// smallest. `v` must not be empty, which the minimum of one round ensures.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: vexilo-bench-db DATABASE [ROUNDS]\n");
        return 2;
    }
    // toInt() gives 0 for text that is no number, so "abc", "0" and "-5" all run one round.
    const int rounds = args.size() > 2 ? std::max(1, args[2].toInt()) : 3;
    try {
        QElapsedTimer t;
        t.start();
        db::FbConnection c;
        c.setDatabaseName(args[1]);
        c.open();
        std::printf("attach: %.1f ms\n", static_cast<double>(t.nsecsElapsed()) / 1e6);
        db::FbTransaction tr(c);
        db::FbQuery q(c, tr);
        q.setSQL(QStringLiteral("select nfce_num from vendas where nfce_num is not null order by nfce_num"));
        q.open();
        // Collected in full first, because the same `q` then takes the item statement.
        std::vector<qint64> numbers;
        for (; !q.eof(); q.next())
            numbers.push_back(q.fieldAsInteger(QStringLiteral("nfce_num")));
        std::printf("sales with a number: %zu\n", numbers.size());

        std::vector<double> prepared, replaced;
        Amount a, b;
        for (int r = 0; r < rounds; ++r) {
            t.restart();
            // Set after the timer restarts, so its cost is spread over the round's sales.
            q.setSQL(kItems.arg(QStringLiteral("?")));
            for (qint64 n : numbers) {
                q.clearParams();
                q.addParam(n);
                q.open();
                a += readAll(q);
            }
            // Nanoseconds to microseconds per sale: 0.5 s over 2000 sales gives 250.
            prepared.push_back(static_cast<double>(t.nsecsElapsed()) / 1e3 / static_cast<double>(numbers.size()));
            t.restart();
            for (qint64 n : numbers) {
                // The text set next has no placeholder, so the parameter left by the pass above is
                // dropped first.
                q.clearParams();
                q.setSQL(kItems.arg(n));
                q.open();
                b += readAll(q);
            }
            replaced.push_back(static_cast<double>(t.nsecsElapsed()) / 1e3 / static_cast<double>(numbers.size()));
        }
        std::printf("per-sale statement prepared once, parameter per sale: %.1f us/sale (median of %d)\n",
                    median(prepared), rounds);
        std::printf("per-sale statement text replaced for every sale:     %.1f us/sale (median of %d)\n",
                    median(replaced), rounds);
        // Both sums cover the same sales in every round, so differing figures mean the two ways
        // did not read the same rows.
        std::printf("check: %s %s\n", qPrintable(a.toPlainString(2)), qPrintable(b.toPlainString(2)));
    } catch (const db::FbError& e) {
        std::fprintf(stderr, "vexilo-bench-db: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
