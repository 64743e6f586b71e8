#pragma once

#include <QString>

// Texts from files, documents and databases (file names, keys, terminal names, messages) shown on a
// terminal or written to a log: a control character there could move the cursor, retitle the
// window, clear the screen or start a fake line.
namespace textescape {

// The text with every control character (C0, DEL, C1) and the Unicode line and paragraph
// separators written as an escape: "\n", "\r", "\t", "\x1B", "\u2028" ... Other text unchanged.
QString escapeControls(const QString& text);
// The same, line feeds kept (a text of several lines, such as a usage text).
QString escapeControlsKeepingLines(const QString& text);

} // namespace textescape
