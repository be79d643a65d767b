#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The file-system primitives the installer's crash-safe protocol is built
// from. Each does one job and answers with the system's own result: 0 or an
// errno value (and, for a copy, the item below the roots it concerns). The
// words a user reads are the caller's.
//
// Paths and names are in their byte form (platform/PathBytes.h). A name is
// one component: never empty, ".", "..", or anything with a separator.

// Which item a name leads to: the same for every name of it, and kept when
// the item is renamed within its file system.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t index = 0;

    bool operator==(const FileId&) const = default;
    auto operator<=>(const FileId&) const = default;
};

enum class ItemKind { missing, file, folder, link, other };

// One open folder. Where the system can, it is an open handle, so that names
// are looked up in the folder that was opened, whatever is renamed around it.
class OpenFolder {
public:
    virtual ~OpenFolder() = default;
    // Where it was opened, for messages.
    virtual const std::string& path() const = 0;
};

// An exclusive lock on a folder, held until the object goes (or the process
// ends, also when it is killed).
class HeldFolderLock {
public:
    virtual ~HeldFolderLock() = default;
};

// The outcome of a tree copy: the error (0 when it succeeded) and, for a
// failure, the item it concerns below the roots ("" for the root itself,
// "/a/b" below it).
struct CopyOutcome {
    int error = 0;
    std::string relative;
};

// How long a name may be, for names the protocol makes up.
struct NameLimits {
    std::size_t maxBytes = 255;   // the longest name the file system takes
    bool wholeCharacters = false; // a shortened name never ends inside a UTF-8 sequence
};

class FilePrimitives {
public:
    virtual ~FilePrimitives() = default;

    // The folder at path; links along the path are followed.
    virtual std::unique_ptr<OpenFolder> openFolder(const std::string& path, int& error) = 0;
    // The folder name inside folder, never through a link: something else
    // there answers ENOTDIR (a file) or ELOOP (a link).
    virtual std::unique_ptr<OpenFolder> openChildFolder(OpenFolder& folder, const std::string& name,
                                                        int& error) = 0;
    // Creates the folder name in folder (EEXIST when the name is taken),
    // marked hidden where the system marks hidden items.
    virtual int makeFolder(OpenFolder& folder, const std::string& name, bool hidden) = 0;
    // Removes the folder name when it is empty.
    virtual int removeEmptyFolder(OpenFolder& folder, const std::string& name) = 0;

    // What name is, never followed: ItemKind::missing with 0 when nothing is there.
    virtual int kindOf(OpenFolder& folder, const std::string& name, ItemKind& kind) = 0;
    // What the item at path is, never followed (ENOENT when nothing is there).
    virtual int kindAt(const std::string& path, ItemKind& kind) = 0;
    // Which item name is, never followed (ENOENT when nothing is there).
    virtual int identify(OpenFolder& folder, const std::string& name, FileId& id) = 0;
    virtual int identifyFolder(OpenFolder& folder, FileId& id) = 0;
    // The names in folder, "." and ".." left out, in no particular order.
    virtual int list(OpenFolder& folder, std::vector<std::string>& names) = 0;

    // Copies the item at source (a folder with its whole content, links as
    // links, never followed; modes, times, attributes and the quarantine mark
    // kept) to name in folder, which must not exist yet. What was copied of a
    // failed copy stays for the caller to remove. The copy is on disk once
    // syncFileSystem() has returned.
    virtual CopyOutcome copy(const std::string& source, OpenFolder& folder,
                             const std::string& name) = 0;
    // Swaps the two names atomically. ENOTSUP where the system or the file
    // system cannot; nothing has changed then.
    virtual int exchange(OpenFolder& first, const std::string& firstName, OpenFolder& second,
                         const std::string& secondName) = 0;
    // Renames, never replacing: EEXIST when the new name is taken.
    virtual int renameNoReplace(OpenFolder& from, const std::string& fromName, OpenFolder& to,
                                const std::string& toName) = 0;
    // Removes name: a folder with everything in it, a link itself (never its
    // target); protections of what goes are lifted first. Goes on after an
    // error and returns the first one.
    virtual int removeTree(OpenFolder& folder, const std::string& name) = 0;

    // Creates the file name (EEXIST when taken) holding bytes, on disk when
    // this returns.
    virtual int writeFile(OpenFolder& folder, const std::string& name,
                          const std::string& bytes) = 0;
    // Reads at most maxBytes of the regular file name, never through a link
    // and never waiting on a pipe or device (EINVAL for anything but a file).
    virtual int readFile(OpenFolder& folder, const std::string& name, std::size_t maxBytes,
                         std::string& bytes) = 0;

    // Everything written so far on the file system that holds folder is on disk.
    virtual int syncFileSystem(OpenFolder& folder) = 0;
    // The folder's own entries (names added, removed, renamed) are on disk.
    virtual int syncFolder(OpenFolder& folder) = 0;

    // Locks folder against every other process, without waiting:
    // EWOULDBLOCK when another one holds it. A null lock with 0 where the file
    // system cannot lock at all.
    virtual std::unique_ptr<HeldFolderLock> lock(OpenFolder& folder, int& error) = 0;

    // True when name in folder would lie inside the folder at source, links
    // resolved: a copy there would contain itself.
    virtual bool liesInside(OpenFolder& folder, const std::string& name,
                            const std::string& source) = 0;

    virtual NameLimits nameLimits() const = 0;
};

// The running system's primitives.
FilePrimitives& systemFilePrimitives();

// Splits a path (trailing separators ignored) into its folder and its last
// component: "/a/b/c" into "/a/b" and "c". On Windows '\' separates too, and
// a drive's root keeps its separator ("C:/").
struct ParentAndName {
    std::string parent;
    std::string name;
};
ParentAndName splitPathBytes(std::string path);
// folder + separator + name, without doubling a separator.
std::string joinPathBytes(const std::string& folder, const std::string& name);
// Not empty, ".", "..", nor (on Windows) naming a stream.
bool isUsableName(const std::string& name);
