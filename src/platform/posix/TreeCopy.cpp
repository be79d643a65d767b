/*
 * Copies a tree item by item through descriptors of opened folders, never following a link.
 * copyTree runs a fresh TreeCopier on one item; copyItem picks the copy by lstat type, and
 * copyDirectory calls copyItem again for each entry, so the walk is depth first. Every helper
 * stops at the first failure by throwing CopyStop, which copyTree turns into its result, naming
 * the failing item through m_relative. Each item gets its contents first, then its extended
 * attributes, then its mode and times.
 */
#include "TreeCopy.h"

#include "FileSystem.h"
#include "PosixFiles.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

// Ends a copy at the first failure, with what the copy reports.
struct CopyStop {
    CopyOutcome outcome;
};

class TreeCopier {
public:
    // Copies the item srcName in srcDir (st: its lstat) to dstName in dstDir,
    // which must not exist yet. Throws CopyStop.
    void copyItem(int srcDir, const char* srcName, int dstDir, const char* dstName,
                  const struct stat& st) {
        if (S_ISREG(st.st_mode))
            copyFile(srcDir, srcName, dstDir, dstName, st);
        else if (S_ISDIR(st.st_mode))
            copyDirectory(srcDir, srcName, dstDir, dstName, st);
        else if (S_ISLNK(st.st_mode))
            copySymlink(srcDir, srcName, dstDir, dstName, st);
        else
            fail(ENOTSUP); // sockets, devices and pipes have no place in what we install
    }

private:
    // The error and the current m_relative become the outcome; the throw unwinds through
    // FileDescriptor and DirHandle, which close whatever was opened.
    [[noreturn]] void fail(int error) const { throw CopyStop{{error, m_relative}}; }

    void copyFile(int srcDir, const char* srcName, int dstDir, const char* dstName,
                  const struct stat& st) {
        FileDescriptor in(::openat(srcDir, srcName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!in.valid())
            fail(errno);
        // O_EXCL fails with EEXIST rather than write into an existing destination, and 0600 keeps
        // the new file owner-only until finish gives it the source's mode.
        FileDescriptor out(
            ::openat(dstDir, dstName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out.valid())
            fail(errno);
        copyContents(in.get(), out.get(), st.st_size);
        copyAttributes(in.get(), out.get());
        finish(out.get(), st);
        // A write error that some file systems report only at close fails the copy here.
        if (out.close() != 0)
            fail(errno);
    }

    void copyDirectory(int srcDir, const char* srcName, int dstDir, const char* dstName,
                       const struct stat& st) {
        FileDescriptor in(
            ::openat(srcDir, srcName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!in.valid())
            fail(errno);
        // Owner-only until the content is in place; the source's mode comes last, so
        // a read-only folder can still be filled.
        if (::mkdirat(dstDir, dstName, 0700) != 0)
            fail(errno);
        FileDescriptor out(
            ::openat(dstDir, dstName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!out.valid())
            fail(errno);

        // fdopendir hands its descriptor to the DIR and closedir closes it, so the listing gets a
        // duplicate and in stays open for fstatat, the children's openat and copyAttributes.
        const int listFd = ::dup(in.get());
        if (listFd < 0)
            fail(errno);
        DirHandle dir(::fdopendir(listFd));
        if (!dir) {
            const int error = errno;
            ::close(listFd);
            fail(error);
        }
        // m_relative grows by each child's name and is cut back to base afterwards: at base "/a",
        // child "b" makes "/a/b", then "/a" again. A throw skips the cut, leaving the failing
        // child's path for the outcome.
        const std::size_t base = m_relative.size();
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(dir.get());
            if (!entry) {
                if (errno != 0)
                    fail(errno);
                break;
            }
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            m_relative.append("/").append(name);
            struct stat childStat;
            if (::fstatat(in.get(), name, &childStat, AT_SYMLINK_NOFOLLOW) != 0)
                fail(errno);
            copyItem(in.get(), name, out.get(), name, childStat);
            m_relative.resize(base);
        }
        // The folder's attributes, mode and times follow its contents, since adding entries
        // changes a folder's times and 0700 had to allow the filling.
        copyAttributes(in.get(), out.get());
        finish(out.get(), st);
    }

    void copySymlink(int srcDir, const char* srcName, int dstDir, const char* dstName,
                     const struct stat& st) {
        // st_size is the target's length on most file systems, 0 on some.
        std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        // The buffer is one byte longer than st_size so a full answer shows a cut: st_size 10
        // gives 11 bytes, and a 10-byte answer fits with room for the terminator. An 11-byte
        // answer may be cut short, so the buffer doubles to 22 and the link is read again.
        for (;;) {
            const ssize_t length = ::readlinkat(srcDir, srcName, target.data(), target.size());
            if (length < 0)
                fail(errno);
            if (static_cast<std::size_t>(length) < target.size()) {
                target[static_cast<std::size_t>(length)] = '\0';
                break;
            }
            target.resize(target.size() * 2);
        }
        if (::symlinkat(target.data(), dstDir, dstName) != 0)
            fail(errno);
        // Only times are kept for a link, and they are set on the link itself; no mode is set.
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (::utimensat(dstDir, dstName, times, AT_SYMLINK_NOFOLLOW) != 0)
            fail(errno);
    }

    // Moves data with copyFileContents in steps of up to 1 << 30 bytes. A positive answer counts
    // as bytes copied, 0 as the end and a negative one as an errno failure. The errnos below, or a
    // first answer of 0 for a non-empty file, switch for good to read and write.
    void copyContents(int in, int out, off_t size) {
        bool useRange = true;
        off_t copied = 0;
        for (;;) {
            if (useRange) {
                const ssize_t n = copyFileContents(in, out, std::size_t(1) << 30);
                if (n > 0) {
                    copied += n;
                    continue;
                }
                if (n == 0) {
                    // Some file systems report nothing to copy for files that have
                    // content; reading tells for sure.
                    if (copied == 0 && size > 0) {
                        useRange = false;
                        continue;
                    }
                    return;
                }
                if (errno == EINTR)
                    continue;
                if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
                    useRange = false; // the offsets moved with what was copied so far
                    continue;
                }
                fail(errno);
            }
            if (m_buffer.empty())
                m_buffer.resize(std::size_t(1) << 17);
            const ssize_t n = ::read(in, m_buffer.data(), m_buffer.size());
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                fail(errno);
            }
            if (n == 0)
                return;
            writeAll(out, m_buffer.data(), static_cast<std::size_t>(n));
        }
    }

    // write may take less than asked: after 100 of 300 bytes, the loop writes the remaining 200.
    void writeAll(int out, const char* data, std::size_t length) {
        while (length > 0) {
            const ssize_t n = ::write(out, data, length);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                fail(errno);
            }
            data += n;
            length -= static_cast<std::size_t>(n);
        }
    }

