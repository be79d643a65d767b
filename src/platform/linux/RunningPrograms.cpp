#include "../RunningPrograms.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// The process id a /proc entry names, or 0 for the entries that are not processes.
pid_t processId(const char* name) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(name, &end, 10);
    if (errno != 0 || end == name || *end != '\0' || value <= 0 || value > INT_MAX)
        return 0;
    return static_cast<pid_t>(value);
}

} // namespace

QList<RunningProgram> runningProgramsOfCurrentUser() {
    QList<RunningProgram> programs;
    const std::unique_ptr<DIR, DirCloser> proc(::opendir("/proc"));
    if (!proc)
        return programs;
    const uid_t user = ::geteuid();
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(proc.get())) {
        const pid_t pid = processId(entry->d_name);
        if (pid == 0 || pid == self)
            continue;
        const std::string folder = std::string("/proc/") + entry->d_name;
        struct stat info;
        // The folder belongs to the process's user; a process gone by now is skipped.
        if (::stat(folder.c_str(), &info) != 0 || info.st_uid != user)
            continue;
        char target[PATH_MAX];
        const ssize_t length = ::readlink((folder + "/exe").c_str(), target, sizeof target);
        if (length <= 0 || length >= static_cast<ssize_t>(sizeof target))
            continue; // not ours to inspect, a kernel thread, or gone
        QByteArray path(target, length);
        // A program whose file was replaced or removed still runs from where it was.
        if (path.endsWith(" (deleted)"))
            path.chop(10);
        programs.append(RunningProgram{pid, QFile::decodeName(path)});
    }
    return programs;
}
