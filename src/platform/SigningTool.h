#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The command that gives a file an ad-hoc code signature: the program and the
// arguments that come before the file's path.
struct SigningTool {
    QString program;
    QStringList arguments;
};

// The system's signing tool, or none where executables need no signature.
std::optional<SigningTool> platformSigningTool();
