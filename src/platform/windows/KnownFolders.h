#pragma once

#include <QString>

// The user's application data folders, with '/' separators: the environment
// variables first, so that a process started with them pointed elsewhere
// keeps to those, then the system's own record of the folders.
QString localAppDataPath();   // %LOCALAPPDATA%: this machine only
QString roamingAppDataPath(); // %APPDATA%: follows the user between machines
