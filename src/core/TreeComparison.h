#pragma once

#include <QString>

#include <functional>
#include <string>
#include <vector>

// What comparing an installed item with its bundled original can find.
enum class Discrepancy {
    missing,     // in the bundle, not installed
    changed,     // a file's content or a link's target differs, or it cannot be read
    wrongType,   // a folder where a file belongs, a link where a file belongs, …
    notRunnable, // an executable that its owner cannot run
    quarantined, // still carries the download quarantine mark
    extra,       // installed beside ours and not in the bundle: information only
};

struct ComparisonRules {
    // Paths are relative to the compared root ("" for the root itself).
    // Whether the installed file must be runnable although the bundled one
    // need not be (the installer makes it so).
    std::function<bool(const std::string& relative)> mustBeRunnable;
    // Whether the installed item must carry no quarantine mark (the installer
    // clears it there).
    std::function<bool(const std::string& relative)> mustBeUnmarked;
    // Whether items inside installed folders that the bundle lacks are reported.
    bool listExtras = false;
    // Names directly in the root that the installer adds itself and that are
    // therefore no extras (version.json).
    std::vector<std::string> addedAtRoot;
};

// Receives each finding: what it is, the installed item's path, and for a
// wrong type or an unreadable item a phrase saying what is wrong
// ("is a folder where a file belongs").
using DiscrepancyHandler =
    std::function<void(Discrepancy, const std::string& installedPath, const QString& detail)>;

// Compares the installed item with the bundled one, byte by byte and
// everything below a folder, reading each tree once. Links are compared by
// their targets and never followed. Memory stays flat in the number of files:
// only the names of the folders on the current path are held. The bundled
// item must exist.
void compareWithBundle(const std::string& bundled, const std::string& installed,
                       const ComparisonRules& rules, const DiscrepancyHandler& report);
