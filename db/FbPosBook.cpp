#include "db/FbPosBook.h"

#include "db/PosStatements.h"
#include "util/DateTime.h"

#include <QVariant>

#include <algorithm>

namespace db {

// ---------------------------------------------------------------------------------------------
// NumberLookupPlan

NumberLookupPlan NumberLookupPlan::of(std::span<const qint64> numbers, qint64 maxGap, std::size_t minRange) {
    std::vector<qint64> sorted(numbers.begin(), numbers.end());
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    NumberLookupPlan plan;
    for (std::size_t first = 0; first < sorted.size();) {
        std::size_t last = first;
        while (last + 1 < sorted.size() && sorted[last + 1] - sorted[last] <= maxGap)
            ++last;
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
    return ranges.size() + (singles.size() + list - 1) / list;
}

// ---------------------------------------------------------------------------------------------
// FbPosBook

namespace {

void openWith(FbQuery& q, const QString& sql, const QVariantList& params) {
    q.close();
    q.setSQL(sql);
    q.clearParams();
    for (const QVariant& p : params)
        q.addParam(p);
    q.open();
}

QVariantList period(const QDate& from, const QDate& to) {
    return {QVariant(from), QVariant(to)};
}

} // namespace

FbPosBook::FbPosBook()
    : m_transaction(m_connection), m_byRange(m_connection, m_transaction), m_byList(m_connection, m_transaction),
      m_book(m_connection, m_transaction), m_items(m_connection, m_transaction), m_total(m_connection, m_transaction) {}

FbPosBook::~FbPosBook() = default;

void FbPosBook::connect(const QString& location) {
    m_connection.close();
    m_connection.setDatabaseName(location);
    m_connection.open();
    m_transaction.start();
}

void FbPosBook::disconnect() {
    m_connection.close();
}

std::unique_ptr<PosBook> FbPosBook::another() const {
    auto other = std::make_unique<FbPosBook>();
    other->m_connection.copyLoginFrom(m_connection);
    return other;
}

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
        for (std::size_t i = 0; i < size; ++i)
            params.append(QVariant(plan.singles[std::min(at + i, plan.singles.size() - 1)]));
        openWith(m_byList, statements::pos::VendasPorLista, params);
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
    groups.finish();
    return groups;
}

Amount FbPosBook::periodTotal(const QDate& from, const QDate& to) {
    openWith(m_total, statements::pos::TotalPeriodo, period(from, to));
    const Amount total = m_total.eof() ? Amount() : m_total.fieldAsAmount(QStringLiteral("vTotal"));
    m_total.close();
    return total;
}

} // namespace db
