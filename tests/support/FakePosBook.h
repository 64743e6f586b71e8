#pragma once

// A point-of-sale database in memory: the month of sales a test describes, as the script that
// creates it on the test server and as a db::PosBook that answers the reconciliation's reads the way
// the database does (the statements' conditions, joins, sums and order), without a server.
//
//   testsupport::PosMonth month;
//   month.sale({.cod = 1, .num = 101, .aut = "2026-03-05 10:00:00", .total = "10.00"})
//       .item({.cod = 1, .cfop = "5102", .quant = "1", .valor = "10.00"});
//   testsupport::FakePosBook pos(month);   // or FbTestDatabase("frente", month.script())

#include "db/FbAdmin.h"
#include "db/PosBook.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace testsupport {

// One row of `vendas`. Texts are SQL-like: a null number or total is std::nullopt.
struct PosSale {
    int cod = 0;
    std::optional<qint64> num;
    const char* aut = "2026-03-01 10:00:00"; // NFCE_DATA_AUT, "yyyy-MM-dd hh:mm:ss"; nullptr: null
    bool protocol = true;
    bool key = true; // chave_nfce not null
    int offline = 0;
    int cancelled = 0;               // cancelada_ven
    const char* nfceCancelled = "N"; // nfce_cancelada
    std::optional<const char*> total = "0.00";
    int cli = 1, usu = 1;
    // chave_nfce when `key`; nullptr: one key shared by every such sale.
    const char* chave = nullptr;
};

// One row of `itens_venda`.
struct PosSaleItem {
    int cod = 0;
    std::optional<const char*> cfop = "5102";
    const char* quant = "1";
    const char* valor = "0.00";
    const char* desconto = "0";
    const char* rateio = "0";
    int cancelado = 0;
};

class PosMonth {
public:
    PosMonth& sale(const PosSale& s);
    PosMonth& item(const PosSaleItem& i);
    // Rows of `cliente` and `usuario` (by default customer 1 and user 1); a code listed twice is
    // two rows.
    PosMonth& customers(std::vector<int> codes);
    PosMonth& users(std::vector<int> codes);

    // The point-of-sale tables (with the usual indexes) and the rows, for FbTestDatabase.
    QString script() const;

    const std::vector<PosSale>& sales() const { return m_sales; }
    const std::vector<PosSaleItem>& items() const { return m_items; }
    const std::vector<int>& customerCodes() const { return m_customers; }
    const std::vector<int>& userCodes() const { return m_users; }

private:
    std::vector<PosSale> m_sales;
    std::vector<PosSaleItem> m_items;
    std::vector<int> m_customers{1};
    std::vector<int> m_users{1};
};

class FakePosBook : public db::PosBook {
public:
    explicit FakePosBook(PosMonth month) : m_month(std::move(month)) {}

    // connect() throws db::FbError with this text when it is not empty.
    QString connectError;
    // What the page asked of this reader and of the others made by another(), in order:
    // "connect LOCATION", "disconnect", "totals N", "book FROM TO", "items FROM TO",
    // "total FROM TO", "sales N", "nfce sales FROM TO" (dates as yyyy-MM-dd); another reader's calls
    // start with "other ".
    QStringList calls() const;

    void connect(const QString& location) override;
    void disconnect() override;
    std::unique_ptr<db::PosBook> another() const override;
    std::unordered_map<qint64, Amount> totalsByNumber(std::span<const qint64> numbers) override;
    std::vector<db::PosBookSale> salesBook(const QDate& from, const QDate& to) override;
    db::PosItemGroups itemGroups(const QDate& from, const QDate& to) override;
    Amount periodTotal(const QDate& from, const QDate& to) override;
    std::vector<db::PosNfceSale> salesByNumber(std::span<const qint64> numbers) override;
    std::vector<db::PosNfceSale> nfceSales(const QDate& from, const QDate& to) override;
    std::vector<db::PosNfceSale> salesOutsideBook(const QDate& from, const QDate& to) override;

private:
    struct Log {
        std::mutex mutex;
        QStringList calls;
    };
    void record(const QString& call);
    void requireConnection() const;
    bool validInPeriod(const PosSale& s, const QDate& from, const QDate& to) const;

    PosMonth m_month;
    bool m_connected = false;
    QString m_prefix;
    std::shared_ptr<Log> m_log = std::make_shared<Log>();
};

} // namespace testsupport
