#pragma once

#include <QChar>
#include <QString>

// Fixed-width number texts and character rewriting used by the grids and the period texts.
// Texts are UTF-16; positions count from 1. None of these read the regional settings.

QString Replicate(const QString& pString, int xWidth);
QString Right(const QString& pString, int xWidth);
QString PadL(const QString& sString, int iLength, QChar cChar);
QString StrZero(long double xValue, int xWidth, int xDecimals);
QString BuscaTroca(const QString& Text, const QString& Busca, const QString& Troca);
