#include "nfce/FileList.h"

#include "util/Error.h"

#include <QDir>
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
    nativefile::Path native;
};

// Names folded to lower case, compared by UTF-16 code unit; equal folded names keep the order of
// their original spelling (and two spellings shown alike, the order of their stored names).
bool nameLess(const SortKey& a, const SortKey& b) {
    const int c = QString::compare(a.folded, b.folded, Qt::CaseSensitive);
    if (c != 0)
        return c < 0;
    const int d = QString::compare(a.name, b.name, Qt::CaseSensitive);
    if (d != 0)
        return d < 0;
    return a.native < b.native;
}

} // namespace

void FileList::SetDirectory(const QString& folder) {
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        throw VexiloError(
            QStringLiteral("A pasta \"%1\" não existe ou não é uma pasta: escolha a pasta das NFC-e.").arg(folder));
    m_directory = folder;
    m_nativeDirectory = nativefile::fromText(folder);
    Update();
}

void FileList::Update() {
    std::vector<SortKey> keys;
    if (!m_directory.isEmpty()) {
        // Names are matched and sorted as shown; every entry keeps the name the system stores,
        // so that a name that is not valid text is still read.
        for (nativefile::FolderEntry& e :
             nativefile::listFiles(m_directory).value_or(std::vector<nativefile::FolderEntry>())) {
            if (e.text.startsWith(QLatin1Char('.')) || !matchesMask(e.text, Mask))
                continue;
            keys.push_back({e.text.toLower(), std::move(e.text), std::move(e.name)});
        }
    }
    std::sort(keys.begin(), keys.end(), nameLess);
    QStringList items;
    std::vector<nativefile::Path> names;
    items.reserve(static_cast<qsizetype>(keys.size()));
    names.reserve(keys.size());
    for (SortKey& k : keys) {
        items.append(std::move(k.name));
        names.push_back(std::move(k.native));
    }
    m_items = items;
    m_names = std::move(names);
    ItemIndex = m_items.isEmpty() ? -1 : 0;
}

QString FileList::FullPath(int index) const {
    if (index < 0 || index >= Count())
        return QString();
    return QDir(m_directory).filePath(m_items[index]);
}

nativefile::Path FileList::NativePath(int index) const {
    if (index < 0 || index >= Count())
        return nativefile::Path();
    return nativefile::join(m_nativeDirectory, m_names[static_cast<std::size_t>(index)]);
}
