// Real events, voided ranges and documents written by others (the shared fixtures), read by the
// audit's file reader.
#include "audit/FileAudit.h"
#include "audit/FolderAudit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace audit;

namespace {

// The folder is fixed when the tests are built. The macro has to be a plain string literal, as
// QStringLiteral takes nothing else, and the names used below are relative to it.
const QString kShared = QStringLiteral(VEXILO_SHARED_FIXTURES);

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: it must
// be used in the body of the test itself, before the first fixture is read. Only events_other is
// looked for; where it exists, the other folders are expected too, and a file absent from them is
// a failure and not a skip.
#define REQUIRE_SHARED_FIXTURES()                                                                                      \
    if (!QFileInfo(kShared + QStringLiteral("/events_other")).isDir())                                                 \
    GTEST_SKIP() << "shared fixtures not found under " << kShared.toStdString()

// The relative name serves both to open the file and as the name given to the reader. The function
// returns a value, so it cannot use ASSERT_TRUE: a file that does not open marks the test as
// failed, and the reader then gets an empty text.
ReadFile readShared(const QString& relative) {
    QFile f(kShared + QLatin1Char('/') + relative);
    if (!f.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "cannot open " << relative.toStdString();
    return readXmlFile(f.readAll(), relative);
}

} // namespace

// Each row is one file holding one event in a different wrapping, and the reader must reach the
// same fields whatever the outer element is.
TEST(SharedFixturesAudit, Events) {
    REQUIRE_SHARED_FIXTURES();
    struct Case {
        const char* file;
        const char* key;
        int type;
        // Three separate facts: a return may be present and still register nothing, as in the last
        // row (true, true, false), so registered cannot be derived from ret.
        bool request, ret, registered;
    };
    const Case cases[] = {
        // procEventoNFe: request and registered return
        {"events_other/Brunomm__br_nfe__event_cancel.xml", "42170108897094000155550010000000051201601010", 110111, true,
         true, true},
        // retEnvEvento inside a SOAP envelope: a registered NFC-e cancellation, return only
        {"events_other/OCA__l10n-brazil__nfce_cancelamento.xml", "33230807984267003800650040000000321935136447", 110111,
         false, true, true},
        // retEnvEvento: return only
        {"events_other/nfephp-org__nfephp__11101284613439000180550010000004881093997017-retEvento.xml",
         "11101284613439000180550010000004881093997017", 110111, false, true, true},
        // envEvento: a cancellation request alone
        {"events_other/Unimake__Uninfe__canc1101103511031029073900013955001000000001105112804101-ped-eve.xml",
         "35110310290739000139550010000000011051128041", 110111, true, false, false},
        // evento: a correction letter request alone
        {"events_other/akretion__nfelib__35180803102452000172550010000476051695511860-01-cce.xml",
         "35180803102452000172550010000476051695511860", 110110, true, false, false},
        // procEventoNFe of a correction letter whose return (cStat 999) registers nothing
        {"events_other/Engenere__BrazilFiscalReport__xml_cce_1.xml", nullptr, 110110, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const ReadFile r = readShared(QString::fromLatin1(c.file));
        EXPECT_EQ(r.kind, ReadFile::Kind::Content);
        // An event names the key of a document but is not one; counting it as a document would
        // make the audit report a note whose XML was not in the folder.
        EXPECT_TRUE(r.documents.empty());
        // Must stop the test here when the count is wrong, since the next line takes the first
        // element.
        ASSERT_EQ(r.events.size(), 1u);
        const ReadEvent& e = r.events[0];
        // A row with a null key leaves the key unchecked, and QString::fromLatin1 of null would
        // only compare with an empty string.
        if (c.key) {
            EXPECT_EQ(e.key, QString::fromLatin1(c.key));
        }
        EXPECT_EQ(e.type, c.type);
        EXPECT_EQ(e.hasRequest, c.request);
        EXPECT_EQ(e.hasReturn, c.ret);
        EXPECT_EQ(e.registered(), c.registered);
        // Depends on the type alone: the envEvento row (110111, not registered) is still a
        // cancellation, while the correction letters (110110) are not.
        EXPECT_EQ(e.isCancellation(), c.type == 110111);
    }
    // A SOAP answer with several events of one document (correction letters and a cancellation).
    const ReadFile many = readShared(QStringLiteral("events_other/Brunomm__br_nfe__success_many_with_cancel.xml"));
    ASSERT_EQ(many.events.size(), 3u);
    // Both conditions count, since a cancellation that was only requested cancels nothing. The two
    // correction letters add 0 and the registered cancellation adds 1.
    int cancellations = 0;
    for (const ReadEvent& e : many.events)
        cancellations += e.isCancellation() && e.registered() ? 1 : 0;
    EXPECT_EQ(cancellations, 1);
}

// Checks that the numbers of a voided range come out as integers and the CNPJ as text, which keeps
// its leading zero (07984267003800).
TEST(SharedFixturesAudit, VoidedRanges) {
    REQUIRE_SHARED_FIXTURES();
    struct Case {
        const char* file;
        const char* cnpj;
        // Both ends belong to the range: 35 to 35 voids one number, 234 to 235 voids two.
        int model, series, from, to;
        bool registered;
    };
    const Case cases[] = {
        {"events_other/OCA__l10n-brazil__nfce_inutilizacao.xml", "07984267003800", 65, 4, 35, 35, true},
        {"events_other/nfephp-org__sped-nfe__res_inut.xml", "58716523000119", 55, 2, 234, 235, true},
        {"events_other/Unimake__Uninfe__41080676472349000430550010000001041671821888-ped-inu.xml", "76472349000430", 55,
         1, 101, 101, false},
        {"events_other/akretion__nfelib__41080676472349000430550010000001041671821888-ped-inu.xml", "76472349000430",
         55, 1, 101, 101, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const ReadFile r = readShared(QString::fromLatin1(c.file));
        EXPECT_EQ(r.kind, ReadFile::Kind::Content);
        ASSERT_EQ(r.voided.size(), 1u);
        const ReadVoided& v = r.voided[0];
        EXPECT_EQ(v.cnpj, QString::fromLatin1(c.cnpj));
        EXPECT_EQ(v.model, c.model);
        EXPECT_EQ(v.series, c.series);
        EXPECT_EQ(v.from, c.from);
        EXPECT_EQ(v.to, c.to);
        // The last two rows carry the same range from two sources and are requests without an
        // answer, so the range is read but not registered.
        EXPECT_EQ(v.registered(), c.registered);
    }
}

TEST(SharedFixturesAudit, Documents) {
    REQUIRE_SHARED_FIXTURES();
    // An authorised NFC-e with its protocol.
    const ReadFile proc = readShared(QStringLiteral("nfce_xml/nfephp-org__sped-da__NFCeHom2.xml"));
    ASSERT_EQ(proc.documents.size(), 1u);
    const AuditDocument& d = proc.documents[0].document;
    EXPECT_EQ(d.model, 65);
    EXPECT_EQ(d.tpAmb, 2);
    EXPECT_TRUE(d.issued.isValid());
    // An access key has 44 digits; the length shows that the key was taken without the "NFe"
    // prefix, which would make it 47.
    EXPECT_EQ(d.key.size(), 44);

    // A batch of three documents (models 55 and 65) without protocols.
    const ReadFile batch = readShared(QStringLiteral("encodings/Unimake__Uninfe__NFe_Com_Todas_Tags.xml"));
    EXPECT_EQ(batch.kind, ReadFile::Kind::Content);
    // Each document of the batch must come out on its own, and the lack of a protocol must not
    // drop it.
    EXPECT_EQ(batch.documents.size(), 3u);

    // Other fiscal documents and service answers hold none of the three kinds.
    for (const char* other :
         {"events_other/Engenere__BrazilFiscalReport__mdf-e_test_2.xml",
          "events_other/Engenere__BrazilFiscalReport__nfse_test_minimal.xml",
          "events_other/Brunomm__br_nfe__sync_success.xml", "encodings/Unimake__Uninfe__MFE_CFe-sat-ret.xml"}) {
        const ReadFile r = readShared(QString::fromLatin1(other));
        // Neither is not the same as Unreadable: these files parse well and are simply of no
        // interest to the audit, so they must not turn into read errors.
        EXPECT_EQ(r.kind, ReadFile::Kind::Neither) << other;
    }
}

// Every folder of the shared fixtures audits without a crash, and every file is accounted for.
TEST(SharedFixturesAudit, EveryFolderAudits) {
    REQUIRE_SHARED_FIXTURES();
    // Each direct subfolder is audited by itself, so that a failure names the folder and one
    // folder's documents do not mix with another's.
    for (const QString& folder : QDir(kShared).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        SCOPED_TRACE(folder.toStdString());
        AuditOptions o;
        o.folder = QDir(kShared).filePath(folder);
        const AuditResult r = runAudit(o);
        int xml = 0;
        // Counts by the rule of the intake: the extension in either case, no names starting with a
        // dot. Only the top level is listed here while the audit also enters subfolders and ZIP
        // files, so the equality below needs fixture folders that are flat and hold no ZIP with
        // XML members.
        for (const QString& name : QDir(o.folder).entryList(QDir::Files))
            xml += name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive) && !name.startsWith(QLatin1Char('.'));
        EXPECT_EQ(r.counts.files, xml);
        // The four states exclude each other and leave no document out; a new state has to be
        // added to this sum.
        EXPECT_EQ(r.counts.authorised + r.counts.cancelled + r.counts.denied + r.counts.pending, r.counts.documents);
        // In the same way each finding has exactly one severity.
        EXPECT_EQ(r.counts.errors + r.counts.warnings + r.counts.infos, static_cast<int>(r.findings.size()));
    }
}
