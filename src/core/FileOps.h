#pragma once

#include <QString>

#include <functional>

// Receives what a replacing copy could not tidy up, as a sentence naming the
// item and the system's reason; the copy itself succeeded.
using FileOpsWarning = std::function<void(const QString&)>;

// Replaces whatever is at `to` (a file, a link, or a folder with everything
// in it) with a copy of `from`, the way a file manager copies: a folder with
// its whole content, links as links (never followed), modes, times and
// extended attributes kept, so a quarantine mark on the source travels.
// Unless `from` is a folder, `to`'s missing parent folders are created first;
// a folder's parent must already exist.
//
// The copy is built in a hidden work folder beside `to` (where no plugin
// host loads it), made durable, and only then swapped in; the old item is
// removed afterwards, and what of it resists is passed to warn and left in
// the work folder for the next copy. All of it happens under the lock of
// `to`'s folder: another process copying into that folder makes this one fail
// with FolderLock's busy error. On failure `to` is left exactly as it was,
// nothing of the partial copy remains, and an InstallerError naming the
// paths and the system's reason is thrown.
void copyOverwrite(const QString& from, const QString& to, const FileOpsWarning& warn = {});

// How a finished copy takes the destination's place.
enum class SwapMethod {
    exchange,    // one atomic exchange of the two names, where the file system has it
    renameAside, // old item to a hidden name, copy to its place; always available
};

// copyOverwrite() without creating parent folders: `to`'s folder must exist.
// `exchange` falls back to `renameAside` on file systems without it.
void copyReplacing(const QString& from, const QString& to, SwapMethod method = SwapMethod::exchange,
                   const FileOpsWarning& warn = {});

// Removes the item at path: a folder with everything in it, a link itself
// (never its target). Throws InstallerError when anything of it remains.
void removeItem(const QString& path);

// Removes the item at path (a folder with everything in it, a file, or a link
// itself, never its target) so that no interruption leaves part of it there:
// under the lock of its folder it is first moved into that folder's hidden
// work folder, where no plugin host loads it, and only then deleted. What of
// it resists deletion is passed to warn and stays in the work folder, where
// the next copy or removal of the same name tries again. Returns false when
// nothing was there. Throws InstallerError when the item cannot be moved out
// of its place; it is then left whole.
bool removeCrashSafely(const QString& path, const FileOpsWarning& warn = {});

// The last component of a path ("c" for "/a/b/c" and "/a/b/c/").
QString itemName(const QString& path);
