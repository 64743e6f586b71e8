#pragma once

#include "util/Error.h"

#include <QString>

#include <functional>

// An error of the settings file; message() is the text for the user.
class IniError : public VexiloError {
protected:
    using VexiloError::VexiloError;
};

// Raised when a value cannot be written: "Não foi possível gravar em <path>", followed by the reason
// when the write was refused before the file was touched (": o valor de KEY tem uma quebra de linha ...").
class IniWriteError : public IniError {
public:
    explicit IniWriteError(const QString& path);
    IniWriteError(const QString& path, const QString& reason);
};

// Raised when the file exists but cannot be read: "Não foi possível ler <path>: <reason>".
class IniReadError : public IniError {
public:
    IniReadError(const QString& path, const QString& reason);
    // What is wrong with the file, without its path ("não é um arquivo comum (é uma pasta)").
    const QString& reason() const { return m_reason; }

private:
    QString m_reason;
};

// The settings file Conf.ini: sections in square brackets, "key=value" lines. Section and key
// names compare without regard to case. Nothing is cached: every read opens the file, every write
// rewrites it before returning.
//
// The file is shared with the back office and other programs that write it in their own encoding.
// Without a byte-order mark each line is read on its own: a line that is valid UTF-8 as UTF-8, any
// other as Windows-1252. A write changes only the line of its key (or adds the key, or the section
// and the key); every other line stays byte for byte. The written line uses the encoding the file
// already uses: Windows-1252 when some line is not valid UTF-8, UTF-8 when its non-ASCII lines are
// UTF-8; a new or pure-ASCII file gets Windows-1252 on Windows and UTF-8 elsewhere. A file that
// starts with a UTF-8 or UTF-16LE byte-order mark is read and written in that encoding.
//
// A write is refused, with the reason and without touching the file, when the value holds a line
// break or another control character (no value may span lines or start a section), when the
// file's encoding cannot hold the value, and when the existing file cannot be read. Writers take a
// lock for the read, change and replace, so two programs writing at once lose nothing. The new
// content goes to a temporary file beside the old one that replaces it only when complete (keeping
// its permissions and, where the system allows, its owner); where the folder allows no new file
// but the file itself may be written, the file is written in place.
class IniFile {
public:
    static constexpr int MaxValueLength = 2047;
    // A larger file is refused as unreadable: no settings file of this kind comes near it.
    static constexpr qint64 MaxFileBytes = 4 * 1024 * 1024;

    explicit IniFile(QString path);
    const QString& path() const { return m_path; }

    // The value, or the empty string when the file, section or key is missing; at most 2047
    // characters come back. Throws IniReadError when the file exists but cannot be read (no
    // permission, not a regular file, too large).
    QString ReadString(const QString& section, const QString& key) const;
    // Creates the file, the section or the key when missing; replaces an existing value.
    // Throws IniWriteError when the value is refused or the file cannot be read or written.
    void WriteString(const QString& section, const QString& key, const QString& value) const;

    // Test seam: called after the new content is written to the temporary file and before it
    // replaces the old file; a throw from it abandons the write.
    static void setBeforeCommitHook(std::function<void()> hook);

private:
    QString m_path;
};
