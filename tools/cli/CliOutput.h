#pragma once

#include "util/Progress.h"

#include <QString>
#include <QStringList>

class NfcePage;
class TextGrid;

// Output of the headless command: UTF-8 lines ended by LF, on standard output or error. Control
// characters of the texts printed (file names, keys, terminal names, messages) are shown escaped
// ("\x1B", "\n"): a line on standard output is one record, whatever its texts hold.
namespace cli {

void prepareStreams();
// One line: every control character escaped, line breaks included.
void out(const QString& line);
// A text of several lines (the help): control characters other than line feeds escaped.
void outText(const QString& text);
// A message (of one or several lines): control characters other than line feeds escaped.
void err(const QString& line);
// True when standard error is a terminal (a person watches it): only then is progress shown.
bool stderrIsTerminal();
// The progress line on standard error ("stage: 1.234 de 3.000 (41%) - restam 0:42"), rewritten in
// place and ended at 100%, cut to the terminal's width; a message on standard error clears it first.
void progress(const ProgressInfo& info);

// A grid row's cells joined by ";", each as the CSV files write it (util/Csv).
QString gridRow(const TextGrid& grid, int row);
// Writes rows 0 to the last of a grid to a CSV file (UTF-8 with a byte-order mark, ";", CR LF);
// false with `error` set on failure.
bool writeGrid(const TextGrid& grid, const QString& path, QString* error);
// A message as one line: line breaks become spaces.
QString oneLine(QString text);
// A value typed by the user as a message shows it: control characters escaped ("\\x1B"), an empty
// value as "".
QString shown(const QString& value);
// The columns of the terminal on standard error (COLUMNS, or 80, when that is not known).
int terminalColumns();

} // namespace cli
