/*
 * Tests the shared LoggerService and the model's logLine path against a log file that lives under
 * a fresh TestHome for each test. Most tests call reset() before append(), because reset empties
 * the log file, or creates it and its folder, for the current launch. The tests check the on-disk
 * entry format ("[UTC stamp] message" plus a line feed), recreation of a deleted folder, fallback
 * file names while files are held, and survival of an unwritable folder. The model tests show that
 * a line reaches the file at once on the calling thread, while the screen list only changes when
 * the queued main tasks run.
 */
#include "TestSupport.h"

#include "core/Logger.h"
#include "platform/LogFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <thread>

using namespace Qt::StringLiterals;

class TestLogger : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest calls init and cleanup around every test function and every data row, so each run
    // starts with an empty home and no log folder.
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    // The rows cover non-ASCII text, an emoji with a variation selector, an empty message, and
    // percent and brace placeholders, so append must write the text as given with no formatting
    // pass over it.
    void entryHasUtcTimestampAndMessageUnchanged_data() {
        QTest::addColumn<QString>("message");
        QTest::newRow("plain") << u"Detecting X\u2011Plane & Touch Portal"_s;
        QTest::newRow("bullet") << u"\u2022 Set executable on launcher.py"_s;
        QTest::newRow("symbols") << u"\u2705 done \u26A0\uFE0F warn \u274C fail"_s;
        QTest::newRow("empty") << QString();
        QTest::newRow("percent signs and braces") << u"100% {name} %1"_s;
    }

    void entryHasUtcTimestampAndMessageUnchanged() {
        QFETCH(QString, message);
        const LoggerService& logger = LoggerService::shared();
        logger.reset();
        // The stamp has whole-second precision, so the window is widened by a second on each side.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        logger.append(message);
        const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);

        const QByteArray bytes = readFile(m_home->logFile());
        // The pattern is anchored to the whole file, so it accepts exactly one entry: an ISO stamp
        // ending in Z, one space, the message, then one line feed. DotMatchesEverything lets
        // capture 2 hold any characters, and for the empty row it is empty.
        static const QRegularExpression entry(
            u"^\\[(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ)\\] (.*)\\n$"_s,
            QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch match = entry.match(QString::fromUtf8(bytes));
        // On failure the raw file contents are printed.
        QVERIFY2(match.hasMatch(), bytes.constData());
        QCOMPARE(match.captured(2), message);
        QDateTime stamp = QDateTime::fromString(match.captured(1), Qt::ISODate);
        // Parsing a trailing Z with Qt::ISODate yields a UTC time spec, so this confirms the stamp
        // was not written in local time.
        QCOMPARE(stamp.timeSpec(), Qt::UTC);
        // The milliseconds of before are dropped, because the stamp has none: before =
        // 12:00:04.700 becomes 12:00:04.000, so a stamp of 12:00:04 still counts as inside the
        // window.
        QVERIFY(stamp >= before.addMSecs(-before.time().msec()) && stamp <= after);
    }

    void resetEmptiesTheFileAndAppendAddsOneLine() {
        const LoggerService& logger = LoggerService::shared();
        // Content left over from an earlier launch shows that reset truncates the file rather than
        // appending to it.
        writeFile(m_home->logFile(), "[2020-01-01T00:00:00Z] an earlier launch\n");
        logger.reset();
        QVERIFY(QFileInfo::exists(m_home->logFile()));
        QCOMPARE(readFile(m_home->logFile()), QByteArray());

        logger.append(u"first"_s);
        logger.append(u"second"_s);
        // Two appends give two entries, in call order, after the emptied start.
        QCOMPARE(m_home->logMessages(), (QStringList{u"first"_s, u"second"_s}));
    }

    void resetCreatesTheFolder() {
        // A fresh TestHome has no log folder yet, so reset itself must create the whole folder
        // chain and the file.
        QVERIFY(!QFileInfo::exists(LoggerService::logFolderPath()));
        LoggerService::shared().reset();
        QVERIFY(QFileInfo(LoggerService::logFilePath()).isFile());
        QCOMPARE(LoggerService::logFilePath(), m_home->logFile());
#ifdef _WIN32
        // Where Windows users look for an application's logs.
        QCOMPARE(LoggerService::logFilePath(),
                 QDir::fromNativeSeparators(qEnvironmentVariable("LOCALAPPDATA")) +
                     u"/Quorvin/Logs/installer.log"_s);
#endif
    }

    void appendRecreatesADeletedFolder() {
#ifdef _WIN32
        QSKIP("Windows cannot remove a folder while the log file in it is open");
#endif
        const LoggerService& logger = LoggerService::shared();
        logger.reset();
        logger.append(u"before"_s);
        // The log folder's topmost folder below home goes.
        const QString top = QDir(m_home->path())
                                .relativeFilePath(LoggerService::logFolderPath())
                                .section(u'/', 0, 0);
        QVERIFY(QDir(m_home->path() + u'/' + top).removeRecursively());

        // After the folder chain is gone, append recreates it and the file; "before" went with the
        // deleted folder, so only "after" remains.
        logger.append(u"after"_s);
        QCOMPARE(m_home->logMessages(), QStringList{u"after"_s});
    }

    void messageWithLineFeedsIsWrittenUnchanged() {
        LoggerService::shared().reset();
        // The line feed inside the message is not escaped, so the file gets a stamped first line
        // and an unstamped second line that holds the rest of the message.
        LoggerService::shared().append(u"one\ntwo"_s);
        const QStringList lines = m_home->logFileLines();
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(0).endsWith(u"] one"_s));
        QCOMPARE(lines.at(1), u"two"_s);
    }

    void appendSurvivesAnUnwritableLogFolder() {
        // A file where the log folder's parent should be: nothing can be
        // created below it.
        const QString blocker = QFileInfo(LoggerService::logFolderPath()).path();
        writeFile(blocker, "not a folder");
        BundleFixture bundle;
        {
            ModelUnderTest m = makeModel(bundle.bundle());
            m->logLine(u"\u2022 on screen all the same"_s);
            // Even though the file write failed, the line still reaches the screen through exactly
            // one queued main task.
            QCOMPARE(m.queues->runPendingMainTasks(), 1);
            QCOMPARE(m->log(), QStringList{u"\u2022 on screen all the same"_s});
        }
        // The logger neither wrote into the blocking file nor replaced it.
        QCOMPARE(readFile(blocker), QByteArray("not a folder"));

        // The next launch, with the way clear, writes its log again.
        QVERIFY(QFile::remove(blocker));
        ModelUnderTest next = makeModel(bundle.bundle());
        next->logLine(u"next launch"_s);
        // Only the new model's line is there, because the earlier line never reached any file.
        QCOMPARE(m_home->logMessages(), QStringList{u"next launch"_s});
    }

    // Holding n files, numbered from 1, moves writing to name number n + 1: two held gives
    // installer-3.log. logFileNames is the count of names, so the "all held" row leaves no file
    // free.
    void heldLogFilesAreLeftAlone_data() {
        QTest::addColumn<int>("held");
        QTest::addColumn<QString>("written"); // empty: standard output only
        QTest::newRow("installer.log held") << 1 << u"installer-2.log"_s;
        QTest::newRow("two held") << 2 << u"installer-3.log"_s;
        QTest::newRow("all held") << LoggerService::logFileNames << QString();
    }

    // Files another process holds (a hold through another open file conflicts
    // as one of another process does) are neither emptied nor written.
    void heldLogFilesAreLeftAlone() {
        QFETCH(int, held);
        QFETCH(QString, written);
        const QString folder = LoggerService::logFolderPath() + u'/';
        // Each handle stays open and held until after the checks. A hold from this process
        // conflicts just as another process's hold would, as the comment above says.
        QList<LogFile::Handle> holders;
        for (int number = 1; number <= held; ++number) {
            const QString path = folder + LoggerService::logFileName(number);
            writeFile(path, "[2020-01-01T00:00:00Z] the running process\n");
            const LogFile::Handle file = LogFile::openForAppending(path);
            QVERIFY(file != LogFile::invalid && LogFile::tryHold(file));
            holders.append(file);
        }
        const LoggerService& logger = LoggerService::shared();
        logger.reset();
        logger.append(u"mine"_s);

        // Every held file keeps exactly its seeded line: reset did not empty it and append did not
        // write to it.
        for (int number = 1; number <= held; ++number)
            QCOMPARE(readFile(folder + LoggerService::logFileName(number)),
                     QByteArray("[2020-01-01T00:00:00Z] the running process\n"));
        if (!written.isEmpty()) {
            QCOMPARE(LoggerService::logFilePath(), folder + written);
            // The file in use opens with a notice that names installer.log and the file chosen
            // instead, and the caller's own message follows it.
            const QStringList lines = fileLinesWithoutStamps(folder + written);
            QCOMPARE(lines, (QStringList{u"\u2022 Another Quorvin process is writing "
                                         u"installer.log; this one writes "_s +
                                             written,
                                         u"mine"_s}));
        }
        // The holds are released here so that the next reset can return to installer.log.
        for (const LogFile::Handle file : std::as_const(holders))
            LogFile::close(file);

        // Alone again: installer.log.
        logger.reset();
        logger.append(u"alone"_s);
        QCOMPARE(LoggerService::logFilePath(), folder + u"installer.log"_s);
        QCOMPARE(m_home->logMessages(), QStringList{u"alone"_s});
    }

    void modelLogLineReachesFileAtOnceAndScreenThroughMainQueue() {
        BundleFixture bundle;
        ModelUnderTest m = makeModel(bundle.bundle());
        // logLine is called off the main thread; join guarantees the call has returned before the
        // checks run.
        std::thread worker([&] { m->logLine(u"\u2022 from the install thread"_s); });
        worker.join();
        // Already in the file, not yet on screen.
        QCOMPARE(m_home->logMessages(), QStringList{u"\u2022 from the install thread"_s});
        QVERIFY(m->log().isEmpty());
        // runPendingMainTasks reports how many queued tasks it ran, and one logLine queues exactly
        // one.
        QCOMPARE(m.queues->runPendingMainTasks(), 1);
        QCOMPARE(m->log(), QStringList{u"\u2022 from the install thread"_s});
    }

    void twoLaunchesKeepOnlyTheSecondLaunchsLines() {
        BundleFixture bundle;
        {
            ModelUnderTest first = makeModel(bundle.bundle());
            first->logLine(u"first launch"_s);
        }
        // Creating the second model empties the log the first model wrote, so a launch's file
        // holds only its own lines.
        ModelUnderTest second = makeModel(bundle.bundle());
        second->logLine(u"second launch"_s);
        QCOMPARE(m_home->logMessages(), QStringList{u"second launch"_s});
    }

    void linesFromTwoThreadsNeverInterleave() {
        BundleFixture bundle;
        ModelUnderTest m = makeModel(bundle.bundle());
        constexpr int perThread = 400;
        // Long lines make a torn write show up as a broken entry.
        const QString padding(300, u'x');
        const auto logMany = [&](const QString& who) {
            for (int i = 0; i < perThread; ++i)
                m->logLine(who + u' ' + QString::number(i) + u' ' + padding);
        };
        std::thread background([&] { logMany(u"install"_s); });
        logMany(u"main"_s);
        background.join();

        const QStringList messages = m_home->logMessages();
        QCOMPARE(messages.size(), 2 * perThread);
        int nextMain = 0;
        int nextInstall = 0;
        // Every message must split into exactly three parts with the padding intact, and each
        // thread's counter must rise 0, 1, 2 in turn. Lines from the two threads may alternate,
        // but a torn or reordered write fails: main 5 must directly follow main 4 among the main
        // lines.
        for (const QString& message : messages) {
            const QStringList parts = message.split(u' ');
            QCOMPARE(parts.size(), 3);
            QCOMPARE(parts.at(2), padding);
            int& expected = parts.at(0) == u"main"_s ? nextMain : nextInstall;
            QCOMPARE(parts.at(1).toInt(), expected++);
        }

        // On screen, each thread's lines keep their order.
        m.queues->runPendingMainTasks();
        QCOMPARE(m->log().size(), 2 * perThread);
        nextMain = nextInstall = 0;
        for (const QString& line : m->log()) {
            const QStringList parts = line.split(u' ');
            int& expected = parts.at(0) == u"main"_s ? nextMain : nextInstall;
            QCOMPARE(parts.at(1).toInt(), expected++);
        }
    }

private:
    static QStringList fileLinesWithoutStamps(const QString& path) {
        // Strips the leading bracketed stamp and its space from each line. SkipEmptyParts drops
        // the empty piece after the final line feed.
        static const QRegularExpression stamp(u"^\\[[^\\]]*\\] "_s);
        QStringList lines = QString::fromUtf8(readFile(path)).split(u'\n', Qt::SkipEmptyParts);
        for (QString& line : lines)
            line.remove(stamp);
        return lines;
    }

    std::unique_ptr<TestHome> m_home;
};

QUORVIN_TEST_MAIN(TestLogger)
#include "tst_logger.moc"
