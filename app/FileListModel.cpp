/*
 * Compares before copying, so an unchanged list causes no model reset and views keep their
 * selection.
 */
#include "app/FileListModel.h"

FileListModel::FileListModel(const FileList& list, QObject* parent) : QStringListModel(parent), m_list(list) {
    refresh();
}

void FileListModel::refresh() {
    if (stringList() != m_list.Items())
        setStringList(m_list.Items());
}
