/*
 * Lists the processes owned by this process's effective user, this process excluded, as pairs of
 * process id and executable path read through libproc.
 */
#include "../RunningPrograms.h"

#include <QFile>

#include <libproc.h>
#include <sys/proc_info.h>
#include <unistd.h>
#include <vector>

QList<RunningProgram> runningProgramsOfCurrentUser() {
    QList<RunningProgram> programs;
    // Called with no buffer, it returns the number of processes; zero or an error gives an empty
    // list.
    const int count = ::proc_listallpids(nullptr, 0);
    if (count <= 0)
        return programs;
    // Room for processes started between the two calls.
    std::vector<pid_t> pids(static_cast<size_t>(count) + 64);
    // Given the buffer size in bytes, it returns how many ids it wrote; a negative result runs the
    // loop zero times.
    const int listed =
        ::proc_listallpids(pids.data(), static_cast<int>(pids.size() * sizeof(pid_t)));
    const uid_t user = ::geteuid();
    const pid_t self = ::getpid();
    for (int i = 0; i < listed; ++i) {
        const pid_t pid = pids[static_cast<size_t>(i)];
        if (pid <= 0 || pid == self)
            continue;
        struct proc_bsdshortinfo info;
        // Only a complete short info record counts, and processes of other users are skipped.
        if (::proc_pidinfo(pid, PROC_PIDT_SHORTBSDINFO, 0, &info, sizeof info) != sizeof info ||
            info.pbsi_uid != user)
            continue;
        char path[PROC_PIDPATHINFO_MAXSIZE];
        if (::proc_pidpath(pid, path, sizeof path) <= 0)
            continue; // not ours to inspect, or gone
        programs.append(RunningProgram{pid, QFile::decodeName(path)});
    }
    return programs;
}
