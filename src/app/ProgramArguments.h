#pragma once

#include <QStringList>

// The program's arguments as the user gave them, before any Qt application
// object exists: decoded as names are where arguments are bytes (see
// platform/PathBytes.h), taken from the system's UTF-16 command line on
// Windows (argv there holds only what the ANSI code page can spell).
QStringList programArguments(int argc, char** argv);
