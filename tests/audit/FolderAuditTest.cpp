// The audit of the own month (tests/fixtures/audit/month; its README tells each case).
#include "audit/FolderAudit.h"
#include "util/Regional.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <tuple>

using namespace audit;

namespace {

// Calls the folder audit in process and checks the result it returns: findings, counts, series,
// documents and days, with the fixture month as the main input. Each test fills in the options,
// runs the audit and compares plain values, so the tests share no state apart from the regional
// settings, which the fixture class sets before each one. The later tests turn to how a run
// behaves: with a period, with several threads, with progress and cancelling, and with folders or
// files it cannot use.
const QString kMonth = QStringLiteral(VEXILO_TEST_FIXTURES "/audit/month");
const QString kIssuer = QStringLiteral("11222333000181");

// No period is set, so all days count, and the size limits keep their defaults. Zero threads
// leaves the number to the audit.
AuditOptions optionsFor(const QString& folder, int threads = 0) {
    AuditOptions o;
    o.folder = folder;
    o.threads = threads;
    return o;
}

// code, model, number text, file: what identifies a finding here.
using Seen = std::tuple<QString, int, QString, QString>;

// A multiset disregards the order but keeps repeats, so a finding reported twice fails the
// comparison just as a missing one does.
std::multiset<Seen> seen(const AuditResult& r) {
    std::multiset<Seen> out;
    for (const Finding& f : r.findings)
        out.emplace(f.code, f.model, f.numberText(), f.file);
    return out;
}

class FolderAuditTest : public ::testing::Test {
protected:
    // Dates in messages follow regional settings held for the whole process, such as the
    // 27/02/2026 expected further down, so they are set before each test and do not depend on the
    // machine.
    void SetUp() override { regional::set(RegionalSettings::brazilianPortuguese()); }
};

} // namespace

TEST_F(FolderAuditTest, EveryCaseOfTheMonthIsFoundOnce) {
    const AuditResult r = runAudit(optionsFor(kMonth));
    // Model -1 with an empty number stands for a file that yielded no document. The conflict over
    // number 10 is listed twice, once for each file, while the duplicate of 9 is one finding. The
    // gap at 7 has no file to name.
    const struct {
        const char* code;
        int model;
        const char* number;
        const char* file;
    } cases[] = {
        {"not-a-document", -1, "", "cadastro.xml"},
        {"unreadable", -1, "", "quebrado.xml"},
        {"model-55", 55, "1", "nfe-001-modelo55.xml"},
        {"cancelled", 65, "2", "nfce-002.xml"},
        {"cancelled", 65, "3", "nfce-003.xml"},
        {"event-not-registered", 65, "6", "eventos/pedido-canc-006.xml"},
        {"gap", 65, "7", ""},
        {"offline-pending", 65, "8", "nfce-008-offline.xml"},
        {"duplicate", 65, "9", "nfce-009.xml"},
        {"number-conflict", 65, "10", "nfce-010-a.xml"},
        {"number-conflict", 65, "10", "nfce-010-b.xml"},
        {"key-check-digit", 65, "11", "nfce-011-chave.xml"},
        {"items-total", 65, "12", "nfce-012-itens.xml"},
        {"discount-total", 65, "13", "nfce-013-desconto.xml"},
        {"note-total", 65, "14", "nfce-014-nota.xml"},
        {"payment-total", 65, "15", "nfce-015-pagamento.xml"},
        {"key-mismatch", 65, "16", "nfce-016-cnf.xml"},
        {"not-authorised", 65, "17", "nfce-017-sem-protocolo.xml"},
        {"denied", 65, "18", "nfce-018-denegada.xml"},
        {"cancelled", 65, "19", "nfce-019-cancelada.xml"},
        {"test-environment", 65, "20", "nfce-020-homologacao.xml"},
        {"voided-used", 65, "21", "nfce-021.xml"},
        {"void-not-registered", 65, "30", "inutilizacoes/pedido-inut-030.xml"},
        {"cancel-without-document", 65, "99", "eventos/canc-099.xml"},
    };
    std::multiset<Seen> expected;
    for (const auto& c : cases)
        expected.emplace(QString::fromLatin1(c.code), c.model, QString::fromLatin1(c.number),
                         QString::fromLatin1(c.file));
    EXPECT_EQ(seen(r), expected);
    EXPECT_FALSE(r.cancelled);

    // Each finding carries what identifies it, with the severity of its code.
    for (const Finding& f : r.findings) {
        EXPECT_EQ(f.severity, severityOf(f.code)) << f.code.toStdString();
        EXPECT_FALSE(f.message.isEmpty()) << f.code.toStdString();
        // Findings without a document carry neither issuer nor series, so only those with a model
        // are checked for them.
        if (f.model > 0) {
            EXPECT_EQ(f.cnpj, kIssuer) << f.code.toStdString();
            EXPECT_EQ(f.series, 1) << f.code.toStdString();
        }
    }
    // In the reports' order: issuer, model, series, number, code.
    EXPECT_TRUE(std::is_sorted(r.findings.begin(), r.findings.end(), findingLess));
}

