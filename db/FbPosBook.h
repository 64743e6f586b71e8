#pragma once

#include "db/Fb.h"
#include "db/PosBook.h"

#include <utility>
#include <vector>

namespace db {

// How the lookups of a set of NFC-e numbers are split into statements: runs of close numbers as
// one range each (the rows of the few numbers in between that the folder lacks come along), the
// numbers far from any other in lists of statements::pos::VendasPorListaSize.
struct NumberLookupPlan {
    std::vector<std::pair<qint64, qint64>> ranges; // first and last number, both included
    std::vector<qint64> singles;                   // ascending

    // Numbers closer than `maxGap` share a range; a run of fewer than `minRange` numbers goes to
    // the lists. `numbers` may hold duplicates and come in any order.
    static NumberLookupPlan of(std::span<const qint64> numbers, qint64 maxGap = 64, std::size_t minRange = 16);
    // Statements the plan takes: one per range and one per list.
    std::size_t statements() const;
};

// The point-of-sale database of one terminal on the Firebird layer: owns the connection, its
// transaction (read-only, read committed) and the queries. A run costs a handful of statements
// whatever the number of sales; the client fetches their rows in batches.
class FbPosBook : public PosBook {
public:
    FbPosBook();
    ~FbPosBook() override;

    // The connection, for its login settings (user, password, embedded engine).
    FbConnection& connection() { return m_connection; }
    FbTransaction& transaction() { return m_transaction; }

    void connect(const QString& location) override;
    void disconnect() override;
    std::unique_ptr<PosBook> another() const override;
    void setCancelFlag(std::shared_ptr<const std::atomic<bool>> flag) override {
        m_connection.setCancelFlag(std::move(flag));
    }
    std::unordered_map<qint64, Amount> totalsByNumber(std::span<const qint64> numbers) override;
    std::vector<PosBookSale> salesBook(const QDate& from, const QDate& to) override;
    PosItemGroups itemGroups(const QDate& from, const QDate& to) override;
    Amount periodTotal(const QDate& from, const QDate& to) override;
    std::vector<PosNfceSale> salesByNumber(std::span<const qint64> numbers) override;
    std::vector<PosNfceSale> nfceSales(const QDate& from, const QDate& to) override;
    std::vector<PosNfceSale> salesOutsideBook(const QDate& from, const QDate& to) override;

private:
    FbConnection m_connection;
    FbTransaction m_transaction;
    // One query per statement, so each is prepared once per connection.
    FbQuery m_byRange, m_byList, m_book, m_items, m_total;
    FbQuery m_nfceByRange, m_nfceByList, m_nfcePeriod, m_outsideBook;
};

} // namespace db
