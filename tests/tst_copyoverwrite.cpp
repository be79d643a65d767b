/*
 * Checks copyOverwrite, copyReplacing, removeItem and removeCrashSafely against real folders. Each
 * test gets a fresh temporary folder from init(), builds trees with the fixture helpers, runs one
 * operation and compares tree snapshots and folder listings, so that the result and any leftovers
 * beside it are checked together. Data-driven tests run once for each SwapMethod and, where the
 * item kinds matter, for each Kind of source and old destination. The same executable also serves
 * as the lock holder: started with QUORVIN_TEST_HOLD_LOCK set, a static initializer takes the
 * folder's lock and exits before any test runs.
 */
#include "FileFixtures.h"
#include "TestSupport.h"

#include "core/FileOps.h"
#include "core/FolderLock.h"
#include "core/InstallerError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

// Lets SwapMethod be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(SwapMethod)

namespace {

// Takes write access away: the read-only attribute on Windows, the mode
// elsewhere (for a folder, its content can then not change either).
void makeReadOnly(const QString& path) {
#ifdef _WIN32
    // SetFileAttributesW sets the whole attribute set, so any other attribute the item had, such
    // as hidden, is dropped here.
    QVERIFY(::SetFileAttributesW(QDir::toNativeSeparators(path).toStdWString().c_str(),
                                 FILE_ATTRIBUTE_READONLY));
#else
    // A folder keeps its execute bits (0555) so it can still be entered and listed; a file gets
    // 0444.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), QFileInfo(path).isDir() ? 0555 : 0444) ==
            0);
#endif
}

// Started as the test program with QUORVIN_TEST_HOLD_LOCK=FOLDER, it takes
// the folder's lock as another installation would, says "locked" and keeps
// the lock until its input ends or it is killed.
const bool holdsLockForAnotherTest = [] {
    // Runs during static initialization, before the test runner starts; an empty variable means an
    // ordinary test run, and the runner proceeds.
    const QString folder = qEnvironmentVariable("QUORVIN_TEST_HOLD_LOCK");
    if (folder.isEmpty())
        return false;
    try {
        // The lock lives for the whole try block and is released when it ends, before the exit
        // below.
        const FolderLock lock(folder);
        // This line is the handshake lockHeldByAnotherProcessEndsWithIt waits for, so its copy
        // starts only once the lock is held; fflush is needed because stdout to a pipe is
        // buffered.
        std::fputs("locked\n", stdout);
        std::fflush(stdout);
        // Blocks until the parent closes stdin; the test kills the process instead, so the lock
        // ends with the process and not with this loop.
        while (std::getchar() != EOF) {
        }
    } catch (const InstallerError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        // _Exit skips static destructors and the test runner; exit status 1 with the message on
        // stderr marks a lock that could not be taken.
        std::_Exit(1);
    }
    // The lock's holder never reaches the test runner: it exits here with status 0.
    std::_Exit(0);
}();

// One row for each way a finished copy takes the destination's place.
void addSwapMethodRows() {
    // Shared by every _data function whose test runs once per swap method.
    QTest::addColumn<SwapMethod>("method");
    QTest::newRow("exchange") << SwapMethod::exchange;
    QTest::newRow("rename aside") << SwapMethod::renameAside;
}

// What the copy starts from and what it replaces, as a kind of item.
enum class Kind { none, file, folder, linkToFolder };

} // namespace

// Needed so Kind can be a data column in replacesDestinationAsAWhole_data.
Q_DECLARE_METATYPE(Kind)

class TestCopyOverwrite : public QObject {
    Q_OBJECT

private:
    // Absolute path of this test's temporary folder; every path() is built from it.
    QString m_root;
    // Held by pointer so init() makes a new folder per test and cleanup() destroys it, which
    // deletes its content.
    std::unique_ptr<QTemporaryDir> m_dir;

    // Found once in initTestCase(); tests that need links skip or leave out their link items when
    // it is false.
    bool m_linksWork = true;

    QString path(const QString& relative) const { return m_root + u'/' + relative; }

