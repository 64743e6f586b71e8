#pragma once

#include <QString>

#include <map>

class QWidget;

// What a user arranged in the window (its size and place, the column widths they chose), kept in
// the user's own settings (the user's configuration folder, never the installation's Conf.ini) and
// given back the next time the window opens.
namespace windowmemory {

// The file of the user's settings: vexilo/window.ini in the user's configuration folder.
QString path();
// Saves the window's size and place.
void saveGeometry(const QWidget& window);
// Gives the window its saved size and place; false when nothing was saved or it no longer fits a
// screen (the window then keeps its own).
bool restoreGeometry(QWidget& window);
// The column widths the user chose in the grid named `grid`, by column.
void saveColumnWidths(const QString& grid, const std::map<int, int>& widths);
std::map<int, int> columnWidths(const QString& grid);
// Forgets everything saved (tests; a user resetting the window).
void forget();

} // namespace windowmemory
