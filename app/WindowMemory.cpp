/*
 * Keeps the main window's place and the grids' column widths in one INI file between runs. Each
 * function opens the file anew, so the file is the only state they share, and a save is written
 * out when its local QSettings object is destroyed.
 */
#include "app/WindowMemory.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>

namespace windowmemory {

namespace {

const QString kGeometry = QStringLiteral("window/geometry");

QString columnsKey(const QString& grid) {
    return QStringLiteral("columns/") + grid;
}

} // namespace

QString path() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("vexilo/window.ini"));
}

void saveGeometry(const QWidget& window) {
    QSettings settings(path(), QSettings::IniFormat);
    settings.setValue(kGeometry, window.saveGeometry());
}

bool restoreGeometry(QWidget& window) {
    const QSettings settings(path(), QSettings::IniFormat);
    const QByteArray geometry = settings.value(kGeometry).toByteArray();
    if (geometry.isEmpty())
        return false;
    // Taken before the restore, which changes the window at once, so that a place whose centre
    // lies on no present screen can be undone.
    const QRect before = window.geometry();
    if (!window.restoreGeometry(geometry))
        return false;
    // A place on a screen that is gone: back to the window's own.
    if (!QGuiApplication::screenAt(window.frameGeometry().center())) {
        window.setGeometry(before);
        return false;
    }
    return true;
}

// Stores the widths as one text: columns 0 and 3 at 120 and 80 become "0:120,3:80". An empty map
// removes the grid's entry.
void saveColumnWidths(const QString& grid, const std::map<int, int>& widths) {
    QSettings settings(path(), QSettings::IniFormat);
    QStringList list;
    for (const auto& [column, width] : widths)
        list << QStringLiteral("%1:%2").arg(column).arg(width);
    if (list.isEmpty())
        settings.remove(columnsKey(grid));
    else
        settings.setValue(columnsKey(grid), list.join(QLatin1Char(',')));
}

// Skips each pair that is malformed or out of range and keeps the rest: "0:120,3:5,x:90" gives
// just column 0 at 120, since 5 is below the minimum of 8 and x is no number. A missing entry
// gives an empty map.
std::map<int, int> columnWidths(const QString& grid) {
    const QSettings settings(path(), QSettings::IniFormat);
    std::map<int, int> widths;
    for (const QString& pair :
         settings.value(columnsKey(grid)).toString().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool columnOk = false, widthOk = false;
        const int column = pair.section(QLatin1Char(':'), 0, 0).toInt(&columnOk);
        const int width = pair.section(QLatin1Char(':'), 1, 1).toInt(&widthOk);
        if (columnOk && widthOk && column >= 0 && column < 100 && width >= 8 && width <= 2000)
            widths[column] = width;
    }
    return widths;
}

// Removes the geometry and every grid's widths together, as they share the file.
void forget() {
    QFile::remove(path());
}

} // namespace windowmemory