    // A small tree with every kind of item the copy must keep as it is.
    void buildRichSource(const QString& source) {
#ifdef _WIN32
        // Marks first: a read-only file takes no new stream.
        writeFile(source + u"/plain.txt"_s, "plain");
        // Marked before it is made read-only, as the comment above requires.
        writeFile(source + u"/read-only.txt"_s, "read only");
        QVERIFY(setQuarantineMark(source + u"/read-only.txt"_s));
        makeReadOnly(source + u"/read-only.txt"_s);
        writeFile(source + u"/empty"_s, QByteArray());
        // 3 MiB plus 17 bytes, so the size is no multiple of any power-of-two block size and a
        // copy made in chunks ends on a partial one.
        writeFile(source + u"/big.bin"_s, QByteArray(3 * 1024 * 1024 + 17, 'x'));
        writeFile(source + u"/win_x64/XPPython3.xpl"_s, "xpl");
        writeFile(source + u"/.hidden/deep/file"_s, "hidden");
        // Hidden is set on the folder only; the file inside stays plain.
        QVERIFY(::SetFileAttributesW(
            QDir::toNativeSeparators(source + u"/.hidden"_s).toStdWString().c_str(),
            FILE_ATTRIBUTE_HIDDEN));
        QVERIFY(setQuarantineMark(source + u"/win_x64"_s));
        QVERIFY(setQuarantineMark(source + u"/win_x64/XPPython3.xpl"_s));
        // On Windows making links may be refused, so the link items exist only when initTestCase()
        // could make one.
        if (m_linksWork) {
            // A relative link: the copy has to keep the text "plain.txt" as its target, not a
            // resolved path.
            QVERIFY(makeLink(u"plain.txt"_s, source + u"/relative-link"_s));
            QVERIFY(makeLink(source + u"/win_x64"_s, source + u"/absolute-folder-link"_s));
        }
#else
        writeFileWithMode(source + u"/plain.txt"_s, "plain", 0644);
        writeFileWithMode(source + u"/tool"_s, "#!/bin/sh\n", 0755);
        // 04755 carries the setuid bit, which the copy is expected to keep as well.
        writeFileWithMode(source + u"/setuid"_s, "s", 04755);
        writeFileWithMode(source + u"/private"_s, "p", 0600);
        // Empty and read-only at once, so the copy has to create the file without ever writing to
        // it.
        writeFileWithMode(source + u"/empty"_s, QByteArray(), 0444);
        writeFileWithMode(source + u"/big.bin"_s, QByteArray(3 * 1024 * 1024 + 17, 'x'), 0644);
        writeFileWithMode(source + u"/mac_x64/XPPython3.xpl"_s, "xpl", 0755);
        writeFileWithMode(source + u"/locked/inside.txt"_s, "in", 0644);
        // The folder loses its write bit only after its file is written; in the other order the
        // write would fail.
        QVERIFY(::chmod(QFile::encodeName(source + u"/locked"_s).constData(), 0555) == 0);
        writeFile(source + u"/.hidden/deep/file"_s, "hidden");
        QVERIFY(makeLink(u"plain.txt"_s, source + u"/relative-link"_s));
        QVERIFY(makeLink(source + u"/mac_x64"_s, source + u"/absolute-folder-link"_s));
        // A dangling link: there is nothing to follow, so only the link itself can be copied.
        QVERIFY(makeLink(u"does-not-exist"_s, source + u"/dangling"_s));
        // The source root carries a mark of its own besides its items.
        QVERIFY(setQuarantineMark(source));
        QVERIFY(setQuarantineMark(source + u"/mac_x64"_s));
        QVERIFY(setQuarantineMark(source + u"/mac_x64/XPPython3.xpl"_s));
        // An extended user attribute that the copy has to carry along.
        QVERIFY(setUserAttribute(source + u"/plain.txt"_s, "user.note", "kept"));
#endif
    }

    // Builds one item of the given kind; the tag ("new" or "old") goes into names and contents, so
    // a snapshot shows whether old content was merged into the new item. For a folder,
    // "only-in-<tag>" exists on one side only and "shared/file" on both sides with different text;
    // the link's target holds a "keep" file that must outlive the replacement.
    void buildItem(Kind kind, const QString& at, const QByteArray& tag) {
        switch (kind) {
        case Kind::none:
            break;
        case Kind::file:
            // Mode 0640 differs from what writeFile gives, so the snapshot shows whether modes
            // travel.
            writeFileWithMode(at, "file " + tag, 0640);
            break;
        case Kind::folder:
            writeFile(at + u"/only-in-"_s + QString::fromLatin1(tag), tag);
            writeFile(at + u"/shared/file"_s, "from " + tag);
            QVERIFY(setQuarantineMark(at));
            break;
        case Kind::linkToFolder:
            writeFile(path(u"link-target/keep"_s), "keep");
            // An absolute link to a folder outside "parent", so a replacement that followed the
            // link would change link-target.
            QVERIFY(makeLink(path(u"link-target"_s), at));
            break;
        }
    }

private Q_SLOTS:
    void initTestCase() {
        QTemporaryDir probe;
        // The target need not exist; a dangling link is enough to show that links can be made. The
        // probe folder is removed when it goes out of scope.
        m_linksWork = makeLink(u"target"_s, probe.path() + u"/link"_s);
#ifndef _WIN32
        // Everywhere but Windows links are expected to work, so failing to make one fails the run.
        QVERIFY(m_linksWork);
#endif
    }
    void init() {
        // A new folder per test, so no test sees another's leftovers.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_root = m_dir->path();
    }
    void cleanup() {
        // Read-only folders inside are opened up so the temporary folder can go.
#ifndef _WIN32
        QProcess::execute(u"chmod"_s, {u"-R"_s, u"u+rwx"_s, m_root});
#endif
        // Destroying the QTemporaryDir deletes the folder and everything in it.
        m_dir.reset();
    }

