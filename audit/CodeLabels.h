#pragma once

#include <QString>

// What a person reads for a finding's code: a short Portuguese label ("Número faltando" for "gap").
// Files and columns meant for programs keep the code itself; a new code gets its label here.
namespace audit {

// The label of `code`; the code itself when it has none.
QString codeLabel(const QString& code);

} // namespace audit