TEST_F(FolderAuditTest, CountsAndSeries) {
    const AuditResult r = runAudit(optionsFor(kMonth));
    const AuditCounts& c = r.counts;
    EXPECT_EQ(c.files, 31); // 30 ".xml" files and the ".xml" member of the ZIP file
    // Each document has exactly one state: 15 + 3 + 1 + 2 = 21. The severities add up in the same
    // way, 12 + 4 + 8, to the 24 cases listed in the test before.
    EXPECT_EQ(c.documents, 21);
    EXPECT_EQ(c.authorised, 15);
    EXPECT_EQ(c.cancelled, 3);
    EXPECT_EQ(c.denied, 1);
    EXPECT_EQ(c.pending, 2);
    EXPECT_EQ(c.events, 4);
    EXPECT_EQ(c.voided, 3);
    EXPECT_EQ(c.errors, 12);
    EXPECT_EQ(c.warnings, 4);
    EXPECT_EQ(c.infos, 8);

    ASSERT_EQ(r.series.size(), 2u);
    // Series are ordered by model, so the single NF-e comes first.
    const SeriesSummary& nfe = r.series[0];
    EXPECT_EQ(std::tie(nfe.model, nfe.series, nfe.first, nfe.last, nfe.count, nfe.gaps, nfe.voided),
              std::make_tuple(55, 1, std::int64_t(1), std::int64_t(1), 1, std::int64_t(0), std::int64_t(0)));
    const SeriesSummary& nfce = r.series[1];
    EXPECT_EQ(nfce.cnpj, kIssuer);
    // The numbers 1 to 22 are all accounted for: 19 present, 1 gap (7) and 2 voided. The 20
    // documents of model 65 give only 19 because two of them share number 10, and number 21,
    // though voided, counts as present because a document uses it.
    EXPECT_EQ(std::tie(nfce.model, nfce.series, nfce.first, nfce.last, nfce.count, nfce.gaps, nfce.voided),
              std::make_tuple(65, 1, std::int64_t(1), std::int64_t(22), 19, std::int64_t(1), std::int64_t(2)));

    // The documents, once each, with their state.
    ASSERT_EQ(r.documents.size(), 21u);
    std::map<QString, DocumentState> states;
    for (const AuditDocument& d : r.documents)
        states[d.key] = d.state;
    EXPECT_EQ(states[QStringLiteral("35260311222333000181650010000000021100000029")], DocumentState::Cancelled);
    EXPECT_EQ(states[QStringLiteral("35260311222333000181650010000000031100000034")], DocumentState::Cancelled);
    // Number 6 stays authorised although a cancellation for it lies in the folder: that request
    // was not registered, which is the event-not-registered finding.
    EXPECT_EQ(states[QStringLiteral("35260311222333000181650010000000061100000060")], DocumentState::Authorised);
    EXPECT_EQ(states[QStringLiteral("35260311222333000181650010000000089100000087")], DocumentState::OfflinePending);
    EXPECT_EQ(states[QStringLiteral("35260311222333000181650010000000181100000185")], DocumentState::Denied);
}