    void copiesEveryKindOfItemFaithfully() {
        const QString source = path(u"source"_s);
        buildRichSource(source);
        const QString destination = path(u"plugins/XPPython3"_s);
        // Only the parent is made: copying a folder creates no missing parent, as
        // createsParentFoldersOnlyForNonFolders shows.
        QDir().mkpath(path(u"plugins"_s));

        copyOverwrite(source, destination);

        // One comparison covers content, modes, marks, attributes and links of every item built
        // above.
        QCOMPARE(treeSnapshot(destination), treeSnapshot(source));
        if (m_linksWork)
            QVERIFY(QFileInfo(destination + u"/absolute-folder-link"_s).isSymLink());
        // Only the destination is left in the parent: no staging copy and no work folder.
        QCOMPARE(folderEntries(path(u"plugins"_s)), QStringList{u"XPPython3"_s});
    }

    // Two methods times two source kinds times four old kinds make 16 rows, named like "folder
    // over link to folder, exchange".
    void replacesDestinationAsAWhole_data() {
        QTest::addColumn<Kind>("source");
        QTest::addColumn<Kind>("old");
        QTest::addColumn<SwapMethod>("method");
        const std::pair<Kind, const char*> sources[] = {{Kind::file, "file"},
                                                        {Kind::folder, "folder"}};
        const std::pair<Kind, const char*> olds[] = {{Kind::none, "nothing"},
                                                     {Kind::file, "file"},
                                                     {Kind::folder, "folder"},
                                                     {Kind::linkToFolder, "link to folder"}};
        const std::pair<SwapMethod, const char*> methods[] = {
            {SwapMethod::exchange, "exchange"}, {SwapMethod::renameAside, "rename aside"}};
        for (const auto& [method, methodName] : methods) {
            for (const auto& [source, sourceName] : sources) {
                for (const auto& [old, oldName] : olds) {
                    QTest::addRow("%s over %s, %s", sourceName, oldName, methodName)
                        << source << old << method;
                }
            }
        }
    }

    void replacesDestinationAsAWhole() {
        QFETCH(Kind, source);
        QFETCH(Kind, old);
        QFETCH(SwapMethod, method);
        // The link row needs a link, which this system may refuse.
        if (old == Kind::linkToFolder && !m_linksWork)
            QSKIP("this system does not let the test make links");
        const QString from = path(u"source"_s);
        const QString to = path(u"parent/destination"_s);
        QDir().mkpath(path(u"parent"_s));
        buildItem(source, from, "new");
        buildItem(old, to, "old");
        // Taken before the copy; for kinds other than linkToFolder nothing is at link-target and
        // the before and after snapshots are compared all the same.
        const QStringList linkTarget = treeSnapshot(path(u"link-target"_s));

        copyReplacing(from, to, method);

        // The result equals the source exactly, so nothing of the old item (such as "only-in-old")
        // was merged in.
        QCOMPARE(treeSnapshot(to), treeSnapshot(from));
        // Nothing else is left in the parent, whatever the old item was.
        QCOMPARE(folderEntries(path(u"parent"_s)), QStringList{u"destination"_s});
        // The link was replaced, not followed: its target folder is unchanged.
        QCOMPARE(treeSnapshot(path(u"link-target"_s)), linkTarget);
    }

    void createsParentFoldersOnlyForNonFolders() {
        writeFile(path(u"script.py"_s), "print()");
        const QString fileTarget = path(u"x/Resources/plugins/PythonPlugins/script.py"_s);
        // A file's missing parents are created, four levels deep here.
        copyOverwrite(path(u"script.py"_s), fileTarget);
        QCOMPARE(readFile(fileTarget), QByteArray("print()"));

        writeFile(path(u"folder/a"_s), "a");
        const QString folderTarget = path(u"y/plugins/folder"_s);
        try {
            copyOverwrite(path(u"folder"_s), folderTarget);
            QFAIL("copying a folder into a missing parent succeeded");
        } catch (const InstallerError& error) {
            // The message names both paths and the system's reason for the missing parent.
            QCOMPARE(error.message(), u"Could not copy %1 to %2: No such file or directory"_s.arg(
                                          shown(path(u"folder"_s)), shown(folderTarget)));
        }
        // A failed folder copy creates none of the parents either.
        QVERIFY(!QFileInfo::exists(path(u"y"_s)));
    }

