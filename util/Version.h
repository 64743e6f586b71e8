#pragma once

#include <QString>

// The build digits of a program file: the four parts of its version joined with nothing between
// them (1.0.1.3 gives "1013"). Where the platform has no version resource, the version the build
// gives the program is used; "1000" when there is none. Never fails.
QString GetVersion(const QString& sFileName);

// The four-part version text a build was given ("1.0.0.0"), turned into build digits; "1000" when
// the text is not four numbers.
QString buildDigitsOf(const QString& dottedVersion);

// The caption's version text: full stops inserted at positions 2, 4 and 6 in turn ("1013" gives
// "1.0.1.3", "10012" gives "1.0.0.12").
QString dottedBuildDigits(const QString& vBuildApp);
