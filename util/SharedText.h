#pragma once

#include <QString>

// A folder of a month's documents repeats a few short texts in every document: the issuer's name
// and CNPJ, a CFOP, a CST. A list of tens of thousands of documents that keeps one copy of such a
// text per document spends megabytes on them.
namespace sharedtext {

// The text, sharing its data with an equal text met earlier on this thread (each thread keeps at
// most a few hundred texts of up to 64 characters; any other text is returned as it is).
QString shared(const QString& text);

} // namespace sharedtext
