/*
 * Holds one month of a terminal's sales and serves it two ways: PosMonth::script() writes it as
 * SQL for a test database, and FakePosBook answers the book's queries from memory. Both start from
 * the same PosSale and PosSaleItem rows, so the filters, joins and orderings coded here must stay
 * in step with the real statements. A query first records itself, then requires an open
 * connection, then scans the month. Books made by another() share the log but connect on their
 * own.
 */
#include "tests/support/FakePosBook.h"

#include "db/Schemas.h"

#include <QDate>

#include <algorithm>
#include <map>

namespace testsupport {

namespace {

Amount amount(const char* text) {
    // A text that does not parse throws instead of counting as zero, so a mistyped amount in the
    // test data cannot pass as a real one.
    const std::optional<Amount> a = Amount::parse(QString::fromLatin1(text));
    if (!a)
        throw std::invalid_argument(text);
    return *a;
}

// An absent value becomes the SQL word null, without quotes even when quoted is set. Nothing is
// escaped, so the texts must not contain an apostrophe.
QString literal(const std::optional<const char*>& text, bool quoted) {
    if (!text)
        return QStringLiteral("null");
    const QString t = QString::fromLatin1(*text);
    return quoted ? QLatin1Char('\'') + t + QLatin1Char('\'') : t;
}

// The time is dropped, since periods are compared by day. A null or badly formed text gives an
// invalid date, which Qt orders before every valid one.
QDate dateOf(const char* aut) {
    if (!aut)
        return QDate();
    return QDateTime::fromString(QString::fromLatin1(aut), QStringLiteral("yyyy-MM-dd hh:mm:ss")).date();
}

const char* const kSharedKey = "35260312345678000190650010000000011000000017";

// Sales that set no chave of their own all get the same key and cannot be told apart by it.
// Whether a sale has a key at all is the separate flag s.key, which callers check first.
QString keyText(const PosSale& s) {
    return QString::fromLatin1(s.chave ? s.chave : kSharedKey);
}

// trunc(quant * valor, 2) on four-decimal amounts.
Amount lineValue(Amount quant, Amount valor) {
    // Integer division cuts the product to two decimals and the factor 100 restores the
    // four-decimal scale. For 1.5 x 3.33: 15000 * 33300 = 499500000, then 499, then 49900, which
    // is 4.99 where rounding would give 5.00.
    const qint64 product = quant.raw() * valor.raw(); // eight decimals
    return Amount::fromRaw(product / 1000000 * 100);
}

QString iso(const QDate& d) {
    return d.toString(Qt::ISODate);
}

} // namespace

PosMonth& PosMonth::sale(const PosSale& s) {
    m_sales.push_back(s);
    return *this;
}

PosMonth& PosMonth::item(const PosSaleItem& i) {
    m_items.push_back(i);
    return *this;
}

// Replaces the whole list, whereas sale() and item() append. Leaving out a code that a sale uses
// drops that sale from salesBook() but not from periodTotal().
PosMonth& PosMonth::customers(std::vector<int> codes) {
    m_customers = std::move(codes);
    return *this;
}

PosMonth& PosMonth::users(std::vector<int> codes) {
    m_users = std::move(codes);
    return *this;
}

QString PosMonth::script() const {
    QString s = db::schemas::pointOfSale();
    for (int c : m_customers)
        s += QStringLiteral("insert into cliente (cod_cli, nome_cli) values (%1, 'CLIENTE %1');").arg(c);
    for (int u : m_users)
        s += QStringLiteral("insert into usuario (cod_usu, nome_usu) values (%1, 'USUÁRIO %1');").arg(u);
    // Each arg() fills the lowest placeholder still open, so the calls must keep the order of the
    // column list. The two-argument call fills %8 and %9 together.
    for (const PosSale& v : m_sales)
        s +=
            QStringLiteral("insert into vendas (cod_ven, nfce_num, NFCE_DATA_AUT, NFCE_PROTOCOLO, chave_nfce, offline, "
                           "cancelada_ven, nfce_cancelada, total_ven, cod_cli, cod_usu) "
                           "values (%1, %2, %3, %4, %5, %6, %7, '%8', %9, %10, %11);")
                .arg(v.cod)
                .arg(v.num ? QString::number(*v.num) : QStringLiteral("null"))
                .arg(v.aut ? QLatin1Char('\'') + QString::fromLatin1(v.aut) + QLatin1Char('\'')
                           : QStringLiteral("null"))
                .arg(v.protocol ? QStringLiteral("'135260000000001'") : QStringLiteral("null"))
                .arg(v.key ? QLatin1Char('\'') + keyText(v) + QLatin1Char('\'') : QStringLiteral("null"))
                .arg(v.offline)
                .arg(v.cancelled)
                .arg(QString::fromLatin1(v.nfceCancelled), literal(v.total, false))
                .arg(v.cli)
                .arg(v.usu);
    // Item codes run from 1 through the whole month and do not restart with each sale.
    int item = 0;
    for (const PosSaleItem& i : m_items)
        s += QStringLiteral("insert into itens_venda (cod_item, cod_ven, CFOP_VENDAS_CF_EST_V, quant, valor, desconto, "
                            "RATEIO_VALORDESC, cancelado) values (%1, %2, %3, %4, %5, %6, %7, %8);")
                 .arg(++item)
                 .arg(i.cod)
                 .arg(literal(i.cfop, true), QString::fromLatin1(i.quant), QString::fromLatin1(i.valor),
                      QString::fromLatin1(i.desconto), QString::fromLatin1(i.rateio))
                 .arg(i.cancelado);
    return s + db::schemas::pointOfSaleIndexes();
}

// Returns a copy made under the lock, so the caller can read it while another book sharing the log
// is still recording.
QStringList FakePosBook::calls() const {
    const std::lock_guard lock(m_log->mutex);
    return m_log->calls;
}

void FakePosBook::record(const QString& call) {
    const std::lock_guard lock(m_log->mutex);
    m_log->calls << m_prefix + call;
}

// The copy takes the month and the current connectError, but not the connection, so it needs its
// own connect(). Its calls land in the same log, marked "other ".
std::unique_ptr<db::PosBook> FakePosBook::another() const {
    auto other = std::make_unique<FakePosBook>(m_month);
    other->connectError = connectError;
    other->m_prefix = QStringLiteral("other ");
    other->m_log = m_log;
    return other;
}

void FakePosBook::requireConnection() const {
    if (!m_connected)
        throw db::FbError(QStringLiteral("A conexão com o banco de dados está fechada: conecte de novo."));
}

void FakePosBook::connect(const QString& location) {
    // Recorded before anything can fail, so calls() also shows attempts that threw.
    record(QStringLiteral("connect ") + location);
    // Closed first, so a failed connect also ends a connection that was open before.
    m_connected = false;
    if (!connectError.isEmpty())
        throw db::FbError(connectError);
    m_connected = true;
}

void FakePosBook::disconnect() {
    record(QStringLiteral("disconnect"));
    m_connected = false;
}

std::unordered_map<qint64, Amount> FakePosBook::totalsByNumber(std::span<const qint64> numbers) {
    record(QStringLiteral("totals %1").arg(numbers.size()));
    requireConnection();
    // Sorting pointers leaves the month in the order the test gave. For each number the lowest cod
    // with a protocol wins: if sale 3 has none and sale 7 has one, the total is that of sale 7.
    std::vector<const PosSale*> byCod;
    for (const PosSale& s : m_month.sales())
        byCod.push_back(&s);
    std::stable_sort(byCod.begin(), byCod.end(), [](const auto* a, const auto* b) { return a->cod < b->cod; });
    std::unordered_map<qint64, Amount> totals;
    for (qint64 n : numbers)
        for (const PosSale* s : byCod)
            if (s->num == n && s->protocol) {
                // A null total is returned as zero, while a number without an authorised sale gets
                // no entry. Cancellation is not looked at here.
                totals.try_emplace(n, s->total ? amount(*s->total) : Amount());
                break;
            }
    return totals;
}

// Both ends of the period count, whatever the hour. A sale without an authorisation date fails d
// >= from for any valid from.
bool FakePosBook::validInPeriod(const PosSale& s, const QDate& from, const QDate& to) const {
    const QDate d = dateOf(s.aut);
    return s.key && s.offline == 0 && s.cancelled == 0 && QLatin1String(s.nfceCancelled) == QLatin1String("N") &&
           s.protocol && d >= from && d <= to;
}

std::vector<db::PosBookSale> FakePosBook::salesBook(const QDate& from, const QDate& to) {
    record(QStringLiteral("book %1 %2").arg(iso(from), iso(to)));
    requireConnection();
    std::vector<const PosSale*> rows;
    for (const PosSale& s : m_month.sales()) {
        if (!validInPeriod(s, from, to))
            continue;
        // The inner joins: one book row per matching customer row and user row.
        const auto customers = std::count(m_month.customerCodes().begin(), m_month.customerCodes().end(), s.cli);
        const auto users = std::count(m_month.userCodes().begin(), m_month.userCodes().end(), s.usu);
        // The product mirrors the joins: a code listed twice doubles the row, and a missing
        // customer or user makes it zero and drops the sale.
        for (qsizetype i = 0; i < customers * users; ++i)
            rows.push_back(&s);
    }
    // Sales without a number come first, then by number, then by cod.
    std::stable_sort(rows.begin(), rows.end(), [](const PosSale* a, const PosSale* b) {
        if (a->num.has_value() != b->num.has_value())
            return !a->num.has_value();
        // Two absent numbers compare equal and go on to cod, so the values are dereferenced only
        // when both exist.
        return a->num != b->num ? *a->num < *b->num : a->cod < b->cod;
    });
    std::vector<db::PosBookSale> book;
    for (const PosSale* s : rows)
        book.push_back({s->cod, s->num ? QString::number(*s->num) : QString(), !s->num.has_value(),
                        s->total ? amount(*s->total) : Amount(), dateOf(s->aut)});
    return book;
}

db::PosItemGroups FakePosBook::itemGroups(const QDate& from, const QDate& to) {
    record(QStringLiteral("items %1 %2").arg(iso(from), iso(to)));
    requireConnection();
    // The ordered map hands the groups over by sale and then by CFOP. Customers and users play no
    // part, so a sale missing from salesBook() can still have groups here.
    std::map<std::pair<int, QString>, db::PosItemGroup> groups;
    for (const PosSale& s : m_month.sales()) {
        if (!validInPeriod(s, from, to))
            continue;
        for (const PosSaleItem& i : m_month.items()) {
            if (i.cod != s.cod || i.cancelado != 0)
                continue;
            const QString cfop = i.cfop ? QString::fromLatin1(*i.cfop) : QString();
            db::PosItemGroup& g = groups[{s.cod, cfop}];
            g.codVen = s.cod;
            g.cfop = cfop;
            const Amount desconto = amount(i.desconto), rateio = amount(i.rateio);
            // Each line is cut to two decimals before its discounts come off: 1.5 x 3.33 with
            // desconto 0.50 and rateio 0.10 adds 4.99 - 0.60 = 4.39.
            g.total += lineValue(amount(i.quant), amount(i.valor)) - desconto - rateio;
            g.desconto += desconto;
            g.rateio += rateio;
        }
    }
    db::PosItemGroups out;
    for (auto& [key, g] : groups)
        out.add(g);
    out.finish();
    return out;
}

// No customer or user row is required, so this can exceed the sum of salesBook(): the store tests
// expect 120,00 against 70,00 for CAIXA 02.
Amount FakePosBook::periodTotal(const QDate& from, const QDate& to) {
    record(QStringLiteral("total %1 %2").arg(iso(from), iso(to)));
    requireConnection();
    Amount total;
    for (const PosSale& s : m_month.sales())
        if (validInPeriod(s, from, to) && s.total)
            total += amount(*s.total);
    return total;
}

namespace {

// The statements' flags for one sale, as the database answers them.
db::PosNfceSale nfceSaleOf(const PosSale& s) {
    db::PosNfceSale out;
    out.codVen = s.cod;
    // The flag tells an absent number from a real 0, since nfceNum is 0 in both cases.
    out.nfceNumNull = !s.num.has_value();
    out.nfceNum = s.num.value_or(0);
    out.key = s.key ? keyText(s) : QString();
    out.authorisedDay = dateOf(s.aut);
    out.total = s.total ? amount(*s.total) : Amount();
    out.protocol = s.protocol;
    const bool notCancelledNfce = QLatin1String(s.nfceCancelled) == QLatin1String("N");
    // The same conditions as validInPeriod() without the dates; a change to one belongs in the
    // other.
    out.valid = s.key && s.protocol && s.offline == 0 && s.cancelled == 0 && notCancelledNfce;
    out.offline = s.offline != 0;
    out.cancelled = s.cancelled != 0 || !notCancelledNfce;
    out.saleCancelled = s.cancelled != 0;
    out.nfceCancelled = !notCancelledNfce;
    return out;
}

} // namespace

// Unlike totalsByNumber(), this returns every sale of a number, cancelled or without protocol
// included. A number asked for twice does not repeat its sales.
std::vector<db::PosNfceSale> FakePosBook::salesByNumber(std::span<const qint64> numbers) {
    record(QStringLiteral("sales %1").arg(numbers.size()));
    requireConnection();
    std::vector<db::PosNfceSale> out;
    for (const PosSale& s : m_month.sales())
        if (s.num && std::find(numbers.begin(), numbers.end(), *s.num) != numbers.end())
            out.push_back(nfceSaleOf(s));
    std::stable_sort(out.begin(), out.end(), [](const db::PosNfceSale& a, const db::PosNfceSale& b) {
        return a.nfceNum != b.nfceNum ? a.nfceNum < b.nfceNum : a.codVen < b.codVen;
    });
    return out;
}

std::vector<db::PosNfceSale> FakePosBook::nfceSales(const QDate& from, const QDate& to) {
    record(QStringLiteral("nfce sales %1 %2").arg(iso(from), iso(to)));
    requireConnection();
    std::vector<db::PosNfceSale> out;
    for (const PosSale& s : m_month.sales()) {
        if (!s.key)
            continue;
        // The sale is converted first because db::inPeriod() judges the converted form; the
        // validity conditions of validInPeriod() are not applied here.
        db::PosNfceSale sale = nfceSaleOf(s);
        if (db::inPeriod(sale, from, to))
            out.push_back(std::move(sale));
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const db::PosNfceSale& a, const db::PosNfceSale& b) { return a.codVen < b.codVen; });
    return out;
}

// Lists valid sales lacking a number, a customer row or a user row. One lacking only the number
// also has its row in salesBook(), so the two lists can overlap.
std::vector<db::PosNfceSale> FakePosBook::salesOutsideBook(const QDate& from, const QDate& to) {
    record(QStringLiteral("outside book %1 %2").arg(iso(from), iso(to)));
    requireConnection();
    const auto has = [](const std::vector<int>& codes, int code) {
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    };
    std::vector<db::PosNfceSale> out;
    for (const PosSale& s : m_month.sales())
        if (validInPeriod(s, from, to) &&
            (!s.num || !has(m_month.customerCodes(), s.cli) || !has(m_month.userCodes(), s.usu)))
            out.push_back(nfceSaleOf(s));
    std::stable_sort(out.begin(), out.end(),
                     [](const db::PosNfceSale& a, const db::PosNfceSale& b) { return a.codVen < b.codVen; });
    return out;
}

} // namespace testsupport
