#pragma once

#include <QString>

#include <optional>

// Where the installer's own files are: the folder that holds the real
// program file, with the bundled resources in "resources/" inside it.
struct AppBundle {
    QString bundlePath; // the folder of the program file, symbolic links resolved
    QString name;       // the file name the program was started under

    // The resources folder, or none when the bundle has none.
    std::optional<QString> resourcesPath() const;

    // The bundle of the running program.
    static AppBundle current();
};
