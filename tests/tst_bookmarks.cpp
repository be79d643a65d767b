/*
 * Tests how chosen folders are kept between runs as encoded bookmark records in an INI settings
 * file. Decoder tests feed decodeBookmarkRecord hand-built or mutated bytes and check the exact
 * error text. Model tests build a fresh model for each simulated program start with run(), answer
 * its folder panel from a queue of paths, and inspect the log, the stored settings and the list of
 * access start/stop events. init gives each test its own home, bundle and settings path, and
 * cleanup drops them again, so no test sees another's folders or settings.
 */
#include "FileFixtures.h"
#include "FolderTestSupport.h"
#include "platform/BookmarkRecord.h"
#include "platform/PathBytes.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

#ifndef _WIN32
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

using Kind = FolderBookmarks::AccessEvent::Kind;
using Events = QList<FolderBookmarks::AccessEvent>;

namespace {

// What an absolute path starts with before its first '/': a drive on Windows.
#ifdef _WIN32
const QByteArray diskRoot = "C:";
#else
const QByteArray diskRoot;
#endif
// The same prefix as text, for building expected QString paths.
const QString diskRootText = QString::fromLatin1(diskRoot);

// Whether a path starts at a root of its own: '/', or on Windows a drive
// ("C:/"), which a changed bit may turn into another drive.
bool startsAtARoot(const QString& path) {
#ifdef _WIN32
    // All three characters are needed (a letter, a colon and a slash), so "C:" alone or "C:x" does
    // not count as a root.
    return path.size() >= 3 && path.at(0).isLetter() && path.at(1) == u':' && path.at(2) == u'/';
#else
    return path.startsWith(u'/');
#endif
}

// The settings keys the two bookmarks are stored under; tests read and damage these values
// directly.
const QString xpKey = u"xpRootBookmark"_s;
const QString tpKey = u"tpPluginsBookmark"_s;

// A record with free choice of version, path bytes and declared path length.
QByteArray rawRecord(quint16 version, const QByteArray& path,
                     std::optional<quint32> declaredLength = std::nullopt) {
    // The layout built here is a 4-byte magic, a 2-byte version, two 8-byte fields, a 4-byte path
    // length (all big-endian), then the path bytes. The header is therefore 26 bytes, so a record
    // for "/x" is 28.
    QByteArray out("QVBM");
    char number[8];
    qToBigEndian<quint16>(version, number);
    out.append(number, 2);
    qToBigEndian<quint64>(7, number);
    out.append(number, 8);
    qToBigEndian<quint64>(42, number);
    out.append(number, 8);
    // Without a declared length the real path size is written, giving a well-formed record;
    // passing one lets a test make the two disagree.
    qToBigEndian<quint32>(declaredLength.value_or(static_cast<quint32>(path.size())), number);
    out.append(number, 4);
    return out + path;
}

// Detection's lines when neither folder is found and the X-Plane bookmark
// could not be restored for the given reason.
QStringList restoreFailedLines(const QString& reason) {
    return {u"Detecting X\u2011Plane & Touch Portal"_s,
            u"Failed to restore bookmark xpRootBookmark: "_s + reason,
            u"\u2022 X\u2011Plane not detected (no bookmark yet)"_s,
            u"\u2022 Touch Portal not detected automatically"_s};
}

// How restoreFailureKeepsTheStoredData spoils the saved X-Plane bookmark or its folder before the
// next run.
enum class Damage {
    folderRemoved,
    folderReplacedByFile,
    bytesDamaged,
    laterFormat,
    textInsteadOfBytes,
};

// How damagedSettingsFileLosesNothingElse spoils the whole settings file around the saved keys.
enum class FileDamage {
    garbageLines,
    truncatedInAValue,
    randomBytes,
    listUnderAKey,
};

} // namespace

// Lets QTest data columns hold these enums.
Q_DECLARE_METATYPE(Damage)
Q_DECLARE_METATYPE(FileDamage)