// The summary per day, figure by figure.
TEST_F(FolderAuditTest, DaySummaryFigureByFigure) {
    struct Day {
        QDate day;
        int authorised;
        const char* authorisedTotal;
        int cancelled;
        const char* cancelledTotal;
        int pending;
        const char* pendingTotal;
    };
    // The columns add up to the counts of the whole folder: authorised 1 + 1 + 1 + 3 + 8 + 1 = 15,
    // cancelled 3 and pending 2. With the denied document, which is in no column, that makes 21.
    const Day expected[] = {
        {QDate(2026, 2, 27), 1, "5.55", 0, "0", 0, "0"},     // 22
        {QDate(2026, 3, 2), 1, "10.00", 1, "20.50", 0, "0"}, // 1; 2 cancelled by event
        {QDate(2026, 3, 3), 1, "5.50", 1, "7.25", 0, "0"},   // 6 (5.00 - 0.50 + 1.00 freight); 3 cancelled in the ZIP
        {QDate(2026, 3, 4), 3, "6.00", 0, "0", 1, "12.00"},  // 9, 10 twice (3 + 1 + 2); 8 offline
        // 11 (4.00), 12 (11.00), 13 (7.50), 14 (9.10), 15 (3.50), 16 (2.50), 20 (2.20), the NF-e (100.00);
        // 19 cancelled by its protocol; 17 without protocol; 18 denied is in no column
        {QDate(2026, 3, 5), 8, "139.80", 1, "4.40", 1, "1.75"},
        {QDate(2026, 3, 6), 1, "3.30", 0, "0", 0, "0"}, // 21
    };
    const AuditResult r = runAudit(optionsFor(kMonth));
    // Asserted first because the loop uses one index for both lists.
    ASSERT_EQ(r.days.size(), std::size(expected));
    for (std::size_t i = 0; i < r.days.size(); ++i) {
        const DaySummary& d = r.days[i];
        const Day& e = expected[i];
        SCOPED_TRACE(e.day.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(d.day, e.day);
        EXPECT_EQ(d.authorised.count, e.authorised);
        // The expected amounts are written as text and parsed, so they are compared as amounts and
        // no floating-point rounding comes in. The text has to be a valid amount, since the result
        // is dereferenced without a check.
        EXPECT_EQ(d.authorised.total, *Amount::parse(QString::fromLatin1(e.authorisedTotal)));
        EXPECT_EQ(d.cancelled.count, e.cancelled);
        EXPECT_EQ(d.cancelled.total, *Amount::parse(QString::fromLatin1(e.cancelledTotal)));
        EXPECT_EQ(d.pending.count, e.pending);
        EXPECT_EQ(d.pending.total, *Amount::parse(QString::fromLatin1(e.pendingTotal)));
    }
}

TEST_F(FolderAuditTest, APeriodLeavesOtherDaysOutOfTheSummary) {
    AuditOptions o = optionsFor(kMonth);
    o.from = QDate(2026, 3, 1);
    o.to = QDate(2026, 3, 31);
    const AuditResult r = runAudit(o);
    // One day fewer than the six of the whole month: 27/02 lies before the period.
    ASSERT_EQ(r.days.size(), 5u);
    EXPECT_EQ(r.days.front().day, QDate(2026, 3, 2));
    // The pointers refer into r.findings, so they hold only while r lives and its findings are not
    // changed.
    std::vector<const Finding*> outside;
    for (const Finding& f : r.findings)
        if (f.code == QLatin1String(code::kOutsidePeriod))
            outside.push_back(&f);
    ASSERT_EQ(outside.size(), 1u);
    EXPECT_EQ(outside[0]->file, QStringLiteral("fevereiro/nfce-022.xml"));
    EXPECT_EQ(outside[0]->message,
              QStringLiteral("Emitida em 27/02/2026, fora do período de 01/03/2026 a 31/03/2026."));
    EXPECT_EQ(r.counts.documents, 21); // the counts are the folder's
}

// All cores or one: the same answer, whatever order the files are read in.
TEST_F(FolderAuditTest, ThreadsDoNotChangeTheAnswer) {
    const AuditResult one = runAudit(optionsFor(kMonth, 1));
    const AuditResult four = runAudit(optionsFor(kMonth, 4));
    // Compared position by position, so the order has to be the same too. The messages are
    // included because they can name other files, and which one is named must not depend on which
    // thread finished first.
    ASSERT_EQ(one.findings.size(), four.findings.size());
    for (std::size_t i = 0; i < one.findings.size(); ++i) {
        EXPECT_EQ(one.findings[i].code, four.findings[i].code);
        EXPECT_EQ(one.findings[i].file, four.findings[i].file);
        EXPECT_EQ(one.findings[i].message, four.findings[i].message);
    }
    EXPECT_EQ(one.days.size(), four.days.size());
}

TEST_F(FolderAuditTest, ProgressCountsFilesAndCancelStops) {
    std::vector<std::pair<int, int>> reports;
    // The callback appends to a plain vector without a lock, so it relies on the reports coming
    // one at a time, even when several threads read.
    runAudit(optionsFor(kMonth), [&](int done, int total) { reports.emplace_back(done, total); });
    ASSERT_FALSE(reports.empty());
    // The total of 31 is reached differently from counts.files: here the ZIP counts as one file to
    // work through, there its member is counted instead.
    EXPECT_EQ(reports.front(), std::make_pair(0, 31)); // 30 ".xml" files and the ZIP file
    EXPECT_EQ(reports.back(), std::make_pair(31, 31));
    // A count may be reported again but must not go back.
    for (std::size_t i = 1; i < reports.size(); ++i)
        EXPECT_LE(reports[i - 1].first, reports[i].first);

    // The flag is set before the start, so the run has to notice it without finishing the folder.
    // The empty braces pass no progress callback, which the audit has to accept.
    std::atomic<bool> cancel{true};
    const AuditResult stopped = runAudit(optionsFor(kMonth), {}, &cancel);
    // The flag is what tells a stopped run from a folder without findings, since both come back
    // with an empty list.
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_TRUE(stopped.findings.empty());
}

TEST_F(FolderAuditTest, AFolderThatIsNoneIsRefused) {
    // A path to a file and an empty path both throw, while an existing folder with nothing in it
    // is a valid audit with zero files.
    EXPECT_THROW(runAudit(optionsFor(kMonth + QStringLiteral("/nfce-001.xml"))), AuditError);
    EXPECT_THROW(runAudit(optionsFor(QString())), AuditError);
    QTemporaryDir empty;
    const AuditResult r = runAudit(optionsFor(empty.path()));
    EXPECT_TRUE(r.findings.empty());
    EXPECT_EQ(r.counts.files, 0);
}

// Several documents one after the other in one file (not one XML document) are read as the NF-e
// reader reads them; a file larger than the limit is unreadable without being read.
TEST_F(FolderAuditTest, ConcatenatedDocumentsAndTheSizeLimit) {
    // Goes straight to the reader with bytes in memory. Two root elements after one declaration
    // are not well-formed XML as a whole, yet both documents must come out, in the order of the
    // text.
    const ReadFile two = readXmlFile(QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?>
<NFe><infNFe versao="4.00" Id="NFe35260311222333000181650010000000011100000013"><ide><nNF>1</nNF></ide></infNFe></NFe>
<NFe><infNFe versao="4.00" Id="NFe35260311222333000181650010000000021100000029"><ide><nNF>2</nNF></ide></infNFe></NFe>)"),
                                     QStringLiteral("dois.xml"));
    EXPECT_EQ(two.kind, ReadFile::Kind::Content);
    ASSERT_EQ(two.documents.size(), 2u);
    EXPECT_EQ(two.documents[1].document.number, 2);

    QTemporaryDir dir;
    QFile big(QDir(dir.path()).filePath(QStringLiteral("grande.xml")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // 2048 bytes against the limit of 1024 set below. The file is closed before the audit so that
    // its size on disk is already the full one.
    big.write(QByteArray(2048, ' '));
    big.close();
    AuditOptions o = optionsFor(dir.path());
    o.limits.maxXmlBytes = 1024;
    const AuditResult r = runAudit(o);
    ASSERT_EQ(r.findings.size(), 1u);
    EXPECT_EQ(r.findings[0].code, QStringLiteral("unreadable"));
    // Blanks alone are not a document either, so the code by itself would not show that the limit
    // was applied; the message tells that the size was the reason.
    EXPECT_TRUE(r.findings[0].message.contains(QStringLiteral("grande demais")));
}
