#pragma once

#include <QString>
#include <QStringList>

class NfcePage;
class TextGrid;

// Output of the headless command: UTF-8 lines ended by LF, on standard output or error.
namespace cli {

void prepareStreams();
void out(const QString& line);
void err(const QString& line);

// A grid row's cells joined by ";".
QString gridRow(const TextGrid& grid, int row);
// Writes rows 0 to the last of a grid to a file (UTF-8, LF); false with `error` set on failure.
bool writeGrid(const TextGrid& grid, const QString& path, QString* error);
// A message as one line: line breaks become spaces.
QString oneLine(QString text);

} // namespace cli
