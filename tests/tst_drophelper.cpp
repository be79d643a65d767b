/*
 * Tests how the model finds the Drop Quarantine helper in a bundle's Resources/xppython3/XPPython3
 * folder, copies it into a plugins folder with runnable modes, runs it on a target folder and
 * returns its exit status, removes it, and builds the AppleScript text that opens it. init gives
 * each test function a fresh home, bundle and temporary folder, and cleanup tears them down again.
 * Fake helpers are shell scripts written with mode 0644, so a test can see the install raise the
 * copy to 0755 while the bundle's own file keeps 0644. recordingScript writes a helper that saves
 * its argument count and arguments to a file, and recordedArguments reads that file back.
 */
#include "FileFixtures.h"
#include "TestSupport.h"

#include "core/DropHelper.h"

#include <QDir>
#include <QFile>
#include <QTest>

#ifndef _WIN32
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// The helper as a plain program file, under the name the installer looks for first.
#ifdef _WIN32
const QString plainHelper = u"Drop Quarantine.exe"_s;
#else
const QString plainHelper = u"Drop Quarantine"_s;
#endif

} // namespace

// Each private slot runs between init and cleanup. Data-driven tests pair a "_data" slot that adds
// named rows with a slot that fetches one row per run.
class TestDropHelper : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<BundleFixture> m_bundle;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Holds the paths a test has made immutable. It is appended only after setImmutable succeeds,
    // so cleanup can clear the flag even when the test stops early through a QSKIP or a failed
    // comparison.
    QStringList m_immutable;

    // Builds a path inside the per-test temporary folder. It is only valid between init and
    // cleanup, because cleanup resets m_dir.
    QString path(const QString& relative) const { return m_dir->path() + u'/' + relative; }
    QString helperFolder() const { return m_bundle->resourcesPath() + u"/xppython3/XPPython3"_s; }

    // A helper in the bundle: a folder with a program for ".app" names, a file otherwise.
    void addHelper(const QString& name, const QByteArray& script = "exit 0") {
        // For ".app" names a minimal bundle is built. chop(4) drops ".app", so "Drop
        // Quarantine.app" gets its program at Contents/MacOS/Drop Quarantine. All files are
        // written as 0644 so that none is runnable before the install.
        const QString at = helperFolder() + u'/' + name;
        if (name.endsWith(u".app"_s)) {
            QString program = name;
            program.chop(4);
            writeFileWithMode(at + u"/Contents/MacOS/"_s + program, "#!/bin/sh\n" + script, 0644);
            writeFileWithMode(at + u"/Contents/Info.plist"_s, "<plist/>", 0644);
        } else {
            writeFileWithMode(at, "#!/bin/sh\n" + script, 0644);
        }
    }

    // A helper script that records its arguments in path("record") and exits with status.
    QByteArray recordingScript(int status) const {
        // Prints "$#" and then each argument, one per line, into path("record"). With the single
        // argument "/t" the file holds "1\n/t\n".
        return "printf '%s\\n' \"$#\" \"$@\" > '" + QFile::encodeName(path(u"record"_s)) +
               "'\nexit " + QByteArray::number(status);
    }

    QStringList recordedArguments() const {
        QString text = QString::fromUtf8(readFile(path(u"record"_s)));
        // Drops the final newline so that split gives {"1", "/t"} without a trailing empty entry.
        text.chop(1);
        return text.split(u'\n');
    }

