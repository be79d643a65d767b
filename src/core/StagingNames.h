#pragma once

#include "FileOps.h"

#include <QString>

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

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

    // maxName: the longest name the file system takes, in bytes. With
    // wholeCharacters, a shortened name never ends inside a UTF-8 sequence.
    struct Limits {
        std::size_t maxName = 255;
        bool wholeCharacters = false;
    };

    static StagingNames inWorkFolder(const std::string& name, Limits limits);
    static StagingNames besideDestination(const std::string& name, Limits limits);

    // A new name of the kind, with a random suffix.
    std::string fresh(Kind kind) const;
    bool matches(const std::string& entry, Kind kind) const;
    bool matchesAny(const std::string& entry) const;

private:
    StagingNames(const std::string& name, const std::string& prefix,
                 std::array<std::string, 3> markers, Limits limits);

    std::string m_stem;
    std::array<std::string, 3> m_markers;
};

// The display form of folder + "/" + name.
QString joinPath(const std::string& folder, const std::string& name);

// The work folder's path beside the items of folder parent.
std::string workFolderPath(const std::string& parent);

// What a staging folder's system-specific side does for the clean-up below.
struct StagingFolder {
    std::string path;                                  // for messages
    std::vector<std::string> entries;                  // its names
    std::function<bool(const std::string&)> putBack;   // rename to the destination; true when done
    std::function<int(const std::string&)> removeTree; // 0 or an errno value
    std::function<int(const std::string&, const std::string&)> rename; // no replace; 0 or errno
};

// Clears, in the staging folder, what an interrupted earlier copy to the
// destination left behind. An old item moved aside whose replacement never
// arrived goes back to its place first (when the destination is missing). A
// leftover that resists is reported and stays; it does not stand in the way,
// since every copy takes fresh names. Runs only under the folder's lock:
// another installation's copy in progress is never touched.
void clearInterruptedCopies(const StagingFolder& folder, const StagingNames& names,
                            bool destinationExists, const FileOpsWarning& warn);

// Takes an item in the work folder out for good: it is renamed to a name
// that is never put back (a half-removed tree must never be taken for a whole
// one), then removed. What resists stays in the work folder, where nothing
// loads it, is passed to warn with resistMessage (%1 the item, %2 the
// reason), and the next copy or removal of the same name tries again.
void discardFromWorkFolder(const StagingFolder& work, std::string item, const StagingNames& names,
                           const QString& resistMessage, const FileOpsWarning& warn);

// The failure of one item of a tree copy, as an errno value and its path
// below the roots ("" for the root itself, "/a/b" below it).
struct CopyFailure {
    int error;
    std::string relative;
};

// Builds a copy in the work folder under a fresh name of names and returns
// that name. copy(name) makes it and throws CopyFailure; what it left is
// passed to removeTree unless the name was taken already (then the next
// name is tried). Throws InstallerError naming from and to, or the item
// below them that failed, with the system's reason.
std::string buildStagingCopy(const StagingNames& names,
                             const std::function<void(const std::string&)>& copy,
                             const std::function<void(const std::string&)>& removeTree,
                             const QString& from, const QString& to);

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

// The last component of a path ("c" for "/a/b/c" and "/a/b/c/"); separators
// are the characters that end a component.
QString lastPathComponent(const QString& path, QStringView separators);
