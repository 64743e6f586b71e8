#pragma once

#include "util/Error.h"

#include <QString>

#include <functional>

// Raised when a value cannot be written: "Unable to write to <path>".
class IniWriteError : public VexiloError {
public:
    explicit IniWriteError(const QString& path);
};

// The settings file Conf.ini: sections in square brackets, "key=value" lines. Section and key
// names compare without regard to case. Nothing is cached: every read opens the file, every write
// rewrites it before returning. A write goes to a temporary file beside it that replaces the old
// one only when complete, so a crash or a full disk leaves the old file or the new one.
class IniFile {
public:
    static constexpr int MaxValueLength = 2047;

    explicit IniFile(QString path);
    const QString& path() const { return m_path; }

    // The value, or the empty string when the file, section or key is missing; at most 2047
    // characters come back.
    QString ReadString(const QString& section, const QString& key) const;
    // Creates the file, the section or the key when missing; replaces an existing value.
    // Throws IniWriteError when the file cannot be written.
    void WriteString(const QString& section, const QString& key, const QString& value) const;

    // Test seam: called after the new content is written to the temporary file and before it
    // replaces the old file; a throw from it abandons the write.
    static void setBeforeCommitHook(std::function<void()> hook);

private:
    QString m_path;
};