    // Where the source is missing, the destination stays (the parent folder is
    // still created, since a missing source is no folder).
    void missingSourceKeepsDestination() {
        const QString to = path(u"plugins/PythonPlugins/PI_C172TouchPortal.py"_s);
        writeFile(to, "old plugin");
        const QString from = path(u"resources/PI_C172TouchPortal.py"_s);

        // Run twice: once to check that an exception is thrown at all, once to read its message;
        // the second run also shows that the first one left nothing in its way.
        QVERIFY_THROWS_EXCEPTION(InstallerError, copyOverwrite(from, to));
        try {
            copyOverwrite(from, to);
        } catch (const InstallerError& error) {
            QCOMPARE(error.message(), u"Could not copy %1 to %2: No such file or directory"_s.arg(
                                          shown(from), shown(to)));
        }
        // The old file survives a copy whose source is missing.
        QCOMPARE(readFile(to), QByteArray("old plugin"));
        // And nothing is left beside it.
        QCOMPARE(folderEntries(path(u"plugins/PythonPlugins"_s)),
                 QStringList{u"PI_C172TouchPortal.py"_s});

        const QString newFile = path(u"fresh/parents/file"_s);
        // A missing source with a destination whose parents do not exist yet.
        QVERIFY_THROWS_EXCEPTION(InstallerError, copyOverwrite(from, newFile));
        // The parents are created even though the copy fails.
        QVERIFY(QFileInfo(path(u"fresh/parents"_s)).isDir());
    }

    void fullFileSystemLeavesOldDestination_data() {
        addSwapMethodRows();
    }

    void fullFileSystemLeavesOldDestination() {
        QFETCH(SwapMethod, method);
        // A small file system of 512 KiB, mounted for this test; where mounting is impossible the
        // test is skipped with the reason.
        SmallFileSystem small("512k");
        if (!small.mounted())
            QSKIP(qPrintable(small.reason()));
        const QString to = small.path() + u"/XPPython3"_s;
        writeFile(to + u"/mac_x64/XPPython3.xpl"_s, "old plugin");
        writeFile(to + u"/old-only.txt"_s, "old");
        const QStringList before = treeSnapshot(to);

        const QString from = path(u"XPPython3"_s);
        writeFile(from + u"/mac_x64/XPPython3.xpl"_s, "new plugin");
        // 2 MiB cannot fit in 512 KiB, so the copy runs out of space partway.
        writeFile(from + u"/mac_x64/big.bin"_s, QByteArray(2 * 1024 * 1024, 'b'));

        try {
            copyReplacing(from, to, method);
            QFAIL("a copy larger than the file system succeeded");
        } catch (const InstallerError& error) {
            // The message names the file that did not fit, on both sides, with the system's
            // reason.
            QCOMPARE(error.message(),
                     u"Could not copy %1 to %2: No space left on device"_s.arg(
                         shown(from + u"/mac_x64/big.bin"_s), shown(to + u"/mac_x64/big.bin"_s)));
        }
        // The old tree is unchanged: the failed copy never took its place.
        QCOMPARE(treeSnapshot(to), before);
        // And no partial copy or work folder stays on the small file system.
        QCOMPARE(folderEntries(small.path()), QStringList{u"XPPython3"_s});
    }

