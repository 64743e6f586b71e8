#include "tests/support/TempHome.h"

#include <QFile>

#include <stdexcept>

namespace testsupport {

TempHome::TempHome() : m_old(qgetenv("VEXILO_HOME")), m_hadOld(qEnvironmentVariableIsSet("VEXILO_HOME")) {
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary settings folder");
    qputenv("VEXILO_HOME", QFile::encodeName(m_dir.path()));
}

TempHome::~TempHome() {
    if (m_hadOld)
        qputenv("VEXILO_HOME", m_old);
    else
        qunsetenv("VEXILO_HOME");
}

void TempHome::writeConf(const QByteArray& text) const {
    QFile f(file(QStringLiteral("Conf.ini")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
        throw std::runtime_error("cannot write Conf.ini");
}

} // namespace testsupport
