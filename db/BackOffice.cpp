/*
 * Compares two registrations by their digits alone, so 12.345-6 equals 123456 and two texts
 * without digits are equal, and creates the Firebird point-of-sale reader.
 */
#include "db/BackOffice.h"

#include "db/FbPosBook.h"

namespace db {

namespace {

QString digitsOf(const QString& text) {
    QString out;
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out += c;
    return out;
}

} // namespace

bool sameIssuer(const QString& registration, const QString& issuer) {
    return digitsOf(registration) == digitsOf(issuer);
}

std::unique_ptr<PosBook> makePosBook() {
    return std::make_unique<FbPosBook>();
}

} // namespace db
