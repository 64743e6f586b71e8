#pragma once

#include <QString>

#include <optional>

// The answers every program of the installation gives to --help and --version.
namespace programinfo {

// The running program's version as the main window's caption shows it ("1.0.0.0"): the build
// digits of the program file with their full stops. Needs a QCoreApplication.
QString captionVersion();

// When the command line is exactly "PROGRAM --help" or "PROGRAM --version": prints `help`, or
// `name` and the caption version, to standard output and gives the exit status 0. Otherwise prints
// nothing and gives nothing. Call it before the program makes its own application object: the
// answer needs no display, and the application made for it is gone when this returns.
std::optional<int> answerHelpOrVersion(int argc, char** argv, const QString& name, const QString& help);

} // namespace programinfo
