// libxml2 running out of memory while it parses a document: the reading fails, it never hands back
// the part of the tree built so far.
#include "nfe/NotasFiscais.h"
#include "nfe/XmlDocument.h"

#include <gtest/gtest.h>

#include <libxml/xmlmemory.h>

#include <QStringList>

#include <ostream>
#include <string>

namespace {

// libxml2's allocator, wrapped so that its allocations fail from a chosen one on (memory
// exhausted) or at that one only (a single failure the parser may try to pass over).
class FailingAllocator {
public:
    enum class Mode { FromThereOn, ThatOneOnly };

    // The order matters. XmlDocument::initialise() runs before the swap, so nothing it allocates
    // is counted or refused, and the counters are reset before xmlMemSetup makes the wrappers
    // live. Only one instance may exist at a time: with a second, xmlMemGet would save the failing
    // functions as the real ones, and they would then call themselves.
    FailingAllocator(long failAt, Mode mode) {
        XmlDocument::initialise();
        xmlMemGet(&s_free, &s_malloc, &s_realloc, &s_strdup);
        s_failAt = failAt;
        s_mode = mode;
        s_count = 0;
        s_failed = false;
        xmlMemSetup(s_free, failingMalloc, failingRealloc, failingStrdup);
    }
    // Puts back the functions saved by the constructor. Blocks handed out while the wrapper was
    // active came from s_malloc, s_realloc or s_strdup, so s_free can still release them
    // afterwards.
    ~FailingAllocator() { xmlMemSetup(s_free, s_malloc, s_realloc, s_strdup); }
    FailingAllocator(const FailingAllocator&) = delete;
    FailingAllocator& operator=(const FailingAllocator&) = delete;

    // Whether an allocation was refused.
    static bool failed() { return s_failed; }

private:
    // Counts from 1 over malloc, realloc and strdup together. With s_failAt = 3, FromThereOn
    // refuses calls 3, 4, 5 and so on, while ThatOneOnly refuses call 3 and serves the fourth
    // again. s_failed stays set once a call has been refused.
    static bool refuse() {
        ++s_count;
        const bool refuse = s_mode == Mode::FromThereOn ? s_count >= s_failAt : s_count == s_failAt;
        s_failed = s_failed || refuse;
        return refuse;
    }
    static void* failingMalloc(std::size_t size) { return refuse() ? nullptr : s_malloc(size); }
    // A refusal leaves p untouched, as a failing realloc does, so the old block still belongs to
    // the caller.
    static void* failingRealloc(void* p, std::size_t size) { return refuse() ? nullptr : s_realloc(p, size); }
    static char* failingStrdup(const char* text) { return refuse() ? nullptr : s_strdup(text); }

