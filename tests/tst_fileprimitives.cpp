/*
 * Runs the system file primitives from systemFilePrimitives() against fixed answers, each test
 * inside a fresh temporary folder that is opened as m_root. QTest calls init before each test
 * function and each data row, and cleanup after it. Tests name items relative to an open folder
 * and compare the errno-style code each call returns, where zero means success. Setup and the
 * independent checks go through Qt and the fixture helpers rather than the primitives under test.
 * Rows and steps under _WIN32 cover naming and attribute rules that only Windows has.
 */
#include "FileFixtures.h"
#include "TestSupport.h"

#include "platform/FilePrimitives.h"
#include "platform/PathBytes.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// Turns a Qt path into the byte string the primitives take; pathBytes does the conversion, and
// this only copies its result into a std::string.
std::string bytesOf(const QString& path) {
    return pathBytes(path).toStdString();
}

} // namespace

// The system's file primitives against their contract: the answers the
// crash-safe protocol in the core decides by.
class TestFilePrimitives : public QObject {
    Q_OBJECT

private:
    // Every test calls through this one reference, so the checks reach the real system primitives.
    FilePrimitives& m_files = systemFilePrimitives();
    // Recreated in init for each test, so no test sees items another test left behind.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Root handle that every relative name in the tests is resolved against.
    std::unique_ptr<OpenFolder> m_root;

