/*
 * Checks compareWithBundle() on a bundled and an installed tree, once with only the walking thread
 * and once with helper threads from the start. findings() turns each report into a "kind path[:
 * detail]" line relative to the installed root and tracks whether every report arrived on the
 * calling thread. The main test builds 945 identical files on both sides, then damages the
 * installed copy in one way per folder and expects exactly one line per damage, sorted as the walk
 * visits them. Two further tests cover a file that cannot be opened, reported with its reason in
 * its place, and compareFileContents(), which refuses a pipe on either side.
 */
#include "FileFixtures.h"
#include "TestSupport.h"

#include "core/TreeComparison.h"
#include "platform/ItemContents.h"
#include "platform/PathBytes.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// Gives each Discrepancy the word the expected lines use; "?" is reached only by a value outside
// the listed cases.
QString kindName(Discrepancy kind) {
    switch (kind) {
    case Discrepancy::missing:
        return u"missing"_s;
    case Discrepancy::changed:
        return u"changed"_s;
    case Discrepancy::wrongType:
        return u"wrong type"_s;
    case Discrepancy::notRunnable:
        return u"not runnable"_s;
    case Discrepancy::quarantined:
        return u"quarantined"_s;
    case Discrepancy::extra:
        return u"extra"_s;
    }
    return u"?"_s;
}

// A file whose content tells it from every other.
QByteArray contentOf(const QString& relative, int copies) {
    // For example "f00/m01.py" with 3 copies gives that path three times followed by a newline, so
    // no two files share content and lengths vary with the copy count.
    return relative.toUtf8().repeated(copies) + '\n';
}

} // namespace

// compareWithBundle() on trees of hundreds of files, whose pairs of files are
// compared on several threads at once: every finding still arrives once, on
// the calling thread, in the order of the walk.
class TestTreeComparison : public QObject {
    Q_OBJECT

private:
    // Every finding as "kind path-below-installed[: detail]", in the order reported.
    static QStringList findings(const QString& bundled, const QString& installed,
                                const ComparisonRules& rules, bool* onCallingThread) {
        QStringList found;
        // Taken before the walk starts, so each callback can be compared against the thread that
        // called compareWithBundle().
        const std::thread::id caller = std::this_thread::get_id();
        *onCallingThread = true;
        // Kept as bytes so its length can strip the prefix: with root "/t/installed", the report
        // "/t/installed/f03/m05.py" becomes "f03/m05.py" once root.size() + 1 bytes (the root and
        // its slash) are cut.
        const std::string root = pathBytes(installed).toStdString();
        compareWithBundle(
            pathBytes(bundled).toStdString(), root, rules,
            [&](Discrepancy kind, const std::string& path, const QString& detail) {
                *onCallingThread = *onCallingThread && std::this_thread::get_id() == caller;
                QString line =
                    kindName(kind) + u' ' +
                    pathFromBytes(QByteArray::fromStdString(path.substr(root.size() + 1)));
                if (!detail.isEmpty())
                    line += u": "_s + detail;
                found.append(line);
            });
        return found;
    }

    // The walking thread alone (reading from the page cache), or with helper
    // threads (as when reading waits on the disk).
    static void threadsData() {
        QTest::addColumn<bool>("helpersFromTheStart");
        QTest::newRow("walking thread alone") << false;
        QTest::newRow("helper threads") << true;
    }

private Q_SLOTS:
    void findsEveryDifferenceInWalkOrder_data() { threadsData(); }

