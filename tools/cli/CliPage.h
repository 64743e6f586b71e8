#pragma once

#include "tools/cli/CliReports.h"

#include <QString>
#include <QStringList>

class HeadlessHost;
class NfcePage;

// The two commands' shared pieces around the NFC-e page.
namespace cli {

// Messages the window would show go to standard error, one line each, with the file they concern.
void printMessages(HeadlessHost& host, const NfcePage& page);
// The named labels as "name=value" lines, in the order given.
void printLabels(NfcePage& page, const QStringList& names);
// Shows the page's progress on standard error when that is a terminal.
void showProgress(HeadlessHost& host);

} // namespace cli

struct ReconcileOptions {
    QString terminal, from, to, folder, out;
    cli::ReportFiles reports;
};

// The reconciliation run on the installation of the settings file; the process exit status.
int reconcile(const ReconcileOptions& options);