    // Absolute path inside the temporary folder for Qt-side setup and checks, e.g.
    // path("item/file") gives the temporary path followed by "/item/file".
    QString path(const QString& relative) const { return m_dir->filePath(relative); }

private Q_SLOTS:
    // The error starts at -1 so that a call which never sets it fails the comparison with 0.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        int error = -1;
        m_root = m_files.openFolder(bytesOf(m_dir->path()), error);
        QVERIFY(m_root);
        QCOMPARE(error, 0);
    }

    // Closes the root handle first, so the folder is no longer held open when QTemporaryDir
    // deletes it.
    void cleanup() {
        m_root.reset();
        m_dir.reset();
    }

    // The record names items by identity: it must follow an item through a
    // rename into another folder, and be the same whichever way it is reached.
    void identityFollowsTheItem() {
        // work is made up front so that the rename below has a destination in a different folder.
        QVERIFY(QDir().mkpath(path(u"work"_s)));
        writeFile(path(u"item/file"_s), "content");
        FileId before;
        // Identity taken by name before anything else is opened; every later reading must match
        // it.
        QCOMPARE(m_files.identify(*m_root, "item", before), 0);

        int error = -1;
        // The same folder reached a second way: opened as a child of root, then identified from
        // the handle instead of by name.
        const std::unique_ptr<OpenFolder> item = m_files.openChildFolder(*m_root, "item", error);
        QVERIFY(item);
        FileId ofFolder;
        QCOMPARE(m_files.identifyFolder(*item, ofFolder), 0);
        QCOMPARE(ofFolder, before);
        // A third route, by full path with a trailing separator, must still give the same
        // identity.
        const std::unique_ptr<OpenFolder> again =
            m_files.openFolder(bytesOf(path(u"item/"_s)), error);
        QVERIFY(again);
        QCOMPARE(m_files.identifyFolder(*again, ofFolder), 0);
        QCOMPARE(ofFolder, before);

        const std::unique_ptr<OpenFolder> work = m_files.openChildFolder(*m_root, "work", error);
        QVERIFY(work);
        // Moves item into work under a new name, which changes both its parent and its name.
        QCOMPARE(m_files.renameNoReplace(*m_root, "item", *work, "moved"), 0);
        FileId after;
        QCOMPARE(m_files.identify(*work, "moved", after), 0);
        QCOMPARE(after, before);
        FileId other;
        // A different folder has to give a different identity, otherwise the equalities above
        // would prove nothing.
        QCOMPARE(m_files.identify(*m_root, "work", other), 0);
        QVERIFY(other != before);
        // After the move the old name answers ENOENT instead of a stale identity.
        QCOMPARE(m_files.identify(*m_root, "item", other), ENOENT);
    }

    // Each row states what sits under "child" and the code openChildFolder must return for it; a
    // link to a folder gives ELOOP instead of being followed.
    void childFolderAnswers_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("error");
        QTest::newRow("folder") << u"folder"_s << 0;
        QTest::newRow("nothing") << u"nothing"_s << ENOENT;
        QTest::newRow("file") << u"file"_s << ENOTDIR;
        QTest::newRow("link to a folder") << u"link"_s << ELOOP;
    }

    // The work folder is opened this way: never through a link that could
    // lead the protocol's writes elsewhere.
    void childFolderAnswers() {
        QFETCH(QString, what);
        QFETCH(int, error);
        // elsewhere is made in every row so that the link row has a real folder to point at.
        QVERIFY(QDir().mkpath(path(u"elsewhere"_s)));
        if (what == u"folder"_s)
            QVERIFY(QDir().mkpath(path(u"child"_s)));
        else if (what == u"file"_s)
            writeFile(path(u"child"_s), "a file");
        else if (what == u"link"_s && !makeLink(path(u"elsewhere"_s), path(u"child"_s)))
            QSKIP("this system does not let the test make links");

        int answer = -1;
        const std::unique_ptr<OpenFolder> child = m_files.openChildFolder(*m_root, "child", answer);
        QCOMPARE(answer, error);
        // A handle comes back exactly when the answer is 0.
        QCOMPARE(child != nullptr, error == 0);
        if (what == u"link"_s) {
            ItemKind kind = ItemKind::missing;
            // kindOf reports the link itself, not the folder it leads to.
            QCOMPARE(m_files.kindOf(*m_root, "child", kind), 0);
            QCOMPARE(kind, ItemKind::link);
            // Removing a link to a folder takes the link, never what it leads to.
            QCOMPARE(m_files.removeEmptyFolder(*m_root, "child"), ENOTDIR);
            // removeTree removes the link, and the check below shows the folder it pointed to
            // survives.
            QCOMPARE(m_files.removeTree(*m_root, "child"), 0);
            QVERIFY(QFileInfo::exists(path(u"elsewhere"_s)));
        }
    }

    void kindsAreToldApart() {
        writeFile(path(u"file"_s), "x");
        QVERIFY(QDir().mkpath(path(u"folder"_s)));
        // Any failed call maps to other, so a call that errs instead of reporting missing also
        // fails the comparison.
        const auto kindOf = [&](const std::string& name) {
            ItemKind kind = ItemKind::other;
            const int error = m_files.kindOf(*m_root, name, kind);
            return error == 0 ? kind : ItemKind::other;
        };
        QCOMPARE(kindOf("file"), ItemKind::file);
        QCOMPARE(kindOf("folder"), ItemKind::folder);
        // A missing name is an answer here: kindOf returns 0 with kind missing, while kindAt on a
        // full path returns ENOENT.
        QCOMPARE(kindOf("nothing"), ItemKind::missing);
        ItemKind kind;
        // kindAt takes a full path instead of an open folder and a name.
        QCOMPARE(m_files.kindAt(bytesOf(path(u"nothing"_s)), kind), ENOENT);
        QCOMPARE(m_files.kindAt(bytesOf(path(u"folder"_s)), kind), 0);
        QCOMPARE(kind, ItemKind::folder);
#ifdef _WIN32
        // A search pattern is no name: it must not answer with another item.
        QCOMPARE(kindOf("fil*"), ItemKind::missing);
        QCOMPARE(m_files.kindAt(bytesOf(path(u"f?lder"_s)), kind), ENOENT);
#endif
    }

    // The record is written whole and read back with a bound; anything but
    // a regular file under its name is refused rather than read.
    void recordFileIsWrittenAndReadSafely() {
        // writeFile only creates: the second write to the same name gives EEXIST, and the read
        // below still finds "first".
        QCOMPARE(m_files.writeFile(*m_root, "record", "first"), 0);
        QCOMPARE(m_files.writeFile(*m_root, "record", "second"), EEXIST);
        std::string bytes;
        QCOMPARE(m_files.readFile(*m_root, "record", 100, bytes), 0);
        QCOMPARE(bytes, std::string("first"));
        // The bound cuts the read short without an error: a limit of 3 on "first" gives "fir".
        QCOMPARE(m_files.readFile(*m_root, "record", 3, bytes), 0);
        QCOMPARE(bytes, std::string("fir"));
        QCOMPARE(m_files.readFile(*m_root, "nothing", 100, bytes), ENOENT);
        QVERIFY(QDir().mkpath(path(u"folder"_s)));
        // A folder under the name gives EINVAL instead of being read; the link row runs only where
        // the system lets the test make links.
        QCOMPARE(m_files.readFile(*m_root, "folder", 100, bytes), EINVAL);
        if (makeLink(path(u"record"_s), path(u"link"_s)))
            QCOMPARE(m_files.readFile(*m_root, "link", 100, bytes), EINVAL);
    }

    void renamesAndRemovalsNeverReplace() {
        writeFile(path(u"a"_s), "a");
        writeFile(path(u"b"_s), "b");
        // A rename onto a taken name gives EEXIST, and the reads confirm that neither file
        // changed.
        QCOMPARE(m_files.renameNoReplace(*m_root, "a", *m_root, "b"), EEXIST);
        QCOMPARE(readFile(path(u"a"_s)), QByteArray("a"));
        QCOMPARE(readFile(path(u"b"_s)), QByteArray("b"));

        // On Windows, the attribute check below shows that a folder made with true is marked
        // hidden.
        QCOMPARE(m_files.makeFolder(*m_root, "work", true), 0);
        QCOMPARE(m_files.makeFolder(*m_root, "work", true), EEXIST);
#ifdef _WIN32
        const DWORD attributes =
            ::GetFileAttributesW(QDir::toNativeSeparators(path(u"work"_s)).toStdWString().c_str());
        QVERIFY(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0);
#endif
        int error = -1;
        const std::unique_ptr<OpenFolder> work = m_files.openChildFolder(*m_root, "work", error);
        QVERIFY(work);
        QCOMPARE(m_files.renameNoReplace(*m_root, "a", *work, "a"), 0);
        // work now holds a, so it is refused with ENOTEMPTY; once removeTree empties it, the same
        // call succeeds.
        QCOMPARE(m_files.removeEmptyFolder(*m_root, "work"), ENOTEMPTY);
        QCOMPARE(m_files.removeTree(*work, "a"), 0);
        QCOMPARE(m_files.removeEmptyFolder(*m_root, "work"), 0);
        QVERIFY(!QFileInfo::exists(path(u"work"_s)));
    }

    // A copy under a taken name fails at its root, which the core takes for
    // "try another name"; a missing source fails the same way, never halfway.
    void copyKeepsContentAndRefusesATakenName() {
        writeFile(path(u"source/inner/file"_s), "content");
        writeFile(path(u"taken"_s), "keep");
        const std::string source = bytesOf(path(u"source"_s));

        // copy takes a full source path and a destination name inside an open folder, and carries
        // nested content across.
        CopyOutcome outcome = m_files.copy(source, *m_root, "copy");
        QCOMPARE(outcome.error, 0);
        QCOMPARE(readFile(path(u"copy/inner/file"_s)), QByteArray("content"));

        outcome = m_files.copy(source, *m_root, "taken");
        QCOMPARE(outcome.error, EEXIST);
        // On a taken name, relative stays empty and the existing file keeps its content.
        QCOMPARE(outcome.relative, std::string());
        QCOMPARE(readFile(path(u"taken"_s)), QByteArray("keep"));

        // A missing source gives ENOENT and leaves nothing behind under the target name.
        outcome = m_files.copy(bytesOf(path(u"nothing"_s)), *m_root, "other");
        QCOMPARE(outcome.error, ENOENT);
        QVERIFY(!QFileInfo::exists(path(u"other"_s)));
    }

    // Each row opens folder, relative to the temporary folder, and asks whether name inside it
    // lies within source; "source2" only begins with "source", so a plain prefix test would
    // wrongly answer yes.
    void liesInside_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("inside");
        QTest::newRow("in the source") << u"source"_s << u"copy"_s << true;
        QTest::newRow("deeper in the source") << u"source/sub"_s << u"copy"_s << true;
        QTest::newRow("beside it") << u"."_s << u"copy"_s << false;
        QTest::newRow("a name it begins") << u"."_s << u"source2"_s << false;
