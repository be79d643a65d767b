/*
 * Tests for the installer model that makeModel builds from the support fixtures. They cover the
 * step enumeration, the mode chosen from the arguments and the program name, the step lists
 * derived from the three install flags, next/back navigation and the changed signal. Before each
 * test function and each data row, init makes a fresh TestHome and BundleFixture, and cleanup
 * destroys them, so no model or file carries over between rows. Each data-driven test pairs a
 * _data function that adds rows with a test function that reads them back through QFETCH, in the
 * same column order.
 */
#include "TestSupport.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

using Flags = QList<bool>; // doInstallXPPython, doInstallPI, doInstallTP

class TestModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test function and every data row, so each model starts from an empty home
    // and a bundle that already holds its version file.
    void init() {
        m_home = std::make_unique<TestHome>();
        m_bundle = std::make_unique<BundleFixture>();
        m_bundle->writeVersionJson();
    }
    // Destroys the fixtures in the reverse of their creation order, the bundle before the home.
    void cleanup() {
        m_bundle.reset();
        m_home.reset();
    }

    // The seven steps form a closed range: the raw value of each step equals its index in
    // allSteps, and stepFromRawValue inverts rawValue only inside 0 to 6.
    void stepsHaveRawValuesAndTitles() {
        const QList<Step> steps = allSteps();
        QCOMPARE(steps.size(), 7);
        // The titles sit in the same order as allSteps, and the check below pairs them by index;
        // two of them use U+2011, a non-breaking hyphen.
        const QStringList titles{u"Welcome"_s,
                                 u"Locations"_s,
                                 u"Review"_s,
                                 u"Install X\u2011Plane Plugin XPPython3"_s,
                                 u"Install X\u2011Plane Plugin Vantelo"_s,
                                 u"Install Touch Portal Plugin"_s,
                                 u"Done"_s};
        // Checks three ways per step: the raw value, the round trip from that value back to the
        // step, and the title.
        for (int raw = 0; raw < 7; ++raw) {
            QCOMPARE(rawValue(steps.at(raw)), raw);
            QCOMPARE(stepFromRawValue(raw), std::optional<Step>(steps.at(raw)));
            QCOMPARE(stepTitle(steps.at(raw)), titles.at(raw));
        }
        // The values one below and one above the range give no step, rather than being clamped to
        // the nearest one.
        QCOMPARE(stepFromRawValue(-1), std::nullopt);
        QCOMPARE(stepFromRawValue(7), std::nullopt);
    }

    void freshModelHasInitialState() {
        // Content written before the model exists is what lets the checks below show that creating
        // the model empties the file, rather than only leaving it in place.
        writeFile(m_home->logFile(), "an entry of an earlier launch\n");
        // No arguments are passed here, which is why the mode read below is all and every other
        // field shows its default.
        ModelUnderTest m = makeModel(m_bundle->bundle());
        QCOMPARE(m->currentStep(), Step::welcome);
        QVERIFY(!m->isBusy());
        QCOMPARE(m->error(), std::nullopt);
        QCOMPARE(m->overallProgress(), 0.0);
        QVERIFY(m->stageLabel().isEmpty());
        QVERIFY(m->log().isEmpty());
        QCOMPARE(m->mode(), Mode::all);
        QCOMPARE(m->xplanePath(), std::nullopt);
        QCOMPARE(m->touchPortalPlugins(), std::nullopt);
        QVERIFY(!m->xplaneDetected());
        QVERIFY(!m->tpDetected());
        QVERIFY(!m->piPresent());
        QCOMPARE(m->installedXPPythonVersion(), std::nullopt);
        QCOMPARE(m->installedPI_Version(), std::nullopt);
        QCOMPARE(m->installedTP_Version(), std::nullopt);
        // bundleVersion is already filled when the model is created, while the three installed
        // versions above stay empty.
        QCOMPARE(m->bundleVersion(), (BundleVersion{u"4.3.0"_s, u"1.2.0"_s, u"1.1.0"_s}));

        // Creation empties installer.log, logs nothing and queues nothing.
        QVERIFY(QFileInfo::exists(m_home->logFile()));
        QCOMPARE(readFile(m_home->logFile()), QByteArray());
        // m.queues is the queue object makeModel hands back beside the model; a count of zero
        // shows that construction leaves no work waiting.
        QCOMPARE(m.queues->pendingMainTasks(), std::size_t(0));
    }

    // Together the rows fix a precedence that holds whichever source triggers a mode, option or
    // program name: xppython3Only beats tpOnly, which beats piOnly. For example, "--pi-only
    // --tp-only" gives tpOnly.
    void modeComesFromArgumentsAndName_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("name");
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<Flags>("flags");

        // Each mode maps to one flag set: all three flags for all, and exactly one flag for each
        // single-component mode. Columns follow the Flags order.
        const Flags all{true, true, true};
        const Flags xpOnly{true, false, false};
        const Flags piOnly{false, true, false};
        const Flags tpOnly{false, false, true};
        const QString plain = u"quorvin"_s;

        QTest::newRow("no options") << QStringList{} << plain << Mode::all << all;
        QTest::newRow("--xppython3")
            << QStringList{u"--xppython3"_s} << plain << Mode::xppython3Only << xpOnly;
        QTest::newRow("--tp-only")
            << QStringList{u"--tp-only"_s} << plain << Mode::tpOnly << tpOnly;
        QTest::newRow("--pi-only")
            << QStringList{u"--pi-only"_s} << plain << Mode::piOnly << piOnly;
        QTest::newRow("--PI-ONLY in capitals")
            << QStringList{u"--PI-ONLY"_s} << plain << Mode::piOnly << piOnly;
        // Option order does not matter: --xppython3 wins even when it comes second.
        QTest::newRow("--tp-only and --xppython3") << QStringList{u"--tp-only"_s, u"--xppython3"_s}
                                                   << plain << Mode::xppython3Only << xpOnly;
        QTest::newRow("--pi-only and --tp-only")
            << QStringList{u"--pi-only"_s, u"--tp-only"_s} << plain << Mode::tpOnly << tpOnly;
        // A mode taken from the name can beat one taken from an option, as long as it ranks
        // higher.
        QTest::newRow("name with Touch Portal beats --pi-only")
            << QStringList{u"--pi-only"_s} << u"Vantelo Touch Portal Installer"_s << Mode::tpOnly
            << tpOnly;
        QTest::newRow("--tp-only beats name with vantelo plugin")
            << QStringList{u"--tp-only"_s} << u"Vantelo Plugin Installer"_s << Mode::tpOnly
            << tpOnly;
        QTest::newRow("name with XPPython3 in any case")
            << QStringList{} << u"Install xpPYTHON3 Now"_s << Mode::xppython3Only << xpOnly;
        QTest::newRow("name with XPPython3 beats --tp-only")
            << QStringList{u"--tp-only"_s} << u"XPPython3 Installer"_s << Mode::xppython3Only
            << xpOnly;
        QTest::newRow("name with vantelo plugin")
            << QStringList{} << u"Vantelo Plugin Installer"_s << Mode::piOnly << piOnly;
        // An option counts only as a whole argument; an appended value, a single dash or a prefix
        // leaves the mode at all.
        QTest::newRow("value appended to the option")
            << QStringList{u"--xppython3=yes"_s} << plain << Mode::all << all;
        QTest::newRow("single dash") << QStringList{u"-xppython3"_s} << plain << Mode::all << all;
        QTest::newRow("option inside a longer argument")
            << QStringList{u"x--tp-only"_s} << plain << Mode::all << all;
        // The name has to contain the phrase with its space; the joined spelling matches nothing,
        // so the mode stays all.
        QTest::newRow("touch portal without the space")
            << QStringList{} << u"TouchPortal Installer"_s << Mode::all << all;
    }

    void modeComesFromArgumentsAndName() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, name);
        QFETCH(Mode, mode);
        QFETCH(Flags, flags);

        // The name reaches the model twice, through the bundle and as the last segment of the
        // program path, which is the first entry of the list.
        ModelUnderTest m =
            makeModel(m_bundle->bundle(name), QStringList{u"/usr/bin/"_s + name} + arguments);
        QCOMPARE(m->mode(), mode);
        // The three flags must agree with the mode, so a mode without its matching flags fails
        // here.
        QCOMPARE((Flags{m->doInstallXPPython(), m->doInstallPI(), m->doInstallTP()}), flags);
    }

    void programPathTakesPartInArgumentRules() {
        // The program path is an argument like any other: only a whole match counts.
        ModelUnderTest m = makeModel(m_bundle->bundle(), {u"--PI-only"_s});
        // The only entry, in the place where the program path usually goes, is the option itself,
        // and its mixed case still counts.
        QCOMPARE(m->mode(), Mode::piOnly);
    }

    // Install steps always keep the fixed order shown, with turned-off components left out.
    void stepListsFollowTheFlags_data() {
        QTest::addColumn<Flags>("flags");
        QTest::addColumn<QList<Step>>("installSteps");

        QTest::newRow("all") << Flags{true, true, true}
                             << QList<Step>{Step::installXPPython, Step::installPI,
                                            Step::installTP};
        QTest::newRow("xppython3")
            << Flags{true, false, false} << QList<Step>{Step::installXPPython};
        QTest::newRow("plugin") << Flags{false, true, false} << QList<Step>{Step::installPI};
        QTest::newRow("touch portal") << Flags{false, false, true} << QList<Step>{Step::installTP};
        QTest::newRow("xppython3 and touch portal")
            << Flags{true, false, true} << QList<Step>{Step::installXPPython, Step::installTP};
        // With no component chosen, the install list is empty.
        QTest::newRow("none") << Flags{false, false, false} << QList<Step>{};
    }

    // The flags are set after construction, which overrides whatever the default mode chose.
    void stepListsFollowTheFlags() {
        QFETCH(Flags, flags);
        QFETCH(QList<Step>, installSteps);

        ModelUnderTest m = makeModel(m_bundle->bundle());
        m->setDoInstallXPPython(flags.at(0));
        m->setDoInstallPI(flags.at(1));
        m->setDoInstallTP(flags.at(2));
        QCOMPARE(m->installSteps(), installSteps);
        // The sidebar is the three leading steps, then the install steps, then done, so it holds 4
        // plus the number of enabled flags; {true, false, true} gives 6 entries.
        const QList<Step> expected = QList<Step>{Step::welcome, Step::choosePaths, Step::review} +
                                     installSteps + QList<Step>{Step::done};
        QCOMPARE(m->sidebarSteps(), expected);
    }

    // next moves to the following sidebar entry and back to the previous one. Both stop at the
    // ends, and a step missing from the sidebar stays where it is.
    void navigation_data() {
        QTest::addColumn<Flags>("flags");
        QTest::addColumn<Step>("from");
        QTest::addColumn<Step>("afterNext");
        QTest::addColumn<Step>("afterBack");

        const Flags all{true, true, true};
        const Flags none{false, false, false};
        const Flags piAndTp{false, true, true};

        // back from welcome stays on welcome, the lower end of the sidebar.
        QTest::newRow("welcome") << all << Step::welcome << Step::choosePaths << Step::welcome;
        QTest::newRow("locations") << all << Step::choosePaths << Step::review << Step::welcome;
        QTest::newRow("review, all")
            << all << Step::review << Step::installXPPython << Step::choosePaths;
        // With nothing to install, review and done are neighbours in both directions.
        QTest::newRow("review, none") << none << Step::review << Step::done << Step::choosePaths;
        QTest::newRow("review, plugin first")
            << piAndTp << Step::review << Step::installPI << Step::choosePaths;
        QTest::newRow("first install step")
            << all << Step::installXPPython << Step::installPI << Step::review;
        QTest::newRow("middle install step")
            << all << Step::installPI << Step::installTP << Step::installXPPython;
        QTest::newRow("last install step")
            << all << Step::installTP << Step::done << Step::installPI;
        // next from done stays on done, the upper end of the sidebar.
        QTest::newRow("done, all") << all << Step::done << Step::done << Step::installTP;
        QTest::newRow("done, none") << none << Step::done << Step::done << Step::review;
        // installXPPython is turned off, so it is absent from the sidebar and neither direction
        // moves away from it.
        QTest::newRow("install step turned off")
            << piAndTp << Step::installXPPython << Step::installXPPython << Step::installXPPython;
    }

    // Each row starts both moves from the same step, so next and back are checked one at a time
    // from "from".
    void navigation() {
        QFETCH(Flags, flags);
        QFETCH(Step, from);
        QFETCH(Step, afterNext);
        QFETCH(Step, afterBack);

        ModelUnderTest m = makeModel(m_bundle->bundle());
        m->setDoInstallXPPython(flags.at(0));
        m->setDoInstallPI(flags.at(1));
        m->setDoInstallTP(flags.at(2));

        // setCurrentStep accepts any step, even one the sidebar lacks, which is what the last data
        // row relies on.
        m->setCurrentStep(from);
        m->next();
        QCOMPARE(m->currentStep(), afterNext);

        m->setCurrentStep(from);
        m->back();
        QCOMPARE(m->currentStep(), afterBack);
    }

    // A move that stays on the same step still emits changed once with Field::currentStep, but a
    // step outside the sidebar emits nothing.
    void navigationNotifiesAlsoWhenTheStepStays() {
        ModelUnderTest m = makeModel(m_bundle->bundle());
        QSignalSpy spy(m.model.get(), &InstallerModel::changed);

        // spy.at(0).at(0) below is the first argument of the first emission.
        m->back(); // at welcome
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).value<InstallerModel::Field>(),
                 InstallerModel::Field::currentStep);

        // The spy is cleared after the setter, because setters emit as well.
        m->setCurrentStep(Step::done);
        spy.clear();
        m->next();
        QCOMPARE(spy.size(), 1);
        QCOMPARE(m->currentStep(), Step::done);

        // A step outside the sidebar moves nowhere and notifies nobody.
        m->setCurrentStep(Step::installPI);
        // Turning the component off removes installPI from the sidebar while the current step
        // remains on it.
        m->setDoInstallPI(false);
        spy.clear();
        m->next();
        m->back();
        QCOMPARE(spy.size(), 0);
    }

    // Each of the 17 setters emits changed exactly once with its own Field, in call order.
    // Comparing the whole list proves there are no extra or missing emissions.
    void everyPublishedAssignmentNotifies() {
        ModelUnderTest m = makeModel(m_bundle->bundle());
        QSignalSpy spy(m.model.get(), &InstallerModel::changed);
        using F = InstallerModel::Field;

        // Equal values included: every assignment tells the window to redraw.
        m->setIsBusy(false);
        m->setError(std::nullopt);
        m->setOverallProgress(0.0);
        m->setStageLabel(QString());
        m->setLog({});
        m->setDoInstallXPPython(true);
        m->setDoInstallPI(true);
        m->setDoInstallTP(true);
        m->setXplanePath(std::nullopt);
        m->setTouchPortalPlugins(std::nullopt);
        m->setXplaneDetected(false);
        m->setTpDetected(false);
        m->setPiPresent(false);
        m->setInstalledXPPythonVersion(std::nullopt);
        m->setInstalledPI_Version(std::nullopt);
        m->setInstalledTP_Version(std::nullopt);
        m->setCurrentStep(Step::welcome);

        // Collects only the first argument of each emission, the Field.
        QList<F> fields;
        for (const QList<QVariant>& emission : spy)
            fields.append(emission.at(0).value<F>());
        QCOMPARE(fields,
                 (QList<F>{F::isBusy, F::error, F::overallProgress, F::stageLabel, F::log,
                           F::doInstallXPPython, F::doInstallPI, F::doInstallTP, F::xplanePath,
                           F::touchPortalPlugins, F::xplaneDetected, F::tpDetected, F::piPresent,
                           F::installedXPPythonVersion, F::installedPI_Version,
                           F::installedTP_Version, F::currentStep}));
    }

    // The --tp-only mode gives 5 entries: three leading steps, installTP and done.
    void togglingAComponentChangesTheSidebarAtOnce() {
        ModelUnderTest m = makeModel(m_bundle->bundle(), {u"quorvin"_s, u"--tp-only"_s});
        QCOMPARE(m->sidebarSteps().size(), 5);
        // Enabling a component updates the sidebar with no further call: installPI appears at
        // once, ahead of installTP.
        m->setDoInstallPI(true);
        QCOMPARE(m->sidebarSteps(), (QList<Step>{Step::welcome, Step::choosePaths, Step::review,
                                                 Step::installPI, Step::installTP, Step::done}));
    }

private:
    // The fixtures are held through unique_ptr so that init and cleanup can create and destroy
    // them for each test.
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<BundleFixture> m_bundle;
};

// The test class is declared in this source file, so its moc output is included below rather than
// generated from a header.
QUORVIN_TEST_MAIN(TestModel)
#include "tst_model.moc"
