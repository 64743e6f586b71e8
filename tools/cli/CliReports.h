#pragma once

#include <QString>

class QCoreApplication;

namespace report {
struct Report;
}

namespace cli {

// The spreadsheet and PDF files a command was asked for.
struct ReportFiles {
    QString xlsx, pdf;
    bool any() const { return !xlsx.isEmpty() || !pdf.isEmpty(); }
};

// Writes the asked-for files; a failure goes to standard error. False when any failed.
bool writeReports(const report::Report& report, const ReportFiles& files);

// The application object of the command: with --pdf among the arguments one that can draw text
// (on the offscreen platform when there is no display), else a plain one.
QCoreApplication* makeApplication(int& argc, char** argv);

} // namespace cli