#ifdef _WIN32
        // The case differs from the real folder yet still counts as inside.
        QTest::newRow("in the source, other case") << u"SOURCE/Sub"_s << u"copy"_s << true;
#endif
    }

    void liesInside() {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(bool, inside);
        // source/sub is made in every row so that each folder the rows name exists.
        QVERIFY(QDir().mkpath(path(u"source/sub"_s)));
        int error = -1;
        const std::unique_ptr<OpenFolder> open = m_files.openFolder(bytesOf(path(folder)), error);
        QVERIFY(open);
        QCOMPARE(m_files.liesInside(*open, bytesOf(name), bytesOf(path(u"source"_s))), inside);
    }

    // Names isUsableName must accept or refuse; Windows refuses more of them, such as streams,
    // patterns and trailing dots or spaces, while elsewhere a backslash, a colon and "..." are
    // ordinary names.
    void usableNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("usable");
        QTest::newRow("plain") << u"XPPython3"_s << true;
        QTest::newRow("hidden") << u".quorvin-work"_s << true;
        QTest::newRow("dots inside") << u"a.b.c"_s << true;
        QTest::newRow("non-ASCII") << u"R\u00e9glages \u2708"_s << true;
        // A null QString gives empty bytes, which must be refused.
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("dot") << u"."_s << false;
        QTest::newRow("dot dot") << u".."_s << false;
        QTest::newRow("slash") << u"a/b"_s << false;
