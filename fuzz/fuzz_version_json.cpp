// Reads arbitrary bytes as a version.json file, through both readers: the one
// for the installer's own versions and the model's key lookup. Both must agree
// on whether the file is a record: a record's key reads as its text, or as
// none exactly where the installer's versions show "?".

#include "core/InstallerModel.h"
#include "core/TaskQueues.h"

#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QString folder;
ThreadTaskQueues* mainQueue = nullptr;
InstallerModel* model = nullptr;

void writeVersionFile(const std::uint8_t* data, std::size_t size) {
    const QByteArray path = QFile::encodeName(folder + u"/version.json"_s);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size)) {
        std::perror("writing version.json");
        std::abort();
    }
    ::close(fd);
}

void check(const QString& key, const QString& bundled, bool isRecord) {
    const std::optional<QString> value = model->readVersionKey(key, folder);
    const bool agrees = isRecord ? (value ? *value == bundled : bundled == u"?"_s) : !value;
    if (!agrees) {
        std::fprintf(stderr, "the readers disagree on %s\n", qPrintable(key));
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A home and a folder of its own; the log's echo on standard output is
    // only noise here.
    char home[] = "/tmp/quorvin-fuzz-XXXXXX";
    if (!::mkdtemp(home)) {
        std::perror("mkdtemp");
        std::abort();
    }
    ::setenv("HOME", home, 1);
    ::setenv("XDG_CONFIG_HOME", (std::string(home) + "/.config").c_str(), 1);
    folder = QFile::decodeName(home) + u"/component"_s;
    QDir().mkpath(folder);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(null, STDOUT_FILENO);
    ::close(null);

    auto queues = std::make_unique<ThreadTaskQueues>();
    mainQueue = queues.get();
    InstallerEnvironment environment;
    environment.arguments = {u"quorvin"_s};
    environment.bundle = AppBundle{QFile::decodeName(home), u"quorvin"_s};
    environment.queues = std::move(queues);
    environment.settingsFile = QFile::decodeName(home) + u"/settings.conf"_s;
    model = new InstallerModel(std::move(environment)); // lives as long as the process
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    writeVersionFile(data, size);
    const std::optional<BundleVersion> version = readBundleVersionFile(folder + u"/version.json"_s);
    const bool isRecord = version.has_value();
    const BundleVersion bundled = version.value_or(BundleVersion{});
    check(u"xplane_plugin"_s, bundled.xplane_plugin, isRecord);
    check(u"pi_plugin"_s, bundled.pi_plugin, isRecord);
    check(u"touchportal_plugin"_s, bundled.touchportal_plugin, isRecord);

    // Keep the warnings from piling up over millions of inputs.
    mainQueue->runPendingMainTasks();
    model->setLog({});
    LoggerService::shared().reset();
    return 0;
}
