#pragma once

#include "tests/support/ScopedEnv.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace testsupport {

// A fresh settings folder: VEXILO_HOME points at it for the object's lifetime (Conf.ini,
// multiemp.db, NFCe.csv and fbpassword are then looked up there), and is restored, or unset again,
// afterwards. The folder is removed with the object.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }
    // Writes Conf.ini with the given bytes; throws std::runtime_error when it cannot.
    void writeConf(const QByteArray& text) const;

private:
    QTemporaryDir m_dir;
    std::optional<ScopedEnv> m_home; // VEXILO_HOME
};

} // namespace testsupport
