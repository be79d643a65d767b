// Measures how long the window's main thread stalls while the window installs
// all three components, XPPython3 being a generated stand-in of N files
// (10,000 by default; see GeneratedBundle.h), on the offscreen platform.
//
// A precise 2 ms timer ticks on the main thread throughout; a stall is the
// time between two ticks beyond the 2 ms; beside the longest, the part of it
// the main thread spent on the CPU tells its own work from waiting for the
// CPU (other programs) or the disk. The install runs twice: into empty
// folders, then over that install. The goal is no stall above 50 ms.
//
//   bench_responsiveness [--files N] [--folder DIR]

#include "GeneratedBundle.h"

#include "core/InstallerModel.h"
#include "ui/WizardView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int tickMilliseconds = 2;
constexpr double goalMilliseconds = 50;

struct Probe {
    double longestStall = 0;  // milliseconds
    double busyInLongest = 0; // of it, milliseconds the main thread spent on the CPU
    // Within the longest: times the thread waited (for a lock or the disk), and
    // times it was preempted (others had the CPU).
    long waitsInLongest = 0;
    long preemptionsInLongest = 0;
    int stallsOverGoal = 0;
    double seconds = 0;
    bool succeeded = false;
};

// The folder panel answers with the two prepared folders, as a user would.
class PreparedFolderPanel final : public FolderPanel {
public:
    PreparedFolderPanel(QString xplane, QString touchPortal)
        : m_answers{std::move(xplane), std::move(touchPortal)} {}
    std::optional<QString> chooseFolder(const QString& confirmText,
                                        const std::optional<QString>&) override {
        return confirmText.contains(u"Touch Portal"_s) ? m_answers.at(1) : m_answers.at(0);
    }

private:
    QStringList m_answers;
};

// The calling thread's CPU time: tells work on the main thread from waiting
// (for the CPU on a busy machine, or for the disk).
qint64 threadCpuNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<qint64>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Runs one install through the window, from the review page's Install.
Probe installThroughTheWindow(InstallerModel& model, WizardView& view) {
    model.setCurrentStep(Step::review);
    QApplication::processEvents();
    auto* install = view.findChild<QPushButton*>(u"forwardButton"_s);
    if (!install || !install->isEnabled())
        die("the Install button is not there or not enabled");

    Probe probe;
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 lastCpu = threadCpuNanoseconds();
    rusage lastUsage{};
    ::getrusage(RUSAGE_THREAD, &lastUsage);
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(tickMilliseconds);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const qint64 cpu = threadCpuNanoseconds();
        rusage usage{};
        ::getrusage(RUSAGE_THREAD, &usage);
        const double stall = static_cast<double>(now - lastTick) / 1e6 - tickMilliseconds;
        if (stall > probe.longestStall) {
            probe.longestStall = stall;
            probe.busyInLongest = static_cast<double>(cpu - lastCpu) / 1e6;
            probe.waitsInLongest = usage.ru_nvcsw - lastUsage.ru_nvcsw;
            probe.preemptionsInLongest = usage.ru_nivcsw - lastUsage.ru_nivcsw;
        }
        lastCpu = cpu;
        lastUsage = usage;
        if (stall > goalMilliseconds)
            ++probe.stallsOverGoal;
        lastTick = now;
    });

    QEventLoop loop;
    QObject::connect(&model, &InstallerModel::changed, &loop, [&](InstallerModel::Field field) {
        if ((field == InstallerModel::Field::currentStep && model.currentStep() == Step::done) ||
            (field == InstallerModel::Field::error && model.error()))
            loop.quit();
    });
    clock.start();
    ticker.start();
    install->click();
    loop.exec();
    ticker.stop();
    probe.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    probe.succeeded = !model.error();
    return probe;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + u"/.config"_s));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    int files = 10000;
    QString folder = QDir::tempPath();
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments.at(i) == u"--files"_s)
            files = arguments.at(i + 1).toInt();
        else if (arguments.at(i) == u"--folder"_s)
            folder = arguments.at(i + 1);
    }
    if (files <= 0 || arguments.size() % 2 == 0) {
        std::fprintf(stderr, "usage: bench_responsiveness [--files N] [--folder DIR]\n");
        return 2;
    }

    QTemporaryDir work(folder + u"/bench-window-XXXXXX"_s);
    if (!work.isValid())
        die("cannot create a working folder in", folder);
    const QString bundle = work.path() + u"/bundle"_s;
    generateBundle(bundle, files, QStringLiteral(QUORVIN_BUNDLE_RESOURCES));
    const QString xplane = work.path() + u"/X-Plane 12"_s;
    const QString touchPortal = work.path() + u"/TouchPortal/plugins"_s;
    QDir().mkpath(xplane);
    QDir().mkpath(touchPortal);

    InstallerEnvironment environment;
    environment.arguments = {u"quorvin"_s};
    environment.bundle = AppBundle{bundle, u"quorvin"_s};
    environment.queues = std::make_unique<QtTaskQueues>();
    environment.settingsFile = work.path() + u"/settings.conf"_s;
    environment.folderPanel = std::make_unique<PreparedFolderPanel>(xplane, touchPortal);
    InstallerModel model(std::move(environment));
    model.pickXPlane();
    model.pickTP();
    WizardView view(model);
    view.show();

    // The log's echo on standard output would only slow the run down.
    std::fflush(stdout);
    const int savedStdout = ::dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(null, STDOUT_FILENO);
    const Probe fresh = installThroughTheWindow(model, view);
    const Probe over = installThroughTheWindow(model, view);
    std::fflush(stdout);
    ::dup2(savedStdout, STDOUT_FILENO);

    std::printf("Window install of all three components, XPPython3 of %d files (offscreen)\n",
                files);
    const auto report = [](const char* what, const Probe& probe) {
        std::printf("  %-24s %s in %5.2f s; longest main-thread stall %5.1f ms (on the CPU "
                    "%.1f ms, waited %ld, preempted %ld times); %d stall(s) over %.0f ms\n",
                    what, probe.succeeded ? "done" : "FAILED", probe.seconds, probe.longestStall,
                    probe.busyInLongest, probe.waitsInLongest, probe.preemptionsInLongest,
                    probe.stallsOverGoal, goalMilliseconds);
    };
    report("into empty folders", fresh);
    report("over the earlier install", over);
    return fresh.succeeded && over.succeeded ? 0 : 1;
}
