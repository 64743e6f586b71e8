#pragma once

#include "tools/cli/CliReports.h"

#include <QDate>
#include <QString>
#include <QStringList>

class HeadlessHost;
class TDM;
class NfcePage;

// The two commands' shared pieces around the NFC-e page.
namespace cli {

// Messages the window would show go to standard error, one line each, with the file they concern.
void printMessages(HeadlessHost& host, const NfcePage& page);
// The named labels as "name=value" lines, in the order given.
void printLabels(NfcePage& page, const QStringList& names);
// Shows the page's progress on standard error when that is a terminal; the host keeps no record
// of status updates and progress reports.
void showProgress(HeadlessHost& host);
// Start-up from the settings file: on failure "::: ERRO 001 :::" and the cause the window shows
// below it, one line each, on standard error, and false.
bool connectFromConfIni(TDM& dm);

} // namespace cli

struct ReconcileOptions {
    QString terminal, folder, out;
    QDate from, to; // checked: both valid, from not after to
    cli::ReportFiles reports;
};

// The reconciliation run on the installation of the settings file; the process exit status.
int reconcile(const ReconcileOptions& options);
