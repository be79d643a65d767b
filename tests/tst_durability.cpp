// The replacing copy's order of durable steps and its failure paths, seen at
// the system calls themselves. The core is linked statically, so the
// definitions below take the place of the C library's for every call the
// copy makes: each call is recorded with its paths and then passed on, or
// made to fail where a row asks for it.
#include "FileFixtures.h"
#include "TestSupport.h"

#include "core/FileOps.h"
#include "core/InstallerError.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

struct Call {
    QString op; // "syncfs", "fsync", "renameat", "renameat2"
    QString from;
    QString to; // empty for the sync calls
    unsigned flags = 0;
};

std::mutex callsMutex;
bool recording = false;
std::vector<Call> recordedCalls;
// Returns the errno value a call fails with, or 0 to pass it on.
std::function<int(const Call&)> fault;

QString pathOf(int fd) {
    if (fd == AT_FDCWD)
        return QDir::currentPath();
    char target[4096];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
    return length < 0 ? u"?"_s : QFile::decodeName(QByteArray(target, length));
}

QString pathOf(int dirFd, const char* name) {
    if (name[0] == '/')
        return QFile::decodeName(name);
    return pathOf(dirFd) + u'/' + QFile::decodeName(name);
}

// Records the call; true with errno set when it is to fail.
bool recordAndFail(Call call) {
    std::lock_guard lock(callsMutex);
    if (!recording)
        return false;
    recordedCalls.push_back(call);
    if (const int error = fault ? fault(call) : 0) {
        errno = error;
        return true;
    }
    return false;
}

template <typename Function> Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

int syncfs(int fd) noexcept {
    if (recordAndFail({u"syncfs"_s, pathOf(fd), {}, 0}))
        return -1;
    static const auto real = next<int (*)(int)>("syncfs");
    return real(fd);
}

int fsync(int fd) {
    if (recordAndFail({u"fsync"_s, pathOf(fd), {}, 0}))
        return -1;
    static const auto real = next<int (*)(int)>("fsync");
    return real(fd);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) noexcept {
    if (recordAndFail({u"renameat"_s, pathOf(fromDir, from), pathOf(toDir, to), 0}))
        return -1;
    static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
    return real(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to,
              unsigned int flags) noexcept {
    if (recordAndFail({u"renameat2"_s, pathOf(fromDir, from), pathOf(toDir, to), flags}))
        return -1;
    static const auto real =
        next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    return real(fromDir, from, toDir, to, flags);
}

} // extern "C"

Q_DECLARE_METATYPE(SwapMethod)

namespace {

// Recording for the life of the object, with the given fault.
class Recorder {
public:
    explicit Recorder(std::function<int(const Call&)> inject = {}) {
        std::lock_guard lock(callsMutex);
        recordedCalls.clear();
        fault = std::move(inject);
        recording = true;
    }
    ~Recorder() {
        std::lock_guard lock(callsMutex);
        recording = false;
        fault = {};
    }
    std::vector<Call> calls() const {
        std::lock_guard lock(callsMutex);
        return recordedCalls;
    }
};

// A rename that moves one item, replacing nothing or anything.
bool isPlainRename(const Call& call) {
    return call.op == u"renameat"_s ||
           (call.op == u"renameat2"_s && (call.flags == 0 || call.flags == RENAME_NOREPLACE));
}

QString describe(const std::vector<Call>& recorded) {
    QStringList lines;
    for (const Call& call : recorded)
        lines.append(call.op + u' ' + call.from + (call.to.isEmpty() ? QString() : u" -> "_s) +
                     call.to + u" flags="_s + QString::number(call.flags));
    return lines.join(u'\n');
}

} // namespace

class TestDurability : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_parent;

    QString destination() const { return m_parent + u"/XPPython3"_s; }

    void makeSource() {
        writeFile(m_dir->path() + u"/source/mac_x64/XPPython3.xpl"_s, "new plugin");
        writeFile(m_dir->path() + u"/source/README.txt"_s, "new readme");
    }
    QString source() const { return m_dir->path() + u"/source"_s; }

