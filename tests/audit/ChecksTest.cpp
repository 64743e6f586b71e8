// The checks of one document on its own content: access key, arithmetic, state.
#include "audit/Checks.h"
#include "audit/CodeLabels.h"
#include "audit/Finding.h"
#include "nfe/NFe.h"
#include "util/Regional.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace audit;

namespace {

// A consistent NFC-e: key 35 2603 11222333000181 65 001 000000001 1 10000001 3, one item of 10.00.
TNFe consistentDocument() {
    // The starting point of most tests: all values agree, so a test that changes one of them knows
    // which finding to expect. The items, the product total, the note total and the payment are
    // all 10.00, and the parts of the key repeat the fields set below.
    TNFe nfe;
    // The ID carries the prefix "NFe" before the 44 digits, while the protocol key further down is
    // the digits alone. Tests that change the key derive one from the other with mid(3).
    nfe.infNFe.ID = QStringLiteral("NFe35260311222333000181650010000000011100000013");
    nfe.infNFe.Versao = 4.0;
    nfe.Ide.cUF = 35;
    nfe.Ide.cNF = 10000001;
    nfe.Ide.mod = 65;
    nfe.Ide.serie = 1;
    nfe.Ide.nNF = 1;
    nfe.Ide.dhEmi = dt::fromQDateTime(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
    nfe.Ide.tpEmis = 1;
    nfe.Ide.tpAmb = 1;
    nfe.Ide.cDV = 3;
    nfe.Emit.CNPJCPF = QStringLiteral("11222333000181");
    nfe.Det.New().Prod.vProd = Amount::fromUnits(10);
    nfe.Total.ICMSTot.vProd = Amount::fromUnits(10);
    nfe.Total.ICMSTot.vNF = Amount::fromUnits(10);
    nfe.pag.presente = true;
    // The pair is the payment type and the amount paid.
    nfe.pag.detPag.push_back({1, Amount::fromUnits(10)});
    nfe.procNFe.chNFe = QStringLiteral("35260311222333000181650010000000011100000013");
    nfe.procNFe.cStat = 100;
    return nfe;
}

// The checks take the document and also the summary that documentOf derives from it, so the
// summary is built first.
std::vector<Finding> findingsOf(const TNFe& nfe) {
    return checks::documentFindings(nfe, checks::documentOf(nfe, QStringLiteral("f.xml")));
}

// Keeps order and duplicates, so comparing with an expected list also checks how many findings
// there are and in which order.
QStringList codesOf(const std::vector<Finding>& findings) {
    QStringList out;
    for (const Finding& f : findings)
        out << f.code;
    return out;
}

class ChecksTest : public ::testing::Test {
protected:
    // Sets the regional format before each test, so the result does not depend on what an earlier
    // test left in this shared setting.
    void SetUp() override { regional::set(RegionalSettings::brazilianPortuguese()); }
};

} // namespace

TEST_F(ChecksTest, CheckDigitOfKnownKeys) {
    struct Case {
        const char* key;
        int digit;
    };
    const Case cases[] = {
        {"35260312345678000195650010000003981821644520", 0}, // written by the demo generator
        {"35260312345678000195650010000003991825146041", 1},
        {"42170108897094000155550010000000051201601010", 0}, // real documents of others
        {"35150300822602000124550010009923461099234656", 6},
        {"43180906929383000163550010000000261000010301", 1},
        {"29181033657677000156650010001654399001654398", 8}, // sum rest 0 or 1: digit 0 is not it
    };
    for (const Case& c : cases) {
        const QString key = QString::fromLatin1(c.key);
        ASSERT_TRUE(checks::isAccessKey(key)) << c.key;
        // The function gets the first 43 digits and must work out the 44th, which it does not see.
        EXPECT_EQ(checks::accessKeyCheckDigit(QStringView(key).left(43)), c.digit) << c.key;
    }
    // Remainders of 0 and 1 (11 - r gives 11 or 10) both give the digit 0.
    int zeroes = 0;
    for (int n = 0; n < 200; ++n) {
        const QString k43 = QStringLiteral("3526031122233300018165001%1110000001").arg(n, 9, 10, QLatin1Char('0'));
        // Weights run from 2 to 9 starting at the last digit and then begin again at 2. For the
        // first 43 digits of the key in consistentDocument the sum is 338, the remainder by 11 is
        // 8, and 11 - 8 gives the check digit 3.
        int weight = 2, sum = 0;
        for (qsizetype i = k43.size() - 1; i >= 0; --i) {
            sum += (k43[i].unicode() - u'0') * weight;
            weight = weight == 9 ? 2 : weight + 1;
        }
        if (sum % 11 < 2) {
            EXPECT_EQ(checks::accessKeyCheckDigit(k43), 0) << k43.toStdString();
            ++zeroes;
        }
    }
    // Without a single hit the loop would have checked nothing, so at least one is required.
    EXPECT_GT(zeroes, 0);
    // The first string is one digit short. The second has the right length but ends in a letter,
    // so both length and content matter.
    EXPECT_FALSE(checks::isAccessKey(QStringLiteral("3526031122233300018165001000000001110000001")));
    EXPECT_FALSE(checks::isAccessKey(QStringLiteral("3526031122233300018165001000000001110000001X")));
}

TEST_F(ChecksTest, AConsistentDocumentHasNoFinding) {
    // The baseline for the tests below: with no findings here, whatever they report comes from
    // their own change.
    EXPECT_EQ(codesOf(findingsOf(consistentDocument())), QStringList());
}

// Each field of the key against the document: one finding naming the field.
TEST_F(ChecksTest, KeyMismatchNamesTheField) {
    // Each change is a lambda without captures, which converts to a plain function pointer. The
    // field is the text that the message must contain.
    struct Case {
        const char* name;
        void (*change)(TNFe&);
        const char* field;
    };
    const Case cases[] = {
        {"cUF", [](TNFe& n) { n.Ide.cUF = 41; }, "UF (cUF)"},
        {"month of issue", [](TNFe& n) { n.Ide.dhEmi = dt::fromQDate(QDate(2026, 4, 1)); }, "ano e mês de emissão"},
        {"year of issue", [](TNFe& n) { n.Ide.dhEmi = dt::fromQDate(QDate(2025, 3, 1)); }, "ano e mês de emissão"},
        {"issuer", [](TNFe& n) { n.Emit.CNPJCPF = QStringLiteral("99888777000166"); }, "emitente"},
        {"model", [](TNFe& n) { n.Ide.mod = 59; }, "modelo (mod)"},
        {"series", [](TNFe& n) { n.Ide.serie = 2; }, "série (serie)"},
        {"number", [](TNFe& n) { n.Ide.nNF = 2; }, "número (nNF)"},
        {"emission type", [](TNFe& n) { n.Ide.tpEmis = 9; }, "tipo de emissão (tpEmis)"},
        {"numeric code", [](TNFe& n) { n.Ide.cNF = 10000002; }, "código numérico (cNF)"},
        {"check digit field", [](TNFe& n) { n.Ide.cDV = 4; }, "dígito verificador (cDV)"},
        {"protocol key",
         [](TNFe& n) { n.procNFe.chNFe = QStringLiteral("35260311222333000181650010000000021100000029"); },
         "chave do protocolo (chNFe)"},
    };
    for (const Case& c : cases) {
        TNFe nfe = consistentDocument();
        // The key stays as it was while one field moves away from it. The exception is the
        // protocol case, which replaces the other copy of the key.
        c.change(nfe);
        const std::vector<Finding> found = findingsOf(nfe);
        // Requires exactly one finding, which also makes found[0] valid below.
        ASSERT_EQ(codesOf(found), QStringList{QStringLiteral("key-mismatch")}) << c.name;
        EXPECT_TRUE(found[0].message.contains(QString::fromUtf8(c.field)))
            << c.name << ": " << found[0].message.toStdString();
        EXPECT_EQ(found[0].severity, Severity::Error);
    }
}

TEST_F(ChecksTest, AbsentFieldsAreNotComparedAndACpfIssuerIsPadded) {
    TNFe nfe = consistentDocument();
    // These fields use -1 for absent and the date uses 0. Read as real values they would all
    // disagree with the key, so the check must skip them.
    nfe.Ide.cUF = nfe.Ide.cNF = nfe.Ide.tpEmis = nfe.Ide.cDV = -1;
    nfe.Ide.dhEmi = 0;
    EXPECT_EQ(codesOf(findingsOf(nfe)), QStringList());

    // An issuer with a CPF: the key holds it with three zeros in front.
    nfe = consistentDocument();
    // The key has 14 places for the issuer and a CPF has 11 digits, so 12345678901 is held as
    // 00012345678901. The other issuer changes the weighted sum to 449, with remainder 9, so the
    // check digit becomes 2 and cDV must follow.
    nfe.infNFe.ID = QStringLiteral("NFe35260300012345678901650010000000011100000012");
    nfe.procNFe.chNFe = nfe.infNFe.ID.mid(3);
    nfe.Ide.cDV = 2;
    nfe.Emit.CNPJCPF = QStringLiteral("12345678901");
    EXPECT_EQ(codesOf(findingsOf(nfe)), QStringList());
}

TEST_F(ChecksTest, BrokenKeys) {
    TNFe nfe = consistentDocument();
    // The last digit is 4 where the other 43 give 3. The protocol key and cDV are changed to
    // match, so the wrong digit is the only fault and no key-mismatch is reported with it.
    nfe.infNFe.ID = QStringLiteral("NFe35260311222333000181650010000000011100000014");
    nfe.procNFe.chNFe = nfe.infNFe.ID.mid(3);
    nfe.Ide.cDV = 4;
    std::vector<Finding> found = findingsOf(nfe);
    ASSERT_EQ(codesOf(found), QStringList{QStringLiteral("key-check-digit")});
    EXPECT_EQ(found[0].message, QStringLiteral("Dígito verificador da chave de acesso errado: 4, o certo é 3."));

    // One digit is missing. The protocol key and cDV still hold the earlier values, yet one
    // finding is expected: a key without 44 digits is not compared field by field.
    nfe.infNFe.ID = QStringLiteral("NFe3526031122233300018165001000000001110000001");
    found = findingsOf(nfe);
    ASSERT_EQ(codesOf(found), QStringList{QStringLiteral("key-check-digit")});
    EXPECT_TRUE(found[0].message.contains(QStringLiteral("não tem 44 dígitos")));
}

// Each arithmetic fault, and sums that do add up.
TEST_F(ChecksTest, Totals) {
    struct Case {
        const char* name;
        void (*change)(TNFe&);
        // The codes expected, in the order in which they are reported. An empty list means that
        // the sums agree.
        std::vector<const char*> codes;
    };
    // Raw amounts have four decimals: 100100 is 10.01 and is reported, while 100049 is 10.0049,
    // less than half a cent away from 10.00, and is accepted. A change to the note total alone
    // gives two findings, because both the sum of its terms and the payment are compared with it.
    const Case cases[] = {
        {"item values", [](TNFe& n) { n.Det.Items(0).Prod.vProd = Amount::fromRaw(100100); }, {"items-total"}},
        {"less than half a cent off", [](TNFe& n) { n.Det.Items(0).Prod.vProd = Amount::fromRaw(100049); }, {}},
        {"item discounts", [](TNFe& n) { n.Det.Items(0).Prod.vDesc = Amount::fromUnits(1); }, {"discount-total"}},
        {"discount on both sides",
         [](TNFe& n) {
             // A discount has to appear in four places to be consistent: on the item, in the
             // discount total, in the note total (10 - 1 = 9) and in the payment.
             n.Det.Items(0).Prod.vDesc = Amount::fromUnits(1);
             n.Total.ICMSTot.vDesc = Amount::fromUnits(1);
             n.Total.ICMSTot.vNF = Amount::fromUnits(9);
             n.pag.detPag[0].vPag = Amount::fromUnits(9);
         },
         {}},
        {"note total", [](TNFe& n) { n.Total.ICMSTot.vNF = Amount::fromRaw(100100); }, {"note-total", "payment-total"}},
        {"every term of the note total",
         [](TNFe& n) {
             // Each term is non-zero, so leaving one out or giving it the wrong sign changes the
             // result. Here 10 - 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9 + 10 makes 63; the exempted
             // ICMS is the one that is subtracted, and the services come from the separate ISSQN
             // totals.
             TICMSTot& t = n.Total.ICMSTot;
             t.vICMSDeson = Amount::fromUnits(1); // -
             t.vST = Amount::fromUnits(2);
             t.vFCPST = Amount::fromUnits(3);
             t.vFrete = Amount::fromUnits(4);
             t.vSeg = Amount::fromUnits(5);
             t.vOutro = Amount::fromUnits(6);
             t.vII = Amount::fromUnits(7);
             t.vIPI = Amount::fromUnits(8);
             t.vIPIDevol = Amount::fromUnits(9);
             n.Total.ISSQNtot.vServ = Amount::fromUnits(10);
             t.vNF = Amount::fromUnits(10 - 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9 + 10);
             // The payment follows the new total, otherwise payment-total would be reported as
             // well.
             n.pag.detPag[0].vPag = t.vNF;
         },
         {}},
        {"taxes outside the formula", [](TNFe& n) { n.Total.ICMSTot.vICMS = Amount::fromUnits(3); }, {}},
        {"payment short", [](TNFe& n) { n.pag.detPag[0].vPag = Amount::fromUnits(9); }, {"payment-total"}},
        {"change given back",
         [](TNFe& n) {
             // Change is subtracted before the comparison: 20 paid less 10 given back is the 10 of
             // the note.
             n.pag.detPag[0].vPag = Amount::fromUnits(20);
             n.pag.vTroco = Amount::fromUnits(10);
         },
         {}},
        {"two payments",
         [](TNFe& n) {
             n.pag.detPag[0].vPag = Amount::fromUnits(4);
             n.pag.detPag.push_back({3, Amount::fromUnits(6)});
         },
         {}},
        {"no payment group", [](TNFe& n) { n.pag = TPag(); }, {}},
        {"declared without payment (tPag 90)",
         [](TNFe& n) {
             // The amount is zero while the note total stays 10. Type 90 declares that there is no
             // payment, so the difference must not be reported.
             n.pag.detPag[0] = {90, Amount()};
         },
         {}},
    };
    for (const Case& c : cases) {
        TNFe nfe = consistentDocument();
        c.change(nfe);
        QStringList codes;
        for (const char* code : c.codes)
            codes << QString::fromLatin1(code);
        EXPECT_EQ(codesOf(findingsOf(nfe)), codes) << c.name;
    }
}

TEST_F(ChecksTest, EnvironmentAndModel) {
    TNFe nfe = consistentDocument();
    // The environment is not part of the key, so this one field can change without touching
    // anything else.
    nfe.Ide.tpAmb = 2;
    EXPECT_EQ(codesOf(findingsOf(nfe)), QStringList{QStringLiteral("test-environment")});

    nfe = consistentDocument();
    // The model is part of the key, so the check digit changes too: 5 in place of 6 under weight 8
    // lowers the sum from 338 to 330, which leaves remainder 0 and digit 0. All four fields must
    // move together to leave model-55 as the only finding.
    nfe.infNFe.ID = QStringLiteral("NFe35260311222333000181550010000000011100000010");
    nfe.procNFe.chNFe = nfe.infNFe.ID.mid(3);
    nfe.Ide.mod = 55;
    nfe.Ide.cDV = 0;
    EXPECT_EQ(codesOf(findingsOf(nfe)), QStringList{QStringLiteral("model-55")});
}

TEST_F(ChecksTest, StateOfProtocolAndEmission) {
    struct Case {
        // The status decides first. The emission type makes a difference where there is no status:
        // 0 with type 9 is still pending, 0 with type 1 is not authorised. A rejection such as 539
        // is not pending even with type 9.
        int status, tpEmis;
        DocumentState state;
    };
    const Case cases[] = {
        {100, 1, DocumentState::Authorised},    {150, 9, DocumentState::Authorised},
        {101, 1, DocumentState::Cancelled},     {151, 1, DocumentState::Cancelled},
        {155, 1, DocumentState::Cancelled},     {110, 1, DocumentState::Denied},
        {301, 1, DocumentState::Denied},        {302, 1, DocumentState::Denied},
        {303, 1, DocumentState::Denied},        {0, 9, DocumentState::OfflinePending},
        {0, 1, DocumentState::NotAuthorised},   {204, 1, DocumentState::NotAuthorised},
        {539, 9, DocumentState::NotAuthorised},
    };
    for (const Case& c : cases)
        EXPECT_EQ(checks::stateOf(c.status, c.tpEmis), c.state) << c.status << " " << c.tpEmis;
}

// What the audit keeps of a document comes from the document, or from its key where it is silent.
TEST_F(ChecksTest, DocumentFieldsFromTheKeyWhenAbsent) {
    TNFe nfe = consistentDocument();
    // Model and series use -1 for absent, while the number uses 0 and the issuer an empty text.
    // The key then supplies 65, 001 read as 1, 000000001 read as 1, and the CNPJ.
    nfe.Ide.mod = nfe.Ide.serie = -1;
    nfe.Ide.nNF = 0;
    nfe.Emit.CNPJCPF.clear();
    const AuditDocument d = checks::documentOf(nfe, QStringLiteral("x.xml"));
    EXPECT_EQ(d.key, QStringLiteral("35260311222333000181650010000000011100000013"));
    EXPECT_EQ(d.cnpj, QStringLiteral("11222333000181"));
    EXPECT_EQ(d.model, 65);
    EXPECT_EQ(d.series, 1);
    EXPECT_EQ(d.number, 1);
    // The full date and time come from the document, since the key holds just the year and month.
    EXPECT_EQ(d.issued, QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
    EXPECT_EQ(d.state, DocumentState::Authorised);
    EXPECT_EQ(d.file, QStringLiteral("x.xml"));
}

// Every code has its own Portuguese label for people; an unknown code is shown as it is.
TEST(CodeLabels, EveryCodeHasItsOwnLabel) {
    int count = 0;
    const CodeInfo* all = codes(&count);
    ASSERT_GT(count, 0);
    QStringList labels;
    for (int i = 0; i < count; ++i) {
        const QString code = QString::fromLatin1(all[i].code);
        const QString label = codeLabel(code);
        // codeLabel returns an unknown code unchanged, so a label equal to its code means that the
        // entry is missing.
        EXPECT_NE(label, code) << all[i].code << " has no label";
        // A hyphen without a space looks like a raw code such as "items-total". A real label may
        // contain a hyphen if it also has spaces.
        EXPECT_FALSE(label.contains(QLatin1Char('-')) && !label.contains(QLatin1Char(' '))) << all[i].code;
        // Labels must differ from each other, or people could not tell two kinds of finding apart.
        EXPECT_FALSE(labels.contains(label)) << all[i].code << ": the label of another code";
        labels << label;
    }
    EXPECT_EQ(codeLabel(QStringLiteral("gap")), QStringLiteral("Número faltando"));
    EXPECT_EQ(codeLabel(QStringLiteral("pos-cancelled-document-authorised")),
              QStringLiteral("Cancelada no caixa, autorizada"));
    EXPECT_EQ(codeLabel(QStringLiteral("new-code")), QStringLiteral("new-code"));
}
