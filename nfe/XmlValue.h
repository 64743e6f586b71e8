#pragma once

#include "util/Amount.h"
#include "util/DateTime.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>

// Conversions of the texts read from an NF-e XML document. The texts arrive as UTF-8 bytes,
// already trimmed where the reader trims them.
namespace xmlvalue {

// Every character that is not 0-9 is dropped; nothing left or outside the 32-bit range gives 0.
std::int32_t toInteger(QByteArrayView text);

// Both "." and "," are decimal separators; when more than one occurs, all but the last are dropped.
// The result uses "." (empty when the text is empty).
QByteArray normaliseDecimal(QByteArrayView text);

// Decimal rule above, rounded to four decimals; text that is not a number gives 0; a number beyond
// the range of Amount throws AmountOverflow naming it.
Amount toAmount(QByteArrayView text);

// Decimal rule above without the zero default: empty text or text that is not a number throws
// NFeError with the conversion message.
double toRealStrict(QByteArrayView text);

// The authorisation date-time rules of the layout; empty text and the zero forms give 0; text that
// cannot be converted throws NFeError with the conversion message. The zone offset is dropped.
TDateTime toDateTime(QByteArrayView text);

// The conversion messages.
QString notAFloatMessage(const QString& text);
QString notADateTimeMessage(const QString& text);

} // namespace xmlvalue
