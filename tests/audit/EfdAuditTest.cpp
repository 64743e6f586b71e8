// The folder held against the EFD file of its month: each finding planted once in a small month,
// nothing reported for the file written without discrepancies.
#include "audit/EfdAudit.h"
#include "audit/AuditReport.h"
#include "audit/FolderAudit.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Audits one small month in process, holds the result against a chosen EFD file and checks the
// findings and totals that come out of it. The work takes two steps in a fixed order: the folder
// audit produces a result, and the EFD comparison then completes that same result. A filter on the
// "efd-" prefix keeps the folder's own findings out of the comparisons. Three EFD inputs are used:
// one with planted discrepancies, one that agrees with the folder, and one that is no EFD at all.
const QString kFixtures = QStringLiteral(VEXILO_TEST_FIXTURES "/efd");

// The name is taken relative to the EFD fixtures folder and may contain a subfolder. One thread is
// enough for so small a month.
audit::AuditResult auditWith(const QString& efdFile) {
    audit::AuditOptions options;
    options.folder = kFixtures + QStringLiteral("/month");
    options.threads = 1;
    audit::AuditResult result = audit::runAudit(options);
    // Works on the result in place: it needs the documents the folder audit has read, and adds its
    // findings and the EFD totals to them.
    audit::auditAgainstEfd(result, kFixtures + QLatin1Char('/') + efdFile);
    return result;
}

// code -> "number@file" of the EFD findings.
std::multimap<QString, QString> efdFindings(const audit::AuditResult& r) {
    // A multimap because one code can occur several times. Entries with the same code keep the
    // order they were added in, which is the order of the findings, and comparing two multimaps
    // takes that order into account.
    std::multimap<QString, QString> out;
    for (const audit::Finding& f : r.findings)
        if (f.code.startsWith(QLatin1String("efd-")))
            out.emplace(f.code, f.numberText() + QLatin1Char('@') + f.file);
    return out;
}

} // namespace

TEST(EfdAudit, EachCodePlantedOnceAndNothingElse) {
    const audit::AuditResult r = auditWith(QStringLiteral("efd-com-achados.txt"));
    // The three efd-situation-differs entries must stay in the order 4, 6, 14: findings go by
    // number, not by EFD line (32, 13, 33). The part after "@" is the EFD file with its line. The
    // missing document has no line because the EFD does not book it, and findings about no
    // particular number have nothing before "@".
    const std::multimap<QString, QString> expected = {
        {QStringLiteral("efd-c190-differs"), QStringLiteral("8@efd-com-achados.txt:19")},
        {QStringLiteral("efd-c190-sum"), QStringLiteral("9@efd-com-achados.txt:20")},
        {QStringLiteral("efd-count"), QStringLiteral("@efd-com-achados.txt:37")},
        {QStringLiteral("efd-duplicate"), QStringLiteral("1@efd-com-achados.txt:28")},
        {QStringLiteral("efd-field-not-blank"), QStringLiteral("11@efd-com-achados.txt:24")},
        {QStringLiteral("efd-key-invalid"), QStringLiteral("10@efd-com-achados.txt:22")},
        {QStringLiteral("efd-missing-document"), QStringLiteral("5@efd-com-achados.txt")},
        {QStringLiteral("efd-period"), QStringLiteral("12@efd-com-achados.txt:26")},
        {QStringLiteral("efd-situation-differs"), QStringLiteral("4@efd-com-achados.txt:32")},  // denied, 02
        {QStringLiteral("efd-situation-differs"), QStringLiteral("6@efd-com-achados.txt:13")},  // authorised, 02
        {QStringLiteral("efd-situation-differs"), QStringLiteral("14@efd-com-achados.txt:33")}, // voided, 00
        {QStringLiteral("efd-unreadable"), QStringLiteral("@efd-com-achados.txt:8")},
        {QStringLiteral("efd-value-differs"), QStringLiteral("7@efd-com-achados.txt:14")},
        {QStringLiteral("efd-without-document"), QStringLiteral("20@efd-com-achados.txt:31")},
    };
    EXPECT_EQ(efdFindings(r), expected);
    for (const audit::Finding& f : r.findings) {
        if (f.code.startsWith(QLatin1String("efd-"))) {
            // Eight separators make nine fields, the same line layout as the folder's findings
            // have.
            EXPECT_EQ(audit::report::findingLine(f).count(QLatin1Char(';')), 8);
        }
    }

    // The missing document says the NF-e that references it; the value names field and both values.
    for (const audit::Finding& f : r.findings) {
        // These branches check only findings that are there; that each code is there at all was
        // settled by the comparison above.
        if (f.code == QLatin1String("efd-missing-document")) {
            EXPECT_TRUE(f.message.contains(QLatin1String("C113"))) << f.message.toStdString();
        } else if (f.code == QLatin1String("efd-value-differs")) {
            EXPECT_EQ(f.message, QStringLiteral("VL_DESC na EFD 1,00, vDesc na NFC-e 0,00."));
        } else if (f.code == QLatin1String("efd-situation-differs") && f.numberFrom == 14) {
            // Number 14 picks one of the three findings with this code. Its message gives the
            // whole voided range, 13–14, and the file that voids it.
            EXPECT_EQ(f.message, QStringLiteral("Escriturada com COD_SIT 00 (regular), mas o número está inutilizado "
                                                "(faixa 13–14, inut-013-014.xml)."));
        } else if (f.code == QLatin1String("efd-c190-sum")) {
            EXPECT_EQ(f.severity, audit::Severity::Error);
        }
    }
    // The flag tells a result that was held against an EFD from a plain folder audit. Of the 14
    // bookings, 10 are regular and 4 cancelled.
    EXPECT_TRUE(r.againstEfd);
    EXPECT_EQ(r.efd.c100, 14);
    EXPECT_EQ(r.efd.regular, 10);
    EXPECT_EQ(r.efd.cancelled, 4);
}

TEST(EfdAudit, FileWithoutDiscrepancyGivesNoEfdFinding) {
    const audit::AuditResult r = auditWith(QStringLiteral("efd-sem-achados.txt"));
    // Only codes with the "efd-" prefix are looked at, so findings about the folder itself do not
    // matter here.
    EXPECT_EQ(efdFindings(r), (std::multimap<QString, QString>{}));
    EXPECT_EQ(r.efd.c100, 11);
    EXPECT_EQ(r.efd.regular, 10);
    EXPECT_EQ(r.efd.cancelled, 1);
    // Each day has the folder's authorised documents and the EFD's regular bookings, equal here.
    ASSERT_FALSE(r.days.empty());
    // The assertion before the loop matters: with no days the loop would compare nothing and the
    // test would pass.
    for (const audit::DaySummary& d : r.days) {
        EXPECT_EQ(d.efd.count, d.authorised.count) << d.day.toString().toStdString();
        EXPECT_EQ(d.efd.total, d.authorised.total) << d.day.toString().toStdString();
    }
    EXPECT_EQ(audit::report::efdCountLines(r.efd).last(), QStringLiteral("EFD_VL_DOC=121,50"));
}

TEST(EfdAudit, AFileThatIsNotAnEfdIsOneFinding) {
    // Gives an XML document of the month in place of the EFD. The comparison does not throw; it
    // leaves a single finding with the bare file name and no line, and does not report the month's
    // documents one by one as missing from the EFD.
    const audit::AuditResult r = auditWith(QStringLiteral("month/nfce-001.xml"));
    const std::multimap<QString, QString> expected = {
        {QStringLiteral("efd-unreadable"), QStringLiteral("@nfce-001.xml")}};
    EXPECT_EQ(efdFindings(r), expected);
}
