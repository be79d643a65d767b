// Times the XPPython3 install step against a durable `cp -a` of the same tree
// and measures the peak memory of a headless install.
//
// A stand-in XPPython3 of N files (about 12 KB each on average, nested three
// folders deep below the two platform folders, every file and folder carrying
// the quarantine mark as a download would) is generated in a temporary bundle.
// Then, alternating in the same run:
//   cp      `cp -a` of the tree into a fresh folder, then `sync -f` on it
//           (as durable as the install's own copy);
//   install the model's XPPython3 install step into an X-Plane folder that
//           already holds an earlier install.
// Both are timed for N and 2N files; the medians, their ratio and the time per
// 1,000 files are printed, and beside them the time `rm -rf` (with `sync -f`)
// takes to remove an earlier copy: replacing an install must remove the
// earlier one, which a copy into a fresh folder never pays for. Finally `quorvin --install
// --xppython3` runs on a generated bundle of --rss-files files and its peak resident memory is read
// from wait4().
//
//   bench_install [--files N] [--rounds R] [--rss-files M] [--folder DIR]

#include "BenchSupport.h"
#include "GeneratedBundle.h"

#include "core/InstallerModel.h"
#include "core/Step.h"
#include "core/TaskQueues.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

struct Figures {
    double cp;
    double install;
    double rm; // rm -rf of an earlier cp -a copy: what replacing costs beyond copying
};

Figures measure(const QString& work, int files, int rounds) {
    const QString bundle = work + u"/bundle"_s;
    const QString xplane = work + u"/X-Plane 12"_s;
    const QString source = bundle + u"/resources/xppython3/XPPython3"_s;
    const QString cpTarget = work + u"/cp-copy"_s;
    generateBundle(bundle, files);
    QDir().mkpath(xplane);

    auto queues = std::make_unique<ThreadTaskQueues>();
    ThreadTaskQueues* mainQueue = queues.get();
    InstallerEnvironment environment;
    environment.arguments = {u"quorvin"_s};
    environment.bundle = AppBundle{bundle, u"quorvin"_s};
    environment.queues = std::move(queues);
    environment.settingsFile = work + u"/settings.conf"_s;
    InstallerModel model(std::move(environment));
    model.setXplanePath(xplane);

    const auto install = [&] {
        QuietStdout quiet;
        model.performInstallStep(Step::installXPPython);
        mainQueue->runPendingMainTasks();
    };
    install(); // the earlier install every timed one replaces

    std::vector<double> cpTimes;
    std::vector<double> installTimes;
    std::vector<double> rmTimes;
    QElapsedTimer timer;
    for (int round = 0; round < rounds; ++round) {
        flushEverything();
        timer.start();
        runChecked({u"rm"_s, u"-rf"_s, cpTarget});
        runChecked({u"sync"_s, u"-f"_s, work});
        if (round > 0)
            rmTimes.push_back(elapsedSeconds(timer));
        flushEverything();
        timer.start();
        runChecked({u"cp"_s, u"-a"_s, source, cpTarget});
        runChecked({u"sync"_s, u"-f"_s, cpTarget});
        cpTimes.push_back(elapsedSeconds(timer));

        flushEverything();
        timer.start();
        install();
        installTimes.push_back(elapsedSeconds(timer));
    }
    runChecked({u"rm"_s, u"-rf"_s, cpTarget, xplane, bundle});
    return {median(cpTimes), median(installTimes), rmTimes.empty() ? 0.0 : median(rmTimes)};
}

// Runs the built program's headless install on a generated bundle of its own
// and returns its peak resident memory in KiB.
long peakMemoryOfHeadlessInstall(const QString& work, int files, int* exitStatus) {
    const QString bundle = work + u"/rss-bundle"_s;
    const QString xplane = work + u"/rss-X-Plane"_s;
    const QString home = work + u"/rss-home"_s;
    generateBundle(bundle, files);
    QDir().mkpath(xplane);
    QDir().mkpath(home);
    const QString program = bundle + u"/quorvin"_s;
    if (!QFile::copy(QStringLiteral(QUORVIN_PROGRAM), program))
        die("cannot copy the program to", program);
    QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);

    flushEverything();
    const ProgramRun run =
        runProgram({program, u"--install"_s, u"--xppython3"_s, u"--xplane"_s, xplane},
                   {u"HOME="_s + home, u"XDG_CONFIG_HOME="_s + home + u"/.config"_s});
    *exitStatus = run.exitStatus;
    runChecked({u"rm"_s, u"-rf"_s, bundle, xplane, home});
    return run.peakKiB;
}

} // namespace

int main(int argc, char** argv) {
    const PrivateHome home;
    QCoreApplication app(argc, argv);
    const BenchOptions options = parseBenchOptions(QCoreApplication::arguments(), "bench_install");
    QTemporaryDir work(options.folder + u"/bench-install-XXXXXX"_s);
    if (!work.isValid())
        die("cannot create a working folder in", options.folder);

    std::printf("XPPython3 install against cp -a + sync -f (median of %d rounds, alternating)\n",
                options.rounds);
    std::printf("%8s %9s %10s %8s %14s %18s\n", "files", "cp -a s", "install s", "ratio",
                "install s/1000", "rm -rf earlier s");
    double perThousand[2] = {0, 0};
    for (int scale = 1; scale <= 2; ++scale) {
        const int files = options.files * scale;
        const Figures f = measure(work.path(), files, options.rounds);
        perThousand[scale - 1] = f.install / files * 1000;
        std::printf("%8d %9.3f %10.3f %8.2f %14.4f %18.3f\n", files, f.cp, f.install,
                    f.install / f.cp, perThousand[scale - 1], f.rm);
        std::fflush(stdout);
    }
    std::printf("growth: time per file at 2N is %.2f x that at N (1.00 is linear)\n",
                perThousand[1] / perThousand[0]);

    if (options.rssFiles > 0) {
        int exitStatus = -1;
        const long kib = peakMemoryOfHeadlessInstall(work.path(), options.rssFiles, &exitStatus);
        std::printf("quorvin --install --xppython3 on %d files: exit %d, peak resident memory "
                    "%.1f MB\n",
                    options.rssFiles, exitStatus, static_cast<double>(kib) / 1024.0);
    }
    return 0;
}
