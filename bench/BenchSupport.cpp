/*
 * Gives the benchmarks their shared plumbing: option parsing, a private home, starting outside
 * programs and reading their time and peak memory, and summarising samples. runProgram builds
 * argument and environment arrays with ArgumentVector, spawns through posix_spawnp with the
 * child's standard output sent to /dev/null, and reaps the child with wait4 so that its resource
 * usage arrives with its status. runChecked wraps runProgram and ends the benchmark on an
 * unexpected status. QuietStdout silences this process's own standard output while it lives.
 */
#include "BenchSupport.h"

#include "GeneratedBundle.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Arguments as the exec family wants them: NUL-terminated strings, then a null.
class ArgumentVector {
public:
    // Pointers are taken only after every string has been appended, so they point into byte arrays
    // this object holds; it must outlive any call that uses get().
    explicit ArgumentVector(const QStringList& strings) {
        for (const QString& string : strings)
            m_bytes.append(QFile::encodeName(string));
        for (QByteArray& bytes : m_bytes)
            m_pointers.push_back(bytes.data());
        m_pointers.push_back(nullptr);
    }
    char* const* get() { return m_pointers.data(); }

private:
    QList<QByteArray> m_bytes;
    std::vector<char*> m_pointers;
};

} // namespace

// Each option takes the next argument as its value, and the loop then steps past it. A missing
// value, an unknown option or a number toInt rejects prints the usage and exits with status 2. For
// example, --files 500 --rounds 3 gives 500 files, 3 rounds and the defaults for the rest.
BenchOptions parseBenchOptions(const QStringList& arguments, const char* program) {
    BenchOptions options;
    options.folder = QDir::tempPath();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& option = arguments.at(i);
        const QString value = arguments.value(i + 1);
        bool ok = true;
        if (option == u"--files")
            options.files = value.toInt(&ok);
        else if (option == u"--rounds")
            options.rounds = value.toInt(&ok);
        else if (option == u"--rss-files")
            options.rssFiles = value.toInt(&ok);
        else if (option == u"--folder")
            options.folder = value;
        else
            ok = false;
        if (!ok || value.isEmpty()) {
            std::fprintf(stderr,
                         "usage: %s [--files N] [--rounds R] [--rss-files M] [--folder DIR]   "
                         "(--rss-files 0 skips the memory run)\n",
                         program);
            std::exit(2);
        }
        ++i;
    }
    return options;
}

PrivateHome::PrivateHome() {
    const QByteArray home = QFile::encodeName(m_dir.path());
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_STATE_HOME", home + "/.local/state");
}

ProgramRun runProgram(const QStringList& command, const QStringList& environment) {
    ArgumentVector argv(command);
    ArgumentVector envp(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    QElapsedTimer timer;
    timer.start();
    pid_t child = 0;
    // The timer starts before the spawn, so the seconds include the program's start; without an
    // environment, the child inherits this process's.
    const int error = ::posix_spawnp(&child, argv.get()[0], &actions, nullptr, argv.get(),
                                     environment.isEmpty() ? environ : envp.get());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        die("cannot start", command.join(u' '));
    int status = 0;
    struct rusage usage {};
    if (::wait4(child, &status, 0, &usage) != child)
        die("wait4 failed for", command.join(u' '));
    ProgramRun run;
    run.seconds = elapsedSeconds(timer);
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // On Linux, wait4 reports ru_maxrss in KiB.
    run.peakKiB = usage.ru_maxrss;
    return run;
}

double runChecked(const QStringList& command, const std::vector<int>& okStatuses) {
    const ProgramRun run = runProgram(command);
    if (std::find(okStatuses.begin(), okStatuses.end(), run.exitStatus) == okStatuses.end())
        die("command failed:", command.join(u' '));
    return run.seconds;
}

void flushEverything() {
    ::sync();
}

double elapsedSeconds(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

Spread spreadOf(std::vector<double> values) {
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // Sorted, 3, 1, 2, 4 becomes 1, 2, 3, 4: the median is (2 + 3) / 2 = 2.5, the low 1 and the
    // high 4. An empty input gives all zeros.
    const double middle = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {middle, values.front(), values.back()};
}

double median(const std::vector<double>& values) {
    return spreadOf(values).median;
}

QuietStdout::QuietStdout()
    : m_saved(::dup(STDOUT_FILENO)) {
    // Flushing first sends any buffered text to the real standard output; the destructor flushes
    // again, so text written while quiet is dropped rather than echoed later.
    std::fflush(stdout);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
}

QuietStdout::~QuietStdout() {
    std::fflush(stdout);
    ::dup2(m_saved, STDOUT_FILENO);
    ::close(m_saved);
}
