/*
 * Writes the command's text to the standard streams and prepares values for messages. Lines and
 * messages are escaped first and then given their LF by one shared function, while the progress
 * line is drawn directly. `g_progressShown` ties the two together: an unfinished progress line
 * sets it, and the next message erases that line before printing.
 */
#include "tools/cli/CliOutput.h"

#include "nfce/TextGrid.h"
#include "util/Csv.h"
#include "util/SaveFile.h"
#include "util/TextEscape.h"

#include <cstdio>

// The one platform-specific place of the command: standard streams in binary mode on Windows, so
// that the lines end with LF alone.
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#define VEXILO_ISATTY _isatty
#define VEXILO_FILENO _fileno
#else
#include <sys/ioctl.h>
#include <unistd.h>
#define VEXILO_ISATTY isatty
#define VEXILO_FILENO fileno
#endif

namespace cli {

// Call before the first output: a line written earlier in text mode would end with CR LF on
// Windows.
void prepareStreams() {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
}

namespace {
// The LF is added after the callers have escaped the text, so for `out` it is the only raw line
// break.
void write(std::FILE* stream, const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}
} // namespace

void out(const QString& line) {
    write(stdout, textescape::escapeControls(line));
}

void outText(const QString& text) {
    write(stdout, textescape::escapeControlsKeepingLines(text));
}

namespace {
bool g_progressShown = false; // a progress line stands on standard error, without its line end

void clearProgress() {
    if (!g_progressShown)
        return;
    // Carriage return goes back to the first column and ESC [K erases from there to the end of the
    // line.
    std::fputs("\r\x1b[K", stderr);
    g_progressShown = false;
}
} // namespace

void err(const QString& line) {
    // Standard output is buffered, so it is flushed first to keep lines already printed ahead of
    // the message when both streams go to one place.
    std::fflush(stdout);
    clearProgress();
    write(stderr, textescape::escapeControlsKeepingLines(line));
    std::fflush(stderr);
}

bool stderrIsTerminal() {
    return VEXILO_ISATTY(VEXILO_FILENO(stderr)) != 0;
}

void progress(const ProgressInfo& info) {
    const QByteArray line = progressLine(info, terminalColumns()).toUtf8();
    std::fputs("\r\x1b[K", stderr);
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    g_progressShown = true;
    // A finished line is kept: it gets its line end and the flag drops, so the next message does
    // not erase it.
    if (info.done >= info.total) {
        std::fputc('\n', stderr);
        g_progressShown = false;
    }
    std::fflush(stderr);
}

namespace {
QStringList gridCells(const TextGrid& grid, int row) {
    QStringList cells;
    for (int c = 0; c < grid.ColCount(); ++c)
        cells.append(grid.Cells(c, row));
    return cells;
}
} // namespace

QString gridRow(const TextGrid& grid, int row) {
    return csv::record(gridCells(grid, row));
}

bool writeGrid(const TextGrid& grid, const QString& path, QString* error) {
    csv::Writer writer;
    for (int r = 0; r < grid.RowCount(); ++r)
        writer.add(gridCells(grid, r));
    return savefile::saveBytes(path, writer.bytes(), error);
}

QString oneLine(QString text) {
    // The pair goes first, so that "a\r\nb" becomes "a b" with one space and not two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

QString shown(const QString& value) {
    if (value.isEmpty())
        return QStringLiteral("\"\"");
    QString text;
    for (const QChar c : value) {
        // Covers the control ranges below 0x20 and 0x7F to 0x9F. ESC (0x1B) becomes "\x1B";
        // toUpper touches the digits only, so the "x" stays small.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || (c.unicode() >= 0x80 && c.unicode() < 0xA0))
            text += QStringLiteral("\\x") + QStringLiteral("%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            text += c;
    }
    return text;
}

int terminalColumns() {
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO info;
    // Both edges are inside the window: 0 to 119 gives 120 columns.
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
#else
    winsize size{};
    if (ioctl(fileno(stderr), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
#endif
    bool ok = false;
    // Reached when standard error is no terminal or gives no width. A COLUMNS that is unset, not a
    // number or not above zero gives 80.
    const int columns = qEnvironmentVariableIntValue("COLUMNS", &ok);
    return ok && columns > 0 ? columns : 80;
}

} // namespace cli
