// Times every operation the installer performs on XPPython3 against the
// system tools that do the same work, on the same generated tree (see
// GeneratedBundle.h), in one run:
//
//   fresh install  the install step into a plugins folder without XPPython3,
//                  against `cp -a` into a fresh folder and `sync -f` on it;
//   upgrade        the install step over an earlier install, against `rm -rf`
//                  of an earlier copy, `cp -a` and `sync -f`;
//   verify         the check of XPPython3 as the window's Verify and Repair
//                  run it, and `quorvin --verify --xppython3` (the whole
//                  program: its start, its log and its settings too), each
//                  against `diff -r` of the same two trees (the bundled and
//                  the installed XPPython3), with the page cache warm, and
//                  again right after it is dropped (writing 3 to
//                  /proc/sys/vm/drop_caches, which takes root; the cold row
//                  says so when it cannot be done);
//   uninstall      the removal of XPPython3, against `rm -rf` and `sync -f`;
//   checks         the part of an install step before its copy starts (the
//                  X-Plane folder check, the in-use scan, the free-space check,
//                  the folder lock), as a share of the whole step.
//
// Every round runs each pair, installer and reference in turn, the order
// swapping from round to round (the short warm verifies five times a round);
// the table gives the medians and the median, lowest and highest of the
// per-run ratios, and beside each the goal.
// Finally `quorvin --verify --xppython3` runs on an installed tree of M files
// and its peak resident memory is read from wait4().
//
//   bench_operations [--files N] [--rounds R] [--rss-files M] [--folder DIR]

#include "BenchSupport.h"
#include "GeneratedBundle.h"

#include "core/InstallerModel.h"
#include "core/Maintenance.h"
#include "core/Step.h"
#include "core/TaskQueues.h"
#include "core/XPlaneFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <map>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Runs every task at once on the calling thread: the benchmark drives the
// model from one thread, and a log line then arrives while the step that
// wrote it is still running, which is when the step reached that point.
class ImmediateQueues final : public TaskQueues {
public:
    void postMain(Task task) override { task(); }
    void postBackground(Task task) override { task(); }
    void waitForBackground() override {}
};

// Empties the page cache; false when this process may not.
bool dropPageCache() {
    flushEverything();
    const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool done = ::write(fd, "3", 1) == 1;
    ::close(fd);
    return done;
}

// A generated bundle with the built program in it, an X-Plane folder, and a
// model of the installer working on both.
class Scene {
public:
    Scene(const QString& work, int files)
        : m_work(work)
        , m_bundle(work + u"/bundle"_s)
        , m_xplane(work + u"/X-Plane 12"_s) {
        generateBundle(m_bundle, files);
        const QString program = m_bundle + u"/quorvin"_s;
        if (!QFile::copy(QStringLiteral(QUORVIN_PROGRAM), program))
            die("cannot copy the program to", program);
        QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
        if (!QDir().mkpath(plugins()) || !QDir().mkpath(home()))
            die("cannot create", m_xplane);
        QFile log(m_xplane + u"/Log.txt"_s);
        if (!log.open(QIODevice::WriteOnly) ||
            log.write("Log.txt for X-Plane 12.1.4 (build 121400 64-bit)\n") < 0)
            die("cannot write", log.fileName());
        log.close();

        InstallerEnvironment environment;
        environment.arguments = {program};
        environment.bundle = AppBundle{m_bundle, u"quorvin"_s};
        environment.queues = std::make_unique<ImmediateQueues>();
        environment.settingsFile = work + u"/settings.conf"_s;
        m_model = std::make_unique<InstallerModel>(std::move(environment));
        m_model->setXplanePath(m_xplane);
        QObject::connect(m_model.get(), &InstallerModel::changed, m_model.get(),
                         [this](InstallerModel::Field field) {
                             if (field == InstallerModel::Field::log && m_timer.isValid() &&
                                 m_beforeCopy == 0 &&
                                 m_model->log().last().startsWith(u"\u2022 Destination: "_s))
                                 m_beforeCopy = elapsedSeconds(m_timer);
                         });
    }

    QString source() const { return m_bundle + u"/resources/xppython3/XPPython3"_s; }
    QString plugins() const { return m_xplane + u"/Resources/plugins"_s; }
    QString installed() const { return plugins() + u"/XPPython3"_s; }
    QString home() const { return m_work + u"/home"_s; }

