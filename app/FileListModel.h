#pragma once

#include "nfce/FileList.h"

#include <QStringListModel>

// The file list's model: the file names of the page's FileList, refreshed when they change.
class FileListModel : public QStringListModel {
    Q_OBJECT
public:
    FileListModel(const FileList& list, QObject* parent = nullptr);
    void refresh();

private:
    const FileList& m_list;
};
