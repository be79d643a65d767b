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
    // Whether helper threads compare files from the start, rather than once
    // reading turns out to wait on the disk (a cold cache), where several
    // reads at once finish much sooner. From the page cache one thread
    // compares fastest.
    bool helpersFromTheStart = false;
};

// Receives each finding: what it is, the installed item's path, and for a
// wrong type or an unreadable item a phrase saying what is wrong
// ("is a folder where a file belongs").
using DiscrepancyHandler =
    std::function<void(Discrepancy, const std::string& installedPath, const QString& detail)>;

// Compares the installed item with the bundled one, byte by byte and
// everything below a folder, reading each tree once: sizes and types are
// compared before any content is read, and each file is opened once. Links
// are compared by their targets and never followed. Files may be compared on
// helper threads, but the rules and the report are called on the calling
// thread only, and findings come in the order of the walk (names in byte
// order, a folder's own findings before those inside it). Memory and open
// folders stay bounded by the depth of the tree: only the listings of the
// folders on the current path and a fixed number of pairs waiting to be
// compared are held. The bundled item must exist.
void compareWithBundle(const std::string& bundled, const std::string& installed,
                       const ComparisonRules& rules, const DiscrepancyHandler& report);
