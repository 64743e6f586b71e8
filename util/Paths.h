#pragma once

#include <QString>

// Fixed locations of the installation's files. When the environment variable VEXILO_HOME is set,
// Conf.ini, multiemp.db and NFCe.csv all live in that folder instead (tests, demo, headless runs).
//
//            Windows                              Linux and others
// Conf.ini   C:\Windows\Conf.ini                  /etc/vexilo/Conf.ini
// profiles   C:\Program Files\KERU\multiemp.db    /opt/keru/multiemp.db
// CSV        C:\Program Files\Keru\NFCe.csv       /opt/keru/NFCe.csv
namespace paths {

QString confIni();
QString profileDb();
QString csvExport();
// A folder of the point-of-sale installation, where the file dialogs start when nothing better is
// known: C:\KERUFRENTE\<sub> on Windows, /opt/kerufrente/<sub> on Linux and others.
QString keruFrente(const QString& sub);
// The folder of VEXILO_HOME, or empty when it is not set.
QString homeOverride();

} // namespace paths
