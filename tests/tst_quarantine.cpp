/*
 * Tests for the model's quarantine-mark operations: checking a single item, removing the mark
 * plainly or with force, dropping marks across a tree, bounded scans, and the summaries written to
 * the log. Each test builds files under a fresh QTemporaryDir and marks them with
 * setQuarantineMark. Some items are made immutable through stubborn so that removal fails, and
 * those tests skip where that is not permitted. Results are read back with hasQuarantineMarkItself
 * and TestHome::logMessages. cleanup lifts immutability before the temporary directory goes, since
 * an immutable item cannot be deleted.
 */
#include "FileFixtures.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <cerrno>
#ifndef _WIN32
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// Tests make symbolic links on POSIX only: on Windows making one needs a
// privilege, and Wine shows a link as the file it leads to.
#ifdef _WIN32
constexpr bool canLink = false;
#else
// Tests that need a link skip when this is false; the others run without the link parts.
constexpr bool canLink = true;
#endif
// One message shared by every skip and by the failure in link.
constexpr char noLinks[] = "symbolic links are not made by tests on Windows";

} // namespace

class TestQuarantine : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<BundleFixture> m_bundle;
    // Holds each test's tree; resetting it deletes the tree, which only works once immutability is
    // lifted.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Items made immutable, recorded only on success so that cleanup undoes exactly those.
    QStringList m_immutable;

    QString path(const QString& relative) const { return m_dir->path() + u'/' + relative; }

    // Makes a symbolic link at "at" that points to "target", and fails the test if symlink returns
    // nonzero. It is only reached where canLink is true.
    void link([[maybe_unused]] const QString& target, [[maybe_unused]] const QString& at) {
#ifdef _WIN32
        QFAIL(noLinks);
#else
        QVERIFY(::symlink(QFile::encodeName(target).constData(),
                          QFile::encodeName(at).constData()) == 0);
#endif
    }

    // The file gets one byte of content before its mark is set, and a failed mark fails the test.
    void markedFile(const QString& file) {
        writeFile(file, "x");
        QVERIFY(setQuarantineMark(file));
    }

    // Marks the item and makes it immutable: even root cannot remove the mark.
    bool stubborn(const QString& item) {
        // A directory is kept as it is; any other path is written as a file first.
        if (!QFileInfo(item).isDir())
            writeFile(item, "x");
        if (!setQuarantineMark(item))
            return false;
        // setImmutable returns an empty string on success, otherwise the reason, which is printed
        // as a warning before the caller skips.
        const QString reason = setImmutable(item, true);
        if (!reason.isEmpty()) {
            qWarning("%s", qPrintable(reason));
            return false;
        }
        m_immutable.append(item);
        return true;
    }

