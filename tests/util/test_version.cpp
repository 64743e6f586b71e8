/*
 * Checks the digits taken from a version text, then feeds them to dottedBuildDigits to get the
 * dotted form back.
 */
#include "util/Version.h"

#include <gtest/gtest.h>

TEST(Version, BuildDigitsAndTheirDottedForm) {
    const struct {
        const char* version;
        const char* digits;
        const char* dotted;
    } cases[] = {{"1.0.1.3", "1013", "1.0.1.3"},
                 {"1.0.0.12", "10012", "1.0.0.12"},
                 {"1.0.0.0", "1000", "1.0.0.0"},
                 {"", "1000", "1.0.0.0"},
                 {"1.2.3", "1000", "1.0.0.0"}};
    // Empty or three-part versions fall back to 1000, shown as 1.0.0.0.
    for (const auto& c : cases) {
        const QString digits = buildDigitsOf(QString::fromLatin1(c.version));
        EXPECT_EQ(digits, QString::fromLatin1(c.digits)) << c.version;
        EXPECT_EQ(dottedBuildDigits(digits), QString::fromLatin1(c.dotted)) << c.version;
    }
    // Even a path without a file yields some version text.
    EXPECT_FALSE(GetVersion(QStringLiteral("/no/such/file")).isEmpty());
}
