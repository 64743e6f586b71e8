/*
 * Saves a report in the formats asked for and creates the application object able to draw them.
 */
#include "tools/cli/CliReports.h"

#include "report/PdfReport.h"
#include "report/XlsxReport.h"
#include "tools/cli/CliOutput.h"

#include <QGuiApplication>

#include <cstring>

namespace cli {

// The two files are independent: when the spreadsheet fails the PDF is still tried, and each
// failure gets its own message.
bool writeReports(const report::Report& report, const ReportFiles& files) {
    bool ok = true;
    QString error;
    if (!files.xlsx.isEmpty() && !report::saveXlsx(report, files.xlsx, &error)) {
        err(error);
        ok = false;
    }
    if (!files.pdf.isEmpty() && !report::savePdf(report, files.pdf, &error)) {
        err(error);
        ok = false;
    }
    return ok;
}

QCoreApplication* makeApplication(int& argc, char** argv) {
    bool pdf = false;
    // Only the exact word counts, at any place after the program name.
    for (int i = 1; i < argc; ++i)
        pdf = pdf || std::strcmp(argv[i], "--pdf") == 0;
    if (!pdf)
        return new QCoreApplication(argc, argv);
#ifndef _WIN32
    // Text is laid out with the fonts of the platform; without a display that is the offscreen one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    // The platform variable is read during this construction, so it is set above. The caller owns
    // the object and must keep `argc` and `argv` alive as long as it.
    return new QGuiApplication(argc, argv);
}

} // namespace cli