    // The install step, as the program runs it once the X-Plane folder is
    // chosen: the seconds it took, and of them those before its copy began.
    std::pair<double, double> install() {
        QuietStdout quiet;
        m_beforeCopy = 0;
        m_timer.start();
        examineXPlaneFolder(m_xplane);
        m_model->performInstallStep(Step::installXPPython);
        const double total = elapsedSeconds(m_timer);
        m_timer.invalidate();
        if (m_beforeCopy == 0)
            die("the install step never reached its copy");
        return {total, m_beforeCopy};
    }

    double uninstall() {
        QuietStdout quiet;
        QElapsedTimer timer;
        timer.start();
        if (!m_model->removeComponent(Step::installXPPython))
            die("nothing was removed from", m_xplane);
        return elapsedSeconds(timer);
    }

    // The check the window's Verify and Repair run, in this process.
    double verify() {
        QuietStdout quiet;
        QElapsedTimer timer;
        timer.start();
        if (!m_model->verifyComponent(Step::installXPPython).matches())
            die("the install does not match the bundle in", m_xplane);
        return elapsedSeconds(timer);
    }

    // The program as a user runs it, in a home of its own.
    ProgramRun verifyCommand() const {
        const ProgramRun run = runProgram(
            {m_bundle + u"/quorvin"_s, u"--verify"_s, u"--xppython3"_s, u"--xplane"_s, m_xplane},
            {u"HOME="_s + home(), u"XDG_CONFIG_HOME="_s + home() + u"/.config"_s,
             u"XDG_STATE_HOME="_s + home() + u"/.local/state"_s});
        if (run.exitStatus != 0)
            die("quorvin --verify did not find the install matching in", m_xplane);
        return run;
    }

private:
    QString m_work;
    QString m_bundle;
    QString m_xplane;
    std::unique_ptr<InstallerModel> m_model;
    QElapsedTimer m_timer;
    double m_beforeCopy = 0;
};

// Per operation, the times of both sides round by round.
struct Pair {
    std::vector<double> ours;
    std::vector<double> reference;
};

// Runs the two sides of a pair, the order swapping from round to round.
void timePair(int round, const std::function<double()>& ours,
              const std::function<double()>& reference, Pair& pair) {
    if (round % 2 == 0) {
        pair.reference.push_back(reference());
        pair.ours.push_back(ours());
    } else {
        pair.ours.push_back(ours());
        pair.reference.push_back(reference());
    }
}

// Verify with a warm cache takes a fraction of a second: each round times it
// this many times over, for a steadier median.
constexpr int warmRepeats = 5;

struct Row {
    const char* operation;
    const char* reference;
    double goal; // the highest ratio that meets the goal
};

void printRow(const Row& row, const Pair& pair) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < pair.ours.size(); ++i)
        ratios.push_back(pair.ours[i] / pair.reference[i]);
    const Spread ratio = spreadOf(ratios);
    std::printf("| %s | %.3f s | %s: %.3f s | %.2f x (%.2f-%.2f) | <= %.1f x | %s |\n",
                row.operation, median(pair.ours), row.reference, median(pair.reference),
                ratio.median, ratio.low, ratio.high, row.goal,
                ratio.median <= row.goal ? "met" : "NOT met");
}

} // namespace

