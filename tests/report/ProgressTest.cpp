// Progress of long work: the meter's pacing and estimate, its text, and the folder scan's reports.
#include "util/Progress.h"
#include "tests/nfce/NfceTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace nfcetest;

namespace {

// Reports of a stage are in order: 0 first, never going back, the total last.
void expectInOrderTo100(const std::vector<ProgressInfo>& reports, const QString& stage, std::int64_t total) {
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front().done, 0);
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].stage, stage);
        EXPECT_EQ(reports[i].total, total);
        if (i > 0) {
            EXPECT_GT(reports[i].done, reports[i - 1].done) << "report " << i;
        }
    }
    EXPECT_EQ(reports.back().done, total);
    EXPECT_EQ(reports.back().percent(), 100);
}

} // namespace

TEST(ProgressMeter, ReportsTheStartAtMostOncePerIntervalAndTheEnd) {
    std::int64_t now = 1000;
    std::vector<ProgressInfo> reports;
    ProgressMeter meter([&](const ProgressInfo& p) { reports.push_back(p); }, [&] { return now; }, 100);
    meter.start(QStringLiteral("lendo"), 10);
    for (int done = 1; done <= 10; ++done) {
        now += 30; // each item takes 30 ms
        meter.advance(done);
    }
    meter.finish(); // already reported at 10 of 10: nothing more
    expectInOrderTo100(reports, QStringLiteral("lendo"), 10);
    // 0 at the start, then 4 (120 ms), 8 (240 ms), and 10.
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[1].done, 4);
    EXPECT_EQ(reports[1].msLeft, 180); // 6 more at 30 ms each
    EXPECT_EQ(reports[2].done, 8);
    EXPECT_EQ(reports[2].msLeft, 60);
    EXPECT_EQ(reports[3].msLeft, 0);
    EXPECT_EQ(reports[0].msLeft, -1); // nothing done yet: unknown
}

TEST(ProgressMeter, StoppedStageReportsNothingMoreAndEmptyStageIsComplete) {
    std::vector<ProgressInfo> reports;
    ProgressMeter meter([&](const ProgressInfo& p) { reports.push_back(p); });
    meter.start(QStringLiteral("a"), 5);
    meter.stop();
    meter.advance(5);
    meter.finish();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].done, 0);

    reports.clear();
    meter.start(QStringLiteral("b"), 0);
    meter.finish();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].percent(), 100);
}

TEST(ProgressText, DoneOfTotalWithThousandsPointsAndTimeLeft) {
    struct Case {
        std::int64_t done, total, msLeft;
        const char* text;
    };
    const Case cases[] = {
        {1234, 3000, 42000, "1.234 de 3.000 (41%) - restam 0:42"},
        {1, 7200, 3723000, "1 de 7.200 (0%) - restam 1:02:03"},
        {0, 30000, -1, "0 de 30.000 (0%)"},
        {3000, 3000, 0, "3.000 de 3.000 (100%)"},
        {0, 0, -1, "0 de 0 (100%)"},
        {5, 10, 1, "5 de 10 (50%) - restam 0:01"}, // a part of a second left shows as one second
    };
    for (const Case& c : cases) {
        const ProgressInfo info{QStringLiteral("x"), c.done, c.total, c.msLeft};
        EXPECT_EQ(progressText(info), QString::fromUtf8(c.text)) << c.text;
    }
}

TEST(ScanProgress, EveryFileOfTheFolderUpTo100PercentInOrder) {
    PageFixture f;
    Folder folder;
    for (int n = 1; n <= 7; ++n) {
        Doc d;
        d.nNF = n;
        d.items = {Item("5102", "10.00")};
        d.vProd = d.vNF = QStringLiteral("10.00");
        folder.write(QStringLiteral("doc%1.xml").arg(n), nfceXml(d));
    }
    f.page.input.ScanThreads = 2;
    f.scan(folder.path());
    expectInOrderTo100(f.host.ProgressReports(), QStringLiteral("Aguarde, alimentando tabela"), 7);
}

TEST(ScanProgress, EmptyFolderIsCompleteAtOnce) {
    PageFixture f;
    Folder folder;
    f.scan(folder.path());
    const auto& reports = f.host.ProgressReports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().total, 0);
    EXPECT_EQ(reports.back().percent(), 100);
}

// The terminal's progress line never reaches the last column: the stage gives way first, then the
// time left, then the line is cut.
TEST(ProgressLine, FitsTheTerminalsWidth) {
    const ProgressInfo info{QStringLiteral("Comparando LIVRO DE SAÍDA x XML"), 1234, 20000, 42000};
    const QString whole = QStringLiteral("Comparando LIVRO DE SAÍDA x XML: 1.234 de 20.000 (6%) - restam 0:42");
    EXPECT_EQ(progressLine(info, 120), whole);
    EXPECT_EQ(progressLine(info, static_cast<int>(whole.size()) + 1), whole);
    for (const int columns : {80, 60, 50, 40, 30, 20, 10, 1}) {
        const QString line = progressLine(info, columns);
        EXPECT_LE(line.size(), std::max(columns - 1, 1)) << columns << ": " << line.toStdString();
        EXPECT_FALSE(line.isEmpty()) << columns;
    }
    EXPECT_EQ(progressLine(info, 50), QStringLiteral("Comparando L…: 1.234 de 20.000 (6%) - restam 0:42"));
    EXPECT_EQ(progressLine(info, 40), QStringLiteral("1.234 de 20.000 (6%)"));
    EXPECT_EQ(progressLine(info, 10), QStringLiteral("1.234 de "));
}
