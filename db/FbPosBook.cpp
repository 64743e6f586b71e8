/*
 * Reads sales from a point-of-sale database, either by period or by a set of nfce numbers, and
 * returns them as plain values. connect() opens the connection and starts the transaction on which
 * the queries are built, so it comes before the reading methods. A reading method hands its SQL
 * and parameters to openWith(), walks the rows into its result and closes the query. Lookups by
 * number first go through NumberLookupPlan, which trades many small requests for ranges where the
 * numbers lie close together, and then drop the rows a range brought in excess.
 */
#include "db/FbPosBook.h"

#include "db/PosStatements.h"
#include "util/DateTime.h"

#include <QVariant>

#include <algorithm>

namespace db {

// ---------------------------------------------------------------------------------------------
// NumberLookupPlan

NumberLookupPlan NumberLookupPlan::of(std::span<const qint64> numbers, qint64 maxGap, std::size_t minRange) {
    // Works on a sorted copy without duplicates, so the caller's order doesn't matter and a
    // repeated number can't help a run reach minRange. Empty input gives an empty plan.
    std::vector<qint64> sorted(numbers.begin(), numbers.end());
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    NumberLookupPlan plan;
    for (std::size_t first = 0; first < sorted.size();) {
        std::size_t last = first;
        // Extends the run while the step to the next number is at most maxGap. With maxGap 2 and
        // minRange 3, the numbers 5, 6, 8, 20 give the range 5 to 8 and the single 20; 7 lies
        // inside the range although nobody asked for it, so readers of a range must filter.
        while (last + 1 < sorted.size() && sorted[last + 1] - sorted[last] <= maxGap)
            ++last;
        // minRange counts the numbers present, not the width of the range.
        if (last - first + 1 >= minRange)
            plan.ranges.emplace_back(sorted[first], sorted[last]);
        else
            plan.singles.insert(plan.singles.end(), sorted.begin() + static_cast<std::ptrdiff_t>(first),
                                sorted.begin() + static_cast<std::ptrdiff_t>(last) + 1);
        first = last + 1;
    }
    return plan;
}

std::size_t NumberLookupPlan::statements() const {
    const auto list = static_cast<std::size_t>(statements::pos::VendasPorListaSize);
    // Rounds up, as a partly filled list still costs one statement: with a list size of 10, 11
    // singles take (11 + 9) / 10 = 2 statements, and no singles take none.
    return ranges.size() + (singles.size() + list - 1) / list;
}

// ---------------------------------------------------------------------------------------------
// FbPosBook

namespace {

void openWith(FbQuery& q, const QString& sql, const QVariantList& params) {
    // Closing first drops a result left open, for instance when an exception ended an earlier read
    // before its own close.
    q.close();
    q.setSQL(sql);
    q.clearParams();
    // Parameters are added in list order, so callers must pass them in the order the statement
    // expects.
    for (const QVariant& p : params)
        q.addParam(p);
    q.open();
}

QVariantList period(const QDate& from, const QDate& to) {
    return {QVariant(from), QVariant(to)};
}

// Converts the row the query stands on; the caller checks eof() first and moves on afterwards.
PosNfceSale nfceSaleOf(const FbQuery& q) {
    PosNfceSale s;
    s.codVen = q.fieldAsInteger(QStringLiteral("cod_ven"));
    s.nfceNumNull = q.fieldIsNull(QStringLiteral("nfce_num"));
    // A null number becomes 0, so only nfceNumNull tells it from a real 0.
    s.nfceNum = s.nfceNumNull ? 0 : q.fieldAsInteger(QStringLiteral("nfce_num"));
    s.key = q.fieldAsString(QStringLiteral("chave_nfce")).trimmed();
    // Without an authorisation date, authorisedDay keeps its default value.
    if (!q.fieldIsNull(QStringLiteral("dia_aut")))
        s.authorisedDay = dt::toQDate(q.fieldAsDateTime(QStringLiteral("dia_aut")));
    s.total = q.fieldAsAmount(QStringLiteral("total_ven"));
    s.protocol = q.fieldAsInteger(QStringLiteral("protocolo")) != 0;
    s.valid = q.fieldAsInteger(QStringLiteral("valida")) != 0;
    s.offline = q.fieldAsInteger(QStringLiteral("fora_de_linha")) != 0;
    s.cancelled = q.fieldAsInteger(QStringLiteral("cancelada")) != 0;
    s.saleCancelled = q.fieldAsInteger(QStringLiteral("venda_cancelada")) != 0;
    s.nfceCancelled = q.fieldAsInteger(QStringLiteral("nfce_cancelada_caixa")) != 0;
    return s;
}

} // namespace

FbPosBook::FbPosBook()
    : m_transaction(m_connection), m_byRange(m_connection, m_transaction), m_byList(m_connection, m_transaction),
      m_book(m_connection, m_transaction), m_items(m_connection, m_transaction), m_total(m_connection, m_transaction),
      m_nfceByRange(m_connection, m_transaction), m_nfceByList(m_connection, m_transaction),
      m_nfcePeriod(m_connection, m_transaction), m_outsideBook(m_connection, m_transaction) {}

FbPosBook::~FbPosBook() = default;

void FbPosBook::connect(const QString& location) {
    // Closing first allows a second connect() to another location. The transaction can start only
    // once the connection is open.
    m_connection.close();
    m_connection.setDatabaseName(location);
    m_connection.open();
    m_transaction.start();
}

void FbPosBook::disconnect() {
    m_connection.close();
}

// The new book has its own connection and transaction and takes over only the login; the caller
// must still call connect() on it with a location.
std::unique_ptr<PosBook> FbPosBook::another() const {
    auto other = std::make_unique<FbPosBook>();
    other->m_connection.copyLoginFrom(m_connection);
    return other;
}

// Numbers without a sale are missing from the map rather than present with a zero total.
std::unordered_map<qint64, Amount> FbPosBook::totalsByNumber(std::span<const qint64> numbers) {
    const NumberLookupPlan plan = NumberLookupPlan::of(numbers);
    std::unordered_map<qint64, Amount> totals;
    totals.reserve(numbers.size());
    const auto read = [&](FbQuery& q, auto wanted) {
        for (; !q.eof(); q.next()) {
            const qint64 n = q.fieldAsInteger(QStringLiteral("nfce_num"));
            if (wanted(n)) // the first row of a number is the one kept
                totals.try_emplace(n, q.fieldAsAmount(QStringLiteral("total_ven")));
        }
        q.close();
    };
    // Sorted for the binary search in inFolder; duplicates do no harm there.
    std::vector<qint64> folder(numbers.begin(), numbers.end());
    std::sort(folder.begin(), folder.end());
    const auto inFolder = [&](qint64 n) { return std::binary_search(folder.begin(), folder.end(), n); };
    for (const auto& [first, last] : plan.ranges) {
        openWith(m_byRange, statements::pos::VendasPorFaixa, {QVariant(first), QVariant(last)});
        read(m_byRange, inFolder);
    }
    const auto size = static_cast<std::size_t>(statements::pos::VendasPorListaSize);
    for (std::size_t at = 0; at < plan.singles.size(); at += size) {
        QVariantList params;
        // The list statement has a fixed number of parameters, so the last batch is filled up by
        // repeating the last single. With a list size of 4 and the singles 7 and 9, the parameters
        // are 7, 9, 9, 9.
        for (std::size_t i = 0; i < size; ++i)
            params.append(QVariant(plan.singles[std::min(at + i, plan.singles.size() - 1)]));
        openWith(m_byList, statements::pos::VendasPorLista, params);
        // A list names its numbers one by one, so its rows need no filter.
        read(m_byList, [](qint64) { return true; });
    }
    return totals;
}

std::vector<PosBookSale> FbPosBook::salesBook(const QDate& from, const QDate& to) {
    openWith(m_book, statements::pos::LivroSaidaVendas, period(from, to));
    std::vector<PosBookSale> sales;
    for (; !m_book.eof(); m_book.next()) {
        PosBookSale s;
        s.codVen = m_book.fieldAsInteger(QStringLiteral("cod_ven"));
        s.nfceNumNull = m_book.fieldIsNull(QStringLiteral("nfce_num"));
        s.nfceNum = m_book.fieldAsString(QStringLiteral("nfce_num"));
        s.total = m_book.fieldAsAmount(QStringLiteral("vTotal"));
        // A sale without an authorisation date stays in the result, with day at its default.
        if (!m_book.fieldIsNull(QStringLiteral("NFCE_DATA_AUT")))
            s.day = dt::toQDate(m_book.fieldAsDateTime(QStringLiteral("NFCE_DATA_AUT")));
        sales.push_back(std::move(s));
    }
    m_book.close();
    return sales;
}

PosItemGroups FbPosBook::itemGroups(const QDate& from, const QDate& to) {
    openWith(m_items, statements::pos::ItensDoPeriodo, period(from, to));
    PosItemGroups groups;
    for (; !m_items.eof(); m_items.next())
        groups.add({m_items.fieldAsInteger(QStringLiteral("cod_ven")), m_items.fieldAsString(QStringLiteral("CFOP")),
                    m_items.fieldAsAmount(QStringLiteral("vTotal")), m_items.fieldAsAmount(QStringLiteral("desconto")),
                    m_items.fieldAsAmount(QStringLiteral("RATEIO_VALORDESC"))});
    m_items.close();
    // finish() comes after the last add(), before the groups are handed out.
    groups.finish();
    return groups;
}

Amount FbPosBook::periodTotal(const QDate& from, const QDate& to) {
    openWith(m_total, statements::pos::TotalPeriodo, period(from, to));
    // No row gives a default Amount; otherwise only the first row is read.
    const Amount total = m_total.eof() ? Amount() : m_total.fieldAsAmount(QStringLiteral("vTotal"));
    m_total.close();
    return total;
}

// Unlike totalsByNumber(), keeps every row of a wanted number, so one number can yield several
// sales.
std::vector<PosNfceSale> FbPosBook::salesByNumber(std::span<const qint64> numbers) {
    const NumberLookupPlan plan = NumberLookupPlan::of(numbers);
    std::vector<qint64> wanted(numbers.begin(), numbers.end());
    std::sort(wanted.begin(), wanted.end());
    std::vector<PosNfceSale> sales;
    const auto read = [&](FbQuery& q) {
        for (; !q.eof(); q.next()) {
            // A range brings the numbers in between too.
            PosNfceSale s = nfceSaleOf(q);
            // The null check matters because a null number reads as 0 and would otherwise match a
            // wanted 0.
            if (!s.nfceNumNull && std::binary_search(wanted.begin(), wanted.end(), s.nfceNum))
                sales.push_back(std::move(s));
        }
        q.close();
    };
    for (const auto& [first, last] : plan.ranges) {
        openWith(m_nfceByRange, statements::pos::VendasNfcePorFaixa, {QVariant(first), QVariant(last)});
        read(m_nfceByRange);
    }
    const auto size = static_cast<std::size_t>(statements::pos::VendasPorListaSize);
    for (std::size_t at = 0; at < plan.singles.size(); at += size) {
        QVariantList params;
        for (std::size_t i = 0; i < size; ++i)
            params.append(QVariant(plan.singles[std::min(at + i, plan.singles.size() - 1)]));
        openWith(m_nfceByList, statements::pos::VendasNfcePorLista, params);
        read(m_nfceByList);
    }
    // Ranges and lists each come in order; together, by number and cod_ven.
    std::stable_sort(sales.begin(), sales.end(), [](const PosNfceSale& a, const PosNfceSale& b) {
        // Needed because ranges are read before lists: a range 100 to 180 would otherwise precede
        // the single 7. Within a number the smaller cod_ven comes first, so (12, 900), (10, 950),
        // (10, 940) become (10, 940), (10, 950), (12, 900).
        return a.nfceNum != b.nfceNum ? a.nfceNum < b.nfceNum : a.codVen < b.codVen;
    });
    return sales;
}

std::vector<PosNfceSale> FbPosBook::nfceSales(const QDate& from, const QDate& to) {
    openWith(m_nfcePeriod, statements::pos::VendasNfceDoPeriodo, period(from, to));
    std::vector<PosNfceSale> sales;
    for (; !m_nfcePeriod.eof(); m_nfcePeriod.next()) {
        PosNfceSale s = nfceSaleOf(m_nfcePeriod);
        if (inPeriod(s, from, to)) // the statement brings every sale never authorised
            sales.push_back(std::move(s));
    }
    m_nfcePeriod.close();
    return sales;
}

// Takes the statement's rows as they come, without the inPeriod() check that nfceSales() makes.
std::vector<PosNfceSale> FbPosBook::salesOutsideBook(const QDate& from, const QDate& to) {
    openWith(m_outsideBook, statements::pos::VendasForaDoLivro, period(from, to));
    std::vector<PosNfceSale> sales;
    for (; !m_outsideBook.eof(); m_outsideBook.next())
        sales.push_back(nfceSaleOf(m_outsideBook));
    m_outsideBook.close();
    return sales;
}

} // namespace db