int main(int argc, char** argv) {
    const PrivateHome home;
    QCoreApplication app(argc, argv);
    const BenchOptions options =
        parseBenchOptions(QCoreApplication::arguments(), "bench_operations");
    QTemporaryDir work(options.folder + u"/bench-operations-XXXXXX"_s);
    if (!work.isValid())
        die("cannot create a working folder in", options.folder);

    Scene scene(work.path() + u"/main"_s, options.files);
    const QString copy = work.path() + u"/copy"_s;
    const QString copyParent = work.path();
    const QString source = scene.source();
    std::map<QString, Pair> pairs;
    std::vector<double> checkShares;
    std::vector<double> checkSeconds;
    bool cold = true;

    const auto copyDurably = [&] {
        return runChecked({u"cp"_s, u"-a"_s, source, copy}) +
               runChecked({u"sync"_s, u"-f"_s, copy});
    };
    const auto removeDurably = [&] {
        return runChecked({u"rm"_s, u"-rf"_s, copy}) + runChecked({u"sync"_s, u"-f"_s, copyParent});
    };
    const auto installStep = [&] {
        const auto [total, beforeCopy] = scene.install();
        checkShares.push_back(beforeCopy / total);
        checkSeconds.push_back(beforeCopy);
        return total;
    };
    // diff exits 1: the installed folder holds version.json beside the copy.
    const auto diff = [&] {
        return runChecked({u"diff"_s, u"-r"_s, source, scene.installed()}, {0, 1});
    };
    const auto verify = [&] { return scene.verify(); };
    const auto verifyCommand = [&] { return scene.verifyCommand().seconds; };

    for (int round = 0; round < options.rounds; ++round) {
        const auto flushed = [](const std::function<double()>& operation) {
            return [operation] {
                flushEverything();
                return operation();
            };
        };
        timePair(round, flushed(installStep), flushed(copyDurably), pairs[u"fresh"_s]);
        for (int repeat = 0; repeat < warmRepeats; ++repeat) {
            timePair(round * warmRepeats + repeat, verify, diff, pairs[u"verify warm"_s]);
            timePair(round * warmRepeats + repeat, verifyCommand, diff,
                     pairs[u"verify command warm"_s]);
        }
        if (cold) {
            const auto afterDrop = [&cold](const std::function<double()>& operation) {
                return [&cold, operation] {
                    cold = cold && dropPageCache();
                    return cold ? operation() : 0.0;
                };
            };
            timePair(round, afterDrop(verify), afterDrop(diff), pairs[u"verify cold"_s]);
            timePair(round, afterDrop(verifyCommand), afterDrop(diff),
                     pairs[u"verify command cold"_s]);
        }
        timePair(round, flushed(installStep), flushed([&] {
                     return runChecked({u"rm"_s, u"-rf"_s, copy}) + copyDurably();
                 }),
                 pairs[u"upgrade"_s]);
        timePair(round, flushed([&] { return scene.uninstall(); }), flushed(removeDurably),
                 pairs[u"uninstall"_s]);
        std::fprintf(stderr, "round %d of %d done\n", round + 1, options.rounds);
    }

    std::printf("XPPython3 stand-in of %d files; %d rounds (verify with a warm cache %d times a "
                "round), each pair interleaved, the order swapping every time. Times are "
                "medians; ratios installer / reference as median (lowest-highest).\n\n",
                options.files, options.rounds, warmRepeats);
    std::printf(
        "| Operation | Quorvin | Reference | Ratio | Goal | |\n|---|---|---|---|---|---|\n");
    printRow({"fresh install", "cp -a + sync -f", 1.1}, pairs[u"fresh"_s]);
    printRow({"upgrade", "rm -rf + cp -a + sync -f", 0.7}, pairs[u"upgrade"_s]);
    printRow({"verify, warm cache", "diff -r", 1.0}, pairs[u"verify warm"_s]);
    printRow({"quorvin --verify --xppython3, warm cache", "diff -r", 1.0},
             pairs[u"verify command warm"_s]);
    if (cold) {
        printRow({"verify, cold cache", "diff -r", 1.0}, pairs[u"verify cold"_s]);
        printRow({"quorvin --verify --xppython3, cold cache", "diff -r", 1.0},
                 pairs[u"verify command cold"_s]);
    } else {
        std::printf("| verify, cold cache | - | diff -r: - | - | <= 1.0 x | not measured: the "
                    "page cache cannot be dropped here (/proc/sys/vm/drop_caches takes root) |\n");
    }
    printRow({"uninstall", "rm -rf + sync -f", 1.0}, pairs[u"uninstall"_s]);
    const Spread share = spreadOf(checkShares);
    std::printf("| checks before the copy, share of an install step | %.0f ms: %.1f %% "
                "(%.1f-%.1f) | | | <= 5 %% | %s |\n",
                median(checkSeconds) * 1000, share.median * 100, share.low * 100, share.high * 100,
                share.median <= 0.05 ? "met" : "NOT met");
    std::fflush(stdout);

    if (options.rssFiles > 0) {
        runChecked({u"rm"_s, u"-rf"_s, copy, work.path() + u"/main"_s});
        Scene large(work.path() + u"/memory"_s, options.rssFiles);
        large.install();
        const ProgramRun run = large.verifyCommand();
        const double megabytes = static_cast<double>(run.peakKiB) / 1024.0;
        std::printf("| peak memory, quorvin --verify --xppython3 on %d files | %.1f MB | | | "
                    "<= 40 MB | %s |\n",
                    options.rssFiles, megabytes, megabytes <= 40 ? "met" : "NOT met");
    }
    return 0;
}
