#include "FileList.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

namespace {

// The mask's file names, without regard to case.
bool matchesMask(const QString& name, const QString& mask)
{
    if (mask == QLatin1String("*.xml"))
        return name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive);
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(mask),
                                QRegularExpression::CaseInsensitiveOption);
    return re.match(name).hasMatch();
}

// Names folded to lower case, compared by UTF-16 code unit; equal folded names keep the order of
// their original spelling.
bool nameLess(const QString& a, const QString& b)
{
    const QString la = a.toLower(), lb = b.toLower();
    const int c = QString::compare(la, lb, Qt::CaseSensitive);
    if (c != 0)
        return c < 0;
    return QString::compare(a, b, Qt::CaseSensitive) < 0;
}

} // namespace

void FileList::SetDirectory(const QString& folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        throw std::runtime_error("Invalid directory");
    m_directory = folder;
    Update();
}

void FileList::Update()
{
    QStringList items;
    if (!m_directory.isEmpty()) {
        QDirIterator it(m_directory, QDir::Files | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            it.next();
            const QString name = it.fileName();
            if (name.startsWith(QLatin1Char('.')) || !matchesMask(name, Mask))
                continue;
            items.append(name);
        }
    }
    std::sort(items.begin(), items.end(), nameLess);
    m_items = items;
    ItemIndex = m_items.isEmpty() ? -1 : 0;
}

QString FileList::FullPath(int index) const
{
    if (index < 0 || index >= Count())
        return QString();
    return QDir(m_directory).filePath(m_items[index]);
}
