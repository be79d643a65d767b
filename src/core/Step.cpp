/*
 * Converts between the wizard's steps and their raw values and gives each step its display title.
 */
#include "Step.h"

using namespace Qt::StringLiterals;

std::optional<Step> stepFromRawValue(int rawValue) {
    // done is the last step, so 0 to 6 are the only values accepted.
    if (rawValue < 0 || rawValue > static_cast<int>(Step::done))
        return std::nullopt;
    return static_cast<Step>(rawValue);
}

QList<Step> allSteps() {
    return {Step::welcome,   Step::choosePaths, Step::review, Step::installXPPython,
            Step::installPI, Step::installTP,   Step::done};
}

int rawValue(Step step) {
    return static_cast<int>(step);
}

QString stepTitle(Step step) {
    switch (step) {
    case Step::welcome:
        return u"Welcome"_s;
    case Step::choosePaths:
        return u"Locations"_s;
    case Step::review:
        return u"Review"_s;
    case Step::installXPPython:
        return u"Install X\u2011Plane Plugin XPPython3"_s;
    case Step::installPI:
        return u"Install X\u2011Plane Plugin Vantelo"_s;
    case Step::installTP:
        return u"Install Touch Portal Plugin"_s;
    case Step::done:
        return u"Done"_s;
    }
    // Reached only by a value cast from outside the enumerators, which gets an empty title.
    return {};
}
