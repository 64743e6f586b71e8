/*
 * Builds fixed-width texts by adding fill characters on the left and keeping the rightmost ones,
 * and replaces single characters in a text.
 */
#include "util/CPS.h"

#include <cmath>
#include <cstdio>

QString Replicate(const QString& pString, int xWidth) {
    if (xWidth <= 0)
        return {};
    return pString.repeated(xWidth);
}

QString Right(const QString& pString, int xWidth) {
    if (xWidth <= 0)
        return {};
    if (xWidth >= pString.size())
        return pString;
    return pString.right(xWidth);
}

// A text longer than iLength loses its left end: 12345 at length 3 gives 345.
QString PadL(const QString& sString, int iLength, QChar cChar) {
    return Right(Replicate(QString(cChar), iLength) + sString, iLength);
}

QString StrZero(long double xValue, int xWidth, int xDecimals) {
    if (xDecimals < 0)
        xDecimals = 0;
    char buf[128];
    std::snprintf(buf, sizeof buf, "%*.*Lf", xWidth < 0 ? 0 : (xWidth > 100 ? 100 : xWidth), xDecimals, xValue);
    // The blanks printf pads with are dropped so that zeros can take their place: 7.5 with width 6
    // and 2 decimals gives 007.50.
    const QString text = QString::fromLatin1(buf).trimmed();
    return Right(Replicate(QStringLiteral("0"), xWidth) + text, xWidth);
}

QString BuscaTroca(const QString& Text, const QString& Busca, const QString& Troca) {
    QString work = Text;
    const qsizetype n = Text.size();
    for (qsizetype i = 0; i < n; ++i) {
        // Only a Busca of exactly one character can match. The size test is needed because an
        // empty Troca shortens work.
        if (i < work.size() && QStringView(work).mid(i, 1) == Busca) {
            work.remove(i, 1);
            work.insert(i, Troca);
        }
    }
    return work;
}
