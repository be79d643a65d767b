// The Mark of the Web as the installer meets it on Windows: the stream
// "Zone.Identifier" of a file or folder. Wine keeps a stream as a file of
// its own named "FILE:Zone.Identifier" beside FILE and lists it as an entry
// of the folder; real NTFS never lists a name with ':'. Every check here
// holds on both.

#include "platform/ItemContents.h"
#include "platform/ItemStatus.h"
#include "platform/Quarantine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

QString streamOf(const QString& path) {
    return path + u":Zone.Identifier"_s;
}

bool mark(const QString& path) {
    QFile stream(streamOf(path));
    return stream.open(QIODevice::WriteOnly) &&
           stream.write("[ZoneTransfer]\r\nZoneId=3\r\n") > 0 && stream.flush();
}

bool marked(const QString& path) {
    return QFile::exists(streamOf(path));
}

void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestZoneIdentifier : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;

    QString path(const QString& relative) const { return m_dir->path() + u'/' + relative; }

    // Runs the built helper on target; its exit status, or -1 when it did not run.
    int runHelper(const QStringList& arguments) {
        QProcess helper;
        helper.start(QStringLiteral(DROP_QUARANTINE_PROGRAM), arguments);
        if (!helper.waitForFinished(60000) || helper.exitStatus() != QProcess::NormalExit)
            return -1;
        return helper.exitCode();
    }

