#include "platform/SmallFile.h"

#include "PosixFiles.h"
#include "platform/PathBytes.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

SmallFileRead failed(SmallFileRead::Outcome outcome, int error = 0) {
    SmallFileRead result;
    result.outcome = outcome;
    result.error = error;
    return result;
}

SmallFileRead failedWith(int error) {
    if (error == ENOENT || error == ENOTDIR)
        return failed(SmallFileRead::Outcome::missing);
    return failed(SmallFileRead::Outcome::unreadable, error);
}

} // namespace

SmallFileRead readSmallFile(const QString& path, qsizetype maxBytes) {
    const QByteArray native = pathBytes(path);
    if (native.isEmpty() || native.contains('\0'))
        return failed(SmallFileRead::Outcome::unreadable, EINVAL);
    // The type is looked at before anything is opened: opening a device can
    // act on it, and a pipe opened for reading waits for a writer.
    struct stat st;
    if (::stat(native.constData(), &st) != 0)
        return failedWith(errno);
    if (!S_ISREG(st.st_mode))
        return failed(SmallFileRead::Outcome::notAFile);
    // Something else may have taken the name since: the open never waits,
    // and what was opened is checked again.
    const FileDescriptor file(
        ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.valid())
        return failedWith(errno);
    if (::fstat(file.get(), &st) != 0)
        return failedWith(errno);
    if (!S_ISREG(st.st_mode))
        return failed(SmallFileRead::Outcome::notAFile);

    SmallFileRead result;
    result.outcome = SmallFileRead::Outcome::read;
    // One byte more than asked tells whether the file holds more.
    result.bytes.resize(maxBytes + 1);
    qsizetype filled = 0;
    while (filled < result.bytes.size()) {
        const ssize_t got = ::read(file.get(), result.bytes.data() + filled,
                                   static_cast<size_t>(result.bytes.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return failedWith(errno);
        if (got == 0)
            break;
        filled += got;
    }
    result.truncated = filled > maxBytes;
    result.bytes.truncate(std::min(filled, maxBytes));
    return result;
}
