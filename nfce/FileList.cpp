#include "nfce/FileList.h"

#include "util/Error.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The mask's file names, without regard to case.
bool matchesMask(const QString& name, const QString& mask) {
    if (mask == QLatin1String("*.xml"))
        return name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive);
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(mask),
                                QRegularExpression::CaseInsensitiveOption);
    return re.match(name).hasMatch();
}

// A name with its lower-case fold, made once per name rather than once per comparison.
struct SortKey {
    QString folded;
    QString name;
};

// Names folded to lower case, compared by UTF-16 code unit; equal folded names keep the order of
// their original spelling.
bool nameLess(const SortKey& a, const SortKey& b) {
    const int c = QString::compare(a.folded, b.folded, Qt::CaseSensitive);
    if (c != 0)
        return c < 0;
    return QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;
}

} // namespace

void FileList::SetDirectory(const QString& folder) {
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        throw VexiloError(QStringLiteral("Invalid directory"));
    m_directory = folder;
    Update();
}

void FileList::Update() {
    std::vector<SortKey> keys;
    if (!m_directory.isEmpty()) {
        QDirIterator it(m_directory, QDir::Files | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            it.next();
            const QString name = it.fileName();
            if (name.startsWith(QLatin1Char('.')) || !matchesMask(name, Mask))
                continue;
            keys.push_back({name.toLower(), name});
        }
    }
    std::sort(keys.begin(), keys.end(), nameLess);
    QStringList items;
    items.reserve(static_cast<qsizetype>(keys.size()));
    for (SortKey& k : keys)
        items.append(std::move(k.name));
    m_items = items;
    ItemIndex = m_items.isEmpty() ? -1 : 0;
}

QString FileList::FullPath(int index) const {
    if (index < 0 || index >= Count())
        return QString();
    return QDir(m_directory).filePath(m_items[index]);
}