    // The state is static because libxml2 takes plain function pointers with no context argument.
    // Nothing guards it against use from several threads.
    static inline xmlFreeFunc s_free = nullptr;
    static inline xmlMallocFunc s_malloc = nullptr;
    static inline xmlReallocFunc s_realloc = nullptr;
    static inline xmlStrdupFunc s_strdup = nullptr;
    static inline long s_failAt = 0, s_count = 0;
    static inline Mode s_mode = Mode::FromThereOn;
    static inline bool s_failed = false;
};

// The figures agree with each other: 10.50 + 4.00 + 1.25 = 15.75 for vProd, and less the discount
// of 0.50 this gives 15.25 for vNF.
const char* const kDocument =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
    "<NFe><infNFe Id=\"NFe35260312345678000190650010000000071000000071\" versao=\"4.00\"><ide><nNF>7</nNF></ide>"
    "<emit><CNPJ>12345678000190</CNPJ><xNome>PADARIA SAO JOAO LTDA</xNome></emit>"
    "<det nItem=\"1\"><prod><CFOP>5102</CFOP><vProd>10.50</vProd><vDesc>0.50</vDesc></prod></det>"
    "<det nItem=\"2\"><prod><CFOP>5405</CFOP><vProd>4.00</vProd></prod></det>"
    "<det nItem=\"3\"><prod><CFOP>5102</CFOP><vProd>1.25</vProd></prod></det>"
    "<total><ICMSTot><vProd>15.75</vProd><vDesc>0.50</vDesc><vNF>15.25</vNF></ICMSTot></total></infNFe></NFe>"
    "<protNFe versao=\"4.00\"><infProt><chNFe>35260312345678000190650010000000071000000071</chNFe>"
    "<dhRecbto>2026-03-05T10:15:00-03:00</dhRecbto></infProt></protNFe></nfeProc>";

// Every field the reader fills, as one text.
QString describe(const TNotasFiscais& list) {
    QStringList parts;
    for (int i = 0; i < list.Count(); ++i) {
        const TNFe& n = list.Items(i).NFe();
        parts << n.infNFe.ID << QString::number(n.infNFe.Versao) << QString::number(n.Ide.nNF) << n.Emit.CNPJCPF
              << n.Emit.xNome;
        for (int d = 0; d < n.Det.Count(); ++d) {
            const TProd& p = n.Det.Items(d).Prod;
            parts << p.CFOP << p.vProd.toPlainString() << p.vDesc.toPlainString();
        }
        const TICMSTot& t = n.Total.ICMSTot;
        parts << t.vProd.toPlainString() << t.vDesc.toPlainString() << t.vNF.toPlainString() << n.procNFe.chNFe
              << QString::number(n.procNFe.dhRecbto, 'f', 6);
    }
    return parts.join(QLatin1Char('|'));
}

struct Outcome {
    bool failed = false;
    QString document;
};

// Describes the list even after an NFeError, so the outcome also shows what a failed reading left
// in it. An exception of another type is not caught here and fails the test.
Outcome read(const QByteArray& bytes) {
    Outcome o;
    TNotasFiscais list;
    try {
        list.LoadFromBytes(bytes, QStringLiteral("x.xml"));
    } catch (const NFeError&) {
        o.failed = true;
    }
    o.document = describe(list);
    return o;
}

struct ExhaustionCase {
    const char* name;
    FailingAllocator::Mode mode;
};

// Named in test listings by its name alone.
void PrintTo(const ExhaustionCase& c, std::ostream* os) {
    *os << c.name;
}

class ParserMemory : public ::testing::TestWithParam<ExhaustionCase> {};

} // namespace

TEST_P(ParserMemory, ARefusedAllocationFailsTheReadingOrLeavesItWhole) {
    const QByteArray bytes(kDocument);
    // The reference reading is taken with the real allocator, before anything is wrapped.
    const Outcome whole = read(bytes);
    ASSERT_FALSE(whole.failed);
    // vNF is the only 15.25 in the document and is printed with four decimals, so finding it shows
    // that the reference reached the totals.
    ASSERT_TRUE(whole.document.contains(QStringLiteral("15.2500")));
    // Every allocation of the parse is refused in turn, until a parse needs no more than were allowed.
    int refusedRuns = 0;
    // The upper bound only keeps the loop finite; the normal way out is the break below.
    for (long at = 1; at < 100000; ++at) {
        Outcome o;
        bool refused = false;
        {
            // The allocator lives in its own block, so the real functions are back before the
            // results are compared.
            FailingAllocator allocator(at, GetParam().mode);
            o = read(bytes);
            refused = FailingAllocator::failed();
        }
        // No refusal means the parse made fewer than `at` allocations. If it needs 40, runs 1 to
        // 40 each meet a refusal and run 41 ends the loop with refusedRuns at 40.
        if (!refused)
            break;
        ++refusedRuns;
        // Failing is an accepted answer to a refusal. A reading that reports success must match
        // the reference in full, so a silently shortened list is caught here.
        if (!o.failed) {
            EXPECT_EQ(o.document.toStdString(), whole.document.toStdString()) << "allocation " << at << " refused";
        }
    }
    // Guards against an empty pass: if the parser did not go through the wrapped functions, the
    // first run would see no refusal and the loop would end with refusedRuns at 0.
    EXPECT_GT(refusedRuns, 10);
}

INSTANTIATE_TEST_SUITE_P(Exhaustion, ParserMemory,
                         ::testing::Values(ExhaustionCase{"memoryRunsOut", FailingAllocator::Mode::FromThereOn},
                                           ExhaustionCase{"oneAllocationRefused", FailingAllocator::Mode::ThatOneOnly}),
                         [](const auto& info) { return std::string(info.param.name); });
