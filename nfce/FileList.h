#pragma once

#include <QString>
#include <QStringList>

// The file list of the NFC-e page: the normal files of a folder whose names match the mask
// ("*.xml", without regard to case), sorted by name case-insensitively.
class FileList {
public:
    QString Mask = QStringLiteral("*.xml");
    // Points the list at a folder and reads it; throws VexiloError when the text names
    // no folder (the list then keeps what it had).
    void SetDirectory(const QString& folder);
    const QString& Directory() const { return m_directory; }
    void Update(); // reads the folder again

    const QStringList& Items() const { return m_items; } // file names, sorted
    int Count() const { return static_cast<int>(m_items.size()); }
    QString FullPath(int index) const;
    int ItemIndex = -1;

private:
    QString m_directory;
    QStringList m_items;
};