class TestBookmarks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each test starts from a new home folder and a new bundle with its version.json written, and
    // the settings file is placed in that home.
    void init() {
        m_home = std::make_unique<TestHome>();
        m_bundle = std::make_unique<BundleFixture>();
        m_bundle->writeVersionJson();
        m_settings = settingsFileIn(m_home->path());
    }
    void cleanup() {
        m_bundle.reset();
        m_home.reset();
    }

    // Each row pairs input bytes with the exact error the decoder must give, so both acceptance
    // and wording are fixed.
    void decoderRejectsAnythingButOneRecord_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("error");

        const QByteArray valid = rawRecord(1, diskRoot + "/home/pilot/X-Plane 12");
        const QString notABookmark = u"The bookmark data is damaged (not a bookmark)."_s;
        const QString wrongLength = u"The bookmark data is damaged (wrong length)."_s;
        const QString invalidPath = u"The bookmark data is damaged (invalid folder path)."_s;

        QTest::newRow("empty") << QByteArray() << notABookmark;
        QTest::newRow("magic only") << QByteArray("QVBM") << notABookmark;
        // The same bytes as a valid record with only the magic changed, so only the magic check
        // can reject it.
        QTest::newRow("other magic") << QByteArray("XVBM" + valid.mid(4)) << notABookmark;
        QTest::newRow("later format") << rawRecord(2, diskRoot + "/x")
                                      << u"The bookmark has an unknown format version (2)."_s;
        // 20 bytes stop inside the 26-byte header, before the length field is complete.
        QTest::newRow("header cut short")
            << valid.left(20) << u"The bookmark data is damaged (too short)."_s;
        // The declared length is one more than the bytes present; the next row has one byte too
        // many. Both give the same error, so the length must match exactly.
        QTest::newRow("path cut short") << valid.chopped(1) << wrongLength;
        QTest::newRow("bytes after the path") << QByteArray(valid + "/") << wrongLength;
        // Declared length 0xFFFFFFFF against a 2- or 4-byte path is still reported as a wrong
        // length, not as too short.
        QTest::newRow("length near 4 GiB")
            << rawRecord(1, diskRoot + "/x", 0xFFFFFFFFu) << wrongLength;
#ifdef _WIN32
        // Names there are UTF-16: bytes that are no UTF-8 name no folder.
        QTest::newRow("invalid UTF-8") << rawRecord(1, diskRoot + "/home/\xff\xfe") << invalidPath;
#endif
        // A path with no root is refused even though the record around it is well formed.
        QTest::newRow("relative path") << rawRecord(1, "X-Plane 12") << invalidPath;
#ifdef _WIN32
        // Windows paths that depend on the current drive or its current folder.
        QTest::newRow("from the current drive's root")
            << rawRecord(1, "/home/pilot/X-Plane 12") << invalidPath;
        QTest::newRow("drive without its root") << rawRecord(1, "C:X-Plane 12") << invalidPath;
#endif
        // A zero-length path passes the length check (0 declared, 0 present) and fails only as a
        // path.
        QTest::newRow("empty path") << rawRecord(1, "") << invalidPath;
        // The explicit size 9 keeps the embedded NUL, where a plain string literal would end.
        QTest::newRow("NUL in the path")
            << rawRecord(1, diskRoot + QByteArray("/home/a\0b", 9)) << invalidPath;
    }

    // A rejected input must give no record together with exactly the expected message.
    void decoderRejectsAnythingButOneRecord() {
        QFETCH(QByteArray, data);
        QFETCH(QString, error);
        const BookmarkDecoding decoding = decodeBookmarkRecord(data);
        QCOMPARE(decoding.record, std::nullopt);
        QCOMPARE(decoding.error, error);
    }

    void recordsSurviveEncoding_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << diskRootText + u"/home/pilot/X-Plane 12"_s;
        QTest::newRow("percent signs") << diskRootText + u"/home/pilot/100% %1 sim"_s;
        QTest::newRow("non-ASCII")
            << diskRootText + u"/home/pilote/\u00C9t\u00E9 \u2708 X\u2011Plane"_s;
        // The bare root is the shortest path the decoder has to accept.
        QTest::newRow("root") << diskRootText + u"/"_s;
#ifndef _WIN32
        // Names are bytes here, valid UTF-8 or not.
        QTest::newRow("a name that is not UTF-8")
            << pathFromBytes(QByteArray("/home/pilot/X-Plane \xff\xfe 12"));