private Q_SLOTS:
    void init() {
        m_home = std::make_unique<TestHome>();
        m_bundle = std::make_unique<BundleFixture>();
        m_dir = std::make_unique<QTemporaryDir>();
        // The plugins folder must already exist, because installDropHelper does not create the
        // receiving folder (see installFailureIsLogged).
        QDir().mkpath(path(u"plugins"_s));
    }
    void cleanup() {
        // Immutable flags are cleared before m_dir is reset, so the temporary folder can be
        // deleted.
        for (const QString& item : std::as_const(m_immutable))
            setImmutable(item, false);
        m_immutable.clear();
        m_dir.reset();
        m_bundle.reset();
        m_home.reset();
    }

    void locatesAndInstallsFirstCandidate_data() {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("dangling"); // links that lead nowhere
        QTest::addColumn<QString>("expected");     // empty: none found
        // An empty expected name means the locator must report that no helper was found.
        QTest::newRow("none") << QStringList() << QStringList() << QString();
#ifdef _WIN32
        // Programs are .exe files here; application bundles are macOS's.
        QTest::newRow("program before misspelt program")
            << QStringList{u"Drop Qaurantine.exe"_s, u"Drop Quarantine.exe"_s} << QStringList()
            << u"Drop Quarantine.exe"_s;
        // A misspelt name is still accepted when the correctly spelled one is absent.
        QTest::newRow("only the misspelt program")
            << QStringList{u"Drop Qaurantine.exe"_s} << QStringList() << u"Drop Qaurantine.exe"_s;
        // Only ".exe" names count here; a plain file, a bundle or a zip with the right stem is
        // ignored.
        QTest::newRow("other names do not count")
            << QStringList{u"Drop Quarantine"_s, u"Drop Quarantine.app"_s, u"Drop Quarantine.zip"_s}
            << QStringList() << QString();
#else
        // These rows fix the order on POSIX: the correctly spelled bundle comes before the
        // correctly spelled plain file, and that plain file comes before the misspelt bundle.
        QTest::newRow("application bundle wins over plain file")
            << QStringList{u"Drop Quarantine"_s, u"Drop Quarantine.app"_s} << QStringList()
            << u"Drop Quarantine.app"_s;
        QTest::newRow("plain file before misspelt bundle")
            << QStringList{u"Drop Qaurantine.app"_s, u"Drop Quarantine"_s} << QStringList()
            << u"Drop Quarantine"_s;
        QTest::newRow("only the misspelt bundle")
            << QStringList{u"Drop Qaurantine.app"_s} << QStringList() << u"Drop Qaurantine.app"_s;
        QTest::newRow("only the misspelt file")
            << QStringList{u"Drop Qaurantine"_s} << QStringList() << u"Drop Qaurantine"_s;
        // A lowercase name and a zip with the right stem are both rejected.
        QTest::newRow("other names do not count")
            << QStringList{u"drop quarantine"_s, u"Drop Quarantine.zip"_s} << QStringList()
            << QString();
        // A link named like the bundle whose target is missing must be skipped, so the plain file
        // is chosen instead.
        QTest::newRow("a dangling link is no helper")
            << QStringList{u"Drop Quarantine"_s} << QStringList{u"Drop Quarantine.app"_s}
            << u"Drop Quarantine"_s;
#endif
    }

    void locatesAndInstallsFirstCandidate() {
        QFETCH(QStringList, present);
        QFETCH(QStringList, dangling);
        QFETCH(QString, expected);
        // The folder exists even in the "none" row, so not-found there comes from the missing
        // candidates and not from a missing folder.
        QDir().mkpath(helperFolder());
        for (const QString& name : present)
            addHelper(name);
        for (const QString& name : dangling)
            QVERIFY(QFile::link(path(u"missing"_s), helperFolder() + u'/' + name));
        ModelUnderTest m = makeModel(m_bundle->bundle());

        const std::optional<QString> located = m->locateDropHelperInBundle();
        // Both calls run, yet the expected log holds a single message in each branch.
        const std::optional<QString> installed = m->installDropHelper(path(u"plugins"_s));

        if (expected.isEmpty()) {
            QCOMPARE(located, std::nullopt);
            QCOMPARE(installed, std::nullopt);
            QCOMPARE(m_home->logMessages(),
                     QStringList{u"⚠️ XPPython3 Drop Quarantine helper not found in bundle"_s});
            // When nothing is found, nothing is copied into plugins.
            QCOMPARE(folderEntries(path(u"plugins"_s)), QStringList());
            return;
        }
        QCOMPARE(located, std::optional(helperFolder() + u'/' + expected));
        QCOMPARE(installed, std::optional(path(u"plugins/"_s) + expected));
        // Compares the sizes of the tree snapshots of copy and source, so a copy that loses
        // entries of a bundle fails.
        QCOMPARE(treeSnapshot(*installed).size(), treeSnapshot(*located).size());
        QCOMPARE(m_home->logMessages(), QStringList{u"• Installed helper → "_s + expected});
    }

    void withoutResourcesNothingIsFound() {
        // With no Resources folder at all, locating gives nullopt rather than failing in some
        // other way.
        QDir(m_bundle->resourcesPath()).removeRecursively();
        ModelUnderTest m = makeModel(m_bundle->bundle());
        QCOMPARE(m->locateDropHelperInBundle(), std::nullopt);
    }

    void installedHelperIsRunnableAndReplacesOldCopy() {
        addHelper(plainHelper);
        // An old copy in the form of a folder with content sits where the plain helper goes. The
        // isFile check below shows that the install replaces it with the file.
        writeFile(path(u"plugins/"_s + plainHelper + u"/old-copy-content"_s), "old");
        ModelUnderTest m = makeModel(m_bundle->bundle());

        const std::optional<QString> installed = m->installDropHelper(path(u"plugins"_s));

        QCOMPARE(installed, std::optional(path(u"plugins/"_s + plainHelper)));
        QVERIFY(QFileInfo(*installed).isFile());
#ifdef _WIN32
        // The copy is checked before this skip, so on Windows only the copy is verified.
        QSKIP("Windows has no mode bits: the copy itself is the whole install");
#endif
        QCOMPARE(fileMode(*installed), 0755);
        // Only the copy's mode changes; the source in the bundle stays 0644.
        QCOMPARE(fileMode(helperFolder() + u"/Drop Quarantine"_s), 0644); // the bundle's own stays
    }

    void installedBundleGetsRunnableExecutables() {
#ifdef _WIN32
        QSKIP("application bundles and mode bits are not Windows's");
#else
        addHelper(u"Drop Quarantine.app"_s);
        const QString macos = helperFolder() + u"/Drop Quarantine.app/Contents/MacOS"_s;
        // A hidden file with mode 0600 shows that every regular file under Contents/MacOS is made
        // 0755, including dot files.
        writeFileWithMode(macos + u"/.hidden-tool"_s, "x", 0600);
        writeFileWithMode(path(u"outside"_s), "x", 0600);
        // A link inside MacOS that points out of the bundle must stay a link after copying, and
        // the mode of its target must not change.
        QVERIFY(::symlink(QFile::encodeName(path(u"outside"_s)).constData(),
                          QFile::encodeName(macos + u"/link"_s).constData()) == 0);
        ModelUnderTest m = makeModel(m_bundle->bundle());

        const std::optional<QString> installed = m->installDropHelper(path(u"plugins"_s));

        QVERIFY(installed);
        QCOMPARE(fileMode(*installed + u"/Contents/MacOS/Drop Quarantine"_s), 0755);
        QCOMPARE(fileMode(*installed + u"/Contents/MacOS/.hidden-tool"_s), 0755);
        // Files outside Contents/MacOS keep their mode.
        QCOMPARE(fileMode(*installed + u"/Contents/Info.plist"_s), 0644);
        QVERIFY(QFileInfo(*installed + u"/Contents/MacOS/link"_s).isSymLink());
        QCOMPARE(fileMode(path(u"outside"_s)), 0600); // never changed through the link

        // A bundle path that does not exist neither logs nor fails; the log check that follows
        // shows only the install message.
        m->makeBundleExecutablesRunnable(path(u"no-such.app"_s)); // quietly nothing
        QCOMPARE(m_home->logMessages(), QStringList{u"• Installed helper → Drop Quarantine.app"_s});
#endif
    }

    void installFailureIsLogged() {
        addHelper(plainHelper);
        ModelUnderTest m = makeModel(m_bundle->bundle());

        // The receiving folder is the caller's to create.
        QCOMPARE(m->installDropHelper(path(u"missing"_s)), std::nullopt);
        QVERIFY(!QFileInfo::exists(path(u"missing"_s)));

        const QString existing = path(u"plugins/"_s + plainHelper);
        writeFile(existing, "old");
        // setImmutable returns an empty string on success and a reason otherwise; the test is
        // skipped where the platform or its privileges do not allow the flag.
        const QString reason = setImmutable(existing, true);
        if (!reason.isEmpty())
            QSKIP(qPrintable(u"cannot make a file immutable: "_s + reason));
        m_immutable.append(existing);
        QCOMPARE(m->installDropHelper(path(u"plugins"_s)), std::nullopt);

        // Each failed install logs one message in call order: the copy fails because the folder is
        // missing, and the replace fails because the old file is immutable.
        QCOMPARE(m_home->logMessages(),
                 (QStringList{
                     u"❌ Failed to install helper: Could not copy %1 to %2: "
                     u"No such file or directory"_s.arg(shown(helperFolder() + u'/' + plainHelper),
                                                        shown(path(u"missing/"_s + plainHelper))),
                     u"❌ Failed to install helper: Could not replace %1: "
                     u"Operation not permitted"_s.arg(shown(existing))}));
        // A failed replace leaves the old file's content untouched.
        QCOMPARE(readFile(existing), QByteArray("old"));
    }

    void runHelperPassesTargetAndReturnsStatus_data() {
        QTest::addColumn<QString>("helper");  // path below path("plugins")
        QTest::addColumn<QString>("program"); // the file that holds the script
        QTest::addColumn<int>("status");
        QTest::newRow("plain helper, success") << u"Drop Quarantine"_s << u"Drop Quarantine"_s << 0;
        QTest::newRow("plain helper, failure") << u"Drop Quarantine"_s << u"Drop Quarantine"_s << 3;
        // A bundle's program is the file in Contents/MacOS named like the bundle without ".app".
        QTest::newRow("bundle: program named like the bundle")
            << u"Drop Quarantine.app"_s << u"Drop Quarantine.app/Contents/MacOS/Drop Quarantine"_s
            << 0;
        // For "Drop Qaurantine.app" there is no file named "Drop Qaurantine", so the helper falls
        // back to "applet", the first regular file.
        QTest::newRow("bundle: otherwise the first regular file")
            << u"Drop Qaurantine.app"_s << u"Drop Qaurantine.app/Contents/MacOS/applet"_s << 1;
    }

    void runHelperPassesTargetAndReturnsStatus() {
#ifdef _WIN32
        QSKIP("the recording helpers are shell scripts, which Windows cannot start");
#endif
        QFETCH(QString, helper);
        QFETCH(QString, program);
        QFETCH(int, status);
        const QString plugins = path(u"plugins"_s);
        writeScript(plugins + u'/' + program, recordingScript(status));
        // Adds a folder, "a-folder", which sorts before "applet", to show that folders are passed
        // over when the first regular file is picked.
        if (program.endsWith(u"/applet"_s)) // names that sort first but are not regular files
            QDir().mkpath(plugins + u'/' + helper + u"/Contents/MacOS/a-folder"_s);
        const QString target = path(u"X-Plane 12/Resources/plugins/XPPython3/mac_x64"_s);
        QDir().mkpath(target);
        ModelUnderTest m = makeModel(m_bundle->bundle());

        QCOMPARE(m->runDropHelper(plugins + u'/' + helper, target), status);
        // The helper receives exactly one argument, the target path, even though the path contains
        // spaces.
        QCOMPARE(recordedArguments(), (QStringList{u"1"_s, target}));
        // runDropHelper itself logs nothing.
        QCOMPARE(m_home->logMessages(), QStringList()); // the caller logs the status
    }

    // Each row names a helper that cannot be started, and every one of them must give the status
    // 255.
    void helperThatCannotStartGives255_data() {
        QTest::addColumn<QString>("helper");
        QTest::newRow("missing plain helper") << u"Drop Quarantine"_s;
        QTest::newRow("plain helper not executable") << u"not-executable"_s;
        QTest::newRow("bundle without Contents/MacOS") << u"Empty.app"_s;
        QTest::newRow("bundle with only a folder inside") << u"Folder.app"_s;
    }

    void helperThatCannotStartGives255() {
        QFETCH(QString, helper);
        writeFileWithMode(path(u"plugins/not-executable"_s), "#!/bin/sh\nexit 0\n", 0644);
        QDir().mkpath(path(u"plugins/Empty.app/Contents"_s));
        // Here the only entry in Contents/MacOS is a folder named like the bundle, so there is no
        // regular file to run.
        QDir().mkpath(path(u"plugins/Folder.app/Contents/MacOS/Folder"_s));
        ModelUnderTest m = makeModel(m_bundle->bundle());
        QCOMPARE(m->runDropHelper(path(u"plugins/"_s) + helper, path(u"plugins"_s)), 255);
    }

    void removeHelperLogsOutcome() {
        writeFile(path(u"plugins/Drop Quarantine.app/Contents/MacOS/Drop Quarantine"_s), "x");
        ModelUnderTest m = makeModel(m_bundle->bundle());
        const QString helper = path(u"plugins/Drop Quarantine.app"_s);

        m->removeDropHelper(helper);
        // The second removal finds nothing; it logs a warning instead of failing, and the message
        // reports "No such file or directory".
        m->removeDropHelper(helper);

        QVERIFY(!QFileInfo::exists(helper));
        QCOMPARE(m_home->logMessages(),
                 (QStringList{u"• Removed helper Drop Quarantine.app"_s,
                              u"⚠️ Could not remove helper: Could not remove %1: "
                              u"No such file or directory"_s.arg(shown(helper))}));
    }

    // The helper the build ships, on real marks.
    void shippedHelperClearsMarks() {
        QDir().mkpath(helperFolder());
        // Copies the real helper from the build, found through DROP_QUARANTINE_PROGRAM, under the
        // name the installer looks for first.
        QVERIFY(QFile::copy(QStringLiteral(DROP_QUARANTINE_PROGRAM),
                            helperFolder() + u'/' + plainHelper));
        const QString target = path(u"XPPython3/mac_x64"_s);
        // Marks a top-level file, a hidden file and a nested file, so the clearing has to recurse
        // and include dot files.
        for (const QString& item : {u"/XPPython3.xpl"_s, u"/lib/.hidden"_s, u"/lib/deep/f"_s}) {
            writeFile(target + item, "x");
            QVERIFY(setQuarantineMark(target + item));
        }
        // The folders carry marks as well as the files inside them.
        QVERIFY(setQuarantineMark(target));
        QVERIFY(setQuarantineMark(target + u"/lib"_s));
        writeFile(path(u"outside"_s), "x");
        QVERIFY(setQuarantineMark(path(u"outside"_s)));
#ifndef _WIN32 // tests make symbolic links on POSIX only
        // A link inside the target points to a marked file outside it; after the run that file
        // must still carry its mark.
        QVERIFY(::symlink(QFile::encodeName(path(u"outside"_s)).constData(),
                          QFile::encodeName(target + u"/link"_s).constData()) == 0);
#endif
        ModelUnderTest m = makeModel(m_bundle->bundle());

        const std::optional<QString> helper = m->installDropHelper(path(u"plugins"_s));
        QVERIFY(helper);
        QCOMPARE(m->runDropHelper(*helper, target), 0);

        // hasQuarantine checks the target through the model, while the lines below check each
        // item's own mark only.
        QVERIFY(!m->hasQuarantine(target));
        QVERIFY(!hasQuarantineMarkItself(target + u"/lib"_s));
        QVERIFY(!hasQuarantineMarkItself(target + u"/lib/deep/f"_s));
        QVERIFY(!hasQuarantineMarkItself(target + u"/lib/.hidden"_s));
        QVERIFY(!hasQuarantineMarkItself(target + u"/XPPython3.xpl"_s));
        QVERIFY(hasQuarantineMarkItself(path(u"outside"_s))); // not followed

        // A mark that cannot be removed makes it report failure.
        const QString stuck = target + u"/lib/stuck"_s;
        writeFile(stuck, "x");
        QVERIFY(setQuarantineMark(stuck));
        // Making the file immutable keeps its mark from being removed, which makes the helper's
        // exit status 1.
        const QString reason = setImmutable(stuck, true);
        if (!reason.isEmpty())
            QSKIP(qPrintable(u"cannot make a file immutable: "_s + reason));
        m_immutable.append(stuck);
        QVERIFY(setQuarantineMark(target + u"/XPPython3.xpl"_s));
        QCOMPARE(m->runDropHelper(*helper, target), 1);
        QVERIFY(!hasQuarantineMarkItself(target + u"/XPPython3.xpl"_s));
    }

    void scriptTextQuotesBothPaths_data() {
        QTest::addColumn<QString>("helper");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("helperLiteral");
        QTest::addColumn<QString>("targetLiteral");
        QTest::newRow("ordinary paths")
            << u"/X-Plane 12/Resources/plugins/Drop Quarantine.app"_s
            << u"/X-Plane 12/Resources/plugins/XPPython3/mac_x64"_s
            << u"\"/X-Plane 12/Resources/plugins/Drop Quarantine.app\""_s
            << u"\"/X-Plane 12/Resources/plugins/XPPython3/mac_x64\""_s;
        // Double quotes and backslashes are each escaped with a backslash inside the literal.
        QTest::newRow("double quote and backslash")
            << u"/a \"quoted\"/h.app"_s << u"/b\\c\\"_s << u"\"/a \\\"quoted\\\"/h.app\""_s
            << u"\"/b\\\\c\\\\\""_s;
        // Line feeds and carriage returns become the escape sequences \n and \r, so each literal
        // stays on one line.
        QTest::newRow("line breaks")
            << u"/a\nb/h.app"_s << u"/c\r\nd"_s << u"\"/a\\nb/h.app\""_s << u"\"/c\\r\\nd\""_s;
        // Every quote in the crafted path is escaped, so the whole path stays a single string
        // literal and no extra command appears in the script.
        QTest::newRow("attempted command injection")
            << u"/x\") & (do shell script \"rm -rf ~\") & (\"/h.app"_s << u"/t"_s
            << u"\"/x\\\") & (do shell script \\\"rm -rf ~\\\") & (\\\"/h.app\""_s << u"\"/t\""_s;
        // Non-ASCII characters pass through unescaped.
        QTest::newRow("non-ASCII text stays as it is")
            << u"/Vols/X‑Plane – ✈/h.app"_s << u"/é"_s << u"\"/Vols/X‑Plane – ✈/h.app\""_s
            << u"\"/é\""_s;
    }

    void scriptTextQuotesBothPaths() {
        QFETCH(QString, helper);
        QFETCH(QString, target);
        QFETCH(QString, helperLiteral);
        QFETCH(QString, targetLiteral);
        // The script has three lines: it turns each quoted POSIX path into an alias, then tells
        // the helper application to open the target alias.
        QCOMPARE(dropHelperScript(helper, target),
                 u"set appAlias to (POSIX file "_s + helperLiteral +
                     u") as alias\nset tgtAlias to (POSIX file "_s + targetLiteral +
                     u") as alias\ntell application appAlias to open {tgtAlias}"_s);
    }
};

QUORVIN_TEST_MAIN(TestDropHelper)
#include "tst_drophelper.moc"
