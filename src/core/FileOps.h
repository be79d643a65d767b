#pragma once

#include "platform/FilePrimitives.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

// What the file layer reports besides failing, each as a sentence that the
// caller marks and logs.
struct FileOpsLog {
    // Something could not be tidied up; the operation itself succeeded.
    std::function<void(const QString&)> warning;
    // Work that an interrupted earlier run left was finished or undone.
    std::function<void(const QString&)> note;

    FileOpsLog() = default;
    // Only warnings: any function of a sentence will do.
    template <typename Warn>
    requires std::is_invocable_v<Warn, const QString&>
    FileOpsLog(Warn warn) // NOLINT: implicit on purpose
        : warning(std::move(warn)) {}
    FileOpsLog(std::function<void(const QString&)> warn, std::function<void(const QString&)> done)
        : warning(std::move(warn))
        , note(std::move(done)) {}
};

// How a finished copy takes the place of what is there.
enum class SwapMethod {
    exchange,    // one atomic exchange of the two names, where the file system has it
    renameAside, // old item to the work folder, copy to its place; always available
};

// One item of a component: what goes under name in the component's folder.
struct ComponentItem {
    QString name;
    QString source;
    // Files that go inside a folder item, by name, replacing any of that
    // name the source has: the component's version record.
    std::vector<std::pair<QString, QString>> additions = {};
};

// The installer's crash-safe way of changing a folder that other programs
// load from. A component is a set of items in one folder: a whole folder, or
// several files beside other programs' files. Placing or removing one is a
// single transaction:
//
//  - It happens under the folder's lock (FolderLock), so no two installers
//    ever work in one folder at once.
//  - It first finishes what an interrupted earlier run left there.
//  - New items are copied into a hidden work folder inside the folder (one
//    level below where X-Plane, XPPython3 and Touch Portal look, on the same
//    file system) and made durable before anything is replaced.
//  - A small record in the work folder says which items change; then each
//    item takes its place by an atomic exchange where the file system has
//    one, else by moving the old item aside and the new one in. Should any
//    item fail, those already placed are put back, never replacing anything:
//    the folder holds the earlier set or the new set, never a mix. A run
//    killed between items is completed (or, failing that, undone) by the
//    next run, as the record says.
//  - The replaced items are removed last; what of them resists stays in the
//    work folder, is reported, and the next run tries again.
class FileTransaction {
public:
    explicit FileTransaction(FilePrimitives& files = systemFilePrimitives(), FileOpsLog log = {},
                             SwapMethod method = SwapMethod::exchange);

    // Places every item into folder, which must exist. Throws InstallerError
    // naming the item and the system's reason; the folder then holds exactly
    // what it held before.
    void place(const QString& folder, const std::vector<ComponentItem>& items);

    // Removes the items of these names from folder: folders with everything
    // in them, links as links. Returns the names that were there. Throws
    // InstallerError when one cannot be taken out; then none is.
    QStringList remove(const QString& folder, const QStringList& names);

    // Finishes, under the folder's lock, what an interrupted placement or
    // removal left in folder: the recorded transaction, and the leftovers of
    // the items of these names. Nothing to do for a missing folder.
    void finishInterrupted(const QString& folder, const QStringList& names);

private:
    FilePrimitives& m_files;
    FileOpsLog m_log;
    SwapMethod m_method;
};

// Replaces whatever is at `to` (a file, a link, or a folder with everything
// in it) with a copy of `from`, the way a file manager copies: a folder with
// its whole content, links as links (never followed), modes, times and
// extended attributes kept, so a quarantine mark on the source travels.
// Unless `from` is a folder, `to`'s missing parent folders are created first;
// a folder's parent must already exist. One item placed as a FileTransaction.
void copyOverwrite(const QString& from, const QString& to, const FileOpsLog& log = {});

// copyOverwrite() without creating parent folders: `to`'s folder must exist.
// `exchange` falls back to `renameAside` on file systems without it.
void copyReplacing(const QString& from, const QString& to, SwapMethod method = SwapMethod::exchange,
                   const FileOpsLog& log = {});

// Removes the item at path at once: a folder with everything in it, a link
// itself (never its target). Throws InstallerError when anything of it remains.
void removeItem(const QString& path);

// Removes the item at path as a FileTransaction: it leaves where it is
// loaded in one rename, then goes. Returns false when nothing was there.
bool removeCrashSafely(const QString& path, const FileOpsLog& log = {});

// The last component of a path ("c" for "/a/b/c" and "/a/b/c/").
QString itemName(const QString& path);

// A path as the window, the log and messages show it: in the system's own
// form, with backslashes on Windows. Paths the installer works with and
// writes into files keep their '/' form; only what is shown is converted.
QString shownPath(const QString& path);
