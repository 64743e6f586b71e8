#pragma once

#include "util/Amount.h"

#include <QDate>
#include <QString>

#include <atomic>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

// What a reconciliation reads from a terminal's point-of-sale database, as plain rows: the totals
// of the folder's NFC-e numbers, the period's sales book, the item groups of the book's sales and
// the period's total. FbPosBook reads them from the Firebird database; the tests have a fake.
namespace db {

// What an error of a database read also is, whatever the database kind, when the read was given up:
// the server did not answer within the read timeout (ReadTimedOut), or the run's cancel flag was
// set while it waited (ReadCancelled). Callers catch these; the connection layer throws its own
// error types that are also these.
struct ReadTimedOut {
    virtual ~ReadTimedOut() = default;
};
struct ReadCancelled {
    virtual ~ReadCancelled() = default;
};

// One sale of the outgoing-sales book.
struct PosBookSale {
    qint64 codVen = 0;
    QString nfceNum; // as the database renders it (no zero-fill); empty when null
    bool nfceNumNull = false;
    Amount total; // total_ven; zero when null
    QDate day;    // the date of NFCE_DATA_AUT (authorised on)
};

// The non-cancelled items of one sale under one CFOP.
struct PosItemGroup {
    qint64 codVen = 0;
    QString cfop;    // CFOP_VENDAS_CF_EST_V as text
    Amount total;    // sum of trunc(quant * valor, 2) - desconto - RATEIO_VALORDESC
    Amount desconto; // sum of the items' own discounts
    Amount rateio;   // sum of the items' shares of the sale's discount
};

// One sale with its NFC-e's identity, whatever its state: what the whole-store run attributes the
// folder's documents by and what the audit holds them against. The flags are the database's own
// answers to the conditions of the statements (a null never meets one).
struct PosNfceSale {
    qint64 codVen = 0;
    qint64 nfceNum = 0;
    bool nfceNumNull = false;
    QString key;                // chave_nfce, blanks removed; empty when null (no NFC-e issued)
    QDate authorisedDay;        // CAST(NFCE_DATA_AUT AS DATE); invalid when null
    Amount total;               // total_ven; zero when null
    bool protocol = false;      // NFCE_PROTOCOLO is not null
    bool valid = false;         // counts in the book and the period total: key, protocol, offline = 0, not cancelled
    bool offline = false;       // offline <> 0: issued offline
    bool cancelled = false;     // cancelada_ven <> 0 or nfce_cancelada <> 'N': cancelled at the till
    bool saleCancelled = false; // cancelada_ven <> 0: the sale cancelled at the till
    bool nfceCancelled = false; // nfce_cancelada <> 'N': its NFC-e cancelled at the till
};

// What totalsByNumber answers for those numbers, from salesByNumber's answer for them (or more):
// per number, the total of the first sale with a protocol.
std::unordered_map<qint64, Amount> totalsOf(const std::vector<PosNfceSale>& salesByNumber);

// Whether a sale belongs to the period from..to: authorised in it; or, never authorised, issued in
// one of its months as the year and month of its access key tell.
bool inPeriod(const PosNfceSale& sale, const QDate& from, const QDate& to);

// The item groups of a set of sales, ordered by sale (cod_ven) and then by CFOP text.
class PosItemGroups {
public:
    // Adds one group; groups may come in any order until finish().
    void add(PosItemGroup group) { m_groups.push_back(std::move(group)); }
    // Orders the groups by sale and CFOP (a no-op when they came in that order).
    void finish();
    // The groups of one sale, in CFOP order; empty when it has none.
    std::span<const PosItemGroup> of(qint64 codVen) const;
    std::size_t size() const { return m_groups.size(); }
    const std::vector<PosItemGroup>& all() const { return m_groups; }

private:
    std::vector<PosItemGroup> m_groups;
};

class PosBook {
public:
    virtual ~PosBook() = default;

    // Closes any open connection and connects to the database at `location` (the terminal's
    // ENDERECO: "server:path" or a local path). Throws with the server's message.
    virtual void connect(const QString& location) = 0;
    // Ends the transaction and closes the connection; never throws.
    virtual void disconnect() = 0;
    // Another reader of the same kind with the same login, not connected: for reads made on another
    // thread while this one is in use.
    virtual std::unique_ptr<PosBook> another() const = 0;
    // While `flag` is set, a read that waits on the server is given up with an error that is also
    // ReadCancelled; taken at connect(), shared by the readers made by another() afterwards. A reader
    // that never waits on a server ignores it (the default).
    virtual void setCancelFlag(std::shared_ptr<const std::atomic<bool>> flag) { (void)flag; }

    // For each number, total_ven of the first sale with that nfce_num and a protocol (any other
    // state), sales with one number taken in cod_ven order; zero when its total is null. Numbers
    // without such a sale are absent.
    virtual std::unordered_map<qint64, Amount> totalsByNumber(std::span<const qint64> numbers) = 0;

    // The valid NFC-e sales authorised from `from` to `to` (both days included) that have their
    // customer and user rows, ordered by nfce_num (nulls first) and then cod_ven.
    virtual std::vector<PosBookSale> salesBook(const QDate& from, const QDate& to) = 0;

    // The item groups per CFOP of every valid NFC-e sale authorised from `from` to `to` (a superset
    // of the book's sales: those lacking their customer or user rows too), by cod_ven.
    virtual PosItemGroups itemGroups(const QDate& from, const QDate& to) = 0;

    // The sum of total_ven of the valid NFC-e sales authorised from `from` to `to` (customer and
    // user rows not required); zero when there is none.
    virtual Amount periodTotal(const QDate& from, const QDate& to) = 0;

    // The sales whose NFC-e number is one of `numbers`, in any state, with an access key or without
    // (key empty), ordered by number and then cod_ven.
    virtual std::vector<PosNfceSale> salesByNumber(std::span<const qint64> numbers) = 0;

    // The sales with an access key of the period (inPeriod), in any state, ordered by cod_ven.
    virtual std::vector<PosNfceSale> nfceSales(const QDate& from, const QDate& to) = 0;

    // The valid NFC-e sales authorised from `from` to `to` that the period total counts and the
    // book's comparison leaves out (no customer or no user row, or no NFC-e number), ordered by
    // cod_ven.
    virtual std::vector<PosNfceSale> salesOutsideBook(const QDate& from, const QDate& to) = 0;
};

} // namespace db
