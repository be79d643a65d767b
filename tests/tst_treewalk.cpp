/*
 * Checks walkTree() over a small tree: each folder is visited just before its content, names in
 * byte order, hidden names left out only when asked, quarantine marks never appearing as items,
 * and a missing root or a root that is a file reported as not opened. walk() records each visit as
 * "path-below-root kind" and adds "(not opened)" when walkTree() returns false.
 */
#include "FileFixtures.h"
#include "TestSupport.h"

#include "platform/PathBytes.h"
#include "platform/TreeWalk.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestTreeWalk : public QObject {
    Q_OBJECT

private:
    // Every item walkTree() visits below root, as "path-below-root kind".
    static QStringList walk(const QString& root, bool skipHidden) {
        QStringList visited;
        const QByteArray rootBytes = pathBytes(root);
        // Items read root + "/" + path, without the root's own trailing "/".
        const qsizetype base = rootBytes.endsWith('/') ? rootBytes.size() - 1 : rootBytes.size();
        const bool opened = walkTree(rootBytes, skipHidden, [&](const TreeItem& item) {
            const QString kind = item.isSymlink     ? u"link"_s
                                 : item.isDirectory ? u"folder"_s
                                                    : u"file"_s;
            visited.append(pathFromBytes(item.path.mid(base)) + u' ' + kind);
            return true;
        });
        if (!opened)
            visited.append(u"(not opened)"_s);
        return visited;
    }

private Q_SLOTS:
    // Folders come right before their content, names in byte order, hidden
    // names only when asked for; a quarantine mark is no item of its own,
    // though some systems list it as one.
    void visitsEveryItemInByteOrder_data() {
        QTest::addColumn<bool>("skipHidden");
        QTest::addColumn<QStringList>("expected");
        // Byte order puts ".hidden" (0x2E) first and "B" (0x42) before "a" (0x61).
        QTest::newRow("all") << false
                             << QStringList{u"/.hidden folder"_s, u"/.hidden/inside file"_s,
                                            u"/B file"_s,         u"/a file"_s,
                                            u"/sub folder"_s,     u"/sub/deep folder"_s,
                                            u"/sub/deep/z file"_s};
        QTest::newRow("skipping hidden")
            << true
            << QStringList{u"/B file"_s, u"/a file"_s, u"/sub folder"_s, u"/sub/deep folder"_s,
                           u"/sub/deep/z file"_s};
    }

    void visitsEveryItemInByteOrder() {
        QFETCH(bool, skipHidden);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        const QString root = dir.path() + u"/root"_s;
        writeFile(root + u"/a"_s, "a");
        writeFile(root + u"/B"_s, "b");
        writeFile(root + u"/.hidden/inside"_s, "h");
        writeFile(root + u"/sub/deep/z"_s, "z");
        QVERIFY(setQuarantineMark(root + u"/a"_s));
        QVERIFY(setQuarantineMark(root + u"/sub/deep/z"_s));

        QCOMPARE(walk(root, skipHidden), expected);
        // A trailing slash on the root must not change any path or the order.
        QCOMPARE(walk(root + u'/', skipHidden), expected);
    }

    void aMissingRootIsNotOpened() {
        QTemporaryDir dir;
        writeFile(dir.path() + u"/file"_s, "f");
        QCOMPARE(walk(dir.path() + u"/missing"_s, false), QStringList{u"(not opened)"_s});
        // A regular file as root is refused just like a missing one.
        QCOMPARE(walk(dir.path() + u"/file"_s, false), QStringList{u"(not opened)"_s});
    }
};

QUORVIN_TEST_MAIN(TestTreeWalk)
#include "tst_treewalk.moc"
