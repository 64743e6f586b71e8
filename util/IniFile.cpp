#include "util/IniFile.h"

#include "util/Cp1252.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

namespace {

std::function<void()>& commitHook() {
    static std::function<void()> hook;
    return hook;
}

QStringList readLines(const QString& path, bool* exists = nullptr) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (exists)
            *exists = false;
        return {};
    }
    if (exists)
        *exists = true;
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const QString text = cp1252::decodeUtf8OrCp1252(bytes);
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Section name of a "[name]" line, or a null string.
QString sectionOf(const QString& line) {
    const QString t = line.trimmed();
    if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
        return t.mid(1, t.size() - 2).trimmed();
    return QString();
}

bool keyMatches(const QString& line, const QString& key, QString* value) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    if (line.left(eq).trimmed().compare(key.trimmed(), Qt::CaseInsensitive) != 0)
        return false;
    if (value) {
        QString v = line.mid(eq + 1).trimmed();
        if (v.size() >= 2 && ((v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"'))) ||
                              (v.startsWith(QLatin1Char('\'')) && v.endsWith(QLatin1Char('\'')))))
            v = v.mid(1, v.size() - 2);
        *value = v;
    }
    return true;
}

} // namespace

IniWriteError::IniWriteError(const QString& path) : VexiloError(QStringLiteral("Unable to write to %1").arg(path)) {}

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

void IniFile::setBeforeCommitHook(std::function<void()> hook) {
    commitHook() = std::move(hook);
}

QString IniFile::ReadString(const QString& section, const QString& key) const {
    const QStringList lines = readLines(m_path);
    bool inSection = false;
    for (const QString& line : lines) {
        const QString sec = sectionOf(line);
        if (!sec.isNull()) {
            inSection = sec.compare(section.trimmed(), Qt::CaseInsensitive) == 0;
            continue;
        }
        QString value;
        if (inSection && keyMatches(line, key, &value))
            return value.left(MaxValueLength);
    }
    return QString();
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value) const {
    QStringList lines = readLines(m_path);
    const QString entry = key + QLatin1Char('=') + value;
    qsizetype sectionStart = -1, sectionEnd = -1; // [start, end) of the section's lines after its header
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString sec = sectionOf(lines[i]);
        if (sec.isNull())
            continue;
        if (sectionStart >= 0) {
            sectionEnd = i;
            break;
        }
        if (sec.compare(section.trimmed(), Qt::CaseInsensitive) == 0)
            sectionStart = i + 1;
    }
    if (sectionStart >= 0 && sectionEnd < 0)
        sectionEnd = lines.size();

    if (sectionStart < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QString());
        lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        lines.append(entry);
    } else {
        bool replaced = false;
        for (qsizetype i = sectionStart; i < sectionEnd; ++i) {
            if (keyMatches(lines[i], key, nullptr)) {
                lines[i] = entry;
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            // after the section's last non-blank line
            qsizetype at = sectionEnd;
            while (at > sectionStart && lines[at - 1].trimmed().isEmpty())
                --at;
            lines.insert(at, entry);
        }
    }

    QByteArray bytes;
    for (const QString& l : lines) {
        bytes += l.toUtf8();
        bytes += "\r\n";
    }
    QSaveFile out(m_path);
    if (!out.open(QIODevice::WriteOnly))
        throw IniWriteError(m_path);
    if (out.write(bytes) != bytes.size())
        throw IniWriteError(m_path);
    if (commitHook())
        commitHook()();
    if (!out.commit())
        throw IniWriteError(m_path);
}