    void destinationThatCannotBeReplacedStays() {
        const QString to = path(u"plugins/helper"_s);
        writeFile(to, "old helper");
#ifdef _WIN32
        // A program that has the file open without sharing its deletion (a
        // running plugin host) keeps it from being renamed or replaced.
        const HANDLE inUse =
            ::CreateFileW(QDir::toNativeSeparators(to).toStdWString().c_str(), GENERIC_READ,
                          FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        QVERIFY(inUse != INVALID_HANDLE_VALUE);
        // Closes the handle if a check below returns early; dismissed once the handle is closed by
        // hand, so it is never closed twice.
        auto release = qScopeGuard([&] { ::CloseHandle(inUse); });
#else
        // setImmutable returns an empty string on success and the reason otherwise.
        const QString reason = setImmutable(to, true);
        if (!reason.isEmpty())
            QSKIP(qPrintable(u"cannot make a file immutable: "_s + reason));
#endif
        writeFile(path(u"helper"_s), "new helper");

        // Only an exception is required here; the checks below show what it left.
        QVERIFY_THROWS_EXCEPTION(InstallerError, copyOverwrite(path(u"helper"_s), to));
#ifdef _WIN32
        ::CloseHandle(inUse);
        release.dismiss();
#else
        // Cleared before the checks, so the file can be deleted with the temporary folder however
        // the checks end.
        QCOMPARE(setImmutable(to, false), QString());
#endif
        QCOMPARE(readFile(to), QByteArray("old helper"));
        // No leftover beside the old file.
        QCOMPARE(folderEntries(path(u"plugins"_s)), QStringList{u"helper"_s});
    }

    // What an interrupted copy leaves, in the work folder or (from earlier
    // versions) beside the destination, goes with the next copy; names that
    // only look alike belong to someone else.
    void clearsWhatAnInterruptedCopyLeft_data() {
        // Where leftovers lie relative to the parent, the prefix before the name, and the markers
        // of a partial copy and of an old item moved aside.
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("copyMarker");
        QTest::addColumn<QString>("asideMarker");
        QTest::newRow("work folder")
            << u"/.quorvin-work"_s << QString() << u".new-"_s << u".old-"_s;
        QTest::newRow("beside, from earlier versions")
            << QString() << u"."_s << u".quorvin-new-"_s << u".quorvin-old-"_s;
    }

    void clearsWhatAnInterruptedCopyLeft() {
        QFETCH(QString, folder);
        QFETCH(QString, prefix);
        QFETCH(QString, copyMarker);
        QFETCH(QString, asideMarker);
        const QString parent = path(u"plugins"_s);
        // Row "work folder" gives plugins/.quorvin-work/XPPython3; the other row gives
        // plugins/.XPPython3, beside the destination.
        const QString staging = parent + folder + u'/' + prefix + u"XPPython3"_s;
        writeFile(parent + u"/XPPython3/old"_s, "old");
        // A partial copy with a read-only folder in it, and an old copy moved aside.
        writeFile(staging + copyMarker + u"ab12CD/sub/file"_s, "partial");
#ifdef _WIN32
        // On Windows the file is made read-only too, since a folder's read-only attribute does not
        // keep its content from being deleted.
        makeReadOnly(staging + copyMarker + u"ab12CD/sub/file"_s);
#endif
        makeReadOnly(staging + copyMarker + u"ab12CD/sub"_s);
        writeFile(staging + asideMarker + u"Zz9999"_s, "aside");
        // Suffix "short" is not six characters: this name only looks like a leftover and has to
        // stay.
        writeFile(staging + copyMarker + u"short"_s, "other");
        // Base name "XPPython3.x" is not the destination's name: this one stays too.
        writeFile(parent + folder + u'/' + prefix + u"XPPython3.x"_s + copyMarker + u"abcdef"_s,
                  "other");
        writeFile(path(u"source/new"_s), "new");
        // The two names that must survive, relative to where they were written.
        const QStringList others{prefix + u"XPPython3"_s + copyMarker + u"short"_s,
                                 prefix + u"XPPython3.x"_s + copyMarker + u"abcdef"_s};

        copyOverwrite(path(u"source"_s), parent + u"/XPPython3"_s);

        // The destination holds only the new content; "old" is gone.
        QCOMPARE(folderEntries(parent + u"/XPPython3"_s), QStringList{u"new"_s});
        // Beside the destination, the look-alikes stay next to it; in the work folder case the
        // work folder stays and holds only them.
        if (folder.isEmpty()) {
            QCOMPARE(folderEntries(parent), others + QStringList{u"XPPython3"_s});
        } else {
            QCOMPARE(folderEntries(parent), (QStringList{u".quorvin-work"_s, u"XPPython3"_s}));
            QCOMPARE(folderEntries(parent + folder), others);
        }
    }

    // An old item moved aside whose replacement never arrived is put back
    // before anything else happens, so a failing copy still leaves it in place.
    void restoresAnOldItemLeftAside_data() {
        QTest::addColumn<QString>("aside");
        // The same old item, once in the work folder with ".old-" and once beside the destination
        // with ".quorvin-old-".
        QTest::newRow("work folder") << u".quorvin-work/XPPython3.old-abcdef"_s;
        QTest::newRow("beside, from earlier versions") << u".XPPython3.quorvin-old-abcdef"_s;
    }

    void restoresAnOldItemLeftAside() {
        QFETCH(QString, aside);
        const QString parent = path(u"plugins"_s);
        // A folder moved aside with one file in it, and no destination.
        writeFile(parent + u'/' + aside + u"/old"_s, "old");
        // The source is missing, so the copy fails after the restore.
        QVERIFY_THROWS_EXCEPTION(
            InstallerError, copyOverwrite(path(u"missing-source"_s), parent + u"/XPPython3"_s));
        // The restored item is all that is left; in the work folder row the emptied work folder is
        // gone as well.
        QCOMPARE(folderEntries(parent), QStringList{u"XPPython3"_s});
        QCOMPARE(readFile(parent + u"/XPPython3/old"_s), QByteArray("old"));
    }

    // An old tree that resisted removal after a replacement is reported, kept
    // where nothing loads it, never put back later as if it were a whole one,
    // and removed by the next copy once it can be.
    void neverRestoresAHalfRemovedOldTree_data() {
        // Runs once per swap method.
        addSwapMethodRows();
    }

    void neverRestoresAHalfRemovedOldTree() {
        QFETCH(SwapMethod, method);
        const QString parent = path(u"plugins"_s);
        const QString work = parent + u"/.quorvin-work"_s;
        const QString destination = parent + u"/XPPython3"_s;
        writeFile(destination + u"/a"_s, "old a");
        writeFile(destination + u"/z"_s, "old z");
        // An immutable file makes removal of the old tree fail partway; where no immutable file
        // can be made, the test is skipped.
        if (const QString reason = setImmutable(destination + u"/z"_s, true); !reason.isEmpty())
            QSKIP(qPrintable(u"an immutable file cannot be made here: "_s + reason));
        writeFile(path(u"source/new"_s), "new");

        QStringList warnings;
        // The copy succeeds; the failed removal arrives only as a warning through the callback.
        copyReplacing(path(u"source"_s), destination, method,
                      [&](const QString& warning) { warnings.append(warning); });
        const QStringList kept = folderEntries(work);
        // The kept tree is made removable again, so the later copy can clear it and cleanup can
        // delete it.
        for (const QString& name : kept)
            setImmutable(work + u'/' + name + u"/z"_s, false);
        QCOMPARE(folderEntries(destination), QStringList{u"new"_s});
        // The destination is the new one and the half-removed tree sits in the work folder, not
        // beside it.
        QCOMPARE(folderEntries(parent), (QStringList{u".quorvin-work"_s, u"XPPython3"_s}));
        QCOMPARE(kept.size(), 1);
        // Named with ".del-", not ".old-", so it is never taken for an old item to restore.
        QVERIFY2(kept.first().startsWith(u"XPPython3.del-"_s), qPrintable(kept.first()));
        // One warning naming where the old tree was kept and the system's reason.
        QCOMPARE(warnings,
                 QStringList{u"Could not remove the replaced copy, kept at %1: Operation not "
                             u"permitted. The next installation tries again."_s.arg(
                                 shown(work + u'/' + kept.first()))});

        // The user removes the component; a later copy fails. Nothing comes back.
        removeItem(destination);
        // This copy fails on its missing source, after clearing the now removable ".del-" tree.
        QVERIFY_THROWS_EXCEPTION(InstallerError,
                                 copyOverwrite(path(u"missing-source"_s), destination));
        // Nothing came back and nothing was left: not even the work folder.
        QCOMPARE(folderEntries(parent), QStringList{});
    }

    // The folder's lock keeps a second installation out of the folder
    // altogether: it changes nothing, not even what looks like leftovers,
    // which may be the first one's copy in progress.
    void refusesAFolderLockedByAnotherInstallation() {
#ifdef _WIN32
        // Windows is covered by the lock holder process in lockHeldByAnotherProcessEndsWithIt.
        QSKIP("flock() is POSIX; lockHeldByAnotherProcessEndsWithIt covers Windows");
#else
        const QString parent = path(u"plugins"_s);
        writeFile(parent + u"/XPPython3/old"_s, "old");
        // A leftover that the lock holder may still be writing; a copy that cleared it would break
        // that installation.
        writeFile(parent + u"/.quorvin-work/XPPython3.new-ab12CD/half"_s, "in progress");
        writeFile(path(u"source/new"_s), "new");
        const QStringList before = treeSnapshot(parent);

        // Another open description of the folder: to flock() it is another installation.
        const int other = ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(other >= 0);
        // LOCK_NB makes the call fail at once instead of waiting, should the folder already be
        // locked.
        QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), 0);
        try {
            copyOverwrite(path(u"source"_s), parent + u"/XPPython3"_s);
            ::close(other);
            QFAIL("the copy went ahead in a locked folder");
        } catch (const InstallerError& error) {
            QCOMPARE(error.message(), u"Another installation into %1 is running. Try again when "
                                      u"it has finished."_s.arg(shown(parent)));
        }
        // The refused copy changed nothing, the leftover included.
        QCOMPARE(treeSnapshot(parent), before);