    void findsEveryDifferenceInWalkOrder() {
        QFETCH(bool, helpersFromTheStart);
        QTemporaryDir dir;
        const QString bundled = dir.path() + u"/bundled"_s;
        const QString installed = dir.path() + u"/installed"_s;
        // 25 folders of 37 files; in f00 a folder between two files.
        QStringList files;
        // 25 × 37 = 925 files, plus the 20 below for 945 in all.
        for (int folder = 0; folder < 25; ++folder) {
            for (int file = 0; file < 37; ++file)
                files.append(
                    u"f%1/m%2.py"_s.arg(folder, 2, 10, QChar(u'0')).arg(file, 2, 10, QChar(u'0')));
        }
        // "m18sub" sorts after "m18.py" ('.' is below 's') and before "m19.py" ('8' is below '9'),
        // so the walk enters this folder between two files of f00.
        for (int file = 0; file < 20; ++file)
            files.append(u"f00/m18sub/m%1.py"_s.arg(file, 2, 10, QChar(u'0')));
        for (qsizetype i = 0; i < files.size(); ++i) {
            // Indexes 0 to 4 get 1 to 5 copies; both trees get the same bytes, so only the edits
            // below differ.
            const QByteArray content = contentOf(files.at(i), 1 + static_cast<int>(i % 5));
            writeFile(bundled + u'/' + files.at(i), content);
            writeFile(installed + u'/' + files.at(i), content);
        }
        // Only the installed side has it; rules.addedAtRoot keeps it out of the extras.
        writeFile(installed + u"/version.json"_s, "{}");

        const auto at = [&installed](const QString& relative) -> QString {
            return installed + u'/' + relative;
        };
        QByteArray flipped = readFile(at(u"f03/m05.py"_s));
        // Flipping the lowest bit of the third byte keeps the size, so this change is found only
        // by comparing contents.
        flipped[2] = static_cast<char>(flipped[2] ^ 1);
        writeFile(at(u"f03/m05.py"_s), flipped);
        // Unlike the flipped file, this one also differs in size.
        writeFile(at(u"f03/m06.py"_s), "shorter");
        writeFile(at(u"f00/m18sub/m10.py"_s), "edited");
        writeFile(at(u"f24/m36.py"_s), "edited");
        QVERIFY(QFile::remove(at(u"f07/m00.py"_s)));
        QVERIFY(QFile::remove(at(u"f07/m36.py"_s)) && QDir().mkpath(at(u"f07/m36.py"_s)));
        // A mark on a file and on a whole folder; for f05 the expectation has one line, nothing
        // for the files inside.
        QVERIFY(setQuarantineMark(at(u"f12/m01.py"_s)));
        QVERIFY(setQuarantineMark(at(u"f05"_s)));
        // A file replaces the folder: one wrong-type line, and none of f09's 37 files is reported
        // missing.
        QVERIFY(QDir(at(u"f09"_s)).removeRecursively());
        writeFile(at(u"f09"_s), "a file where a folder belongs");
        writeFile(at(u"f18/extra.txt"_s), "theirs");
        writeFile(at(u"zz-extra"_s), "theirs");
        // In walk order; the entries that exist only off Windows are appended at their sorted
        // places, which is why the rest of the list is built in pieces.
        QStringList expected{
            u"changed f00/m18sub/m10.py"_s,
            u"changed f03/m05.py"_s,
            u"changed f03/m06.py"_s,
            u"quarantined f05"_s,
            u"missing f07/m00.py"_s,
            u"wrong type f07/m36.py: is a folder where a file belongs"_s,
            u"wrong type f09: is a file where a folder belongs"_s,
        };
#ifndef _WIN32
        // A link to an identical sibling still counts as a wrong type: links are not followed.
        QVERIFY(QFile::remove(at(u"f10/m20.py"_s)) &&
                QFile::link(u"m19.py"_s, at(u"f10/m20.py"_s)));
        expected.append(u"wrong type f10/m20.py: is a link where a file belongs"_s);
#endif
        expected.append(u"quarantined f12/m01.py"_s);
#ifndef _WIN32
        // The execute bit is set on the bundled copy only, so the installed file lacks a mode the
        // bundle requires.
        QVERIFY(QFile::setPermissions(bundled + u"/f15/m30.py"_s,
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        expected.append(u"not runnable f15/m30.py"_s);
#endif
        expected.append(u"extra f18/extra.txt"_s);
#ifndef _WIN32
        // A pipe is never opened: it would hold the comparison up.
        QVERIFY(QFile::remove(at(u"f21/m07.py"_s)) &&
                ::mkfifo(QFile::encodeName(at(u"f21/m07.py"_s)).constData(), 0644) == 0);
        expected.append(u"wrong type f21/m07.py: is a special file where a file belongs"_s);
#endif
        expected.append(u"changed f24/m36.py"_s);
        expected.append(u"extra zz-extra"_s);

        ComparisonRules rules;
        rules.helpersFromTheStart = helpersFromTheStart;
        // Every path must be unmarked, so both quarantine marks above are reported.
        rules.mustBeUnmarked = [](const std::string&) { return true; };
        // Without it the two files that exist only on the installed side would not be reported.
        rules.listExtras = true;
        rules.addedAtRoot = {"version.json"};
        bool onCallingThread = false;
        QCOMPARE(findings(bundled, installed, rules, &onCallingThread), expected);
        QVERIFY(onCallingThread);
    }

    // A file that cannot be opened is looked at again in its place.
    void anUnreadableFileIsReportedInItsPlace_data() {
        threadsData();
    }

    void anUnreadableFileIsReportedInItsPlace() {
#ifdef _WIN32
        QSKIP("files are made unreadable with mode bits");
#else
        QFETCH(bool, helpersFromTheStart);
        QTemporaryDir dir;
        const QString bundled = dir.path() + u"/bundled"_s;
        const QString installed = dir.path() + u"/installed"_s;
        for (const QString& name : {u"a"_s, u"b"_s, u"c"_s}) {
            writeFile(bundled + u'/' + name, name.toUtf8());
            writeFile(installed + u'/' + name, name.toUtf8());
        }
        // Write permission alone: the file exists but opening it for reading fails.
        QVERIFY(QFile::setPermissions(installed + u"/b"_s, QFile::WriteOwner));
        // "C" against "c": same size, different content, found after the unreadable b.
        writeFile(installed + u"/c"_s, "C");

        QStringList found;
        bool onCallingThread = false;
        ComparisonRules rules;
        rules.helpersFromTheStart = helpersFromTheStart;
        // A non-empty result is the reason the permissions could not be enforced, and the test is
        // skipped with it.
        const QString skipped = runWithFilePermissionsEnforced(
            [&] { found = findings(bundled, installed, rules, &onCallingThread); });
        if (!skipped.isEmpty())
            QSKIP(qPrintable(skipped));
        QCOMPARE(found,
                 (QStringList{u"changed b: cannot be read: Permission denied"_s, u"changed c"_s}));
#endif
    }

    void aPipeInAFilesPlaceIsNeverWaitedFor() {
#ifdef _WIN32
        QSKIP("pipes live outside the file system on Windows");
#else
        QTemporaryDir dir;
        const QString file = dir.path() + u"/file"_s;
        const QString pipe = dir.path() + u"/pipe"_s;
        writeFile(file, "bytes");
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
        const QByteArray fileBytes = QFile::encodeName(file);
        const QByteArray pipeBytes = QFile::encodeName(pipe);
        // Both argument orders, so a pipe is refused whether it stands on the bundled or on the
        // installed side.
        QCOMPARE(compareFileContents(fileBytes.constData(), pipeBytes.constData()),
                 FileContentComparer::notAFile);
        QCOMPARE(compareFileContents(pipeBytes.constData(), fileBytes.constData()),
                 FileContentComparer::notAFile);
#endif
    }
};

QUORVIN_TEST_MAIN(TestTreeComparison)
#include "tst_treecomparison.moc"
