/*
 * Creates the temporary settings folder first and only then points the variable at it.
 */
#include "tests/support/TempHome.h"

#include <QFile>

#include <stdexcept>

namespace testsupport {

TempHome::TempHome() {
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary settings folder");
    m_home.emplace("VEXILO_HOME", QFile::encodeName(m_dir.path()));
}

// Members are destroyed in reverse order: the variable is restored before the folder goes.
TempHome::~TempHome() = default;

void TempHome::writeConf(const QByteArray& text) const {
    QFile f(file(QStringLiteral("Conf.ini")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
        throw std::runtime_error("cannot write Conf.ini");
}

} // namespace testsupport
