#include "FileFixtures.h"
#include "TestSupport.h"

#include "app/SingleWindow.h"
#include "app/StopSignals.h"
#include "core/FolderLock.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <csignal>
#ifndef _WIN32
#include <fcntl.h>
#ifndef _WIN32
#include <spawn.h>
#include <sys/wait.h>
#endif
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

bool hardLink(const QString& existing, const QString& link) {
#ifdef _WIN32
    Q_UNUSED(existing);
    Q_UNUSED(link);
    return false; // copied instead; the libraries come through the search path
#else
    return ::link(QFile::encodeName(existing).constData(), QFile::encodeName(link).constData()) ==
           0;
#endif
}

// The built program in a bundle folder of its own, with resources the test
// writes: `quorvin --install` run against faults a user's machine can have.
class ProgramBundle {
public:
    ProgramBundle(const QString& folder, const QByteArray& xppythonVersion = "4.3.0")
        : m_folder(folder) {
        QDir().mkpath(resources());
        const QString built = programInBundle();
        // A hard link is a real file here, so the program finds these resources.
        if (!hardLink(built, program()) && !QFile::copy(built, program()))
            throw std::runtime_error("cannot place the program in " + folder.toStdString());
        write(u"version.json"_s, "{\"xplane_plugin\": \"" + xppythonVersion +
                                     "\", \"pi_plugin\": \"1.2.0\", \"touchportal_plugin\": "
                                     "\"1.1.0\"}");
        write(u"xppython3/XPPython3/mac_x64/XPPython3.xpl"_s, "x64 plugin " + xppythonVersion);
        write(u"xppython3/XPPython3/README.txt"_s, "readme");
        write(u"PI_C172TouchPortal.py"_s, "class PythonInterface: pass\n");
        write(u"aircraft_capabilities.json"_s, "{\"aircraft\": \"C172\"}");
        write(u"tp-plugin/entry.tp"_s, "{\"sdk\": 6}");
        write(u"tp-plugin/launcher.py"_s, "print('launch')\n");
    }

    QString program() const { return m_folder + u'/' + QFileInfo(programInBundle()).fileName(); }
    QString resources() const { return m_folder + u"/resources"_s; }
    QString xppython3() const { return resources() + u"/xppython3/XPPython3"_s; }
    void write(const QString& relative, const QByteArray& content) const {
        writeFile(resources() + u'/' + relative, content);
    }
    // Every item of the resources marked, as a download leaves them.
    void markAll() const {
        QDirIterator it(resources(), QDir::AllEntries | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!it.fileInfo().isSymLink())
                setQuarantineMark(path);
        }
    }

    // The program set up to run under home, not yet started. The window's
    // socket and lock go to home's runtime folder (see runtimeFolder()).
    QProcess* prepare(const QStringList& arguments, const QString& home,
                      const QString& workingDirectory = QString()) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : homeVariables(home))
            environment.insert(name, value);
        environment.insert(u"XDG_RUNTIME_DIR"_s, runtimeFolder(home));
        for (const QString& name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s})
            environment.remove(name);
        useProgramSettingsOf(home);
        auto* process = new QProcess;
        process->setProcessEnvironment(environment);
        process->setProgram(program());
        process->setArguments(arguments);
        if (!workingDirectory.isEmpty())
            process->setWorkingDirectory(workingDirectory);
        return process;
    }

    QProcess* start(const QStringList& arguments, const QString& home,
                    const QString& workingDirectory = QString()) const {
        QProcess* process = prepare(arguments, home, workingDirectory);
        process->start();
        return process;
    }

    // The window, on the offscreen platform.
    QProcess* startWindow(const QString& home, const QStringList& arguments = {}) const {
        QProcess* process = prepare(arguments, home);
        QProcessEnvironment environment = process->processEnvironment();
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        process->setProcessEnvironment(environment);
        process->start();
        return process;
    }

    static QString runtimeFolder(const QString& home) {
        const QString folder = home + u"/runtime"_s;
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return folder;
    }

    ProgramRun run(const QStringList& arguments, const QString& home,
                   const QString& workingDirectory = QString()) const {
        std::unique_ptr<QProcess> process(start(arguments, home, workingDirectory));
        ProgramRun result;
        if (!process->waitForFinished(120000)) {
            process->kill();
            process->waitForFinished();
            return result;
        }
        result.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
        result.out = programText(process->readAllStandardOutput());
        result.err = programText(process->readAllStandardError());
        return result;
    }

private:
    QString m_folder;
};

// Clears the immutable flag of every path it was given when it goes, so a
// failing check never leaves a file that nothing can remove.
class ImmutableItems {
public:
    ImmutableItems() = default;
    ImmutableItems(const ImmutableItems&) = delete;
    ImmutableItems& operator=(const ImmutableItems&) = delete;
    ~ImmutableItems() { release(); }

    bool* anySet = nullptr;

    QString set(const QString& path) {
        const QString failure = setImmutable(path, true);
        if (failure.isEmpty() && anySet)
            *anySet = true;
        if (failure.isEmpty())
            m_paths.append(path);
        return failure;
    }
    void release() {
        for (const QString& path : std::as_const(m_paths))
            setImmutable(path, false);
        m_paths.clear();
    }

private:
    QStringList m_paths;
};

// The files below root with their contents, version.json left out: what an
// install of a tree consists of.
QMap<QString, QByteArray> filesOf(const QString& root) {
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
#ifdef _WIN32
        // Under Wine a file's stream is listed as a file of its own; it is
        // part of the file, not of the tree.
        if (relative.contains(u':'))
            continue;
#endif
        if (relative != u"version.json"_s)
            files.insert(relative, readFile(path));
    }
    return files;
}

// What copies in progress, or old copies on their way out, leave in a
// plugins folder: the items in its work folder, and the hidden items that
// earlier versions kept beside the component.
QStringList stagingLeftovers(const QString& folder) {
    QStringList leftovers;
    for (const QString& name : folderEntries(folder + u"/.quorvin-work"_s))
        leftovers.append(u".quorvin-work/"_s + name);
    for (const QString& name : folderEntries(folder)) {
        if (name.contains(u".quorvin-new-"_s) || name.contains(u".quorvin-old-"_s) ||
            name.contains(u".quorvin-del-"_s))
            leftovers.append(name);
    }
    return leftovers;
}

// The plugins that X-Plane, XPPython3 and Touch Portal would load from these
// folders, by their own rules: a folder directly in Resources/plugins with a
// platform folder holding a *.xpl; a PI_*.py directly in PythonPlugins; a
// folder directly in the Touch Portal plugins folder holding an entry.tp.
QStringList loadablePlugins(const QString& xplane, const QString& touchPortal) {
    QStringList loaded;
    const QString plugins = xplane + u"/Resources/plugins"_s;
    const QDir::Filters folders = QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot;
    for (const QFileInfo& folder : QDir(plugins).entryInfoList(folders, QDir::Name)) {
        for (const QString& platform :
             {u"mac_x64"_s, u"mac_arm64"_s, u"lin_x64"_s, u"win_x64"_s, u"64"_s}) {
            if (!QDir(folder.filePath() + u'/' + platform)
                     .entryList({u"*.xpl"_s}, QDir::Files | QDir::Hidden)
                     .isEmpty()) {
                loaded.append(u"X-Plane: "_s + folder.fileName());
                break;
            }
        }
    }
    for (const QString& script :
         QDir(plugins + u"/PythonPlugins"_s).entryList({u"PI_*.py"_s}, QDir::Files | QDir::Hidden))
        loaded.append(u"XPPython3: "_s + script);
    for (const QFileInfo& folder : QDir(touchPortal).entryInfoList(folders, QDir::Name)) {
        if (QFileInfo::exists(folder.filePath() + u"/entry.tp"_s))
            loaded.append(u"Touch Portal: "_s + folder.fileName());
    }
    return loaded;
}

#ifndef _WIN32
ino_t inodeOf(const QString& path) {
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}
#endif

int filesBelow(const QString& folder) {
    int files = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++files;
    }
    return files;
}

// How many files the copy in progress in a plugins folder's work folder holds.
[[maybe_unused]] int copiedSoFar(const QString& plugins) {
    int files = 0;
    for (const QString& name : folderEntries(plugins + u"/.quorvin-work"_s)) {
        if (name.contains(u".new-"_s))
            files += filesBelow(plugins + u"/.quorvin-work/"_s + name);
    }
    return files;
}

qint64 allocatedBytes(const QString& path) {
#ifdef _WIN32
    return QFileInfo(path).size(); // only with a small file system, which Windows lacks
#else
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_blocks) * 512 : 0;
#endif
}

qint64 freeBytes(const QString& path) {
#ifdef _WIN32
    return QStorageInfo(path).bytesAvailable();
#else
    struct statvfs info;
    if (::statvfs(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return qint64(info.f_bavail) * qint64(info.f_frsize);
#endif
}

QString lastLine(const QString& text) {
    const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last();
}

// Enough files in a component (XPPython3 unless named) that its install
// step takes a while.
[[maybe_unused]] void addManyFiles(const ProgramBundle& bundle,
                                   const QString& component = u"xppython3/XPPython3"_s) {
    for (int i = 0; i < 1500; ++i)
        bundle.write(component + u"/lib/p%1/m%2.py"_s.arg(i / 50).arg(i % 50),
                     QByteArray(2048, 'a'));
}

// Waits until a line of installer.log under home starts with the text.
[[maybe_unused]] bool waitForLogged(const QString& home, const QString& start) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 60000) {
        for (const QString& message : logMessagesUnder(home)) {
            if (message.startsWith(start))
                return true;
        }
        QThread::msleep(2);
    }
    return false;
}

// Waits until a window listens on the socket of the one-window rule.
bool waitForWindowSocket() {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000) {
        QLocalSocket probe;
        probe.connectToServer(SingleWindow::socketPath());
        if (probe.waitForConnected(100))
            return true;
        QThread::msleep(20);
    }
    return false;
}

int exitCodeOf(QProcess& process) {
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(120000))
        return -2;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

#ifndef _WIN32
// The program set up to run under strace. A build with the leak checker
// leaves it out there: the checker itself traces the program as it ends,
// which a program that strace traces cannot be.
void prepareForTracing(QProcess& process) {
    QProcessEnvironment environment = process.processEnvironment();
    const QString options = environment.value(u"ASAN_OPTIONS"_s);
    environment.insert(u"ASAN_OPTIONS"_s,
                       (options.isEmpty() ? QString() : options + u':') + u"detect_leaks=0"_s);
    process.setProcessEnvironment(environment);
}

