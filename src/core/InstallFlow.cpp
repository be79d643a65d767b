/*
 * Runs the chosen install steps one after another. runInstallFlow takes the list from the current
 * flags, and run chains the steps: it posts each step's work to the background queue, and that
 * work posts its result back to the main queue, where the next step is started. Screen state
 * (current step, busy, error, progress, label) is set inside main-queue tasks. A failure, a stop
 * request or the last step ends the run through endInstallRun, which clears both flags and emits
 * installEnded. Exceptions from an installer become a message in tryInstallStep, so none leaves
 * the background task.
 */
#include "InstallerError.h"
#include "InstallerModel.h"

using namespace Qt::StringLiterals;

namespace {

// The message a failed step shows: the installer's own text, never a raw dump.
QString failureMessage(const std::exception& error) {
    // An InstallerError gives its own QString message; for any other exception, what() is read as
    // UTF-8.
    if (const auto* installerError = dynamic_cast<const InstallerError*>(&error))
        return installerError->message();
    return QString::fromUtf8(error.what());
}

} // namespace

void InstallerModel::runInstallFlow() {
    setError(std::nullopt);
    setOverallProgress(0.0);
    setStageLabel(QString());
    logLine(u"Starting installation\u2026"_s);

    // The flags are read afresh at every start, so a retry follows the review page.
    const QList<Step> steps = installSteps();
    // With no step chosen, m_installing stays false and installEnded is not emitted.
    if (steps.isEmpty())
        return;
    m_installing = true;
    m_stopRequested = false;
    run(steps, 0);
}

QString InstallerModel::notInstalledLine(const QList<Step>& steps) {
    QStringList titles;
    for (const Step step : steps)
        titles.append(stepTitle(step));
    return u"\u26A0\uFE0F Installation stopped; not installed: "_s + titles.join(u", "_s);
}

bool InstallerModel::stopAfterCurrentStep() {
    // The stop takes effect only between steps: the running step finishes, and its completion task
    // then checks the flag.
    if (!m_installing)
        return false;
    m_stopRequested = true;
    return true;
}

void InstallerModel::endInstallRun() {
    m_installing = false;
    m_stopRequested = false;
    Q_EMIT installEnded();
}

void InstallerModel::run(const QList<Step>& steps, qsizetype index) {
    if (index >= steps.size()) {
        // Installed states are refreshed before the done page is posted.
        refreshInstalledStates();
        m_queues->postMain([this] {
            setCurrentStep(Step::done);
            endInstallRun();
        });
        return;
    }

    const Step step = steps.at(index);
    const qsizetype count = steps.size();
    m_queues->postMain([this, step, index, count] {
        setCurrentStep(step);
        setIsBusy(true);
        setError(std::nullopt);
        setStageLabel(stepTitle(step));
        // Progress is the share of steps finished before this one: index 1 of 3 shows 0.333.
        // Nothing here sets it to 1.0.
        setOverallProgress(static_cast<double>(index) / static_cast<double>(count));
    });
    // Queued after the step-start task, so everything the installer posts
    // reaches the screen after it.
    m_queues->postBackground([this, steps, index, step] {
        // The folders are read as this step starts, not when the run began.
        const std::optional<QString> failure = tryInstallStep(step, chosenFolders());
        if (!failure) {
            m_queues->postMain([this, steps, index, step] {
                logLine(stepCompletedLine(step));
                setIsBusy(false);
                const QList<Step> rest = steps.mid(index + 1);
                // A stop asked for during the last step has nothing left to skip, so the run still
                // goes on to the done page.
                if (m_stopRequested && !rest.isEmpty()) {
                    logLine(notInstalledLine(rest));
                    endInstallRun();
                    return;
                }
                run(steps, index + 1);
            });
        } else {
            // The run ends on the failed step and the later steps are not run. The error stays
            // shown until the next start or step clears it.
            m_queues->postMain([this, step, message = *failure] {
                setIsBusy(false);
                setError(message);
                logLine(stepFailedLine(step, message));
                endInstallRun();
            });
        }
    });
}

QString InstallerModel::stepCompletedLine(Step step) {
    return u"\u2022 "_s + stepTitle(step) + u" completed"_s;
}

QString InstallerModel::stepFailedLine(Step step, const QString& message) {
    return u"\u274C "_s + stepTitle(step) + u" failed: "_s + message;
}

std::optional<QString> InstallerModel::tryInstallStep(Step step, const ComponentFolders& folders) {
    try {
        performInstallStep(step, folders);
    } catch (const std::exception& error) {
        return failureMessage(error);
    } catch (...) {
        return u"Unexpected error"_s;
    }
    return std::nullopt;
}

void InstallerModel::performInstallStep(Step step) {
    performInstallStep(step, chosenFolders());
}

void InstallerModel::performInstallStep(Step step, const ComponentFolders& folders) {
    switch (step) {
    case Step::installXPPython:
        installXPPython3(folders.xplane);
        break;
    case Step::installPI:
        installXPlanePI(folders.xplane);
        break;
    case Step::installTP:
        installTPPlugin(folders.touchPortal);
        break;
    case Step::welcome:
    case Step::choosePaths:
    case Step::review:
    case Step::done:
        break; // no installer: counts as done at once
    }
}
