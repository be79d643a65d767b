#include "platform/ItemContents.h"

#include "PosixFiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Reads as much as asked unless the file ends first; the count read, or -1.
ssize_t readFully(int fd, char* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, buffer + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

} // namespace

int compareFileContents(const char* first, const char* second) {
    const FileDescriptor a(::open(first, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!a.valid())
        return errno;
    const FileDescriptor b(::open(second, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!b.valid())
        return errno;
    constexpr size_t chunk = 256 * 1024;
    std::vector<char> left(chunk);
    std::vector<char> right(chunk);
    for (;;) {
        const ssize_t l = readFully(a.get(), left.data(), chunk);
        const ssize_t r = readFully(b.get(), right.data(), chunk);
        if (l < 0 || r < 0)
            return errno;
        if (l != r || std::memcmp(left.data(), right.data(), static_cast<size_t>(l)) != 0)
            return -1;
        if (static_cast<size_t>(l) < chunk)
            return 0;
    }
}

std::string linkTarget(const char* path) {
    std::string target(4096, '\0');
    const ssize_t length = ::readlink(path, target.data(), target.size());
    target.resize(length < 0 ? 0 : static_cast<size_t>(length));
    return target;
}

std::vector<std::string> folderNames(const char* path) {
    std::vector<std::string> names;
    const FileDescriptor fd(::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.valid())
        listDirectory(fd.get(), names);
    return names;
}