        // Once the other one ends, the copy goes ahead and clears the leftover.
        ::close(other);
        copyOverwrite(path(u"source"_s), parent + u"/XPPython3"_s);
        // The leftover was cleared and the work folder removed.
        QCOMPARE(folderEntries(parent), QStringList{u"XPPython3"_s});
        QCOMPARE(folderEntries(parent + u"/XPPython3"_s), QStringList{u"new"_s});
#endif
    }

    // Another process holding the folder's lock keeps a copy out; once that
    // process is gone, even killed, the copy goes ahead.
    void lockHeldByAnotherProcessEndsWithIt() {
        const QString parent = path(u"plugins"_s);
        writeFile(parent + u"/XPPython3/old"_s, "old");
        writeFile(path(u"source/new"_s), "new");
        const QStringList before = treeSnapshot(parent);

        QProcess holder;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QUORVIN_TEST_HOLD_LOCK"_s, parent);
        holder.setProcessEnvironment(environment);
        // Starts this same test program; its static initializer sees the variable and holds the
        // lock instead of running tests.
        holder.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(holder.waitForStarted());
        // Waits up to 30 seconds for the "locked" line, so the copy below runs while the lock is
        // surely held.
        QVERIFY(holder.waitForReadyRead(30000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));

        try {
            copyOverwrite(path(u"source"_s), parent + u"/XPPython3"_s);
            QFAIL("the copy went ahead in a folder another process holds");
        } catch (const InstallerError& error) {
            // Both the code and the message come from FolderLock, so the test follows them if they
            // change.
            QCOMPARE(error.code(), FolderLock::busyCode);
            QCOMPARE(error.message(), FolderLock::busyMessage(parent));
        }
        // The refused copy changed nothing.
        QCOMPARE(treeSnapshot(parent), before);

        // Killed, so the holder gets no chance to release the lock itself.
        holder.kill();
        QVERIFY(holder.waitForFinished(30000));
        copyOverwrite(path(u"source"_s), parent + u"/XPPython3"_s);
        QCOMPARE(folderEntries(parent), QStringList{u"XPPython3"_s});
        QCOMPARE(folderEntries(parent + u"/XPPython3"_s), QStringList{u"new"_s});
    }

    // A program that holds the old file open for a moment (a virus scanner,
    // the search indexer) delays its replacement but does not fail it.
    void aFileHeldOpenForAMomentDoesNotFailTheReplacement() {
#ifndef _WIN32
        // Elsewhere an open file can be renamed, so there is nothing to wait for.
        QSKIP("only Windows refuses to rename a file that is open");
#else
        const QString destination = path(u"plugins/XPPython3.xpl"_s);
        writeFile(destination, "old plugin");
        writeFile(path(u"XPPython3.xpl"_s), "new plugin");
        const HANDLE file = ::CreateFileW(
            QDir::toNativeSeparators(destination).toStdWString().c_str(), GENERIC_READ,
            FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        QVERIFY(file != INVALID_HANDLE_VALUE);
        // Closes the handle after 200 ms, so the copy must keep trying at least that long.
        std::thread scanner([file] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            ::CloseHandle(file);
        });

        try {
            copyOverwrite(path(u"XPPython3.xpl"_s), destination);
        } catch (const InstallerError& error) {
            // Joined before QFAIL returns, since a std::thread destroyed while still joinable
            // calls std::terminate.
            scanner.join();
            QFAIL(error.what());
        }
        scanner.join();
        QCOMPARE(readFile(destination), QByteArray("new plugin"));
        // The replacement left nothing beside the file.
        QCOMPARE(folderEntries(path(u"plugins"_s)), QStringList{u"XPPython3.xpl"_s});
#endif
    }

    // The quarantine mark of every file travels with its copy, and no file
    // gains one.
    void marksTravelWithEveryCopiedFile() {
        const QString source = path(u"source"_s);
        writeFile(source + u"/marked.py"_s, "marked");
        writeFile(source + u"/plain.py"_s, "plain");
        writeFile(source + u"/sub/deep/plugin.xpl"_s, "deep");
        // A single file outside the tree, to cover copying one file as well as a folder.
        writeFile(path(u"helper.exe"_s), "helper");
        const QStringList marked{source + u"/marked.py"_s, source + u"/sub/deep/plugin.xpl"_s,
                                 path(u"helper.exe"_s)};
        for (const QString& file : marked)
            QVERIFY(setQuarantineMark(file));
        const QString parent = path(u"plugins"_s);
        QDir().mkpath(parent);

        copyOverwrite(source, parent + u"/XPPython3"_s);
        copyOverwrite(path(u"helper.exe"_s), parent + u"/helper.exe"_s);

        // Each marked file's copy carries a mark, deep inside the tree and as a single file.
        QVERIFY(hasQuarantineMarkItself(parent + u"/XPPython3/marked.py"_s));
        QVERIFY(hasQuarantineMarkItself(parent + u"/XPPython3/sub/deep/plugin.xpl"_s));
        QVERIFY(hasQuarantineMarkItself(parent + u"/helper.exe"_s));
        // The unmarked file gains none from the copy.
        QVERIFY(!hasQuarantineMarkItself(parent + u"/XPPython3/plain.py"_s));
        // Everything else about the tree is unchanged by the copy.
        QCOMPARE(treeSnapshot(parent + u"/XPPython3"_s), treeSnapshot(source));
        QCOMPARE(folderEntries(parent), (QStringList{u"XPPython3"_s, u"helper.exe"_s}));
    }

    // Write protection in the tree being replaced protects nothing any more:
    // the old tree goes whole, with nothing left behind.
    void readOnlyItemsInTheOldTreeDoNotBlockTheReplacement_data() {
        // Runs once per swap method.
        addSwapMethodRows();
    }

    void readOnlyItemsInTheOldTreeDoNotBlockTheReplacement() {
        QFETCH(SwapMethod, method);
        const QString parent = path(u"plugins"_s);
        const QString destination = parent + u"/XPPython3"_s;
        writeFile(destination + u"/win_x64/XPPython3.xpl"_s, "old plugin");
        writeFile(destination + u"/read-only.txt"_s, "old");
        makeReadOnly(destination + u"/read-only.txt"_s);
        // On POSIX a read-only file in a writable folder can still be deleted; the folder is made
        // read-only only on Windows.
        makeReadOnly(destination + u"/win_x64/XPPython3.xpl"_s);
#ifdef _WIN32
        makeReadOnly(destination + u"/win_x64"_s);
#endif
        writeFile(path(u"source/new"_s), "new");

        QStringList warnings;
        copyReplacing(path(u"source"_s), destination, method,
                      [&](const QString& warning) { warnings.append(warning); });
        // No warnings: the old tree was removed whole.
        QCOMPARE(warnings, QStringList());
        QCOMPARE(folderEntries(parent), QStringList{u"XPPython3"_s});
        QCOMPARE(folderEntries(destination), QStringList{u"new"_s});

        // The new tree goes too, and no work folder is left after it.
        QVERIFY(removeCrashSafely(destination));
        QCOMPARE(folderEntries(parent), QStringList());
    }

    void refusesToCopyAFolderIntoItself() {
        writeFile(path(u"tree/a"_s), "a");
        const QStringList before = treeSnapshot(path(u"tree"_s));
        // A copy into a folder below the source, two levels down.
        QVERIFY_THROWS_EXCEPTION(InstallerError,
                                 copyOverwrite(path(u"tree"_s), path(u"tree/sub/copy"_s)));
        // And one into a direct child of the source.
        QVERIFY_THROWS_EXCEPTION(InstallerError,
                                 copyReplacing(path(u"tree"_s), path(u"tree/copy"_s)));
        // Both were refused before anything was created.
        QCOMPARE(treeSnapshot(path(u"tree"_s)), before);
    }

    void copiesToANameAtTheFileSystemLimit() {
        // 255 characters, the longest name common file systems allow.
        const QString name(255, u'n');
        writeFile(path(u"source"_s), "content");
        copyOverwrite(path(u"source"_s), path(u"parent/"_s) + name);
        // Copied a second time, so an existing item of that name is replaced, not only a new one
        // created.
        copyOverwrite(path(u"source"_s), path(u"parent/"_s) + name);
        // A single entry: neither copy left anything beside it.
        QCOMPARE(folderEntries(path(u"parent"_s)), QStringList{name});
    }

    // The work folder is the installer's own: a file or a link in its place
    // stops a copy and a removal before anything changes, and nothing is
    // written through the link.
    void aWorkFolderThatIsNoFolderIsRefused_data() {
        QTest::addColumn<bool>("link");
        QTest::newRow("a file") << false;
        // The link row exists only where links can be made.
        if (m_linksWork)
            QTest::newRow("a link to another folder") << true;
    }

    void aWorkFolderThatIsNoFolderIsRefused() {
        QFETCH(bool, link);
        writeFile(path(u"source/new"_s), "new");
        writeFile(path(u"plugins/XPPython3/old"_s), "old");
        writeFile(path(u"elsewhere/keep"_s), "keep");
        const QString work = path(u"plugins/.quorvin-work"_s);
        // Either a link to a folder outside or a plain file, under the work folder's name.
        if (link)
            QVERIFY(makeLink(path(u"elsewhere"_s), work));
        else
            writeFile(work, "a file of that name");
        // A snapshot of the whole test folder, so a write through the link into "elsewhere" would
        // show.
        const QStringList before = contentSnapshot(m_root);
        const QString refused =
            shown(work) + u" is not a folder: move it away, then press Retry."_s;
        try {
            copyReplacing(path(u"source"_s), path(u"plugins/XPPython3"_s));
            QFAIL("the copy went through the work folder");
        } catch (const InstallerError& error) {
            QCOMPARE(error.message(), refused);
        }
        try {
            removeCrashSafely(path(u"plugins/XPPython3"_s));
            QFAIL("the removal went through the work folder");
        } catch (const InstallerError& error) {
            QCOMPARE(error.message(), refused);
        }
        // Neither operation changed anything anywhere.
        QCOMPARE(contentSnapshot(m_root), before);
    }

    void removeItemTakesFoldersButNeverLinkTargets() {
        writeFile(path(u"outside/keep"_s), "keep");
        writeFile(path(u"helper.app/Contents/MacOS/helper"_s), "bin");
        if (m_linksWork)
            QVERIFY(makeLink(path(u"outside"_s), path(u"helper.app/Contents/link"_s)));
#ifdef _WIN32
        // On Windows the file is made read-only too; a folder's read-only attribute alone does not
        // block deleting its content.
        makeReadOnly(path(u"helper.app/Contents/MacOS/helper"_s));
#endif
        // A read-only folder inside, whose content cannot be deleted until it is opened up.
        makeReadOnly(path(u"helper.app/Contents"_s));

        removeItem(path(u"helper.app"_s));
        QVERIFY(!QFileInfo::exists(path(u"helper.app"_s)));
        // The link's target survived the removal of the tree that held the link.
        QCOMPARE(readFile(path(u"outside/keep"_s)), QByteArray("keep"));

        try {
            removeItem(path(u"helper.app"_s));
            QFAIL("removing a missing item succeeded");
        } catch (const InstallerError& error) {
            // Removing what is not there is an error, with the system's reason.
            QCOMPARE(error.message(), u"Could not remove %1: No such file or directory"_s.arg(
                                          shown(path(u"helper.app"_s))));
        }
    }
};

QUORVIN_TEST_MAIN(TestCopyOverwrite)
#include "tst_copyoverwrite.moc"
