#include "../RunningPrograms.h"

#include "../PathBytes.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

// Where a /proc link leads, as the kernel reports it: absolute, links
// resolved. A file replaced or removed since it was opened is still in use
// where it was.
std::string linkTarget(const std::string& link) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof target))
        return {};
    std::string path(target, static_cast<size_t>(length));
    constexpr std::string_view deleted = " (deleted)";
    if (path.size() > deleted.size() && path.ends_with(deleted))
        path.resize(path.size() - deleted.size());
    return path;
}

// A small /proc file read whole; empty when it cannot be read.
std::string readProcFile(const std::string& path) {
    std::string content;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return content;
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        content.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return content;
}

class FolderUse {
public:
    explicit FolderUse(const QString& folder)
        : m_folder(pathBytes(folder).toStdString()) {}

    bool asked() const { return !m_folder.empty(); }

    bool inside(const std::string& path) const {
        if (path.size() < m_folder.size() || path.compare(0, m_folder.size(), m_folder) != 0)
            return false;
        return path.size() == m_folder.size() || m_folder == "/" || path[m_folder.size()] == '/';
    }

    // The paths inside the folder that the process at procFolder uses: its
    // program, its working folder, the scripts its first arguments name, the
    // files it holds open and the files it has mapped; a few at most.
    std::vector<std::string> usedBy(const std::string& procFolder,
                                    const std::string& executable) const {
        std::vector<std::string> used;
        if (inside(executable))
            used.push_back(executable);
        const std::string workingFolder = linkTarget(procFolder + "/cwd");
        if (!workingFolder.empty() && inside(workingFolder))
            used.push_back(workingFolder);
        if (std::string script = scriptOf(procFolder, workingFolder); !script.empty())
            used.push_back(script);
        addOpenFiles(procFolder, used);
        addMappedFiles(procFolder, used);
        return used;
    }

private:
    // An interpreter (a shell, Python) runs the script its arguments name:
    // the first few arguments that name a file, resolved against the
    // process's working folder, count as what it runs.
    std::string scriptOf(const std::string& procFolder, const std::string& workingFolder) const {
        const std::string commandLine = readProcFile(procFolder + "/cmdline");
        constexpr int argumentsLooked = 4;
        std::size_t start = commandLine.find('\0'); // past the program itself
        for (int i = 0; i < argumentsLooked && start != std::string::npos; ++i) {
            const std::size_t end = commandLine.find('\0', start + 1);
            const std::string argument = commandLine.substr(
                start + 1, (end == std::string::npos ? commandLine.size() : end) - start - 1);
            start = end;
            if (argument.empty() || argument[0] == '-')
                continue;
            const std::string named = argument[0] == '/' || workingFolder.empty()
                                          ? argument
                                          : workingFolder + "/" + argument;
            char resolved[PATH_MAX];
            struct stat st;
            if (::realpath(named.c_str(), resolved) && ::stat(resolved, &st) == 0 &&
                S_ISREG(st.st_mode) && inside(resolved))
                return resolved;
        }
        return {};
    }

    static constexpr std::size_t maxUsed = 16;

    static void add(std::vector<std::string>& used, std::string path) {
        if (used.size() < maxUsed && std::find(used.begin(), used.end(), path) == used.end())
            used.push_back(std::move(path));
    }

    void addOpenFiles(const std::string& procFolder, std::vector<std::string>& used) const {
        const std::string fdFolder = procFolder + "/fd";
        const std::unique_ptr<DIR, DirCloser> fds(::opendir(fdFolder.c_str()));
        if (!fds)
            return;
        while (const dirent* entry = ::readdir(fds.get())) {
            if (entry->d_name[0] == '.')
                continue;
            // Files only: a folder held open (another installer's lock on
            // it, a file manager's view) holds nothing that is loaded.
            const std::string link = fdFolder + "/" + entry->d_name;
            const std::string target = linkTarget(link);
            struct stat st;
            if (!target.empty() && target[0] == '/' && inside(target) &&
                ::stat(link.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                add(used, target);
        }
    }

    void addMappedFiles(const std::string& procFolder, std::vector<std::string>& used) const {
        const std::string maps = readProcFile(procFolder + "/maps");
        for (std::size_t line = 0; line < maps.size();) {
            const std::size_t end = std::min(maps.find('\n', line), maps.size());
            // "address perms offset dev inode path": the path starts at the
            // first '/' after the inode.
            const std::size_t slash = maps.find('/', line);
            if (slash < end) {
                std::string path = maps.substr(slash, end - slash);
                constexpr std::string_view deleted = " (deleted)";
                if (path.ends_with(deleted))
                    path.resize(path.size() - deleted.size());
                if (inside(path))
                    add(used, std::move(path));
            }
            line = end + 1;
        }
    }

    std::string m_folder;
};

// This process and the ones that started it (the shell a command was typed
// in may well work in the folder), which only wait for it.
std::vector<pid_t> selfAndAncestors() {
    std::vector<pid_t> chain{::getpid()};
    for (pid_t pid = ::getppid(); pid > 1 && chain.size() < 64;) {
        chain.push_back(pid);
        // "pid (name) state ppid …": the name may hold spaces and parentheses.
        const std::string stat = readProcFile("/proc/" + std::to_string(pid) + "/stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos)
            break;
        char state = 0;
        int parent = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) != 2)
            break;
        pid = parent;
    }
    return chain;
}

} // namespace

QList<RunningProgram> runningPrograms(const QString& folder) {
    QList<RunningProgram> programs;
    const std::unique_ptr<DIR, DirCloser> proc(::opendir("/proc"));
    if (!proc)
        return programs;
    const uid_t user = ::geteuid();
    const std::vector<pid_t> skipped = selfAndAncestors();
    const FolderUse use(folder);
    while (const dirent* entry = ::readdir(proc.get())) {
        const pid_t pid = processId(entry->d_name);
        if (pid == 0 || std::find(skipped.begin(), skipped.end(), pid) != skipped.end())
            continue;
        const std::string procFolder = std::string("/proc/") + entry->d_name;
        struct stat info;
        // The folder belongs to the process's user; a process gone by now is
        // skipped. With full rights every user's processes count: another
        // user's X-Plane holds the same files.
        if (::stat(procFolder.c_str(), &info) != 0 || (user != 0 && info.st_uid != user))
            continue;
        const std::string executable = linkTarget(procFolder + "/exe");
        if (executable.empty())
            continue; // not ours to inspect, a kernel thread, or gone
        QStringList used;
        if (use.asked()) {
            for (const std::string& path : use.usedBy(procFolder, executable))
                used.append(pathFromBytes(QByteArray::fromStdString(path)));
        }
        programs.append(
            RunningProgram{pid, pathFromBytes(QByteArray::fromStdString(executable)), used});
    }
    return programs;
}
