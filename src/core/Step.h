#pragma once

#include <QList>
#include <QString>

#include <optional>

// The wizard's steps, in the order the sidebar lists them.
enum class Step : int {
    welcome = 0,
    choosePaths = 1,
    review = 2,
    installXPPython = 3,
    installPI = 4,
    installTP = 5,
    done = 6,
};

// Gives the step with that raw value, or none outside 0 to 6.
std::optional<Step> stepFromRawValue(int rawValue);

// All seven steps in raw-value order.
QList<Step> allSteps();

int rawValue(Step step);

// Display text of a step, as the sidebar, the stage label and the log show it.
QString stepTitle(Step step);

// Which components the installer offers ticked when it starts.
enum class Mode {
    all,
    xppython3Only,
    piOnly,
    tpOnly,
};