private Q_SLOTS:
    void init() {
        m_home = std::make_unique<TestHome>();
        m_bundle = std::make_unique<BundleFixture>();
        m_dir = std::make_unique<QTemporaryDir>();
    }
    // Immutability is lifted first, because the directory reset that follows has to delete those
    // items.
    void cleanup() {
        for (const QString& item : std::as_const(m_immutable))
            setImmutable(item, false);
        m_immutable.clear();
        m_dir.reset();
        m_bundle.reset();
        m_home.reset();
    }

    void singleItemOperations_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("marked");
        QTest::addColumn<bool>("removable");
        QTest::newRow("marked file") << u"marked"_s << true << true;
        QTest::newRow("unmarked file: removal counts as success") << u"plain"_s << false << true;
        QTest::newRow("marked folder") << u"folder"_s << true << true;
        QTest::newRow("link to a marked file: its target") << u"link"_s << true << true;
        QTest::newRow("missing item") << u"missing"_s << false << false;
        // The path holds a NUL after "marked", and even though a file of that name exists, every
        // operation reports false.
        QTest::newRow("path with a NUL: no call at all") << u"marked\u0000tail"_s << false << false;
    }

    // Every row builds the same fixtures. Only the link row is skipped where links are not made.
    void singleItemOperations() {
        QFETCH(QString, item);
        QFETCH(bool, marked);
        QFETCH(bool, removable);
        markedFile(path(u"marked"_s));
        writeFile(path(u"plain"_s), "x");
        QDir().mkpath(path(u"folder"_s));
        QVERIFY(setQuarantineMark(path(u"folder"_s)));
        markedFile(path(u"target"_s));
        if (item == u"link"_s && !canLink)
            QSKIP(noLinks);
        if (canLink)
            link(path(u"target"_s), path(u"link"_s));
        ModelUnderTest m = makeModel(m_bundle->bundle());
        const QString itemPath = path(item);

        // The generic and the native check must agree. For the link row, both read the mark of the
        // link's target.
        QCOMPARE(m->hasQuarantine(itemPath), marked);
        QCOMPARE(m->hasQuarantineNative(itemPath), marked);
        // An unmarked file counts as a success, a missing item as a failure; afterwards no row
        // shows a mark.
        QCOMPARE(m->tryRemoveQuarantine(itemPath), removable);
        QCOMPARE(m->hasQuarantine(itemPath), false);
        m->removeQuarantineNative(itemPath); // nothing left to remove, nothing happens
        // The log is checked empty after the second native removal, and none of the calls in this
        // test writes to it.
        QCOMPARE(m_home->logMessages(), QStringList());
    }

    void removalReportsMarkThatStays() {
        ModelUnderTest m = makeModel(m_bundle->bundle());
        const QString file = path(u"stubborn"_s);
        // stubborn returns false wherever the immutable flag cannot be set, and the test skips
        // rather than fails.
        if (!stubborn(file))
            QSKIP("cannot make an immutable file here (chattr +i is not permitted)");
        // Both removals leave the immutable item marked; tryRemoveQuarantine reports the failure
        // as false.
        QVERIFY(!m->tryRemoveQuarantine(file));
        m->removeQuarantineNative(file);
        QVERIFY(m->hasQuarantine(file));
    }

    // Everything inside is cleared; links are not, nor what they point to.
    void dropRecursivelyClearsTreeButNotLinks() {
        const QString root = path(u"XPPython3"_s);
        // Hidden folders and dot-files are included, so the walk is shown to reach entries whose
        // names start with a dot.
        QDir().mkpath(root + u"/mac_x64/.hidden"_s);
        QVERIFY(setQuarantineMark(root));
        QVERIFY(setQuarantineMark(root + u"/mac_x64"_s));
        QVERIFY(setQuarantineMark(root + u"/mac_x64/.hidden"_s));
        markedFile(root + u"/mac_x64/XPPython3.xpl"_s);
        markedFile(root + u"/mac_x64/.hidden/.dotfile"_s);
        markedFile(root + u"/helper.app/Contents/MacOS/helper"_s);
        markedFile(path(u"outside/target"_s));
        // One link points to a file and one to a folder; both targets lie outside the root.
        if (canLink) {
            link(path(u"outside/target"_s), root + u"/link-to-outside"_s);
            link(path(u"outside"_s), root + u"/folder-link"_s);
        }
        ModelUnderTest m = makeModel(m_bundle->bundle());

        m->dropQuarantineRecursively(root);

        for (const QString& relative :
             {u""_s, u"/mac_x64"_s, u"/mac_x64/.hidden"_s, u"/mac_x64/XPPython3.xpl"_s,
              u"/mac_x64/.hidden/.dotfile"_s, u"/helper.app/Contents/MacOS/helper"_s})
            QVERIFY2(!hasQuarantineMarkItself(root + relative), qPrintable(relative));
        // The target outside still carries its mark, so neither link was followed by the walk.
        QVERIFY(hasQuarantineMarkItself(path(u"outside/target"_s)));
        QCOMPARE(m_home->logMessages(), QStringList());

        // A root that does not exist leaves the log as empty as a clean walk does.
        m->dropQuarantineRecursively(path(u"missing"_s)); // nothing to do, no trace
        QCOMPARE(m_home->logMessages(), QStringList());
    }

    void hasAnyQuarantineStopsAtScanLimit_data() {
        QTest::addColumn<int>("items");    // files 0000, 0001, … below the root, in walk order
        QTest::addColumn<int>("markedAt"); // index of the one marked file; -1 root; -2 none
        QTest::addColumn<int>("maxScan");
        QTest::addColumn<bool>("expected");
        // With limit n, files 0 to n−1 are examined: item 4999 is found under a limit of 5000 and
        // item 5000 is not. Limits of 0 or below behave as 1.
        QTest::newRow("root marked") << 3 << -1 << 1 << true;
        QTest::newRow("nothing marked") << 3 << -2 << 100 << false;
        QTest::newRow("limit 0 examines one item: the first") << 3 << 0 << 0 << true;
        QTest::newRow("limit 0 examines one item: not the second") << 3 << 1 << 0 << false;
        QTest::newRow("negative limit acts as 1") << 3 << 1 << -5 << false;
        QTest::newRow("marked item is the last one scanned") << 3 << 1 << 2 << true;
        QTest::newRow("item 5000 lies beyond a limit of 5000") << 5001 << 5000 << 5000 << false;
        QTest::newRow("item 4999 lies within a limit of 5000") << 5001 << 4999 << 5000 << true;
    }

    void hasAnyQuarantineStopsAtScanLimit() {
        QFETCH(int, items);
        QFETCH(int, markedAt);
        QFETCH(int, maxScan);
        QFETCH(bool, expected);
        const QString root = path(u"root"_s);
        QDir().mkpath(root);
        for (int i = 0; i < items; ++i)
            writeFile(root + u"/%1"_s.arg(i, 4, 10, QChar(u'0')), QByteArray());
        if (markedAt == -1)
            QVERIFY(setQuarantineMark(root));
        else if (markedAt >= 0)
            QVERIFY(setQuarantineMark(root + u"/%1"_s.arg(markedAt, 4, 10, QChar(u'0'))));
        ModelUnderTest m = makeModel(m_bundle->bundle());

        // Each row marks at most one item, so the result says only whether that one item was
        // reached within the limit.
        QCOMPARE(m->hasAnyQuarantine(root, maxScan), expected);
    }

    void hasAnyQuarantineSeesThroughLinks() {
        if (!canLink)
            QSKIP(noLinks);
        markedFile(path(u"outside"_s));
        QDir().mkpath(path(u"root"_s));
        // The link inside the root points to a marked file outside it, and the scan counts the
        // link through its target.
        link(path(u"outside"_s), path(u"root/link"_s));
        ModelUnderTest m = makeModel(m_bundle->bundle());
        QVERIFY(m->hasAnyQuarantine(path(u"root"_s), 5000));
        // A missing root reports false rather than failing.
        QVERIFY(!m->hasAnyQuarantine(path(u"missing"_s), 5000));
    }

    void summarizeListsSampleOfMarkedItems_data() {
        QTest::addColumn<int>("marked");
        QTest::addColumn<bool>("rootMarked");
        QTest::addColumn<int>("sample");
        QTest::newRow("20 marked, 12 shown") << 20 << false << 12;
        QTest::newRow("exactly 12 marked") << 12 << false << 12;
        // Zero marked items give the header line alone: nothing is listed and there is no "more"
        // line.
        QTest::newRow("none marked") << 0 << false << 12;
        QTest::newRow("root first, then the items") << 2 << true << 12;
        // A sample of 0 or below lists no item but still reports the count and the rest as not
        // shown.
        QTest::newRow("sample 0 lists nothing") << 3 << false << 0;
        QTest::newRow("negative sample lists nothing") << 3 << false << -2;
    }

    void summarizeListsSampleOfMarkedItems() {
        QFETCH(int, marked);
        QFETCH(bool, rootMarked);
        QFETCH(int, sample);
        const QString root = path(u"XPPython3"_s);
        // An unmarked file sits in the tree so the summary is shown to list only marked items.
        writeFile(root + u"/unmarked"_s, "");
        QStringList markedPaths;
        if (rootMarked) {
            QVERIFY(setQuarantineMark(root));
            markedPaths.append(root);
        }
        for (int i = 0; i < marked; ++i) {
            // Two-digit names f00 to f19 keep the listed order equal to the order of markedPaths,
            // with the root first when it is marked.
            const QString file = root + u"/sub/f%1"_s.arg(i, 2, 10, QChar(u'0'));
            markedFile(file);
            markedPaths.append(file);
        }
        ModelUnderTest m = makeModel(m_bundle->bundle());

        m->summarizeQuarantine(root, u"XPPython3/mac_x64"_s, sample);

        const int count = int(markedPaths.size());
        // The listed count is the sample clamped to 0 and the marked count. For 20 marked and a
        // sample of 12, 12 items are listed and the tail reads "… 8 more not shown".
        const int listed = std::clamp(sample, 0, count);
        QStringList expected{
            u"• Quarantine remaining under XPPython3/mac_x64: %1 item(s)"_s.arg(count)};
        for (int i = 0; i < listed; ++i)
            expected.append(u"  – "_s + shown(markedPaths.at(i)));
        if (listed < count)
            expected.append(u"  … %1 more not shown"_s.arg(count - listed));
        QCOMPARE(m_home->logMessages(), expected);
    }

    // The install's single walk: marks go, and the count is what stays marked
    // afterwards, an item that refuses the removal counted only if it still
    // carries the mark, a link's target counted but left alone.
    void dropAndSummarizeCountsWhatStaysMarked() {
        const QString root = path(u"mac_x64"_s);
        QVERIFY(QDir().mkpath(root + u"/sub"_s));
        QVERIFY(setQuarantineMark(root));
        markedFile(root + u"/XPPython3.xpl"_s);
        markedFile(root + u"/sub/module.so"_s);
        QSet<QString> stays;
        // When immutability can be set, one marked immutable item stays marked, and one immutable
        // but unmarked item must not be counted.
        if (stubborn(root + u"/stubborn"_s)) {
            stays.insert(root + u"/stubborn"_s);
            // Refuses the removal too, yet carries no mark.
            writeFile(root + u"/sealed"_s, "x");
            QVERIFY(setImmutable(root + u"/sealed"_s, true).isEmpty());
            m_immutable.append(root + u"/sealed"_s);
        }
        // The link stays marked because its target outside is marked and is never cleared.
        if (canLink) {
            markedFile(path(u"outside"_s));
            link(path(u"outside"_s), root + u"/link"_s);
            stays.insert(root + u"/link"_s);
        }
        ModelUnderTest m = makeModel(m_bundle->bundle());

        // The return value is the number of items still marked after the walk, so it must equal
        // the size of stays.
        QCOMPARE(m->dropAndSummarizeQuarantine(root, u"XPPython3/mac_x64"_s, 12),
                 qsizetype(stays.size()));

        for (const QString& item : QStringList{root, root + u"/XPPython3.xpl"_s, root + u"/sub/module.so"_s})
            QVERIFY2(!hasQuarantineMarkItself(item), qPrintable(item));
        if (canLink)
            QVERIFY(hasQuarantineMarkItself(path(u"outside"_s)));
        QStringList lines = m_home->logMessages();
        QVERIFY(!lines.isEmpty());
        // The header comes first; the listed lines are compared as a set because their order is
        // not fixed.
        QCOMPARE(lines.takeFirst(),
                 u"• Quarantine remaining under XPPython3/mac_x64: %1 item(s)"_s.arg(stays.size()));
        QSet<QString> listed;
        for (const QString& line : std::as_const(lines))
            listed.insert(line);
        QSet<QString> expected;
        for (const QString& item : std::as_const(stays))
            expected.insert(u"  – "_s + shown(item));
        QCOMPARE(listed, expected);
    }

    // As an ordinary user (root without its file capabilities) the owner may
    // not change the attributes of a read-only file: the strong removal makes
    // it owner-writable first, and that permission stays.
    void forceClearMakesReadOnlyItemWritable() {
#ifdef _WIN32
        QSKIP("Windows has no mode bits to make an item owner-writable");
#endif
        const QString root = path(u"mac_x64"_s);
        const QString file = root + u"/XPPython3.xpl"_s;
        markedFile(file);
        // Mode 0444 takes write permission away from the owner too.
        QVERIFY(
            QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        ModelUnderTest m = makeModel(m_bundle->bundle());

        bool plainRemoval = true;
        // The helper runs the block with file permissions enforced and returns a reason when it
        // cannot, in which case the test skips.
        const QString failure = runWithFilePermissionsEnforced([&] {
            plainRemoval = m->tryRemoveQuarantine(file);
            m->forceClearQuarantine(root, 20);
        });
        if (!failure.isEmpty())
            QSKIP(qPrintable(u"cannot drop file capabilities: "_s + failure));

        // The plain removal must fail under enforced permissions; otherwise the force path would
        // not be exercised.
        QVERIFY(!plainRemoval); // the fixture really needs the extra step
        QVERIFY(!hasQuarantineMarkItself(file));
        // Only the owner's write bit is added: 0444 plus 0200 gives 0644.
        QCOMPARE(fileMode(file), 0644);
        // A single success line, naming the root by its last path component.
        QCOMPARE(m_home->logMessages(), QStringList{u"✅ Quarantine cleared under mac_x64"_s});
    }

    void forceClearReportsStubbornItems_data() {
        QTest::addColumn<int>("maxLog");
        QTest::addColumn<int>("failureLines");
        // maxLog caps the failure lines: 20 shows all 5, 2 shows 2, and 0 shows none. The recount
        // lines and the total do not depend on it.
        QTest::newRow("limit above the failures") << 20 << 5;
        QTest::newRow("limit below the failures") << 2 << 2;
        QTest::newRow("limit 0 logs no failure") << 0 << 0;
    }

    // Five items whose mark resists removal: failure lines up to maxLog, the
    // first three named in the recount, and the count.
    void forceClearReportsStubbornItems() {
        QFETCH(int, maxLog);
        QFETCH(int, failureLines);
        const QString root = path(u"mac_x64"_s);
        QStringList stubbornItems;
        // All five must become immutable, otherwise the test skips before building the rest.
        for (int i = 1; i <= 5; ++i) {
            const QString item = root + u"/lib%1.so"_s.arg(i);
            if (!stubborn(item))
                QSKIP("cannot make an immutable file here (chattr +i is not permitted)");
            stubbornItems.append(item);
        }
        markedFile(root + u"/lib6-clearable.so"_s);
        ModelUnderTest m = makeModel(m_bundle->bundle());

        m->forceClearQuarantine(root, maxLog);

        QStringList expected;
        // Each failure line carries EPERM, the error an immutable item gives.
        for (int i = 0; i < failureLines; ++i)
            expected.append(u"⚠️ cannot clear quarantine: %1 (errno %2)"_s.arg(
                stubbornItems.at(i), QString::number(EPERM)));
        // The recount always names the first three stubborn items, whatever maxLog is.
        for (int i = 0; i < 3; ++i)
            expected.append(u"  still quarantined: "_s + stubbornItems.at(i));
        expected.append(u"⚠️ 5 item(s) still quarantined under mac_x64"_s);
        QCOMPARE(m_home->logMessages(), expected);
        // The sixth item has no immutable flag, so force clears it despite the five failures
        // around it.
        QVERIFY(!hasQuarantineMarkItself(root + u"/lib6-clearable.so"_s));
    }

    // The recount covers only what lies below the root.
    void forceClearIgnoresStubbornRootInRecount() {
        const QString root = path(u"mac"_s);
        writeFile(root + u"/XPPython3.xpl"_s, "x");
        QVERIFY(setQuarantineMark(root + u"/XPPython3.xpl"_s));
        // The folder is made immutable after its file is marked, because nothing can be added
        // inside an immutable folder.
        if (!stubborn(root))
            QSKIP("cannot make an immutable folder here (chattr +i is not permitted)");
        ModelUnderTest m = makeModel(m_bundle->bundle());

        m->forceClearQuarantine(root, 20);

        // The root's own failure is logged, yet the recount finds nothing below it and reports
        // success.
        QCOMPARE(m_home->logMessages(),
                 (QStringList{u"⚠️ cannot clear quarantine: %1 (errno %2)"_s.arg(
                                  root, QString::number(EPERM)),
                              u"✅ Quarantine cleared under mac"_s}));
        // The file inside the immutable folder is still cleared, since its mark belongs to the
        // file and not to the folder.
        QVERIFY(!hasQuarantineMarkItself(root + u"/XPPython3.xpl"_s));
    }

    // A link is never cleared, but the recount tests it through its target.
    void forceClearCountsLinkToMarkedTarget() {
        if (!canLink)
            QSKIP(noLinks);
        const QString root = path(u"mac_x64"_s);
        markedFile(path(u"outside"_s));
        markedFile(root + u"/inside"_s);
        link(path(u"outside"_s), root + u"/link"_s);
        ModelUnderTest m = makeModel(m_bundle->bundle());

        m->forceClearQuarantine(root, 20);

        // There is no failure line for the link, since no removal is attempted on it. The recount
        // still lists it because its target is marked.
        QCOMPARE(m_home->logMessages(),
                 (QStringList{u"  still quarantined: "_s + root + u"/link"_s,
                              u"⚠️ 1 item(s) still quarantined under mac_x64"_s}));
        // The target outside keeps its mark, while the ordinary file inside is cleared.
        QVERIFY(hasQuarantineMarkItself(path(u"outside"_s)));
        QVERIFY(!hasQuarantineMarkItself(root + u"/inside"_s));
    }
};

// As in the model tests, the class is declared in this source file, so its moc output is included
// below.
QUORVIN_TEST_MAIN(TestQuarantine)
#include "tst_quarantine.moc"
