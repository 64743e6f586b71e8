#pragma once

#include <QStringList>

// vexilo-cli audit FOLDER [--from DD/MM/YYYY --to DD/MM/YYYY] [--terminal NAME|all] [--efd FILE] [--out DIR]: the
// process exit status.
int auditCommand(const QStringList& args);
