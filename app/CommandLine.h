// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace tessavo {

// What the desktop program was asked on its command line.
struct CommandLine {
  // The picture to open, made absolute; empty when none was named.
  QString fileName;
  bool help = false;    // --help or -h: print the usage and end
  bool version = false; // --version: print the version and end
};

// Reads the program's arguments (without the program name). An argument beginning with '-' is an
// option; "--" ends the options. The first other argument is the picture to open, taken relative
// to `currentDir`; every further argument and every unknown option is ignored.
CommandLine ParseCommandLine(const QStringList& arguments, const QString& currentDir);

// The usage text printed for --help.
QString CommandLineUsage(const QString& programName);

} // namespace tessavo