private Q_SLOTS:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_parent = QDir(m_dir->path()).canonicalPath() + u"/plugins"_s;
        QVERIFY(QDir().mkpath(m_parent));
        makeSource();
    }

    void cleanup() { m_dir.reset(); }

    // The new copy is on disk before the rename that puts it in place, and
    // the folder's new entry is written after it: a power cut never leaves
    // an installed tree of empty files where the old one was.
    void copyIsDurableBeforeItTakesThePlace_data() {
        QTest::addColumn<bool>("earlierInstall");
        QTest::addColumn<SwapMethod>("method");
        QTest::newRow("first install") << false << SwapMethod::exchange;
        QTest::newRow("atomic exchange") << true << SwapMethod::exchange;
        QTest::newRow("rename aside") << true << SwapMethod::renameAside;
    }

    void copyIsDurableBeforeItTakesThePlace() {
        QFETCH(bool, earlierInstall);
        QFETCH(SwapMethod, method);
        if (earlierInstall)
            writeFile(destination() + u"/old.txt"_s, "old");

        std::vector<Call> recorded;
        {
            const Recorder recorder;
            copyReplacing(source(), destination(), method);
            recorded = recorder.calls();
        }
        QCOMPARE(folderEntries(destination()), (QStringList{u"README.txt"_s, u"mac_x64"_s}));

        // The one rename that puts the copy at the destination's name.
        qsizetype placed = -1;
        qsizetype synced = -1;
        qsizetype entryWritten = -1;
        for (qsizetype i = 0; i < qsizetype(recorded.size()); ++i) {
            const Call& call = recorded[std::size_t(i)];
            const bool exchange = call.op == u"renameat2"_s && (call.flags & RENAME_EXCHANGE);
            if (call.to == destination() && (exchange || isPlainRename(call)))
                placed = i;
            if (call.op == u"syncfs"_s && synced < 0)
                synced = i;
            if (call.op == u"fsync"_s && call.from == m_parent && placed >= 0 && entryWritten < 0)
                entryWritten = i;
        }
        const QString trace = describe(recorded);
        QVERIFY2(placed >= 0, qPrintable(trace));
        QVERIFY2(synced >= 0 && synced < placed, qPrintable(trace));
        QCOMPARE(recorded[std::size_t(synced)].from, m_parent);
        QVERIFY2(entryWritten > placed, qPrintable(trace));
        if (method == SwapMethod::exchange && earlierInstall)
            QVERIFY2(recorded[std::size_t(placed)].flags & RENAME_EXCHANGE, qPrintable(trace));
    }

    // Whichever rename of the swap fails, the destination is exactly as it
    // was, and nothing of the copy or the old item is left anywhere.
    void aFailedSwapLeavesTheDestinationAsItWas_data() {
        QTest::addColumn<SwapMethod>("method");
        QTest::addColumn<QString>("failing");
        QTest::newRow("the exchange fails") << SwapMethod::exchange << u"exchange"_s;
        QTest::newRow("moving the old item aside fails") << SwapMethod::renameAside << u"aside"_s;
        QTest::newRow("moving the copy into place fails")
            << SwapMethod::renameAside << u"into place"_s;
    }

    void aFailedSwapLeavesTheDestinationAsItWas() {
        QFETCH(SwapMethod, method);
        QFETCH(QString, failing);
        writeFile(destination() + u"/old.txt"_s, "the earlier install");
        writeFile(destination() + u"/mac_x64/XPPython3.xpl"_s, "old plugin");
        const QStringList before = contentSnapshot(destination());
        const QString target = destination();

        const Recorder recorder([&](const Call& call) {
            const bool exchange = call.op == u"renameat2"_s && (call.flags & RENAME_EXCHANGE);
            if (failing == u"exchange"_s && exchange)
                return EIO;
            if (failing == u"aside"_s && call.from == target && !exchange)
                return EIO;
            // Only the copy's move; putting the old item back must work.
            if (failing == u"into place"_s && call.to == target && isPlainRename(call) &&
                call.from.contains(u".new-"_s))
                return EIO;
            return 0;
        });
        try {
            copyReplacing(source(), target, method);
            QFAIL(qPrintable(u"the swap succeeded:\n"_s + describe(recorder.calls())));
        } catch (const InstallerError& error) {
            QCOMPARE(error.message(), u"Could not replace %1: Input/output error"_s.arg(target));
        }
        QCOMPARE(contentSnapshot(target), before);
        QCOMPARE(folderEntries(m_parent), QStringList{u"XPPython3"_s});
    }
};

QUORVIN_TEST_MAIN(TestDurability)
#include "tst_durability.moc"
