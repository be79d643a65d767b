#pragma once

#include "platform/FilePrimitives.h"

#include <QString>

#include <array>
#include <cstddef>
#include <optional>
#include <string>

// A copy is built, and an old item taken out of the way, inside one hidden
// work folder beside the destination: a plugin folder one level further down
// is loaded by neither X-Plane nor XPPython3 nor Touch Portal, and it is on
// the same file system, so the swap is a rename. In it, "NAME.new-XXXXXX"
// holds a copy being built (after an exchange, the old item on its way out),
// "NAME.old-XXXXXX" an old item moved aside and still whole, and
// "NAME.del-XXXXXX" an old item being removed, never to come back. Names too
// long for the file system keep a prefix of NAME and a hash of all of it.
//
// Earlier versions kept the same items beside the destination as
// ".NAME.quorvin-new-XXXXXX" and so on; those are cleared too.
//
// Names are the file layer's byte form of a name (see platform/PathBytes.h).
inline constexpr char kWorkFolder[] = ".quorvin-work";

class StagingNames {
public:
    enum Kind { copy, aside, doomed };

    static StagingNames inWorkFolder(const std::string& name, NameLimits limits);
    static StagingNames besideDestination(const std::string& name, NameLimits limits);

    // A new name of the kind, with a random suffix.
    std::string fresh(Kind kind) const;
    bool matches(const std::string& entry, Kind kind) const;
    bool matchesAny(const std::string& entry) const;

private:
    StagingNames(const std::string& name, const std::string& prefix,
                 std::array<std::string, 3> markers, NameLimits limits);

    std::string m_stem;
    std::array<std::string, 3> m_markers;
};

// The display form of folder + separator + name.
QString joinPath(const std::string& folder, const std::string& name);

// The texts the replacing copy and the crash-safe removal report.
namespace StagingMessages {
QString copyFailed(const QString& from, const QString& to);
QString replaceFailed(const QString& to);
QString removeFailed(const QString& path);
QString insideSource();
QString folderNotDurable(const QString& folder, const QString& reason);
QString replacedCopyResists();
QString removedItemResists();
} // namespace StagingMessages
