// bench_dbfloor DATABASE NUMBERS FROM TO [SAMPLE]
//
// The floor of the reconciliation's database work: a bare client on the Firebird C++ API (not the
// program's database layer) attaches to DATABASE ("server:path") as SYSDBA with ISC_PASSWORD and
// runs the run's statements, each prepared once: the per-document lookup for every NFC-e number of
// the file NUMBERS (one per line, as the XML grid writes them), the sales book of the period FROM..TO
// (YYYY-MM-DD), the item statement for every sale of the book, and the period total. Every field of
// every row the run reads is read. Prints the counts and the seconds.
//
// With SAMPLE, only the first SAMPLE lookups and the item statements of the first SAMPLE sales run
// (for a slow link, where each costs a round trip); `estimated_seconds` then scales the time of
// each of the two per-row phases to all its statements. Without, it equals `seconds`.
#include "db/PosStatements.h"

#include <firebird/Interface.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace Firebird;

namespace {

IMaster* master = fb_get_master_interface();

struct Field {
    unsigned type, length, offset, nullOffset;
};

// One statement prepared once, with its input and output buffers.
class Prepared {
public:
    Prepared(ThrowStatusWrapper* st, IAttachment* att, ITransaction* tra, const QString& sql) {
        const QByteArray text = sql.toUtf8();
        m_stmt = att->prepare(st, tra, 0, text.constData(), SQL_DIALECT_V6, IStatement::PREPARE_PREFETCH_METADATA);
        m_in = m_stmt->getInputMetadata(st);
        m_out = m_stmt->getOutputMetadata(st);
        m_inBuf.assign(m_in->getMessageLength(st), 0);
        m_outBuf.assign(m_out->getMessageLength(st), 0);
        for (unsigned i = 0; i < m_out->getCount(st); ++i)
            m_fields.push_back(
                {m_out->getType(st, i), m_out->getLength(st, i), m_out->getOffset(st, i), m_out->getNullOffset(st, i)});
        for (unsigned i = 0; i < m_in->getCount(st); ++i)
            m_params.push_back(
                {m_in->getType(st, i), m_in->getLength(st, i), m_in->getOffset(st, i), m_in->getNullOffset(st, i)});
    }
    ~Prepared() {
        m_in->release();
        m_out->release();
        m_stmt->release();
    }

    void setNumber(unsigned i, std::int64_t v) {
        const Field& p = m_params[i];
        *reinterpret_cast<std::int16_t*>(&m_inBuf[p.nullOffset]) = 0;
        if (p.type == SQL_LONG)
            *reinterpret_cast<std::int32_t*>(&m_inBuf[p.offset]) = static_cast<std::int32_t>(v);
        else if (p.type == SQL_INT64)
            *reinterpret_cast<std::int64_t*>(&m_inBuf[p.offset]) = v;
        else
            std::abort();
    }
    void setDate(unsigned i, ISC_DATE d) {
        const Field& p = m_params[i];
        if (p.type != SQL_TYPE_DATE)
            std::abort();
        *reinterpret_cast<std::int16_t*>(&m_inBuf[p.nullOffset]) = 0;
        *reinterpret_cast<ISC_DATE*>(&m_inBuf[p.offset]) = d;
    }

    // Opens the cursor and reads up to `maxRows` rows (all when negative), every field of each;
    // `onRow` sees each row's buffer. Returns the rows read.
    template <class OnRow> int run(ThrowStatusWrapper* st, ITransaction* tra, int maxRows, OnRow onRow) {
        IResultSet* rs = m_stmt->openCursor(st, tra, m_in, m_inBuf.data(), m_out, 0);
        int rows = 0;
        while ((maxRows < 0 || rows < maxRows) && rs->fetchNext(st, m_outBuf.data()) == IStatus::RESULT_OK) {
            ++rows;
            readAll();
            onRow(*this);
        }
        rs->close(st);
        return rows;
    }

    bool isNull(unsigned i) const { return *reinterpret_cast<const std::int16_t*>(&m_outBuf[m_fields[i].nullOffset]); }
    std::int64_t integer(unsigned i) const {
        const Field& f = m_fields[i];
        const unsigned char* p = &m_outBuf[f.offset];
        switch (f.type) {
        case SQL_SHORT:
            return *reinterpret_cast<const std::int16_t*>(p);
        case SQL_LONG:
            return *reinterpret_cast<const std::int32_t*>(p);
        case SQL_INT64:
            return *reinterpret_cast<const std::int64_t*>(p);
        default:
            return 0;
        }
    }

    std::uint64_t checksum = 0;

private:
    void readAll() {
        for (unsigned i = 0; i < m_fields.size(); ++i) {
            if (isNull(i))
                continue;
            const Field& f = m_fields[i];
            const unsigned char* p = &m_outBuf[f.offset];
            switch (f.type) {
            case SQL_VARYING: {
                const auto n = *reinterpret_cast<const std::uint16_t*>(p);
                m_text.assign(reinterpret_cast<const char*>(p + 2), n);
                checksum += m_text.size();
                break;
            }
            case SQL_TEXT:
                m_text.assign(reinterpret_cast<const char*>(p), f.length);
                checksum += m_text.size();
                break;
            case SQL_TIMESTAMP:
                checksum += reinterpret_cast<const ISC_TIMESTAMP*>(p)->timestamp_date;
                break;
            default:
                checksum += static_cast<std::uint64_t>(integer(i));
            }
        }
    }

