#pragma once

#include <QString>

// Benchmark fixtures: an XPPython3 stand-in of a given number of files,
// about 12 KB each on average (1 to 23 KB, incompressible), nested three
// folders deep below the two platform folders, every file and folder carrying
// the quarantine mark as a download leaves them.

// Ends the benchmark with a message on standard error.
[[noreturn]] void die(const char* what, const QString& detail = QString());

void generateXPPython3(const QString& root, int files);

// A bundle folder whose resources hold version.json and the generated
// XPPython3; with otherResources, also every other item of that resources
// folder (the plugin files, the theme), as the window needs them.
void generateBundle(const QString& bundle, int files, const QString& otherResources = QString());
