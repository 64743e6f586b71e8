/*
 * Produces the build digits of a program and the dotted text made from them. On Windows GetVersion
 * reads the file's version resource; elsewhere it ignores the file name and hands the build's
 * version text to buildDigitsOf. Both give "1000" when a step fails.
 */
#include "util/Version.h"

#include <QStringList>

#ifdef Q_OS_WIN
#include <vector>
#include <windows.h>
#endif

#ifndef VEXILO_VERSION
#define VEXILO_VERSION ""
#endif

QString buildDigitsOf(const QString& dottedVersion) {
    const QStringList parts = dottedVersion.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return QStringLiteral("1000");
    QString out;
    for (const QString& p : parts) {
        bool ok = false;
        const uint v = p.toUInt(&ok);
        // A part must fit in 16 bits, the size of each part in a Windows version resource.
        if (!ok || v > 0xFFFF)
            return QStringLiteral("1000");
        out += QString::number(v);
    }
    return out;
}

QString GetVersion(const QString& sFileName) {
#ifdef Q_OS_WIN
    const std::wstring name = sFileName.toStdWString();
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(name.c_str(), &handle);
    if (size == 0)
        return QStringLiteral("1000");
    std::vector<char> buffer(size);
    if (!GetFileVersionInfoW(name.c_str(), 0, size, buffer.data()))
        return QStringLiteral("1000");
    VS_FIXEDFILEINFO* info = nullptr;
    UINT len = 0;
    // The pointer received leads into the buffer, so it is valid only as long as the buffer lives.
    if (!VerQueryValueW(buffer.data(), L"\\", reinterpret_cast<void**>(&info), &len) || !info)
        return QStringLiteral("1000");
    // Each 32-bit field holds two parts, the high word first: 0x00010000 and 0x00010003 give
    // "1013".
    return QString::number(HIWORD(info->dwFileVersionMS)) + QString::number(LOWORD(info->dwFileVersionMS)) +
           QString::number(HIWORD(info->dwFileVersionLS)) + QString::number(LOWORD(info->dwFileVersionLS));
#else
    Q_UNUSED(sFileName);
    return buildDigitsOf(QStringLiteral(VEXILO_VERSION));
#endif
}

QString dottedBuildDigits(const QString& vBuildApp) {
    QString s = vBuildApp;
    for (int pos : {2, 4, 6}) {
        const qsizetype at = pos - 1; // 1-based position
        // A text too short for a position gets the point at its end, so "1" gives "1...".
        if (at >= s.size())
            s.append(QLatin1Char('.'));
        else
            s.insert(at, QLatin1Char('.'));
    }
    return s;
}