    // Extended attributes, the quarantine mark among them. Attributes that the
    // destination cannot hold at all (no support, or a namespace closed to
    // this user) are left behind; any other failure fails the copy.
    void copyAttributes(int in, int out) {
        // A null buffer asks only for the list's size; ENOTSUP means the source supports no
        // attributes, which ends this quietly.
        ssize_t listSize = ::flistxattr(in, nullptr, 0);
        if (listSize < 0) {
            if (errno == ENOTSUP)
                return;
            fail(errno);
        }
        if (listSize == 0)
            return;
        std::vector<char> names;
        for (;;) {
            names.resize(static_cast<std::size_t>(listSize));
            listSize = ::flistxattr(in, names.data(), names.size());
            if (listSize >= 0)
                break;
            if (errno != ERANGE)
                fail(errno);
            // ERANGE means the list grew between asking its size and reading it, so the size is
            // asked again and the read retried.
            listSize = ::flistxattr(in, nullptr, 0);
            if (listSize < 0)
                fail(errno);
        }
        std::vector<char> value;
        for (std::size_t at = 0; at < static_cast<std::size_t>(listSize);) {
            const char* name = names.data() + at;
            // The list holds NUL-terminated names one after another, so at steps past each name
            // and its terminator.
            at += std::strlen(name) + 1;
            ssize_t valueSize;
            for (;;) {
                valueSize = ::fgetxattr(in, name, nullptr, 0);
                if (valueSize < 0)
                    break;
                // The same size-then-read retry as for the list; a value that vanished in between
                // ends with ENODATA below.
                value.resize(static_cast<std::size_t>(valueSize) + 1);
                valueSize = ::fgetxattr(in, name, value.data(), value.size());
                if (valueSize >= 0 || errno != ERANGE)
                    break;
            }
            if (valueSize < 0) {
                if (errno == ENODATA)
                    continue; // removed meanwhile
                fail(errno);
            }
            if (::fsetxattr(out, name, value.data(), static_cast<std::size_t>(valueSize), 0) != 0) {
                if (errno == ENOTSUP || errno == EPERM)
                    continue;
                fail(errno);
            }
        }
    }

    // Mode last: set-user-ID survives, and a read-only item was still writable
    // while it was filled.
    void finish(int out, const struct stat& st) {
        if (::fchmod(out, st.st_mode & 07777) != 0)
            fail(errno);
        // Times come after every write, which would otherwise move the modification time set here.
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (::futimens(out, times) != 0)
            fail(errno);
    }

    // Path of the item being copied below the starting one, empty for the starting item itself.
    std::string m_relative;
    // Read buffer for the fallback copy, shared by every file of one copyTree.
    std::vector<char> m_buffer;
};

} // namespace

CopyOutcome copyTree(int srcDir, const char* srcName, int dstDir, const char* dstName,
                     const struct stat& st) {
    try {
        TreeCopier().copyItem(srcDir, srcName, dstDir, dstName, st);
    } catch (const CopyStop& stop) {
        return stop.outcome;
    }
    return {};
}
