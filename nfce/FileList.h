#pragma once

#include "util/NativeFile.h"

#include <QString>
#include <QStringList>

#include <vector>

// The file list of the NFC-e page: the files of a folder whose names match the mask ("*.xml",
// without regard to case), sorted by name case-insensitively. Every entry that is not a folder is
// listed, also one whose name is not valid text in the system's encoding (shown as best it can
// be decoded) and one that is not a regular file (reading it says so).
class FileList {
public:
    QString Mask = QStringLiteral("*.xml");
    // Points the list at a folder and reads it; throws std::runtime_error when the text names
    // no folder (the list then keeps what it had).
    void SetDirectory(const QString& folder);
    const QString& Directory() const { return m_directory; }
    void Update(); // reads the folder again

    const QStringList& Items() const { return m_items; } // file names, sorted
    int Count() const { return static_cast<int>(m_items.size()); }
    // The file's path as text (shown to the user).
    QString FullPath(int index) const;
    // The file's path as the system names it (what is opened).
    nativefile::Path NativePath(int index) const;
    int ItemIndex = -1;

private:
    QString m_directory;
    nativefile::Path m_nativeDirectory;
    QStringList m_items;
    std::vector<nativefile::Path> m_names; // the stored name of each item
};