#endif
    }

    void recordsSurviveEncoding() {
        QFETCH(QString, path);
        // The 64-bit value has eight distinct bytes, so any byte swapped or dropped in that field
        // shows up in the comparison.
        const BookmarkRecord record{path, 0xFEDCBA9876543210ull, 12345};
        const BookmarkDecoding decoding = decodeBookmarkRecord(encodeBookmarkRecord(record));
        // An empty error together with an equal record proves a full round trip.
        QCOMPARE(decoding.error, QString());
        QCOMPARE(decoding.record, std::optional<BookmarkRecord>(record));
    }

    // Walks every prefix and every single-bit flip of one valid record. For an N-byte record that
    // is N cuts and 8·N flips, each decoded once.
    void decoderSurvivesEveryCutAndBitFlip() {
        const QByteArray valid =
            encodeBookmarkRecord({diskRootText + u"/home/p/\u00C9t\u00E9"_s, 3, 4});
        const auto check = [](const QByteArray& data) {
            const BookmarkDecoding decoding = decodeBookmarkRecord(data);
            // Record and error must exclude each other: a record with no error, or an error with
            // no record.
            QCOMPARE(decoding.record.has_value(), decoding.error.isEmpty());
            if (decoding.record)
                QVERIFY2(startsAtARoot(decoding.record->path), qPrintable(decoding.record->path));
        };
        for (qsizetype length = 0; length < valid.size(); ++length) {
            check(valid.left(length));
            // Returns at the first failure so a broken decoder does not flood the output with
            // hundreds of repeats.
            if (QTest::currentTestFailed())
                return;
        }
        for (qsizetype position = 0; position < valid.size(); ++position) {
            for (int bit = 0; bit < 8; ++bit) {
                QByteArray flipped = valid;
                // XOR with 1 << bit flips exactly one bit. For example, position 5 with bit 1
                // turns version 1 into 3.
                flipped[position] = static_cast<char>(flipped[position] ^ (1 << bit));
                check(flipped);
                if (QTest::currentTestFailed())
                    return;
            }
        }
    }

    void chosenFoldersAreFoundByTheNextRun_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << u"X-Plane 12"_s;
        // %1 and %2 would be replaced if the path ever passed through QString::arg as a format
        // string.
        QTest::newRow("percent signs") << u"100% %1 %2 sim"_s;
        QTest::newRow("non-ASCII") << u"\u00C9t\u00E9 \u2708"_s;
    }

    void chosenFoldersAreFoundByTheNextRun() {
        QFETCH(QString, name);
        const QString xp = makeFolder(name);
        const QString tp = makeFolder(u"plugins "_s + name);
        {
            // The first model is scoped so it is destroyed before the second run starts, as at
            // program exit.
            FolderModelUnderTest first = run();
            // The panel answers pickXPlane and then pickTP in queue order.
            first.panel->answers = {xp, tp};
            first->pickXPlane();
            first->pickTP();
            QCOMPARE(first.panel->confirmTexts, (QStringList{u"Choose X\u2011Plane Folder"_s,
                                                             u"Choose Touch Portal Plugins"_s}));
            QCOMPARE(first->xplanePath(), xp);
            QVERIFY(first->xplaneDetected());
            QCOMPARE(first->touchPortalPlugins(), tp);
            QVERIFY(first->tpDetected());
            // A folder from the panel needs no access of its own.
            QVERIFY(first->folderBookmarks().accessEvents().isEmpty());
            // The save lines are checked only after the queued main tasks have run.
            first.queues->runPendingMainTasks();
            QCOMPARE(first->log(),
                     (QStringList{u"Saved bookmark for xpRootBookmark: "_s + shown(xp),
                                  u"Saved bookmark for tpPluginsBookmark: "_s + shown(tp)}));

            // One value per key, stored as bytes.
            QSettings stored(m_settings, QSettings::IniFormat);
            // allKeys comes back sorted, hence tp before xp; no other key may be written.
            QCOMPARE(stored.allKeys(), (QStringList{tpKey, xpKey}));
            // Records must be stored as byte arrays, not text.
            QCOMPARE(stored.value(xpKey).typeId(), QMetaType::QByteArray);
            QCOMPARE(stored.value(tpKey).typeId(), QMetaType::QByteArray);
        }

        FolderModelUnderTest second = run();
        second->detect();
        second.queues->runPendingMainTasks();
        QCOMPARE(second->xplanePath(), xp);
        QVERIFY(second->xplaneDetected());
        QCOMPARE(second->touchPortalPlugins(), tp);
        QVERIFY(second->tpDetected());
        QCOMPARE(m_home->logMessages(),
                 (QStringList{u"Detecting X\u2011Plane & Touch Portal"_s,
                              u"Restored bookmark xpRootBookmark: "_s + shown(xp),
                              u"\u2022 X\u2011Plane (bookmarked): "_s + shown(xp),
                              u"Restored bookmark tpPluginsBookmark: "_s + shown(tp),
                              u"\u2022 Touch Portal (bookmarked): "_s + shown(tp)}));
        // Each restored bookmark starts access once, in detection order.
        QCOMPARE(second->folderBookmarks().accessEvents(),
                 (Events{{Kind::start, xp}, {Kind::start, tp}}));
    }

    void cancelledPickChangesNothing() {
        FolderModelUnderTest m = run();
        // An empty QString answers as a cancel.
        m.panel->answers = {QString()};
        QSignalSpy spy(m.model.get(), &InstallerModel::changed);
        m->pickXPlane();
        m->pickTP(); // no answer left: also a cancel
        QCOMPARE(m.panel->confirmTexts.size(), 2);
        // Nothing may change: no signal, no queued task, no log line and no settings file created.
        QCOMPARE(spy.size(), 0);
        QCOMPARE(m.queues->pendingMainTasks(), std::size_t(0));
        QCOMPARE(m_home->logMessages(), QStringList());
        QVERIFY(!QFileInfo::exists(m_settings));
    }

    void accessIsGivenUpWhereAPickReplacesAFolder() {
        const QString xp1 = makeFolder(u"X-Plane 11"_s);
        const QString xp2 = makeFolder(u"X-Plane 12"_s);
        const QString usualTp = usualTouchPortalPluginsUnder(m_home->path());
        // mkpath must succeed, or detection would find no TP folder and the expected stop event
        // for it could not occur.
        QVERIFY(QDir().mkpath(usualTp));
        const QString tp = makeFolder(u"TP plugins"_s);
        {
            FolderModelUnderTest first = run();
            first.panel->answers = {xp1};
            first->pickXPlane();
        }

        FolderModelUnderTest m = run();
        m->detect(); // restores xp1 with access, takes the usual TP folder without
        m.panel->answers = {xp2, xp2, tp};
        m->pickXPlane();
        m->pickXPlane(); // the same folder again
        m->pickTP();
        // The expected order: xp1 starts on restore and stops when xp2 replaces it, xp2 stops when
        // it is picked over itself, and the usual TP folder stops when tp replaces it.
        QCOMPARE(
            m->folderBookmarks().accessEvents(),
            (Events{
                {Kind::start, xp1}, {Kind::stop, xp1}, {Kind::stop, xp2}, {Kind::stop, usualTp}}));
        QCOMPARE(m->xplanePath(), xp2);
        QCOMPARE(m->touchPortalPlugins(), tp);
        // Each panel opens at the folder chosen or found before it.
        QCOMPARE(m.panel->chosenBefore, (QList<std::optional<QString>>{xp1, xp2, usualTp}));
        // mid(4) skips the four lines detection logged; each pick is saved, including the repeated
        // xp2.
        QCOMPARE(m_home->logMessages().mid(4),
                 (QStringList{u"Saved bookmark for xpRootBookmark: "_s + shown(xp2),
                              u"Saved bookmark for xpRootBookmark: "_s + shown(xp2),
                              u"Saved bookmark for tpPluginsBookmark: "_s + shown(tp)}));
    }

    void bookmarkOfAVanishedFolderIsNotSaved() {
        const QString earlier = makeFolder(u"X-Plane 11"_s);
        // This path is never created, so the panel hands back a folder that does not exist.
        const QString gone = m_home->path() + u"/X-Plane 12"_s;
        FolderModelUnderTest first = run();
        first.panel->answers = {earlier, gone};
        first->pickXPlane();
        first->pickXPlane();
        // The save fails with the system's error text, and the bookmark saved before is left in
        // place.
        QCOMPARE(m_home->logMessages().last(),
                 u"Failed to save bookmark for xpRootBookmark: %1: No such file or directory"_s.arg(
                     shown(gone)));
        // The choice is used for this run all the same.
        QCOMPARE(first->xplanePath(), gone);
        QVERIFY(first->xplaneDetected());

        FolderModelUnderTest second = run();
        second->detect();
        // The second run restores the earlier folder, proving the failed save did not overwrite
        // it.
        QCOMPARE(second->xplanePath(), earlier);
    }

    void settingsThatCannotBeWrittenAreReported() {
        // A settings file below a plain file cannot be created, even by root.
        writeFile(m_home->path() + u"/blocker"_s, "not a folder");
        // The settings path lies under a plain file, so its folder can never be made.
        m_settings = m_home->path() + u"/blocker/Quorvin.conf"_s;
        const QString xp = makeFolder(u"X-Plane 12"_s);

        FolderModelUnderTest m = run();
        m.panel->answers = {xp};
        m->pickXPlane();
        QCOMPARE(
            m_home->logMessages(),
            QStringList{u"Failed to save bookmark for xpRootBookmark: "
                        u"The settings file %1 could not be written."_s.arg(shown(m_settings))});
        QCOMPARE(m->xplanePath(), xp);

        // Detecting again finds nothing saved. Index 2 comes after the save failure and the
        // Detecting header.
        m->detect();
        QVERIFY(!m->xplaneDetected());
        QCOMPARE(m_home->logMessages().at(2),
                 u"\u2022 X\u2011Plane not detected (no bookmark yet)"_s);
    }

    void savingOverADamagedSettingsFile_data() {
        QTest::addColumn<bool>("writable");
        QTest::newRow("writable: saved") << true;
        QTest::newRow("unwritable: reported") << false;
    }

    void savingOverADamagedSettingsFile() {
        QFETCH(bool, writable);
        // Cut short in a section header. The save is the process's first look
        // at the file: QSettings reads it as damaged and keeps that first
        // error through the write that follows, whatever became of the write.
        const QByteArray damaged = "[General]\ntpPluginsBookmark=kept\n[Gen";
        writeFile(m_settings, damaged);
        const QString xp = makeFolder(u"X-Plane 12"_s);
        // setImmutable returns an error text that is empty on success; without a way to lock the
        // file the unwritable row is skipped.
        if (!writable) {
            const QString failure = setImmutable(m_settings, true);
            if (!failure.isEmpty())
                QSKIP(qPrintable(u"cannot make the settings file unwritable: "_s + failure));
        }

        FolderModelUnderTest m = run();
        m.panel->answers = {xp};
        m->pickXPlane();
        // The file is unlocked right after the pick so that the reads below and cleanup can reach
        // it.
        if (!writable)
            setImmutable(m_settings, false);
        QCOMPARE(m->xplanePath(), xp);

        if (writable) {
            QCOMPARE(m_home->logMessages(),
                     QStringList{u"Saved bookmark for xpRootBookmark: "_s + shown(xp)});
            // Read back as the program reads it: the file's text quotes a
            // value whose bytes happen to hold a ';'.
            const QSettings stored(m_settings, QSettings::IniFormat);
            QCOMPARE(stored.status(), QSettings::NoError);
            const BookmarkDecoding saved = decodeBookmarkRecord(stored.value(xpKey).toByteArray());
            QVERIFY2(saved.record, qPrintable(saved.error));
            QCOMPARE(saved.record->path, xp);
            // The other key survives the rewrite of a file that had been cut short.
            QCOMPARE(stored.value(tpKey).toString(), u"kept"_s);
        } else {
            QCOMPARE(m_home->logMessages(),
                     QStringList{
                         u"Failed to save bookmark for xpRootBookmark: "
                         u"The settings file %1 could not be written."_s.arg(shown(m_settings))});
            // The locked file must be byte-for-byte unchanged.
            QCOMPARE(readFile(m_settings), damaged);
        }
    }

    void restoreFailureKeepsTheStoredData_data() {
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<QString>("reason"); // {folder}: the bookmarked folder

        QTest::newRow("folder removed")
            << Damage::folderRemoved << u"The folder {folder} no longer exists."_s;
        QTest::newRow("folder replaced by a file")
            << Damage::folderReplacedByFile << u"{folder} is no longer a folder."_s;
        QTest::newRow("bytes damaged")
            << Damage::bytesDamaged << u"The bookmark data is damaged (not a bookmark)."_s;
        QTest::newRow("later format")
            << Damage::laterFormat << u"The bookmark has an unknown format version (2)."_s;
        QTest::newRow("text instead of bytes")
            << Damage::textInsteadOfBytes << u"The stored value is not bookmark data."_s;
    }

    void restoreFailureKeepsTheStoredData() {
        QFETCH(Damage, damage);
        QFETCH(QString, reason);
        const QString xp = makeFolder(u"X-Plane 12"_s);
        {
            FolderModelUnderTest first = run();
            first.panel->answers = {xp};
            first->pickXPlane();
        }
        {
            QSettings settings(m_settings, QSettings::IniFormat);
            // stored is a local copy; it reaches the file only through setValue.
            QByteArray stored = settings.value(xpKey).toByteArray();
            switch (damage) {
            case Damage::folderRemoved:
                QVERIFY(QDir(xp).removeRecursively());
                break;
            case Damage::folderReplacedByFile:
                QVERIFY(QDir(xp).removeRecursively());
                writeFile(xp, "a file now");
                break;
            case Damage::bytesDamaged:
                // Dropping the first 3 bytes breaks the 4-byte magic, so the value is rejected as
                // not a bookmark.
                settings.setValue(xpKey, stored.mid(3));
                break;
            case Damage::laterFormat:
                // Byte 5 is the low byte of the big-endian version at offsets 4 and 5, so this
                // sets version 2.
                stored[5] = 2;
                settings.setValue(xpKey, stored);
                break;
            case Damage::textInsteadOfBytes:
                // A QString is stored as text, which the restore reports as not being bookmark
                // data.
                settings.setValue(xpKey, xp);
                break;
            }
        }
        // A snapshot taken after the damage: the failed restore must neither rewrite nor remove
        // the stored value.
        const QByteArray settingsBefore = readFile(m_settings);

        FolderModelUnderTest m = run();
        m->detect();
        m.queues->runPendingMainTasks();
        QCOMPARE(m_home->logMessages(),
                 restoreFailedLines(reason.replace(u"{folder}"_s, shown(xp))));
        QVERIFY(!m->xplaneDetected());
        QCOMPARE(m->xplanePath(), std::nullopt);
        // A failed restore must start no access.
        QVERIFY(m->folderBookmarks().accessEvents().isEmpty());
        QCOMPARE(readFile(m_settings), settingsBefore);
    }

    void replacedFolderIsUsedAsItResolves() {
        const QString xp = makeFolder(u"X-Plane 12"_s);
        {
            FolderModelUnderTest first = run();
            first.panel->answers = {xp};
            first->pickXPlane();
        }
        // Another folder under the same path (the old one kept, so its inode
        // cannot be reused).
        QVERIFY(QDir().rename(xp, xp + u" old"_s));
        // A new empty folder under the old path, so the bookmark now resolves by path to a
        // different folder.
        QVERIFY(QDir().mkpath(xp));
        const QByteArray settingsBefore = readFile(m_settings);

        FolderModelUnderTest m = run();
        QString error;
        // resolve is called directly to confirm that the model sees this bookmark as stale.
        const auto resolved = m->folderBookmarks().resolve(
            QSettings(m_settings, QSettings::IniFormat).value(xpKey).toByteArray(), &error);
        QVERIFY(resolved);
        QVERIFY(resolved->stale);

        m->detect();
        // The stale result is still accepted and restored under the same path.
        QCOMPARE(m->xplanePath(), xp);
        QCOMPARE(m_home->logMessages().at(1), u"Restored bookmark xpRootBookmark: "_s + shown(xp));
        QCOMPARE(readFile(m_settings), settingsBefore); // not renewed
    }

    void folderThatCannotBeReadIsNotOpened() {
#ifdef _WIN32
        QSKIP("Windows has no permission bits to take a folder's reading away with.");
#else
        if (::geteuid() == 0)
            QSKIP("As root every folder may be read; tst_status checks this as another user.");
#endif
        const QString xp = makeFolder(u"X-Plane 12"_s);
        {
            FolderModelUnderTest first = run();
            first.panel->answers = {xp};
            first->pickXPlane();
        }
        // An empty permission set takes read and search rights away from the folder.
        QVERIFY(QFile::setPermissions(xp, QFileDevice::Permissions()));
        FolderModelUnderTest m = run();
        m->detect();
        // Rights are given back before the checks so that later steps and cleanup can enter the
        // folder again.
        QFile::setPermissions(xp, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner);
        // mid(1, 2) skips the Detecting header.
        QCOMPARE(m_home->logMessages().mid(1, 2),
                 (QStringList{u"Failed to start security scope for xpRootBookmark"_s,
                              u"\u2022 X\u2011Plane not detected (no bookmark yet)"_s}));
        QCOMPARE(m->xplanePath(), std::nullopt);
    }

    void damagedSettingsFileLosesNothingElse_data() {
        QTest::addColumn<FileDamage>("damage");
        QTest::addColumn<bool>("xpSurvives");
        QTest::addColumn<QString>("xpFailure"); // the reason logged for the X-Plane key, if any

        // Garbage is added around intact content, so both keys stay readable.
        QTest::newRow("garbage lines") << FileDamage::garbageLines << true << QString();
        QTest::newRow("truncated in a value") << FileDamage::truncatedInAValue << false
                                              << u"The stored value is not bookmark data."_s;
        // 600 bytes from a fixed seed replace the file, so the run repeats exactly; no particular
        // X-Plane reason is checked.
        QTest::newRow("random bytes") << FileDamage::randomBytes << false << QString();
        QTest::newRow("list under a key")
            << FileDamage::listUnderAKey << false << u"The stored value is not bookmark data."_s;
    }

    void damagedSettingsFileLosesNothingElse() {
        QFETCH(FileDamage, damage);
        QFETCH(bool, xpSurvives);
        QFETCH(QString, xpFailure);
        const QString xp = makeFolder(u"X-Plane 12"_s);
        const QString tp = makeFolder(u"TP plugins"_s);
        const QString newTp = makeFolder(u"TP plugins 2"_s);
        {
            FolderModelUnderTest first = run();
            first.panel->answers = {tp, xp};
            first->pickTP();
            first->pickXPlane();
        }
        QByteArray content = readFile(m_settings);
        // The offset of the key line is where the cutting and list cases start.
        const qsizetype xpLine = content.indexOf("xpRootBookmark=");
        QVERIFY(xpLine > 0);
        switch (damage) {
        case FileDamage::garbageLines:
            content = "\x01\x02\xff\xfe garbage\n[[[\n=\n" + content + "\n\x00\x00 more]\n";
            break;
        case FileDamage::truncatedInAValue:
            // 30 bytes past the line start reach beyond "xpRootBookmark=" (15 characters) into the
            // value, cutting it.
            content.truncate(xpLine + 30);
            break;
        case FileDamage::randomBytes: {
            QRandomGenerator random(20261212);
            content.resize(600);
            for (char& byte : content)
                byte = static_cast<char>(random.bounded(256));
            break;
        }
        case FileDamage::listUnderAKey:
            // Everything from the key line on is dropped, and the value becomes an unquoted comma
            // list, which QSettings reads as a string list.
            content = content.left(xpLine) + "xpRootBookmark=first, second\n";
            break;
        }
        writeFile(m_settings, content);

        {
            FolderModelUnderTest second = run();
            second->detect();
            second.queues->runPendingMainTasks();
            // Whether the X-Plane bookmark is still usable depends on the damage row.
            QCOMPARE(second->xplaneDetected(), xpSurvives);
            if (!xpFailure.isEmpty())
                QVERIFY(m_home->logMessages().contains(
                    u"Failed to restore bookmark xpRootBookmark: "_s + xpFailure));
            // Writing the other key keeps what could be read of this one.
            second.panel->answers = {newTp};
            second->pickTP();
            QCOMPARE(m_home->logMessages().last(),
                     u"Saved bookmark for tpPluginsBookmark: "_s + shown(newTp));
        }

        // A third run reads the rewritten file: both the new TP folder and the X-Plane outcome
        // must persist.
        FolderModelUnderTest third = run();
        third->detect();
        QCOMPARE(third->touchPortalPlugins(), newTp);
        QCOMPARE(third->xplaneDetected(), xpSurvives);
        if (xpSurvives)
            QCOMPARE(third->xplanePath(), xp);
    }

private:
    // Each call builds a new model over the same bundle and settings path, as one program start.
    FolderModelUnderTest run() const {
        return makeFolderModel(m_bundle->bundle(), m_settings);
    }

    // A folder to choose; laid out as X-Plane leaves its folder, so that a
    // folder chosen as X-Plane's raises no doubt of its own.
    QString makeFolder(const QString& relative) const {
        const QString path = m_home->path() + u'/' + relative;
        // A failed mkpath stops the whole run at once rather than failing later with an unclear
        // error.
        if (!QDir().mkpath(path + u"/Resources/plugins"_s))
            qFatal("cannot create %s", qPrintable(path));
        writeFile(path + u"/Log.txt"_s, "Log.txt for X-Plane 12.1.4\n");
        return path;
    }

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<BundleFixture> m_bundle;
    // A test may reassign this before calling run(), which reads it each time.
    QString m_settings;
};

QUORVIN_TEST_MAIN(TestBookmarks)
#include "tst_bookmarks.moc"