// The program run under strace, which acts at the Nth call of one system
// call: "signal=KILL" kills the run as it enters that call (so exactly the
// calls before it took effect), "delay_enter=3s" holds it there. A kill
// point between two exact steps of a transaction, whatever the machine's speed.
QProcess* startTraced(const ProgramBundle& bundle, const QString& syscall, const QString& action,
                      int nth, const QStringList& arguments, const QString& home) {
    QProcess* process = bundle.prepare(arguments, home);
    prepareForTracing(*process);
    process->setArguments(
        QStringList{u"-f"_s, u"-qq"_s, u"-o"_s, u"/dev/null"_s, u"-e"_s, u"trace="_s + syscall,
                    u"-e"_s, u"inject=%1:%2:when=%3"_s.arg(syscall, action, QString::number(nth)),
                    u"--"_s, process->program()} +
        arguments);
    process->setProgram(u"strace"_s);
    process->start();
    return process;
}

// Why strace cannot stop a program here, or nothing when it can.
QString straceUnavailable() {
    QProcess probe;
    probe.start(u"strace"_s, {u"-f"_s, u"-qq"_s, u"-o"_s, u"/dev/null"_s, u"-e"_s,
                              u"inject=getpid:error=EPERM"_s, u"true"_s});
    if (!probe.waitForStarted())
        return u"strace is not installed (scripts/setup installs it)"_s;
    probe.waitForFinished();
    if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return u"strace cannot trace here: "_s +
               QString::fromLocal8Bit(probe.readAllStandardError());
    return {};
}

// The program run under strace and stopped whole (SIGSTOP) right after a
// chosen system call on a chosen path took effect, the first time each of
// its threads makes it, until the test lets it go on: an exact point of its
// work, held for as long as the test needs, whatever the machine's speed.
// Its standard error goes to a file, so that a write there can be such a point.
class HeldRun {
public:
    struct Hold {
        QString syscall;
        QString path;
    };

    HeldRun(const ProgramBundle& bundle, const QList<Hold>& holds, const QStringList& arguments,
            const QString& home, const QString& folder)
        : m_trace(folder + u"/held-run.trace"_s)
        , m_err(errorFileIn(folder)) {
        QStringList syscalls;
        QStringList options{u"-f"_s, u"-qq"_s, u"-o"_s, m_trace};
        for (const Hold& hold : holds) {
            if (!syscalls.contains(hold.syscall))
                syscalls.append(hold.syscall);
            options += {u"-P"_s, hold.path};
        }
        options += {u"-e"_s, u"trace="_s + syscalls.join(u',')};
        for (const QString& syscall : std::as_const(syscalls))
            options += {u"-e"_s, u"inject=%1:signal=STOP:when=1"_s.arg(syscall)};
        m_process.reset(bundle.prepare(arguments, home));
        prepareForTracing(*m_process);
        m_process->setArguments(options + QStringList{u"--"_s, m_process->program()} + arguments);
        m_process->setProgram(u"strace"_s);
        m_process->setStandardErrorFile(m_err);
        m_process->start();
        m_process->waitForStarted();
    }
    HeldRun(const HeldRun&) = delete;
    HeldRun& operator=(const HeldRun&) = delete;

    // Where the standard error of a run in folder goes.
    static QString errorFileIn(const QString& folder) { return folder + u"/held-run.err"_s; }

    // A run the test gave up on ends here, and is never left stopped.
    ~HeldRun() {
        if (m_process->state() == QProcess::NotRunning)
            return;
        if (m_pid > 0)
            ::kill(m_pid, SIGKILL);
        m_process->kill();
        m_process->waitForFinished();
    }

    // Waits until the program stands still for the nth time in this run.
    bool waitUntilHeld(int nth) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 60000 && m_process->state() == QProcess::Running) {
            // strace tells of each thread's stop; the main thread's counts.
            const QByteArray trace = readFile(m_trace);
            if (programId(trace) > 0) {
                const QRegularExpression stopped(u"^%1 +--- stopped by SIGSTOP ---$"_s.arg(m_pid),
                                                 QRegularExpression::MultilineOption);
                if (QString::fromLatin1(trace).count(stopped) >= nth)
                    return true;
            }
            QThread::msleep(5);
        }
        return false;
    }
    bool send(int signal) { return m_pid > 0 && ::kill(m_pid, signal) == 0; }
    bool proceed() { return send(SIGCONT); }
    int exitCode() { return exitCodeOf(*m_process); }
    QString err() const { return programText(readFile(m_err)); }

private:
    // The traced program: the process of the thread that the trace names first.
    pid_t programId(const QByteArray& trace) {
        if (m_pid <= 0 && trace.contains(' ')) {
            const QByteArray thread = trace.left(trace.indexOf(' '));
            for (const QByteArray& line :
                 readFile(u"/proc/%1/status"_s.arg(QString::fromLatin1(thread))).split('\n')) {
                if (line.startsWith("Tgid:"))
                    m_pid = line.mid(5).trimmed().toInt();
            }
        }
        return m_pid;
    }

    std::unique_ptr<QProcess> m_process;
    QString m_trace;
    QString m_err;
    pid_t m_pid = 0;
};
#endif

// The Vantelo X-Plane plugin's files in a folder, by name, with their
// contents; a missing file is absent.
[[maybe_unused]] QMap<QString, QByteArray> pluginSetIn(const QString& folder) {
    QMap<QString, QByteArray> files;
    for (const QString& name :
         {u"PI_C172TouchPortal.py"_s, u"aircraft_capabilities.json"_s, u"version.json"_s}) {
        if (QFileInfo::exists(folder + u'/' + name))
            files.insert(name, readFile(folder + u'/' + name));
    }
    return files;
}

// A bundle whose plugin files are those of version: each file says which.
void givePluginVersion(const ProgramBundle& bundle, const QByteArray& version) {
    bundle.write(u"version.json"_s, "{\"xplane_plugin\": \"4.3.0\", \"pi_plugin\": \"" + version +
                                        "\", \"touchportal_plugin\": \"1.1.0\"}");
    bundle.write(u"PI_C172TouchPortal.py"_s, "# plugin " + version + "\n");
    bundle.write(u"aircraft_capabilities.json"_s, "{\"for\": \"" + version + "\"}");
}

QString pluginStatusLine(const QString& statusOutput) {
    for (const QString& line : statusOutput.split(u'\n')) {
        if (line.startsWith(u"X\u2011Plane Plugin \u2013 Vantelo (PI): "_s))
            return line;
    }
    return {};
}

// Points this process's window lock and socket where the launches of a
// program run under home look for them, for the life of the object.
class SharedWindowLock {
public:
    explicit SharedWindowLock(const QString& home)
        : m_oldLocalData(qgetenv("LOCALAPPDATA")) {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(ProgramBundle::runtimeFolder(home)));
#ifdef _WIN32
        // There the window's lock and pipe are named after the local
        // application data folder, which the launches take from their home.
        qputenv("LOCALAPPDATA", QDir::toNativeSeparators(home + u"/AppData/Local"_s).toLocal8Bit());
#endif
    }
    ~SharedWindowLock() {
#ifdef _WIN32
        qputenv("LOCALAPPDATA", m_oldLocalData);
#endif
    }
    SharedWindowLock(const SharedWindowLock&) = delete;
    SharedWindowLock& operator=(const SharedWindowLock&) = delete;

private:
    [[maybe_unused]] QByteArray m_oldLocalData;
};

} // namespace