#ifdef _WIN32
        QTest::newRow("backslash") << u"a\\b"_s << false;
        QTest::newRow("a stream") << u"file:Zone.Identifier"_s << false;
        QTest::newRow("a search pattern") << u"*"_s << false;
        // Windows would drop these and lead to another item.
        QTest::newRow("three dots") << u"..."_s << false;
        QTest::newRow("trailing dot") << u"XPPython3."_s << false;
        QTest::newRow("trailing space") << u"XPPython3 "_s << false;
#else
        QTest::newRow("backslash") << u"a\\b"_s << true;
        QTest::newRow("colon") << u"a:b"_s << true;
        QTest::newRow("three dots") << u"..."_s << true;
#endif
    }

    void usableNames() {
        QFETCH(QString, name);
        QFETCH(bool, usable);
        QCOMPARE(isUsableName(bytesOf(name)), usable);
    }

    // Each row gives a path with its expected parent and name: a trailing separator is dropped
    // first, a root parent keeps its separator, and a bare name gets "." as its parent.
    void splitPaths_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("name");
        QTest::newRow("nested") << u"/a/b/c"_s << u"/a/b"_s << u"c"_s;
        QTest::newRow("trailing separator") << u"/a/b/"_s << u"/a"_s << u"b"_s;
        QTest::newRow("at the root") << u"/a"_s << u"/"_s << u"a"_s;
        QTest::newRow("relative") << u"a"_s << u"."_s << u"a"_s;
#ifdef _WIN32
        QTest::newRow("backslashes") << u"C:\\a\\b"_s << u"C:\\a"_s << u"b"_s;
        QTest::newRow("on a drive's root") << u"C:/a"_s << u"C:/"_s << u"a"_s;
        // A drive-relative path keeps "C:" alone as its parent, with no separator added.
        QTest::newRow("drive-relative") << u"C:a"_s << u"C:"_s << u"a"_s;
#endif
    }

    void splitPaths() {
        QFETCH(QString, path);
        QFETCH(QString, parent);
        QFETCH(QString, name);
        const ParentAndName split = splitPathBytes(bytesOf(path));
        QCOMPARE(QString::fromStdString(split.parent), parent);
        QCOMPARE(QString::fromStdString(split.name), name);
    }
};

// Generates a main that needs no GUI application; the moc include supplies the meta-object code
// that Q_OBJECT requires.
QTEST_GUILESS_MAIN(TestFilePrimitives)
#include "tst_fileprimitives.moc"
