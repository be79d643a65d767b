#pragma once

#include <QStringList>

// The program's arguments as the user gave them, before any Qt application
// object exists: decoded from the locale's encoding where arguments are
// bytes, taken from the system's UTF-16 command line on Windows (argv there
// holds only what the ANSI code page can spell).
QStringList programArguments(int argc, char** argv);
