/*
 * Checks how the model handles version.json: the bundle's copy is read once at creation into
 * bundleVersion(), where missing keys read "?" and any non-string value, non-object or unparsable
 * text gives no version, all without logging. bundleVersionFileURL() and writeVersionJSON() throw
 * InstallerError 90 while the bundle has no version.json; writeVersionJSON() otherwise replaces
 * whatever stands at the target with a byte copy. readVersionKey() returns a key's text or
 * nothing, warning in the log only when the file exists but cannot be read or parsed. init() and
 * cleanup() give each test row a fresh home and bundle fixture.
 */
#include "TestSupport.h"

#include "core/InstallerError.h"

#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;

using OptionalText = std::optional<QString>;
// Registered so the data tables can carry optional columns through addColumn and QFETCH.
Q_DECLARE_METATYPE(OptionalText)
Q_DECLARE_METATYPE(std::optional<BundleVersion>)

class TestVersionFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        m_home = std::make_unique<TestHome>();
        m_bundle = std::make_unique<BundleFixture>();
    }
    void cleanup() {
        // Torn down in the reverse order of init().
        m_bundle.reset();
        m_home.reset();
    }

    void bundleVersionIsLoadedAtCreation_data() {
        QTest::addColumn<QByteArray>("content"); // empty: no version.json at all
        QTest::addColumn<std::optional<BundleVersion>>("expected");

        QTest::newRow("three versions")
            << BundleFixture::defaultVersionJson()
            << std::optional(BundleVersion{u"4.3.0"_s, u"1.2.0"_s, u"1.1.0"_s});
        // An object with no known keys still counts as a version, every field "?".
        QTest::newRow("empty object")
            << QByteArray("{}") << std::optional(BundleVersion{u"?"_s, u"?"_s, u"?"_s});
        // A missing key reads "?" and a string key the model does not use is ignored.
        QTest::newRow("one key and an unread extra")
            << QByteArray("{\"pi_plugin\": \"2.0\", \"notes\": \"beta\"}")
            << std::optional(BundleVersion{u"?"_s, u"2.0"_s, u"?"_s});
        // One non-string value rejects the whole file, even under a key that is never read.
        QTest::newRow("a number among strings")
            << QByteArray("{\"xplane_plugin\": \"1\", \"pi_plugin\": \"2\", "
                          "\"touchportal_plugin\": \"3\", \"build\": 7}")
            << std::optional<BundleVersion>();
        QTest::newRow("version as a number")
            << QByteArray("{\"xplane_plugin\": 4.3}") << std::optional<BundleVersion>();
        QTest::newRow("null value")
            << QByteArray("{\"pi_plugin\": null}") << std::optional<BundleVersion>();
        QTest::newRow("array") << QByteArray("[\"4.3.0\"]") << std::optional<BundleVersion>();
        QTest::newRow("broken JSON")
            << QByteArray("{\"xplane_plugin\": ") << std::optional<BundleVersion>();
        // Empty content means the file is never written; see the test below.
        QTest::newRow("missing file") << QByteArray() << std::optional<BundleVersion>();
    }

    void bundleVersionIsLoadedAtCreation() {
        QFETCH(QByteArray, content);
        QFETCH(std::optional<BundleVersion>, expected);
        if (!content.isEmpty())
            m_bundle->writeVersionJson(content);

        ModelUnderTest m = makeModel(m_bundle->bundle());
        QCOMPARE(m->bundleVersion(), expected);
        // Silent in every case.
        QCOMPARE(m.queues->pendingMainTasks(), std::size_t(0));
        QCOMPARE(readFile(m_home->logFile()), QByteArray());
    }

    void bundleVersionFileURLFailsWithoutResources() {
        ModelUnderTest m = makeModel(m_bundle->bundle());
        try {
            // The fixture's resources hold no version.json until writeVersionJson() is called.
            m->bundleVersionFileURL();
            QFAIL("no error thrown");
        } catch (const InstallerError& error) {
            QCOMPARE(error.domain(), u"Installer"_s);
            QCOMPARE(error.code(), 90);
            QCOMPARE(error.message(), u"Bundle version.json missing"_s);
            // what() carries the same text as message().
            QCOMPARE(QString::fromUtf8(error.what()), u"Bundle version.json missing"_s);
        }

        QDir(m_bundle->resourcesPath()).removeRecursively();
        // Removing the whole resources folder gives the same error.
        QVERIFY_THROWS_EXCEPTION(InstallerError, m->bundleVersionFileURL());

        m_bundle->writeVersionJson();
        // The model was created before the file was written, so the path is looked up at each
        // call, not at creation.
        QCOMPARE(m->bundleVersionFileURL(), m_bundle->resourcesPath() + u"/version.json"_s);
    }

    void writeVersionJSONCopiesTheResourceByteForByte_data() {
        QTest::addColumn<QString>("existing"); // what the folder holds as version.json
        QTest::newRow("nothing") << QString();
        QTest::newRow("an older file") << u"file"_s;
        QTest::newRow("a folder") << u"folder"_s;
        QTest::newRow("a link") << u"link"_s;
    }

    void writeVersionJSONCopiesTheResourceByteForByte() {
        QFETCH(QString, existing);
        // Unusual spacing and a non-ASCII extra: a copy, not a rewrite.
        const QByteArray resource = "{ \"xplane_plugin\":\"9.9\",\n  \"note\": \"caf\xc3\xa9\" }\n";
        m_bundle->writeVersionJson(resource);
        ModelUnderTest m = makeModel(m_bundle->bundle());

        QTemporaryDir target;
        const QString file = target.path() + u"/version.json"_s;
        const QString outside = target.path() + u"/outside.json"_s;
        if (existing == u"file"_s)
            writeFile(file, "{\"xplane_plugin\": \"1.0\"}");
        else if (existing == u"folder"_s)
            writeFile(file + u"/inner.txt"_s, "x");
        else if (existing == u"link"_s) {
            writeFile(outside, "keep me");
            QVERIFY(QFile::link(outside, file));
        }

        m->writeVersionJSON(target.path());
        // In the link case the link itself is replaced; the file is not written through it.
        QVERIFY(QFileInfo(file).isFile() && !QFileInfo(file).isSymLink());
        QCOMPARE(readFile(file), resource);
        if (existing == u"link"_s)
            QCOMPARE(readFile(outside), QByteArray("keep me"));
        // Nothing else is left behind in the folder.
        const QStringList entries =
            QDir(target.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // outside.json is the test's own link target; anything more would be left behind by the
        // write.
        const QStringList expected = existing == u"link"_s
                                         ? QStringList{u"outside.json"_s, u"version.json"_s}
                                         : QStringList{u"version.json"_s};
        QCOMPARE(entries, expected);
    }

    void writeVersionJSONWithoutResourceFailsBeforeTouchingTheFolder() {
        ModelUnderTest m = makeModel(m_bundle->bundle());
        QTemporaryDir target;
        const QByteArray old = "{\"pi_plugin\": \"1.0\"}";
        writeFile(target.path() + u"/version.json"_s, old);
        try {
            m->writeVersionJSON(target.path());
            QFAIL("no error thrown");
        } catch (const InstallerError& error) {
            QCOMPARE(error.code(), 90);
            QCOMPARE(error.message(), u"Bundle version.json missing"_s);
        }
        // The missing resource is found before the target is touched, so the old file keeps its
        // bytes.
        QCOMPARE(readFile(target.path() + u"/version.json"_s), old);
    }

    void writeVersionJSONIntoAMissingFolderFailsClearly() {
        m_bundle->writeVersionJson();
        ModelUnderTest m = makeModel(m_bundle->bundle());
        QTemporaryDir target;
        const QString missing = target.path() + u"/not-there"_s;
        try {
            m->writeVersionJSON(missing);
            QFAIL("no error thrown");
        } catch (const InstallerError& error) {
            // The message names the folder as shown() presents paths.
            QVERIFY2(error.message().contains(shown(missing)), error.what());
        }
        // The missing folder is not created on the way to failing.
        QVERIFY(!QFileInfo::exists(missing));
    }

    void readVersionKey_data() {
        QTest::addColumn<QByteArray>("content"); // empty: no version.json
        QTest::addColumn<QString>("key");
        QTest::addColumn<OptionalText>("expected");
        QTest::addColumn<bool>("warns");

        const QByteArray full = BundleFixture::defaultVersionJson();
        QTest::newRow("present") << full << u"pi_plugin"_s << OptionalText(u"1.2.0"_s) << false;
        QTest::newRow("other key")
            << full << u"touchportal_plugin"_s << OptionalText(u"1.1.0"_s) << false;
        QTest::newRow("key missing")
            << QByteArray("{}") << u"pi_plugin"_s << OptionalText() << false;
        QTest::newRow("no file") << QByteArray() << u"pi_plugin"_s << OptionalText() << false;
        QTest::newRow("array") << QByteArray("[\"1.2.0\"]") << u"pi_plugin"_s << OptionalText()
                               << false;
        // Valid JSON with a non-string value gives no result but, unlike text that does not parse,
        // no warning.
        QTest::newRow("non-string value elsewhere")
            << QByteArray("{\"pi_plugin\": \"1.2.0\", \"build\": 3}") << u"pi_plugin"_s
            << OptionalText() << false;
        QTest::newRow("broken JSON")
            << QByteArray("{\"pi_plugin\": \"1.2") << u"pi_plugin"_s << OptionalText() << true;
        QTest::newRow("plain text")
            << QByteArray("1.2.0") << u"pi_plugin"_s << OptionalText() << true;
        // A single space is non-empty, so the file is written, yet it holds no JSON and warns.
        QTest::newRow("empty file") << QByteArray(" ") << u"pi_plugin"_s << OptionalText() << true;
    }

    void readVersionKey() {
        QFETCH(QByteArray, content);
        QFETCH(QString, key);
        QFETCH(OptionalText, expected);
        QFETCH(bool, warns);

        ModelUnderTest m = makeModel(m_bundle->bundle());
        // A folder name with a placeholder-like part must reach the log unchanged.
        QTemporaryDir base;
        const QString folder = base.path() + u"/Plugins %1 %2"_s;
        QDir().mkpath(folder);
        if (!content.isEmpty())
            writeFile(folder + u"/version.json"_s, content);

        QCOMPARE(m->readVersionKey(key, folder), expected);
        // The warning reaches the log through the main queue, so pending tasks must run before it
        // is checked.
        m.queues->runPendingMainTasks();
        if (!warns) {
            QVERIFY(m->log().isEmpty());
            return;
        }
        QCOMPARE(m->log().size(), 1);
        const QString prefix =
            u"\u26A0\uFE0F Failed reading version.json at "_s + shown(folder) + u": "_s;
        QVERIFY2(m->log().first().startsWith(prefix), qPrintable(m->log().first()));
        // Something follows the prefix: the reason for the failure.
        QVERIFY(m->log().first().size() > prefix.size());
        // The same line also goes to the log file in the test's home.
        QCOMPARE(m_home->logMessages(), m->log());
    }

    void readVersionKeyWarnsWhenTheFileCannotBeRead() {
        ModelUnderTest m = makeModel(m_bundle->bundle());
        QTemporaryDir folder;
        // A folder named version.json exists but cannot be read as a file.
        QDir().mkpath(folder.path() + u"/version.json"_s);
        // A folder in place of the file gives no value and, unlike valid JSON of the wrong shape,
        // one warning.
        QCOMPARE(m->readVersionKey(u"pi_plugin"_s, folder.path()), std::nullopt);
        m.queues->runPendingMainTasks();
        QCOMPARE(m->log().size(), 1);
        QVERIFY(m->log().first().startsWith(u"\u26A0\uFE0F Failed reading version.json at "_s));
    }

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<BundleFixture> m_bundle;
};

QUORVIN_TEST_MAIN(TestVersionFiles)
#include "tst_versionfiles.moc"