    IStatement* m_stmt = nullptr;
    IMessageMetadata* m_in = nullptr;
    IMessageMetadata* m_out = nullptr;
    std::vector<unsigned char> m_inBuf, m_outBuf;
    std::vector<Field> m_fields, m_params;
    std::string m_text;
};

ISC_DATE dateOf(const char* iso) {
    unsigned y = 0, m = 0, d = 0;
    if (std::sscanf(iso, "%u-%u-%u", &y, &m, &d) != 3)
        std::abort();
    return master->getUtilInterface()->encodeDate(y, m, d);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: bench_dbfloor DATABASE NUMBERS FROM TO [SAMPLE]   (dates as YYYY-MM-DD)\n");
        return 2;
    }
    const std::size_t sample = argc == 6 ? std::stoul(argv[5]) : static_cast<std::size_t>(-1);
    std::vector<std::int64_t> numbers;
    {
        std::ifstream in(argv[2]);
        std::string line;
        while (std::getline(in, line))
            if (!line.empty())
                numbers.push_back(std::stoll(line));
    }
    const auto start = std::chrono::steady_clock::now();
    ThrowStatusWrapper st(master->getStatus());
    try {
        IUtil* util = master->getUtilInterface();
        IXpbBuilder* dpb = util->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&st, isc_dpb_user_name, "SYSDBA");
        const char* password = std::getenv("ISC_PASSWORD");
        dpb->insertString(&st, isc_dpb_password, password ? password : "");
        dpb->insertString(&st, isc_dpb_lc_ctype, "UTF8");
        IProvider* prov = master->getDispatcher();
        IAttachment* att = prov->attachDatabase(&st, argv[1], dpb->getBufferLength(&st), dpb->getBuffer(&st));
        dpb->dispose();
        IXpbBuilder* tpb = util->getXpbBuilder(&st, IXpbBuilder::TPB, nullptr, 0);
        tpb->insertTag(&st, isc_tpb_read_committed);
        tpb->insertTag(&st, isc_tpb_rec_version);
        tpb->insertTag(&st, isc_tpb_nowait);
        ITransaction* tra = att->startTransaction(&st, tpb->getBufferLength(&st), tpb->getBuffer(&st));
        tpb->dispose();

        using Clock = std::chrono::steady_clock;
        const auto seconds = [](Clock::time_point from) {
            return std::chrono::duration<double>(Clock::now() - from).count();
        };
        std::uint64_t checksum = 0;
        int found = 0, bookRows = 0, itemRows = 0;
        std::size_t lookupsRun = 0, itemsRun = 0;
        double lookupSeconds = 0, itemSeconds = 0;
        {
            Prepared lookup(&st, att, tra, statements::pos::VendaPorNumero);
            const auto phase = Clock::now();
            for (std::int64_t n : numbers) {
                if (lookupsRun == sample)
                    break;
                lookup.setNumber(0, n);
                found += lookup.run(&st, tra, 1, [](Prepared&) {});
                ++lookupsRun;
            }
            lookupSeconds = seconds(phase);
            checksum += lookup.checksum;
        }
        std::vector<std::int64_t> book; // the cod_ven of each sale, which binds its item statement
        {
            Prepared livro(&st, att, tra, statements::pos::LivroSaida);
            livro.setDate(0, dateOf(argv[3]));
            livro.setDate(1, dateOf(argv[4]));
            bookRows = livro.run(&st, tra, -1, [&](Prepared& p) { book.push_back(p.integer(5)); });
            checksum += livro.checksum;
        }
        {
            Prepared itens(&st, att, tra, statements::pos::ItensPorCfop);
            const auto phase = Clock::now();
            for (std::int64_t codVen : book) {
                if (itemsRun == sample)
                    break;
                itens.setNumber(0, codVen);
                itemRows += itens.run(&st, tra, -1, [](Prepared&) {});
                ++itemsRun;
            }
            itemSeconds = seconds(phase);
            checksum += itens.checksum;
        }
        {
            Prepared total(&st, att, tra, statements::pos::TotalPeriodo);
            total.setDate(0, dateOf(argv[3]));
            total.setDate(1, dateOf(argv[4]));
            total.run(&st, tra, 1, [](Prepared&) {});
            checksum += total.checksum;
        }
        tra->rollback(&st);
        att->detach(&st);
        const double s = seconds(start);
        const auto scaled = [](double phase, std::size_t run, std::size_t all) {
            return run == 0 ? 0.0 : phase * static_cast<double>(all) / static_cast<double>(run);
        };
        const double estimate = s - lookupSeconds - itemSeconds + scaled(lookupSeconds, lookupsRun, numbers.size()) +
                                scaled(itemSeconds, itemsRun, book.size());
        std::printf("lookups=%zu lookups_run=%zu found=%d book=%d items_run=%zu item_rows=%d checksum=%llu "
                    "seconds=%.3f estimated_seconds=%.3f\n",
                    numbers.size(), lookupsRun, found, bookRows, itemsRun, itemRows,
                    static_cast<unsigned long long>(checksum), s, estimate);
    } catch (const FbException& e) {
        char text[1024];
        master->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
        std::fprintf(stderr, "bench_dbfloor: %s\n", text);
        return 1;
    }
    return 0;
}