// Faults a user's machine can have, met by `quorvin --install`: every case
// checks that what was installed before is intact, that nothing outside the
// chosen folders changes, and that the program ends with a clear message.
class TestFaults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_home = path(u"home"_s);
        m_xplane = path(u"X-Plane 12"_s);
        m_touchPortal = path(u"TouchPortal/plugins"_s);
        QVERIFY(QDir().mkpath(m_home) && QDir().mkpath(m_xplane) && QDir().mkpath(m_touchPortal));
        // Something of the user's beside the chosen folders, marked and with
        // modes of its own, that no install may touch.
        m_outside = path(u"outside"_s);
        writeFileWithMode(m_outside + u"/notes.txt"_s, "the user's notes", 0640);
        writeFileWithMode(m_outside + u"/tool"_s, "#!/bin/sh\n", 0700);
        writeFileWithMode(m_outside + u"/folder/deep.py"_s, "print()", 0600);
        for (const QString& item :
             {u"/notes.txt"_s, u"/tool"_s, u"/folder"_s, u"/folder/deep.py"_s})
            QVERIFY(setQuarantineMark(m_outside + item));
        m_outsideBefore = treeSnapshot(m_outside);
        m_immutable.anySet = &m_anyImmutable;
    }

    void cleanup() {
        m_immutable.release();
        if (m_anyImmutable) {
            // Flagged items may have moved (a replaced install goes aside):
            // clear the flag on everything, so the folder can go.
            QDirIterator it(m_dir->path(), QDir::AllEntries | QDir::Hidden | QDir::System,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString item = it.next();
                if (!it.fileInfo().isSymLink())
                    setImmutable(item, false);
            }
            m_anyImmutable = false;
        }
        QCOMPARE(treeSnapshot(m_outside), m_outsideBefore);
        m_dir.reset();
    }

    void noSpaceLeftKeepsTheEarlierInstall_data() {
        QTest::addColumn<bool>("inXPlane");
        QTest::newRow("X-Plane folder") << true;
        QTest::newRow("Touch Portal plugins folder") << false;
    }

    void noSpaceLeftKeepsTheEarlierInstall() {
        QFETCH(bool, inXPlane);
        SmallFileSystem small("1m");
        if (!small.mounted())
            QSKIP(qPrintable(small.reason()));
        const ProgramBundle bundle(path(u"bundle"_s));
        const QString component =
            inXPlane ? u"/Resources/plugins/XPPython3"_s : u"/xplane-touchportal-vantelo-plugin"_s;
        // A sparse file takes no room in the bundle, so the check before the
        // copy lets it through, but its copy is written out in full: the
        // disk runs full during the copy itself.
        const QString big =
            bundle.resources() +
            (inXPlane ? u"/xppython3/XPPython3/mac_x64/python.zip"_s : u"/tp-plugin/runtime.bin"_s);
        writeFile(big, {});
        QVERIFY(QFile::resize(big, 3 * 1024 * 1024));
        writeFile(small.path() + component + u"/old.txt"_s, "earlier install");
        writeFile(small.path() + component + u"/version.json"_s, "{\"xplane_plugin\": \"4.2.0\"}");
        const QStringList before = contentSnapshot(small.path());

        const ProgramRun run = bundle.run(
            inXPlane
                ? QStringList{u"--install"_s, u"--xppython3"_s, u"--xplane"_s, small.path()}
                : QStringList{u"--install"_s, u"--tp-only"_s, u"--touchportal"_s, small.path()},
            m_home);
        QCOMPARE(run.exitCode, 1);
        const QString message = lastLine(run.err);
        QVERIFY2(message.startsWith(u"Could not copy "_s) &&
                     message.endsWith(u": No space left on device"_s),
                 qPrintable(message));
        QVERIFY(run.logged().last().endsWith(u" failed: "_s + message));
        QCOMPARE(contentSnapshot(small.path()), before);
    }

    void spaceIsCheckedBeforeTheCopy_data() {
        QTest::addColumn<bool>("inXPlane");
        QTest::addColumn<int>("spareBlocks"); // free space beyond the need, in 4 KiB blocks
        QTest::newRow("X-Plane folder, one block short") << true << -1;
        QTest::newRow("X-Plane folder, one block spare") << true << 1;
        QTest::newRow("Touch Portal plugins folder, one block short") << false << -1;
        QTest::newRow("Touch Portal plugins folder, one block spare") << false << 1;
    }

    void spaceIsCheckedBeforeTheCopy() {
        QFETCH(bool, inXPlane);
        QFETCH(int, spareBlocks);
        SmallFileSystem small("2m");
        if (!small.mounted())
            QSKIP(qPrintable(small.reason()));
        const ProgramBundle bundle(path(u"bundle"_s));
        const QByteArray data(600 * 1000, 'd');
        const QString source = inXPlane ? u"xppython3/XPPython3"_s : u"tp-plugin"_s;
        bundle.write(source + u"/data.bin"_s, data);

        // What the component takes on disk, with the version.json the step adds.
        qint64 need = allocatedBytes(bundle.resources() + u"/version.json"_s);
        QDirIterator it(bundle.resources() + u'/' + source,
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        need += allocatedBytes(bundle.resources() + u'/' + source);
        while (it.hasNext())
            need += allocatedBytes(it.next());
        // Fill the file system until exactly need + spareBlocks blocks are left.
        const qint64 filler = freeBytes(small.path()) - need - spareBlocks * 4096;
        QVERIFY(filler > 0);
        writeFile(small.path() + u"/filler"_s, QByteArray(filler, 'f'));
        QCOMPARE(freeBytes(small.path()), need + spareBlocks * 4096);
        const QStringList before = contentSnapshot(small.path());

        const ProgramRun run = bundle.run(
            inXPlane
                ? QStringList{u"--install"_s, u"--xppython3"_s, u"--xplane"_s, small.path()}
                : QStringList{u"--install"_s, u"--tp-only"_s, u"--touchportal"_s, small.path()},
            m_home);
        if (spareBlocks > 0) {
            QCOMPARE(run.exitCode, 0);
            const QString installed =
                small.path() + (inXPlane ? u"/Resources/plugins/XPPython3"_s
                                         : u"/xplane-touchportal-vantelo-plugin"_s);
            QCOMPARE(readFile(installed + u"/data.bin"_s), data);
            return;
        }
        QCOMPARE(run.exitCode, 1);
        const QString folder = inXPlane ? small.path() + u"/Resources/plugins"_s : small.path();
        const QString message = lastLine(run.err);
        static const QRegularExpression figures(
            uR"(Not enough free space in (.*): ([0-9.]+ kB) needed, ([0-9.]+ kB) available\. )"
            uR"(Free some space, then press Retry\.)"_s);
        const QRegularExpressionMatch match = figures.match(message);
        QVERIFY2(match.hasMatch(), qPrintable(message));
        QCOMPARE(match.captured(1), shown(folder));
        QVERIFY(match.captured(2) != match.captured(3));
        // Nothing was written, not even the folders the step would create.
        QCOMPARE(contentSnapshot(small.path()), before);
    }

    void unwritableTargetsFailCleanly_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("read-only X-Plane file system")
            << u"read-only"_s << u"Read-only file system"_s;
        QTest::newRow("immutable plugins folder")
            << u"immutable plugins"_s << u"Operation not permitted"_s;
        QTest::newRow("immutable installed plugin file")
            << u"immutable script"_s << u"Operation not permitted"_s;
        QTest::newRow("immutable Touch Portal folder")
            << u"immutable touchportal"_s << u"Operation not permitted"_s;
    }

    void unwritableTargetsFailCleanly() {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        const ProgramBundle bundle(path(u"bundle"_s));
        SmallFileSystem small("4m");
        QString xplane = m_xplane;
        if (fault == u"read-only"_s) {
            if (!small.mounted())
                QSKIP(qPrintable(small.reason()));
            xplane = small.path();
        }
        writeFile(xplane + u"/Resources/plugins/XPPython3/old.txt"_s, "earlier XPPython3");
        writeFile(xplane + u"/Resources/plugins/PythonPlugins/PI_C172TouchPortal.py"_s, "earlier");
        writeFile(m_touchPortal + u"/xplane-touchportal-vantelo-plugin/old.txt"_s, "earlier");

        QStringList arguments{u"--install"_s, u"--xplane"_s, xplane, u"--touchportal"_s,
                              m_touchPortal};
        QString failure;
        if (fault == u"read-only"_s) {
#ifndef _WIN32
            if (::mount(nullptr, QFile::encodeName(xplane).constData(), nullptr,
                        MS_REMOUNT | MS_RDONLY, nullptr) != 0)
#endif
                QSKIP("cannot make the file system read-only");
        } else if (fault == u"immutable plugins"_s) {
            failure = m_immutable.set(xplane + u"/Resources/plugins"_s);
        } else if (fault == u"immutable script"_s) {
            failure = m_immutable.set(xplane +
                                      u"/Resources/plugins/PythonPlugins/PI_C172TouchPortal.py"_s);
            arguments.append(u"--pi-only"_s);
        } else {
            failure = m_immutable.set(m_touchPortal);
            arguments.append(u"--tp-only"_s);
        }
        if (!failure.isEmpty())
            QSKIP(qPrintable(u"cannot make an item immutable: "_s + failure));
        const QStringList xplaneBefore = contentSnapshot(xplane);
        const QStringList touchPortalBefore = contentSnapshot(m_touchPortal);

        const ProgramRun run = bundle.run(arguments, m_home);
        QCOMPARE(run.exitCode, 1);
        const QString message = lastLine(run.err);
        QVERIFY2(message.startsWith(u"Could not "_s) && message.endsWith(u": "_s + reason),
                 qPrintable(message));
        m_immutable.release();
        QCOMPARE(contentSnapshot(xplane), xplaneBefore);
        QCOMPARE(contentSnapshot(m_touchPortal), touchPortalBefore);
    }

    // A file of the earlier install that cannot be removed does not stop the
    // new one; the old copy is kept where nothing loads it, the log says
    // where and why, and the next install removes it.
    void anImmutableFileOfTheEarlierInstallIsKept_data() {
        QTest::addColumn<bool>("inXPlane");
        QTest::newRow("XPPython3") << true;
        QTest::newRow("Touch Portal plugin") << false;
    }

    void anImmutableFileOfTheEarlierInstallIsKept() {
        QFETCH(bool, inXPlane);
        const ProgramBundle bundle(path(u"bundle"_s));
        const QString parent = inXPlane ? m_xplane + u"/Resources/plugins"_s : m_touchPortal;
        const QString installed =
            parent + (inXPlane ? u"/XPPython3"_s : u"/xplane-touchportal-vantelo-plugin"_s);
        const QString source = inXPlane ? bundle.xppython3() : bundle.resources() + u"/tp-plugin"_s;
        // A whole earlier install, which its host would load.
        if (inXPlane)
            writeFile(installed + u"/mac_x64/XPPython3.xpl"_s, "earlier plugin");
        else
            writeFile(installed + u"/entry.tp"_s, "{\"sdk\": 5}");
        writeFile(installed + u"/custom.py"_s, "the user's own addition");
        const QString failure = m_immutable.set(installed + u"/custom.py"_s);
        if (!failure.isEmpty())
            QSKIP(qPrintable(u"cannot make a file immutable: "_s + failure));
        const QStringList arguments =
            inXPlane
                ? QStringList{u"--install"_s, u"--xppython3"_s, u"--xplane"_s, m_xplane}
                : QStringList{u"--install"_s, u"--tp-only"_s, u"--touchportal"_s, m_touchPortal};

        const ProgramRun run = bundle.run(arguments, m_home);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(filesOf(installed), filesOf(source));
        const QStringList aside = stagingLeftovers(parent);
        QCOMPARE(aside.size(), 1);
        const QString kept = parent + u'/' + aside.first();
        QCOMPARE(readFile(kept + u"/custom.py"_s), QByteArray("the user's own addition"));
        QCOMPARE(loadablePlugins(m_xplane, m_touchPortal),
                 QStringList{inXPlane ? u"X-Plane: XPPython3"_s
                                      : u"Touch Portal: xplane-touchportal-vantelo-plugin"_s});
        QVERIFY2(run.logged().contains(u"\u26A0\uFE0F Could not remove the replaced copy, kept "
                                       u"at %1: Operation not permitted. The next installation "
                                       u"tries again."_s.arg(shown(kept))),
                 qPrintable(run.out));

        QCOMPARE(setImmutable(kept + u"/custom.py"_s, false), QString());
        QCOMPARE(bundle.run(arguments, m_home).exitCode, 0);
        QCOMPARE(stagingLeftovers(parent), QStringList());
        QCOMPARE(folderEntries(parent), QStringList{QFileInfo(installed).fileName()});
    }

    // Two installations into the same folder at once: the second is refused
    // with a clear message and touches nothing of the first one's copy in
    // progress; neither ever puts a partial copy in place, and nothing of
    // either is left once both end.
    void twoInstallersAtOnce() {
        const ProgramBundle first(path(u"bundle-a"_s), "4.2.0");
        const ProgramBundle second(path(u"bundle-b"_s), "4.3.0");
        for (int i = 0; i < 3000; ++i) {
            const QString file = u"xppython3/XPPython3/mac_x64/lib/p%1/m%2.py"_s.arg(
                QString::number(i / 50), QString::number(i % 50));
            first.write(file, QByteArray(1024, 'a') + file.toUtf8());
            second.write(file, QByteArray(1024, 'b') + file.toUtf8());
        }
        const QMap<QString, QByteArray> firstFiles = filesOf(first.xppython3());
        const QMap<QString, QByteArray> secondFiles = filesOf(second.xppython3());
        const QString plugins = m_xplane + u"/Resources/plugins"_s;
        const QString installed = plugins + u"/XPPython3"_s;
        const QStringList arguments{u"--install"_s, u"--xppython3"_s, u"--xplane"_s, m_xplane};
        const QString busy = u"Another installation into %1 is running. Try again when it has "
                             u"finished."_s.arg(shown(plugins));

#ifndef _WIN32
        // The second starts while the first one's copy is under way, and runs
        // to its end while the first stands still.
        for (int round = 0; round < 4; ++round) {
            const bool firstLeads = round % 2 == 0;
            std::unique_ptr<QProcess> leader(
                (firstLeads ? first : second).start(arguments, m_home));
            QVERIFY(leader->waitForStarted());
            QElapsedTimer wait;
            wait.start();
            while (copiedSoFar(plugins) == 0 && leader->state() == QProcess::Running &&
                   wait.elapsed() < 60000)
                QThread::usleep(100);
            const qint64 pid = leader->processId();
            QVERIFY(pid > 0 && ::kill(static_cast<pid_t>(pid), SIGSTOP) == 0);
            const ProgramRun late = (firstLeads ? second : first).run(arguments, m_home);
            ::kill(static_cast<pid_t>(pid), SIGCONT);
            QCOMPARE(late.exitCode, 1);
            QCOMPARE(lastLine(late.err), busy);
            QVERIFY(leader->waitForFinished(120000));
            QCOMPARE(leader->exitCode(), 0);
            QVERIFY2(filesOf(installed) == (firstLeads ? firstFiles : secondFiles),
                     qPrintable(u"not the leader's whole install after round %1"_s.arg(round)));
            QCOMPARE(stagingLeftovers(plugins), QStringList());
        }
#endif

        // Started together: either may win, or both in turn.
        int refused = 0;
        for (int round = 0; round < 4; ++round) {
            std::unique_ptr<QProcess> a(first.start(arguments, m_home));
            std::unique_ptr<QProcess> b(second.start(arguments, m_home));
            QVERIFY(a->waitForFinished(120000) && b->waitForFinished(120000));
            for (QProcess* process : {a.get(), b.get()}) {
                QCOMPARE(process->exitStatus(), QProcess::NormalExit);
                const QString err = programText(process->readAllStandardError());
                if (process->exitCode() != 0) {
                    QCOMPARE(process->exitCode(), 1);
                    QCOMPARE(lastLine(err), busy);
                    ++refused;
                }
            }
            const QMap<QString, QByteArray> now = filesOf(installed);
            QVERIFY2(now == firstFiles || now == secondFiles,
                     qPrintable(u"a partial or mixed install after round %1"_s.arg(round)));
            QCOMPARE(stagingLeftovers(plugins), QStringList());
            QCOMPARE(folderEntries(plugins), QStringList{u"XPPython3"_s});
        }
        qInfo("started together, %d of 8 runs were refused while the other installed", refused);
    }

    // A run that finds the folder taken changes nothing and says why.
    void aLockedFolderRefusesTheInstall() {
        const ProgramBundle bundle(path(u"bundle"_s));
        const QString plugins = m_xplane + u"/Resources/plugins"_s;
        writeFile(plugins + u"/XPPython3/old.txt"_s, "earlier XPPython3");
        writeFile(plugins + u"/.quorvin-work/XPPython3.new-ab12CD/half"_s, "another's copy");
        const QStringList before = contentSnapshot(m_xplane);

        ProgramRun run;
        {
            const FolderLock held(plugins); // as another installation would
            run = bundle.run({u"--install"_s, u"--xppython3"_s, u"--xplane"_s, m_xplane}, m_home);
        }
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(lastLine(run.err), u"Another installation into %1 is running. Try again when "
                                    u"it has finished."_s.arg(shown(plugins)));
        QCOMPARE(contentSnapshot(m_xplane), before);
    }

    // Killed at any moment, the folder holds one whole install or the other;
    // each run installs the one that is not there, so a mix would show. The
    // kill points follow the copy itself: the run is stopped when its copy
    // holds a given share of the files, or once the swap is done, and only
    // then killed, so a busy machine moves no kill to another phase.
    void killedInstallLeavesOneWholeInstall() {
#ifdef _WIN32
        QSKIP("stopping a process at a chosen point of its copy needs SIGSTOP");
#else
        const ProgramBundle first(path(u"bundle-a"_s), "4.2.0");
        const ProgramBundle second(path(u"bundle-b"_s), "4.3.0");
        constexpr int fileCount = 1500;
        for (int i = 0; i < fileCount; ++i) {
            const QString file = u"xppython3/XPPython3/mac_x64/lib/p%1/m%2.py"_s.arg(
                QString::number(i / 50), QString::number(i % 50));
            first.write(file, QByteArray(2048, 'a') + file.toUtf8());
            if (i % 10 != 0) // the second has fewer files, some of them different
                second.write(file, QByteArray(2048, i % 3 ? 'a' : 'b') + file.toUtf8());
        }
        first.markAll();
        second.markAll();
        const QMap<QString, QByteArray> firstFiles = filesOf(first.xppython3());
        const QMap<QString, QByteArray> secondFiles = filesOf(second.xppython3());
        const QString plugins = m_xplane + u"/Resources/plugins"_s;
        const QString installed = plugins + u"/XPPython3"_s;
        const QStringList arguments{u"--install"_s, u"--xppython3"_s, u"--xplane"_s, m_xplane};

        QCOMPARE(first.run(arguments, m_home).exitCode, 0);
        QCOMPARE(filesOf(installed), firstFiles);

        // Kill points: a share of the copy made, in percent; -1 for past the swap.
        const QList<int> killPoints{0, 10, 25, 40, 55, 70, 85, -1, 5, 50, 95, -1};
        int kept = 0;
        int replaced = 0;
        bool firstInstalled = true;
        for (const int share : killPoints) {
            const ProgramBundle& next = firstInstalled ? second : first;
            const ino_t earlier = inodeOf(installed);
            std::unique_ptr<QProcess> process(next.start(arguments, m_home));
            QVERIFY(process->waitForStarted());
            QElapsedTimer wait;
            wait.start();
            const int target = share < 0 ? 0 : fileCount * share / 100;
            for (;;) {
                const bool reached =
                    share < 0 ? inodeOf(installed) != earlier : copiedSoFar(plugins) >= target;
                if (reached || process->state() != QProcess::Running || wait.elapsed() > 60000)
                    break;
                QThread::usleep(100);
            }
            // Stopped first, so the state is read while the run stands still.
            if (const qint64 pid = process->processId(); pid > 0)
                ::kill(static_cast<pid_t>(pid), SIGSTOP);
            const bool swapped = inodeOf(installed) != earlier;
            process->kill();
            process->waitForFinished();

            const QMap<QString, QByteArray> now = filesOf(installed);
            QVERIFY2(now == firstFiles || now == secondFiles,
                     qPrintable(u"a mix after a kill at %1"_s.arg(share)));
            QCOMPARE(now == firstFiles, firstInstalled != swapped);
            ++(swapped ? replaced : kept);
            firstInstalled = now == firstFiles;
            const QByteArray version = readFile(installed + u"/version.json"_s);
            if (!version.isEmpty())
                QVERIFY(version.contains(firstInstalled ? "4.2.0" : "4.3.0"));
        }
        // Kills during the copy keep the earlier install, those past the swap
        // find the new one complete.
        qInfo("%d kills kept the earlier install, %d found the new one", kept, replaced);
        QVERIFY(kept > 0 && replaced > 1);

        // The next run clears what the killed ones left and completes.
        const ProgramRun run = second.run(arguments, m_home);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(filesOf(installed), secondFiles);
        QCOMPARE(folderEntries(plugins), QStringList{u"XPPython3"_s});
#endif
    }

    // Killed at any moment of a removal, the plugins folder holds the whole
    // install or nothing that X-Plane loads: the tree leaves its place in one
    // rename before any of it is deleted. The next removal clears the rest.
    void killedRemovalLeavesNothingHalfRemoved() {
#ifdef _WIN32
        QSKIP("stopping a process at a chosen point of its removal needs SIGSTOP");
#else
        const ProgramBundle bundle(path(u"bundle"_s));
        constexpr int fileCount = 3000;
        for (int i = 0; i < fileCount; ++i)
            bundle.write(u"xppython3/XPPython3/mac_x64/lib/p%1/m%2.py"_s.arg(
                             QString::number(i / 50), QString::number(i % 50)),
                         QByteArray(1024, 'a'));
        const QString plugins = m_xplane + u"/Resources/plugins"_s;
        const QString installed = plugins + u"/XPPython3"_s;
        const QStringList install{u"--install"_s, u"--xppython3"_s, u"--xplane"_s, m_xplane};
        const QStringList uninstall{u"--uninstall"_s, u"--xppython3"_s, u"--xplane"_s, m_xplane};
        QCOMPARE(bundle.run(install, m_home).exitCode, 0);
        const QMap<QString, QByteArray> whole = filesOf(installed);

        // Kill points: a share of the files already deleted, in percent.
        int midway = 0;
        for (const int share : {0, 20, 50, 80, 0, 35, 65, 95}) {
            if (!QFileInfo::exists(installed))
                QCOMPARE(bundle.run(install, m_home).exitCode, 0);
            std::unique_ptr<QProcess> process(bundle.start(uninstall, m_home));
            QVERIFY(process->waitForStarted());
            QElapsedTimer wait;
            wait.start();
            for (;;) {
                // The files not yet deleted, wherever they are.
                const bool moved = !QFileInfo::exists(installed);
                const int left = filesBelow(moved ? plugins + u"/.quorvin-work"_s : installed);
                const bool started = moved || left < fileCount;
                if ((started && left <= fileCount - fileCount * share / 100) ||
                    process->state() != QProcess::Running || wait.elapsed() > 60000)
                    break;
                QThread::usleep(100);
            }
            if (const qint64 pid = process->processId(); pid > 0)
                ::kill(static_cast<pid_t>(pid), SIGSTOP);
            process->kill();
            process->waitForFinished();

            if (QFileInfo::exists(installed)) {
                QCOMPARE(filesOf(installed), whole);
            } else {
                QCOMPARE(loadablePlugins(m_xplane, m_touchPortal), QStringList{});
                if (!stagingLeftovers(plugins).isEmpty())
                    ++midway;
            }
        }
        qInfo("%d kills stopped a removal midway", midway);

        // The next removal clears what the killed ones left, whether or not
        // XPPython3 is still there, and says so.
        const bool left = !stagingLeftovers(plugins).isEmpty();
        const ProgramRun run = bundle.run(uninstall, m_home);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(folderEntries(plugins), QStringList{});
        if (left) {
            const QStringList logged = run.logged();
            QVERIFY2(logged.contains(u"\u2022 Cleared what an interrupted installation or "
                                     u"removal left in "_s +
                                     shown(plugins)) ||
                         logged.contains(u"\u2022 Finished an interrupted removal in "_s +
                                         shown(plugins)),
                     qPrintable(run.out));
        }
#endif
    }

    // The plugin's three files are one set: killed between any two of its
    // steps (each copy made durable, the record written, each file moved in
    // or out), the next run of the installer finds the earlier set or the
    // new one, whole, and --status and --verify agree with what is there.
    void killedPluginStepLeavesOneWholeSet() {
#ifdef _WIN32
        QSKIP("killing a run at an exact system call needs strace");
#else
        if (const QString why = straceUnavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
        const ProgramBundle older(path(u"bundle-a"_s));
        const ProgramBundle newer(path(u"bundle-b"_s));
        givePluginVersion(older, "1.1.0");
        givePluginVersion(newer, "1.2.0");
        const QString folder = m_xplane + u"/Resources/plugins/PythonPlugins"_s;
        writeFile(folder + u"/PI_Someone_Else.py"_s, "another plugin");
        const QStringList install{u"--install"_s, u"--pi-only"_s, u"--xplane"_s, m_xplane};
        QCOMPARE(older.run(install, m_home).exitCode, 0);
        const QMap<QString, QByteArray> olderSet = pluginSetIn(folder);
        QCOMPARE(olderSet.size(), 3);

        bool olderInstalled = true;
        int kills = 0;
        int completed = 0;
        for (const QString& call : {u"renameat2"_s, u"fsync"_s, u"syncfs"_s}) {
            for (int nth = 1; nth < 40; ++nth) {
                const ProgramBundle& next = olderInstalled ? newer : older;
                const QMap<QString, QByteArray> before = pluginSetIn(folder);
                std::unique_ptr<QProcess> run(
                    startTraced(next, call, u"signal=KILL"_s, nth, install, m_home));
                QVERIFY(run->waitForFinished(120000));
                const bool killed = run->exitStatus() != QProcess::NormalExit;
                if (!killed)
                    QCOMPARE(run->exitCode(), 0);

                // The next run settles what the kill left before it reads.
                const ProgramRun status = older.run({u"--status"_s}, m_home);
                QCOMPARE(status.exitCode, 0);
                const QMap<QString, QByteArray> now = pluginSetIn(folder);
                const QString where = u"killed at %1 #%2"_s.arg(call, QString::number(nth));
                QVERIFY2(now == olderSet || now == pluginSetIn(newer.resources()),
                         qPrintable(where + u": a mix"_s));
                olderInstalled = now == olderSet;
                if (killed && now != before)
                    ++completed;
                QCOMPARE(pluginStatusLine(status.out),
                         u"X\u2011Plane Plugin \u2013 Vantelo (PI): Installed v"_s +
                             (olderInstalled ? u"1.1.0"_s : u"1.2.0"_s));
                const ProgramRun verify =
                    (olderInstalled ? older : newer).run({u"--verify"_s, u"--pi-only"_s}, m_home);
                QVERIFY2(verify.exitCode == 0, qPrintable(where + u"\n"_s + verify.out));
                QCOMPARE(readFile(folder + u"/PI_Someone_Else.py"_s), QByteArray("another plugin"));
                if (!killed)
                    break; // nth is past the run's last such call
                ++kills;
            }
        }
        qInfo("%d kills, %d of them settled to the new set", kills, completed);
        QVERIFY(kills >= 6 && completed > 0 && completed < kills);

        // The next installation leaves nothing of the killed runs behind.
        QCOMPARE(newer.run(install, m_home).exitCode, 0);
        QCOMPARE(stagingLeftovers(folder), QStringList());
        QCOMPARE(pluginSetIn(folder), pluginSetIn(newer.resources()));
#endif
    }

    // A removal of the plugin killed between any two of its steps leaves
    // the whole set or none of it, never one file without the others.
    void killedPluginRemovalLeavesTheSetOrNone() {
#ifdef _WIN32
        QSKIP("killing a run at an exact system call needs strace");
#else
        if (const QString why = straceUnavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
        const ProgramBundle bundle(path(u"bundle"_s));
        const QString folder = m_xplane + u"/Resources/plugins/PythonPlugins"_s;
        writeFile(folder + u"/PI_Someone_Else.py"_s, "another plugin");
        const QStringList install{u"--install"_s, u"--pi-only"_s, u"--xplane"_s, m_xplane};
        const QStringList uninstall{u"--uninstall"_s, u"--pi-only"_s, u"--xplane"_s, m_xplane};
        QCOMPARE(bundle.run(install, m_home).exitCode, 0);
        const QMap<QString, QByteArray> whole = pluginSetIn(folder);

        int kills = 0;
        for (const QString& call : {u"renameat2"_s, u"fsync"_s}) {
            for (int nth = 1; nth < 40; ++nth) {
                if (pluginSetIn(folder).isEmpty())
                    QCOMPARE(bundle.run(install, m_home).exitCode, 0);
                std::unique_ptr<QProcess> run(
                    startTraced(bundle, call, u"signal=KILL"_s, nth, uninstall, m_home));
                QVERIFY(run->waitForFinished(120000));
                const bool killed = run->exitStatus() != QProcess::NormalExit;

                const ProgramRun status = bundle.run({u"--status"_s}, m_home);
                const QMap<QString, QByteArray> now = pluginSetIn(folder);
                QVERIFY2(now == whole || now.isEmpty(),
                         qPrintable(u"half removed after a kill at %1 #%2"_s.arg(
                             call, QString::number(nth))));
                QCOMPARE(pluginStatusLine(status.out),
                         u"X\u2011Plane Plugin \u2013 Vantelo (PI): "_s +
                             (now.isEmpty() ? u"Not installed"_s : u"Installed v1.2.0"_s));
                const ProgramRun verify = bundle.run({u"--verify"_s, u"--pi-only"_s}, m_home);
                QCOMPARE(verify.exitCode, now.isEmpty() ? 1 : 0);
                QCOMPARE(readFile(folder + u"/PI_Someone_Else.py"_s), QByteArray("another plugin"));
                if (!killed)
                    break;
                ++kills;
            }
        }
        QVERIFY(kills >= 4);
        // Whatever the killed removals left, the next removal clears.
        if (pluginSetIn(folder).isEmpty())
            QCOMPARE(bundle.run(install, m_home).exitCode, 0);
        QCOMPARE(bundle.run(uninstall, m_home).exitCode, 0);
        QCOMPARE(folderEntries(folder), QStringList{u"PI_Someone_Else.py"_s});
#endif
    }

    // One file of an earlier plugin that cannot be replaced (immutable)
    // fails the step, and the earlier set stays, byte for byte: the files
    // already moved in go back.
    void aPluginFileThatCannotBeReplacedKeepsTheEarlierSet_data() {
        QTest::addColumn<QString>("stuck");
        QTest::newRow("the plugin") << u"PI_C172TouchPortal.py"_s;
        QTest::newRow("its data file") << u"aircraft_capabilities.json"_s;
        QTest::newRow("its version record") << u"version.json"_s;
    }

    void aPluginFileThatCannotBeReplacedKeepsTheEarlierSet() {
        QFETCH(QString, stuck);
        const ProgramBundle older(path(u"bundle-a"_s));
        const ProgramBundle newer(path(u"bundle-b"_s));
        givePluginVersion(older, "1.1.0");
        givePluginVersion(newer, "1.2.0");
        const QString folder = m_xplane + u"/Resources/plugins/PythonPlugins"_s;
        const QStringList install{u"--install"_s, u"--pi-only"_s, u"--xplane"_s, m_xplane};
        QCOMPARE(older.run(install, m_home).exitCode, 0);
        const QStringList before = contentSnapshot(folder);
        if (const QString failure = m_immutable.set(folder + u'/' + stuck); !failure.isEmpty())
            QSKIP(qPrintable(u"cannot make a file immutable: "_s + failure));

        const ProgramRun run = newer.run(install, m_home);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(lastLine(run.err), u"Could not replace %1: Operation not permitted"_s.arg(
                                        shown(folder + u'/' + stuck)));
        m_immutable.release();
        QCOMPARE(contentSnapshot(folder), before);
        QCOMPARE(pluginStatusLine(older.run({u"--status"_s}, m_home).out),
                 u"X\u2011Plane Plugin \u2013 Vantelo (PI): Installed v1.1.0"_s);
    }

    void aSecondInstallerIsRefusedWhileTheFolderIsHeld_data() {
        QTest::addColumn<bool>("plugin");  // else XPPython3
        QTest::addColumn<bool>("removal"); // else an install
        QTest::addColumn<QString>("syscall");
        QTest::addColumn<QString>("heldAt"); // relative to the plugins folder, or absolute
        QTest::newRow("plugin step, clearing the marks of the files it placed")
            << true << false << u"removexattr"_s << u"PythonPlugins/aircraft_capabilities.json"_s;
        QTest::newRow("XPPython3 step, clearing the mark of its version record")
            << false << false << u"removexattr"_s << u"XPPython3/version.json"_s;
        QTest::newRow("XPPython3 step, clearing the marks of its platform folder")
            << false << false << u"removexattr"_s << u"XPPython3/mac_x64/XPPython3.xpl"_s;
        // Between settling what an earlier run left and removing: the check
        // for running programs reads /proc.
        QTest::newRow("XPPython3 removal, before the component leaves")
            << false << true << u"openat"_s << u"/proc"_s;
        QTest::newRow("plugin removal, before its files leave")
            << true << true << u"openat"_s << u"/proc"_s;
    }

    // A step or a removal holds its folder from its first change to its
    // last: a second installer arriving at any point of it is refused and
    // changes nothing, and the first one ends as if alone.
    void aSecondInstallerIsRefusedWhileTheFolderIsHeld() {
#ifdef _WIN32
        QSKIP("holding a run at an exact system call needs strace");
#else
        QFETCH(bool, plugin);
        QFETCH(bool, removal);
        QFETCH(QString, syscall);
        QFETCH(QString, heldAt);
        if (const QString why = straceUnavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
        const ProgramBundle older(path(u"bundle-a"_s), "4.2.0");
        const ProgramBundle newer(path(u"bundle-b"_s), "4.3.0");
        givePluginVersion(older, "1.1.0");
        givePluginVersion(newer, "1.2.0");
        const QString plugins = m_xplane + u"/Resources/plugins"_s;
        const QString folder = plugin ? plugins + u"/PythonPlugins"_s : plugins;
        const QStringList only{plugin ? u"--pi-only"_s : u"--xppython3"_s, u"--xplane"_s, m_xplane};
        const QStringList install = QStringList{u"--install"_s} + only;
        QCOMPARE(older.run(install, m_home).exitCode, 0);

        HeldRun first(
            newer, {{syscall, heldAt.startsWith(u'/') ? heldAt : plugins + u'/' + heldAt}},
            QStringList{removal ? u"--uninstall"_s : u"--install"_s} + only, m_home, m_dir->path());
        QVERIFY(first.waitUntilHeld(1));
        const ProgramRun second = (removal ? newer : older).run(install, m_home);
        QVERIFY(first.proceed());
        QCOMPARE(second.exitCode, 1);
        QCOMPARE(lastLine(second.err), u"Another installation into %1 is running. Try again "
                                       u"when it has finished."_s.arg(shown(folder)));
        QCOMPARE(first.exitCode(), 0);
        const QMap<QString, QByteArray> noFiles;
        if (plugin)
            QCOMPARE(pluginSetIn(folder), removal ? noFiles : pluginSetIn(newer.resources()));
        else if (removal)
            QVERIFY(!QFileInfo::exists(plugins + u"/XPPython3"_s));
        else
            QCOMPARE(filesOf(plugins + u"/XPPython3"_s), filesOf(newer.xppython3()));
        QCOMPARE(stagingLeftovers(folder), QStringList());
#endif
    }

    // A stop signal during a removal lets the component in hand go whole,
    // removes no further one, and says which were not removed.
    void stopSignalDuringARemovalEndsAfterTheComponentInHand() {
#ifdef _WIN32
        QSKIP("delivering a signal at an exact system call needs strace");
#else
        if (const QString why = straceUnavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
        const ProgramBundle bundle(path(u"bundle"_s));
        QCOMPARE(
            bundle
                .run({u"--install"_s, u"--xplane"_s, m_xplane, u"--touchportal"_s, m_touchPortal},
                     m_home)
                .exitCode,
            0);
        const QString folder = m_xplane + u"/Resources/plugins/PythonPlugins"_s;
        const QString tpPlugin = m_touchPortal + u"/xplane-touchportal-vantelo-plugin"_s;
        const QStringList tpBefore = contentSnapshot(tpPlugin);

        // Ctrl-C as the plugin's first file leaves its place.
        std::unique_ptr<QProcess> run(
            startTraced(bundle, u"renameat2"_s, u"signal=INT"_s, 1, {u"--uninstall"_s}, m_home));
        QCOMPARE(exitCodeOf(*run), 128 + SIGINT);
        QCOMPARE(pluginSetIn(folder), (QMap<QString, QByteArray>{}));
        QCOMPARE(contentSnapshot(tpPlugin), tpBefore);
        const QStringList logged = logMessagesUnder(m_home);
        QCOMPARE(logged.value(logged.size() - 1),
                 u"\u26A0\uFE0F Removal stopped; not removed: Vantelo Touch Portal plugin"_s);
        QCOMPARE(lastLine(programText(run->readAllStandardError())),
                 u"Removal stopped by SIGINT"_s);
#endif
    }

    // Names are bytes on Linux, and need not be valid UTF-8: such a folder
    // given on the command line is found, installed into, remembered and
    // found again.
    void aFolderWhoseNameIsNotUtf8IsFound() {
#ifdef _WIN32
        QSKIP("Windows names are UTF-16: every one of them is valid");
#else
        const ProgramBundle bundle(path(u"bundle"_s));
        const QByteArray xplane = QFile::encodeName(m_dir->path()) + "/X-Plane \xff\xfe 12";
        for (const QByteArray& folder : QByteArrayList{
                 xplane, xplane + "/Resources", xplane + "/Resources/plugins", xplane + "/Output"})
            QCOMPARE(::mkdir(folder.constData(), 0755), 0);

        // Started with the name's own bytes: no QString could carry them.
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : homeVariables(m_home))
            variables.insert(name, value);
        QList<QByteArray> environment;
        for (const QString& entry : variables.toStringList())
            environment.append(QFile::encodeName(entry));
        useProgramSettingsOf(m_home);
        const QByteArray program = QFile::encodeName(bundle.program());
        const QByteArray touchPortal = QFile::encodeName(m_touchPortal);
        std::vector<char*> argv{const_cast<char*>(program.constData()),
                                const_cast<char*>("--install"),
                                const_cast<char*>("--xplane"),
                                const_cast<char*>(xplane.constData()),
                                const_cast<char*>("--touchportal"),
                                const_cast<char*>(touchPortal.constData()),
                                nullptr};
        std::vector<char*> envp;
        for (QByteArray& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        pid_t pid = 0;
        QCOMPARE(
            ::posix_spawn(&pid, program.constData(), nullptr, nullptr, argv.data(), envp.data()),
            0);
        int status = 0;
        QCOMPARE(::waitpid(pid, &status, 0), pid);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        const QByteArray plugins = xplane + "/Resources/plugins";
        for (const QByteArray& installed :
             QByteArrayList{plugins + "/XPPython3/version.json",
                            plugins + "/PythonPlugins/PI_C172TouchPortal.py"})
            QVERIFY2(::access(installed.constData(), F_OK) == 0, installed.constData());

        // Remembered, and found again by the next run.
        const ProgramRun again = bundle.run({u"--status"_s}, m_home);
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(again.report().mid(0, 2),
                 (QStringList{u"X\u2011Plane Plugin \u2013 XPPython3: Installed v4.3.0"_s,
                              u"X\u2011Plane Plugin \u2013 Vantelo (PI): Installed v1.2.0"_s}));
#endif
    }

    void unwritableLogDoesNotStopTheInstall_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("a file where the log folder goes") << u"file"_s;
        QTest::newRow("immutable log folder") << u"folder"_s;
        QTest::newRow("immutable log file") << u"log file"_s;
    }

    void unwritableLogDoesNotStopTheInstall() {
        QFETCH(QString, fault);
        const ProgramBundle bundle(path(u"bundle"_s));
        const QString logFolder = logsFolderUnder(m_home);
        QString failure;
        if (fault == u"file"_s) {
            writeFile(QFileInfo(logFolder).path(), "not a folder");
        } else if (fault == u"folder"_s) {
            QVERIFY(QDir().mkpath(logFolder));
            failure = m_immutable.set(logFolder);
        } else {
            writeFile(logFolder + u"/installer.log"_s, "the last run's log\n");
            failure = m_immutable.set(logFolder + u"/installer.log"_s);
        }
        if (!failure.isEmpty())
            QSKIP(qPrintable(u"cannot make an item immutable: "_s + failure));

        const ProgramRun run = bundle.run(
            {u"--install"_s, u"--xplane"_s, m_xplane, u"--touchportal"_s, m_touchPortal}, m_home);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        QVERIFY(run.logged().contains(u"\u2022 Install Touch Portal Plugin completed"_s));
        QCOMPARE(filesOf(m_xplane + u"/Resources/plugins/XPPython3"_s),
                 filesOf(bundle.xppython3()));
        if (fault == u"folder"_s)
            QCOMPARE(folderEntries(logFolder), QStringList{});
        if (fault == u"log file"_s)
            QCOMPARE(readFile(logFolder + u"/installer.log"_s), QByteArray("the last run's log\n"));
    }

    void damagedSettingsAreReplaced_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::newRow("binary junk") << QByteArray("\x00\xff\xfe[\x01\x02=\n\x7f", 10);
        QTest::newRow("truncated bookmark")
            << QByteArray("[General]\ntpPluginsBookmark=@ByteArray(QVBM\\0\\x1");
        QTest::newRow("bookmark that is text")
            << QByteArray("[General]\ntpPluginsBookmark=hello\n");
        QTest::newRow("damaged bookmark bytes")
            << QByteArray("[General]\nxpRootBookmark=@ByteArray(QVBM\\0\\x1\\0\\0)\n"
                          "tpPluginsBookmark=@ByteArray(\\xff\\xff)\n");
        QTest::newRow("empty file") << QByteArray();
    }

    void damagedSettingsAreReplaced() {
        QFETCH(QByteArray, settings);
#ifdef _WIN32
        QSKIP("settings live in the registry on Windows, not in a file that can be damaged");
#endif
        const ProgramBundle bundle(path(u"bundle"_s));
        writeFile(settingsFile(), settings);

        const ProgramRun unknown = bundle.run({u"--install"_s, u"--tp-only"_s}, m_home);
        QCOMPARE(unknown.exitCode, 2);
        QVERIFY2(unknown.err.contains(u"--touchportal DIR"_s), qPrintable(unknown.err));

        const ProgramRun given =
            bundle.run({u"--install"_s, u"--tp-only"_s, u"--touchportal"_s, m_touchPortal}, m_home);
        QCOMPARE(given.exitCode, 0);
        // The folder is remembered over the damage.
        const ProgramRun again = bundle.run({u"--install"_s, u"--tp-only"_s}, m_home);
        QCOMPARE(again.exitCode, 0);
        QVERIFY(again.logged().contains(u"\u2022 Touch Portal (bookmarked): "_s +
                                        shown(m_touchPortal)));
    }

    void hostileFolderNames_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("spaces") << u"X Plane  12"_s;
#ifndef _WIN32 // Windows drops a name's trailing spaces
        QTest::newRow("trailing space") << u"X Plane 12 "_s;
#endif
        QTest::newRow("command substitution") << u"$(touch CANARY)"_s;
        QTest::newRow("backticks") << u"`touch CANARY`; touch CANARY"_s;
#ifndef _WIN32 // no Windows name holds '"' or a line feed
        QTest::newRow("quotes") << u"it's \"X-Plane\""_s;
        QTest::newRow("newline") << u"X-Plane\n12"_s;
#endif
        QTest::newRow("leading dash") << u"-rf --tp-only"_s;
        QTest::newRow("percent signs") << u"%1 %2 %n"_s;
        QTest::newRow("non-ASCII") << u"R\u00e9glages \u2708\ufe0f \u98db\u884c"_s;
#ifdef _WIN32
        // Past MAX_PATH (260 characters) once installed.
        QTest::newRow("very long path") << QStringList(2, QString(100, u'x')).join(u'/');
#else
        // About 3,000 bytes: room left below the system's limit for what is installed.
        QTest::newRow("very long path") << QStringList(14, QString(200, u'x')).join(u'/');
#endif
    }

    void hostileFolderNames() {
        QFETCH(QString, name);
        const ProgramBundle bundle(path(u"bundle"_s));
        bundle.markAll();
        // Given relative to the working folder, so a leading dash comes first.
        const QString xplane = path(name);
        const QString touchPortal = path(name + u" tp"_s);
        QVERIFY(QDir().mkpath(xplane) && QDir().mkpath(touchPortal));

        const ProgramRun run =
            bundle.run({u"--install"_s, u"--xplane"_s, name, u"--touchportal"_s, name + u" tp"_s},
                       m_home, m_dir->path());
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        const QString installed = xplane + u"/Resources/plugins/XPPython3"_s;
        QCOMPARE(filesOf(installed), filesOf(bundle.xppython3()));
#ifdef _WIN32
        if (QString::fromLatin1(QTest::currentDataTag()) == u"very long path"_s)
            QEXPECT_FAIL("", "under Wine the mark of an item past MAX_PATH stays", Continue);
#endif
        QVERIFY(!hasQuarantineMarkItself(installed + u"/mac_x64/XPPython3.xpl"_s));
        QCOMPARE(readFile(xplane + u"/Resources/plugins/PythonPlugins/PI_C172TouchPortal.py"_s),
                 readFile(bundle.resources() + u"/PI_C172TouchPortal.py"_s));
#ifndef _WIN32 // no mode bits there
        QCOMPARE(fileMode(touchPortal + u"/xplane-touchportal-vantelo-plugin/launcher.py"_s), 0755);
#endif

        // Remembered and found again as they are.
        const ProgramRun again = bundle.run({u"--install"_s}, m_home, m_dir->path());
        QCOMPARE(again.exitCode, 0);
        QVERIFY(
            again.out.contains(u"\u2022 X\u2011Plane (bookmarked): "_s + shown(xplane) + u'\n'));
        QVERIFY(again.out.contains(u"\u2022 Touch Portal (bookmarked): "_s + shown(touchPortal) +
                                   u'\n'));

        // No command was ever interpreted.
        QDirIterator it(m_dir->path(), {u"CANARY"_s}, QDir::AllEntries | QDir::Hidden,
                        QDirIterator::Subdirectories);
        QVERIFY2(!it.hasNext(), qPrintable(it.hasNext() ? it.next() : QString()));
        QVERIFY(!QFileInfo::exists(u"CANARY"_s));
    }

    // A download leaves the mark on every file: the install clears it where
    // the hosts run code, and reading back finds each component installed
    // and whole.
    void markedDownloadInstallsAllThree() {
        const ProgramBundle bundle(path(u"bundle"_s));
        bundle.markAll();
        QVERIFY(hasQuarantineMarkItself(bundle.resources() + u"/PI_C172TouchPortal.py"_s));

        const ProgramRun run = bundle.run(
            {u"--install"_s, u"--xplane"_s, m_xplane, u"--touchportal"_s, m_touchPortal}, m_home);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        const QString plugins = m_xplane + u"/Resources/plugins"_s;
        const QString tpPlugin = m_touchPortal + u"/xplane-touchportal-vantelo-plugin"_s;
        QCOMPARE(filesOf(plugins + u"/XPPython3"_s), filesOf(bundle.xppython3()));
        QCOMPARE(filesOf(tpPlugin), filesOf(bundle.resources() + u"/tp-plugin"_s));
        for (const QString& cleared :
             QStringList{plugins + u"/XPPython3/mac_x64/XPPython3.xpl"_s,
                         plugins + u"/PythonPlugins/PI_C172TouchPortal.py"_s,
                         plugins + u"/PythonPlugins/aircraft_capabilities.json"_s,
                         tpPlugin + u"/launcher.py"_s})
            QVERIFY2(!hasQuarantineMarkItself(cleared), qPrintable(cleared));

        const ProgramRun status = bundle.run({u"--status"_s}, m_home);
        QCOMPARE(status.exitCode, 0);
        QCOMPARE(status.report().mid(0, 3),
                 (QStringList{u"X\u2011Plane Plugin \u2013 XPPython3: Installed v4.3.0"_s,
                              u"X\u2011Plane Plugin \u2013 Vantelo (PI): Installed v1.2.0"_s,
                              u"Touch Portal Plugin \u2013 Vantelo: Installed v1.1.0"_s}));
        const ProgramRun verify = bundle.run({u"--verify"_s}, m_home);
        QVERIFY2(verify.exitCode == 0, qPrintable(verify.out + verify.err));
    }

    // Links inside the chosen folders and in what is installed lead out of
    // them; an install replaces and clears what is its own and never acts
    // through a link (the cleanup compares everything outside).
    void linksPointingOutsideAreNeverFollowed() {
#ifdef _WIN32
        QSKIP("QFile::link() makes shortcuts on Windows, and symbolic links need a privilege");
#endif
        const ProgramBundle bundle(path(u"bundle"_s));
        // The bundled tree carries links out, as an archive may.
        QVERIFY(QFile::link(m_outside + u"/notes.txt"_s, bundle.xppython3() + u"/mac_x64/notes"_s));
        QVERIFY(QFile::link(m_outside + u"/folder"_s, bundle.xppython3() + u"/shared"_s));
        QVERIFY(QFile::link(m_outside + u"/tool"_s, bundle.resources() + u"/tp-plugin/tool"_s));
        bundle.markAll();
        // The earlier install: links out at every level, the component folders among them.
        const QString plugins = m_xplane + u"/Resources/plugins"_s;
        QVERIFY(QDir().mkpath(plugins + u"/PythonPlugins"_s));
        QVERIFY(QFile::link(m_outside + u"/folder"_s, plugins + u"/XPPython3"_s));
        QVERIFY(QFile::link(m_outside + u"/notes.txt"_s,
                            plugins + u"/PythonPlugins/PI_C172TouchPortal.py"_s));
        QVERIFY(QFile::link(m_outside + u"/tool"_s,
                            plugins + u"/PythonPlugins/aircraft_capabilities.json"_s));
        writeFile(m_touchPortal + u"/xplane-touchportal-vantelo-plugin/old.txt"_s, "old");
        QVERIFY(QFile::link(m_outside + u"/folder"_s,
                            m_touchPortal + u"/xplane-touchportal-vantelo-plugin/sub"_s));
        QVERIFY(QFile::link(m_outside + u"/tool"_s,
                            m_touchPortal + u"/xplane-touchportal-vantelo-plugin/launcher.py"_s));

        const ProgramRun run = bundle.run(
            {u"--install"_s, u"--xplane"_s, m_xplane, u"--touchportal"_s, m_touchPortal}, m_home);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        QCOMPARE(QFileInfo(plugins + u"/XPPython3/shared"_s).symLinkTarget(),
                 m_outside + u"/folder"_s);
        QVERIFY(!QFileInfo(plugins + u"/PythonPlugins/PI_C172TouchPortal.py"_s).isSymLink());
        QVERIFY(!QFileInfo(m_touchPortal + u"/xplane-touchportal-vantelo-plugin/launcher.py"_s)
                     .isSymLink());
        QVERIFY(!QFileInfo::exists(m_touchPortal + u"/xplane-touchportal-vantelo-plugin/sub"_s));
    }

    // `quorvin --install … | head -3`: standard output going away neither
    // stops nor changes the work.
    void closedStandardOutputChangesNothing() {
        const ProgramBundle bundle(path(u"bundle"_s));
#ifdef _WIN32
        // The reading end closes as soon as the program runs: its writes fail.
        std::unique_ptr<QProcess> process(bundle.start(
            {u"--install"_s, u"--xplane"_s, m_xplane, u"--touchportal"_s, m_touchPortal}, m_home));
        QVERIFY(process->waitForStarted());
        process->closeReadChannel(QProcess::StandardOutput);
        const int exitCode = exitCodeOf(*process);
#else
        int pipeEnds[2];
        QCOMPARE(::pipe2(pipeEnds, O_CLOEXEC), 0);
        ::close(pipeEnds[0]); // nobody reads: every write to it fails
        const int writeEnd = pipeEnds[1];
        std::unique_ptr<QProcess> process(bundle.prepare(
            {u"--install"_s, u"--xplane"_s, m_xplane, u"--touchportal"_s, m_touchPortal}, m_home));
        process->setChildProcessModifier([writeEnd] { ::dup2(writeEnd, STDOUT_FILENO); });
        process->start();
        const int exitCode = exitCodeOf(*process);
        ::close(writeEnd);
#endif

        QCOMPARE(exitCode, 0);
        QCOMPARE(process->readAllStandardError(), QByteArray());
        const QStringList logged = logMessagesUnder(m_home);
        for (const Step step : {Step::installXPPython, Step::installPI, Step::installTP})
            QVERIFY2(logged.contains(u"\u2022 "_s + stepTitle(step) + u" completed"_s),
                     qPrintable(logged.join(u'\n')));
        QCOMPARE(filesOf(m_xplane + u"/Resources/plugins/XPPython3"_s),
                 filesOf(bundle.xppython3()));
        QVERIFY(
            QFileInfo::exists(m_touchPortal + u"/xplane-touchportal-vantelo-plugin/entry.tp"_s));
    }

    void stopSignalEndsAfterTheRunningStep_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("name");
        QTest::newRow("Ctrl-C") << SIGINT << u"SIGINT"_s;
        QTest::newRow("logout") << SIGTERM << u"SIGTERM"_s;
#ifndef _WIN32 // no SIGHUP there; the test is skipped on Windows
        QTest::newRow("closed terminal") << SIGHUP << u"SIGHUP"_s;
#endif
    }

    // The step that runs finishes whole, no further one starts, the log says
    // what was not installed and the exit status says the run was stopped.
    void stopSignalEndsAfterTheRunningStep() {
#ifdef _WIN32
        QSKIP("SIGINT and SIGTERM are POSIX signals; Windows sends console events");
#else
        QFETCH(int, signal);
        QFETCH(QString, name);
        const ProgramBundle bundle(path(u"bundle"_s));
        addManyFiles(bundle);
        std::unique_ptr<QProcess> process(bundle.start(
            {u"--install"_s, u"--xplane"_s, m_xplane, u"--touchportal"_s, m_touchPortal}, m_home));
        QVERIFY(waitForLogged(m_home, u"\u2022 Destination: "_s));
        QCOMPARE(::kill(static_cast<pid_t>(process->processId()), signal), 0);

        QCOMPARE(exitCodeOf(*process), 128 + signal);
        const QStringList logged = logMessagesUnder(m_home);
        QCOMPARE(
            logged.mid(logged.size() - 2),
            (QStringList{u"\u2022 "_s + stepTitle(Step::installXPPython) + u" completed"_s,
                         u"\u26A0\uFE0F Installation stopped; not installed: "_s +
                             stepTitle(Step::installPI) + u", "_s + stepTitle(Step::installTP)}));
        QCOMPARE(filesOf(m_xplane + u"/Resources/plugins/XPPython3"_s),
                 filesOf(bundle.xppython3()));
        QVERIFY(!QFileInfo::exists(m_xplane + u"/Resources/plugins/PythonPlugins"_s));
        QCOMPARE(folderEntries(m_touchPortal), QStringList{});
        const QString err = programText(process->readAllStandardError());
        QVERIFY2(lastLine(err).startsWith(u"Installation stopped by "_s + name), qPrintable(err));
#endif
    }

    void stopSignalsDuringAHeldStep_data() {
        QTest::addColumn<bool>("lastStep"); // else the first
        QTest::addColumn<QList<int>>("sent");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("Ctrl-C, then a logout, in the first step")
            << false << QList<int>{SIGINT, SIGTERM} << 128 + SIGINT;
        QTest::newRow("a logout, then Ctrl-C, in the first step")
            << false << QList<int>{SIGTERM, SIGINT} << 128 + SIGTERM;
        QTest::newRow("a logout in the last step") << true << QList<int>{SIGTERM} << 0;
    }

    // The run is held at the start of a step; the first signal arrives, and
    // once the program has answered it, the others. The first one decides
    // the exit status; in the last step, none stops anything: the run
    // completes and says so.
    void stopSignalsDuringAHeldStep() {
#ifdef _WIN32
        QSKIP("SIGINT and SIGTERM are POSIX signals; Windows sends console events");
#else
        QFETCH(bool, lastStep);
        QFETCH(QList<int>, sent);
        QFETCH(int, exitCode);
        if (const QString why = straceUnavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
        const ProgramBundle bundle(path(u"bundle"_s));
        // Held as the step first opens what it installs, which takes it a
        // while to copy; the program's answer to the first signal is its
        // first write to standard error.
        const QString component = lastStep ? u"tp-plugin"_s : u"xppython3/XPPython3"_s;
        addManyFiles(bundle, component);
        HeldRun run(bundle,
                    {{u"openat"_s, bundle.resources() + u'/' + component},
                     {u"write"_s, HeldRun::errorFileIn(m_dir->path())}},
                    {u"--install"_s, u"--xplane"_s, m_xplane, u"--touchportal"_s, m_touchPortal},
                    m_home, m_dir->path());
        QVERIFY(run.waitUntilHeld(1));
        QVERIFY(run.send(sent.first()));
        QVERIFY(run.proceed());
        QVERIFY(run.waitUntilHeld(2));
        const Step held = lastStep ? Step::installTP : Step::installXPPython;
        QCOMPARE(run.err(), u"%1 received: stopping after %2\u2026\n"_s.arg(
                                StopSignals::name(sent.first()), stepTitle(held)));
        for (const int signal : sent.mid(1))
            QVERIFY(run.send(signal));
        QVERIFY(run.proceed());

        QCOMPARE(run.exitCode(), exitCode);
        const QStringList logged = logMessagesUnder(m_home);
        const QString completed = u"\u2022 "_s + stepTitle(held) + u" completed"_s;
        if (lastStep) {
            QCOMPARE(logged.last(), completed);
            QVERIFY2(!run.err().contains(u"Installation stopped"_s), qPrintable(run.err()));
            QVERIFY(QFileInfo::exists(m_touchPortal + u"/xplane-touchportal-vantelo-plugin"_s));
        } else {
            QCOMPARE(logged.mid(logged.size() - 2),
                     (QStringList{completed, InstallerModel::notInstalledLine(
                                                 {Step::installPI, Step::installTP})}));
            QVERIFY2(lastLine(run.err()).startsWith(u"Installation stopped by "_s +
                                                    StopSignals::name(sent.first())),
                     qPrintable(run.err()));
        }
#endif
    }

    // A second Quorvin process writes its own log beside the running one's,
    // which it neither empties nor adds to.
    void eachRunningProcessHasItsOwnLog() {
#ifdef _WIN32
        QSKIP("holding a process in the middle of its run needs SIGSTOP");
#else
        const ProgramBundle bundle(path(u"bundle"_s));
        addManyFiles(bundle);
        const QString logs = logsFolderUnder(m_home) + u'/';
        std::unique_ptr<QProcess> install(bundle.start(
            {u"--install"_s, u"--xplane"_s, m_xplane, u"--touchportal"_s, m_touchPortal}, m_home));
        QVERIFY(waitForLogged(m_home, u"\u2022 Destination: "_s));
        const auto pid = static_cast<pid_t>(install->processId());
        QCOMPARE(::kill(pid, SIGSTOP), 0); // held in the middle of its run
        const QByteArray installLog = readFile(logs + u"installer.log"_s);

        const ProgramRun status = bundle.run({u"--status"_s}, m_home);
        QCOMPARE(::kill(pid, SIGCONT), 0);
        QCOMPARE(status.exitCode, 0);
        const QString notice = u"\u2022 Another Quorvin process is writing installer.log; this one "
                               u"writes installer-2.log"_s;
        QCOMPARE(status.logged().value(0), notice);
        QCOMPARE(readFile(logs + u"installer.log"_s), installLog);
        QCOMPARE(readFile(logs + u"installer-2.log"_s).count('\n'), status.logged().size());

        QCOMPARE(exitCodeOf(*install), 0);
        const QByteArray whole = readFile(logs + u"installer.log"_s);
        QVERIFY(whole.startsWith(installLog));
        QVERIFY(!whole.contains(notice.toUtf8()));
        QCOMPARE(logMessagesUnder(m_home).last(),
                 u"\u2022 "_s + stepTitle(Step::installTP) + u" completed"_s);

        // Alone again, a process takes installer.log.
        const ProgramRun lone = bundle.run({u"--status"_s}, m_home);
        QCOMPARE(lone.exitCode, 0);
        QVERIFY(!lone.out.contains(notice));
        QCOMPARE(logMessagesUnder(m_home), lone.logged());
#endif
    }

    // One window per user: a later launch brings the open one forward and
    // ends, whoever holds the window, after a killed one, and when two race.
    void oneWindowPerUser() {
        const ProgramBundle bundle(path(u"bundle"_s));
        const SharedWindowLock shared(m_home);
        {
            SingleWindow held;
            QCOMPARE(held.claim(), SingleWindow::Claim::mine);
            QSignalSpy asked(&held, &SingleWindow::activationRequested);
            std::unique_ptr<QProcess> launch(bundle.startWindow(m_home));
            QTRY_COMPARE_WITH_TIMEOUT(launch->state(), QProcess::NotRunning, 20000);
            QCOMPARE(exitCodeOf(*launch), 0);
            QCOMPARE(asked.count(), 1);
            // It made no model: no log was emptied or taken.
            QVERIFY(!QFileInfo::exists(logsFolderUnder(m_home)));
        }

        std::unique_ptr<QProcess> first(bundle.startWindow(m_home));
        QVERIFY(waitForWindowSocket());
        std::unique_ptr<QProcess> second(bundle.startWindow(m_home));
        QCOMPARE(exitCodeOf(*second), 0);
        QVERIFY(!first->waitForFinished(300)); // still open

        // Killed, the first leaves its socket; the next launch replaces it.
        first->kill();
        first->waitForFinished();
#ifndef _WIN32
        QVERIFY(QFileInfo::exists(SingleWindow::socketPath())); // a named pipe is no file
#endif
        std::unique_ptr<QProcess> third(bundle.startWindow(m_home));
        QVERIFY(waitForWindowSocket());
        QVERIFY(!third->waitForFinished(300));
        // It answers later launches.
        std::unique_ptr<QProcess> fourth(bundle.startWindow(m_home));
        QCOMPARE(exitCodeOf(*fourth), 0);
        third->kill();
        third->waitForFinished();

        for (int round = 0; round < 3; ++round) {
            std::unique_ptr<QProcess> a(bundle.startWindow(m_home));
            std::unique_ptr<QProcess> b(bundle.startWindow(m_home));
            QTRY_VERIFY_WITH_TIMEOUT(
                a->state() == QProcess::NotRunning || b->state() == QProcess::NotRunning, 20000);
            QProcess& ended = a->state() == QProcess::NotRunning ? *a : *b;
            QProcess& open = &ended == a.get() ? *b : *a;
            QCOMPARE(exitCodeOf(ended), 0);
            QVERIFY(!open.waitForFinished(300));
            open.kill();
            open.waitForFinished();
        }
    }

    void theWindowLockIsNeverTakenThroughALink_data() {
        QTest::addColumn<bool>("targetExists");
        QTest::newRow("a link to a file of the user's") << true;
        QTest::newRow("a link to where no file is") << false;
    }

    // A link planted where the window's lock file goes is never followed:
    // nothing is created or locked where it leads, and the window still opens.
    void theWindowLockIsNeverTakenThroughALink() {
#ifdef _WIN32
        QSKIP("symbolic links need a privilege on Windows");
#else
        QFETCH(bool, targetExists);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(ProgramBundle::runtimeFolder(m_home)));
        const QString target = path(u"elsewhere/notes"_s);
        QVERIFY(QDir().mkpath(QFileInfo(target).path()));
        if (targetExists)
            writeFile(target, "the user's notes");
        QVERIFY(QFile::link(target, SingleWindow::lockPath()));

        SingleWindow window;
        QCOMPARE(window.claim(), SingleWindow::Claim::mine);
        QVERIFY(QFileInfo(SingleWindow::lockPath()).isSymLink());
        if (!targetExists) {
            QVERIFY(!QFileInfo::exists(target));
            return;
        }
        QCOMPARE(readFile(target), QByteArray("the user's notes"));
        const int fd = ::open(QFile::encodeName(target).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        const int locked = ::flock(fd, LOCK_EX | LOCK_NB);
        ::close(fd);
        QCOMPARE(locked, 0); // nobody holds a lock on it
#endif
    }

    // A later launch that picks components hands its choice to the open
    // window, which takes it before installing and keeps its own after.
    void aLaterLaunchHandsItsChoiceToTheWindow() {
        const ProgramBundle bundle(path(u"bundle"_s));
        const SharedWindowLock shared(m_home);
        SingleWindow held;
        QCOMPARE(held.claim(), SingleWindow::Claim::mine);
        QSignalSpy asked(&held, &SingleWindow::activationRequested);
        QList<Mode> offered;
        bool taking = true;
        held.setModeHandler([&](Mode mode) {
            offered.append(mode);
            return taking;
        });
        const QString kept = u"keeps its choice of components"_s;
        struct Launch {
            QStringList arguments;
            bool taking;
            QList<Mode> offered;
        };
        for (const Launch& launch :
             {Launch{{u"--tp-only"_s}, true, {Mode::tpOnly}},
              Launch{{u"--XPPython3"_s}, false, {Mode::xppython3Only}},
              Launch{{}, false, {}}}) { // nothing picked: nothing handed over
            offered.clear();
            taking = launch.taking;
            std::unique_ptr<QProcess> process(bundle.startWindow(m_home, launch.arguments));
            QTRY_COMPARE_WITH_TIMEOUT(process->state(), QProcess::NotRunning, 20000);
            QCOMPARE(exitCodeOf(*process), 0);
            QCOMPARE(offered, launch.offered);
            const QString err = QString::fromUtf8(process->readAllStandardError());
            QCOMPARE(err.contains(kept), !launch.taking && !launch.offered.isEmpty());
        }
        QCOMPARE(asked.count(), 3); // each brought the window forward
    }

private:
    QString path(const QString& relative) const {
        return m_dir->path() + u'/' + relative;
    }
    QString settingsFile() const {
        return m_home + u"/.config/Quorvin/Quorvin.conf"_s;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_home;
    QString m_xplane;
    QString m_touchPortal;
    QString m_outside;
    QStringList m_outsideBefore;
    ImmutableItems m_immutable;
    bool m_anyImmutable = false;
};

QUORVIN_TEST_MAIN(TestFaults)
#include "tst_faults.moc"