private Q_SLOTS:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    void cleanup() { m_dir.reset(); }

    void markIsTheStreamOfTheItem_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("folder");
        QTest::newRow("file") << u"plugin.xpl"_s << false;
        QTest::newRow("folder") << u"win_x64"_s << true;
        QTest::newRow("name beyond the code page") << u"Flugzeug \u00FC \u65E5\u672C.py"_s << false;
    }

    void markIsTheStreamOfTheItem() {
        QFETCH(QString, item);
        QFETCH(bool, folder);
        const QString at = path(item);
        if (folder)
            QVERIFY(QDir().mkpath(at));
        else
            writeFile(at, "content");
        const QByteArray bytes = at.toUtf8();

        errno = 0;
        QCOMPARE(QuarantineAttribute::probeNoFollow(bytes.constData()), -1L);
        QCOMPARE(errno, QuarantineAttribute::missingError);

        QVERIFY(mark(at));
        QVERIFY(QuarantineAttribute::probeNoFollow(bytes.constData()) > 0);
        QVERIFY(QuarantineAttribute::probe(bytes.constData()) > 0);

        QCOMPARE(QuarantineAttribute::remove(bytes.constData()), 0);
        QVERIFY(!marked(at));
        errno = 0;
        QCOMPARE(QuarantineAttribute::probe(bytes.constData()), -1L);
        QCOMPARE(errno, QuarantineAttribute::missingError);
        // Removing what is not there says so, in the words a caller checks for.
        QCOMPARE(QuarantineAttribute::removeNoFollow(bytes.constData()), -1);
        QCOMPARE(errno, QuarantineAttribute::missingError);

        QVERIFY(mark(at));
        QCOMPARE(QuarantineAttribute::removeNoFollow(bytes.constData()), 0);
        QVERIFY(!marked(at));
        // The item itself is untouched.
        QCOMPARE(QFileInfo(at).isDir(), folder);
        if (!folder)
            QCOMPARE(readFile(at), QByteArrayLiteral("content"));
    }

    // Without the item there is nothing to be free of a mark: that is no success.
    void aMissingItemIsNotAnUnmarkedOne() {
        const QByteArray missing = path(u"missing"_s).toUtf8();
        QVERIFY(QuarantineAttribute::missingError != ENOENT);
        errno = 0;
        QCOMPARE(QuarantineAttribute::probeNoFollow(missing.constData()), -1L);
        QCOMPARE(errno, ENOENT);
        QCOMPARE(QuarantineAttribute::remove(missing.constData()), -1);
        QCOMPARE(errno, ENOENT);
        QCOMPARE(QuarantineAttribute::removeNoFollow(missing.constData()), -1);
        QCOMPARE(errno, ENOENT);
    }

    void streamsAreNoItemsOfTheFolder() {
        writeFile(path(u"tree/a.py"_s), "a");
        writeFile(path(u"tree/b.py"_s), "b");
        QVERIFY(QDir().mkpath(path(u"tree/lib"_s)));
        for (const QString& item : {u"tree/a.py"_s, u"tree/lib"_s})
            QVERIFY(mark(path(item)));

        std::vector<std::string> names = folderNames(path(u"tree"_s).toUtf8().constData());
        std::sort(names.begin(), names.end());
        QCOMPARE(names, (std::vector<std::string>{"a.py", "b.py", "lib"}));
        QVERIFY(folderNames(path(u"tree/a.py"_s).toUtf8().constData()).empty());
        QVERIFY(folderNames(path(u"missing"_s).toUtf8().constData()).empty());
    }

    void itemStatusWithoutModeBits() {
        writeFile(path(u"file"_s), "12345");
        QVERIFY(QDir().mkpath(path(u"folder"_s)));

        const ItemStatus file = itemStatus(path(u"file"_s).toUtf8().constData());
        QCOMPARE(file.error, 0);
        QCOMPARE(file.type, ItemType::file);
        QCOMPARE(file.size, std::uint64_t{5});
        QVERIFY(file.allocated >= file.size);
        QVERIFY(file.runnableByOwner); // no mode bits: whether it runs is up to its name
        QCOMPARE(itemStatus(path(u"folder"_s).toUtf8().constData()).type, ItemType::folder);
        const ItemStatus missing = itemStatus(path(u"missing"_s).toUtf8().constData());
        QCOMPARE(missing.error, ENOENT);
        QCOMPARE(missing.type, ItemType::missing);

        // Setting a mode succeeds on what exists and fails on what does not.
        QCOMPARE(setItemMode(path(u"file"_s).toUtf8().constData(), 0755), 0);
        QCOMPARE(setItemMode(path(u"missing"_s).toUtf8().constData(), 0755), ENOENT);

        QCOMPARE(makeFolder(path(u"new"_s).toUtf8().constData()), 0);
        QVERIFY(QFileInfo(path(u"new"_s)).isDir());
        QCOMPARE(makeFolder(path(u"new"_s).toUtf8().constData()), EEXIST);
        QCOMPARE(makeFolder(path(u"file"_s).toUtf8().constData()), EEXIST);
        // A drive's root exists although it cannot be created.
        QCOMPARE(makeFolder(m_dir->path().left(2).toUtf8().constData()), EEXIST);
        QCOMPARE(makeFolder(path(u"missing/deeper"_s).toUtf8().constData()), ENOENT);
    }

    void contentsCompareByteForByte() {
        writeFile(path(u"a"_s), "same bytes");
        writeFile(path(u"b"_s), "same bytes");
        writeFile(path(u"c"_s), "same byteZ");
        QVERIFY(mark(path(u"b"_s))); // the mark is no part of the content
        const auto compare = [this](const QString& first, const QString& second) {
            return compareFileContents(path(first).toUtf8().constData(),
                                       path(second).toUtf8().constData());
        };
        QCOMPARE(compare(u"a"_s, u"b"_s), 0);
        QCOMPARE(compare(u"a"_s, u"c"_s), -1);
        QCOMPARE(compare(u"a"_s, u"missing"_s), ENOENT);
    }

    void helperClearsEveryMarkBelowTheTarget() {
        const QString target = path(u"XPPython3 \u00FC \u65E5\u672C/win_x64"_s);
        const QStringList items{u"/XPPython3.xpl"_s, u"/lib/.hidden"_s, u"/lib/deep/f"_s};
        for (const QString& item : items) {
            writeFile(target + item, "x");
            QVERIFY(mark(target + item));
        }
        QVERIFY(mark(target));
        QVERIFY(mark(target + u"/lib"_s));
        writeFile(path(u"outside"_s), "x");
        QVERIFY(mark(path(u"outside"_s)));

        QCOMPARE(runHelper({target}), 0);
        QVERIFY(!marked(target));
        QVERIFY(!marked(target + u"/lib"_s));
        for (const QString& item : items) {
            QVERIFY2(!marked(target + item), qPrintable(item));
            QCOMPARE(readFile(target + item), QByteArrayLiteral("x"));
        }
        QVERIFY(marked(path(u"outside"_s))); // only what lies below the target

        // A trailing slash names the same folder.
        QVERIFY(mark(target + u"/lib/deep/f"_s));
        QCOMPARE(runHelper({target + u'/'}), 0);
        QVERIFY(!marked(target + u"/lib/deep/f"_s));
    }

    void helperReportsWrongUseAndMissingTarget() {
        QCOMPARE(runHelper({}), 2);
        QCOMPARE(runHelper({QString()}), 2);
        QCOMPARE(runHelper({u"a"_s, u"b"_s}), 2);
        QCOMPARE(runHelper({path(u"missing"_s)}), 1);
    }
};

QTEST_GUILESS_MAIN(TestZoneIdentifier)
#include "tst_zoneidentifier.moc"
