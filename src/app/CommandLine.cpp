/*
 * Turns the program's arguments into one CommandLine and builds the texts printed for --help and
 * --version. parse walks the arguments once and returns at once on help or version. Otherwise it
 * collects commands, folder options and mode options, and checks how they combine only after the
 * loop, so the first failing check in that order becomes the usage error. print writes any of
 * these texts out as UTF-8.
 */
#include "CommandLine.h"

#include "core/InstallerModel.h"
#include "platform/LogFile.h"

using namespace Qt::StringLiterals;

CommandLine CommandLine::parse(const QStringList& arguments) {
    CommandLine result;
    // Sets the action and error on result and hands back a copy, so each failing check below is a
    // single return.
    const auto usageError = [&result](const QString& error) {
        result.action = Action::usageError;
        result.error = error;
        return result;
    };
    // Mode options are matched in any letter case, as the model matches them.
    const QStringList modeOptions{u"--xppython3"_s, u"--tp-only"_s, u"--pi-only"_s};
    // The headless commands, in the order given.
    QStringList commands;
    const QStringList commandOptions{u"--status"_s, u"--install"_s, u"--verify"_s, u"--repair"_s,
                                     u"--uninstall"_s};
    QString unknownOption;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString argument = arguments.at(i);
        const QString lowered = argument.toLower();
        // The program path goes to the model but is never matched as an option.
        if (i == 0) {
            result.modelArguments.append(argument); // the program path
            continue;
        }
        // Returns on the spot, so nothing after it is looked at, not even a folder option without
        // its folder or a second command.
        if (lowered == u"--help"_s || lowered == u"-h"_s) {
            result.action = Action::help;
            return result;
        }
        if (lowered == u"--version"_s) {
            result.action = Action::version;
            return result;
        }
        if (lowered == u"--xplane"_s || lowered == u"--touchportal"_s) {
            // The next argument is the folder, whatever it looks like: a folder
            // name may well begin with a dash.
            if (i + 1 >= arguments.size())
                return usageError(u"%1 needs a folder"_s.arg(argument));
            std::optional<QString>& folder =
                lowered == u"--xplane"_s ? result.xplaneFolder : result.touchPortalFolder;
            // Takes the value and skips past it. Neither the option nor its value reaches
            // modelArguments. Given twice, the later folder wins, and a value such as --help is
            // stored as a folder name.
            folder = arguments.at(++i);
            continue;
        }
        // Commands, mode options, plain words and single-dash options all reach the model; only
        // the folder options are kept out.
        result.modelArguments.append(argument);
        // A later --help, --version or unknown option still wins.
        if (commandOptions.contains(lowered)) {
            // Stored lowered and once each, so --install --INSTALL is one command, and the error
            // below names commands in lower case.
            if (!commands.contains(lowered))
                commands.append(lowered);
            continue;
        }
        if (modeOptions.contains(lowered)) {
            // Earlier rules win, as in the model: XPPython3, then Touch
            // Portal, then the plugin alone.
            const Mode picked = lowered == u"--xppython3"_s ? Mode::xppython3Only
                                : lowered == u"--tp-only"_s ? Mode::tpOnly
                                                            : Mode::piOnly;
            const auto rank = [](Mode mode) {
                return mode == Mode::xppython3Only ? 0 : mode == Mode::tpOnly ? 1 : 2;
            };
            // Keeps the lowest rank seen. For --pi-only --xppython3, the first gives piOnly (all
            // is always replaced), then xppython3Only because rank 0 < 2.
            if (result.optionMode == Mode::all || rank(picked) < rank(result.optionMode))
                result.optionMode = picked;
            continue;
        }
        // Single-dash options and their values belong to Qt (-platform, -style …).
        if (argument.startsWith(u"--"_s) && unknownOption.isNull())
            unknownOption = argument;
    }
    // The window, like the mode rules, passes over what it does not know; a
    // headless command refuses it rather than guess what was meant.
    if (!commands.isEmpty() && !unknownOption.isNull())
        return usageError(u"unknown option %1"_s.arg(unknownOption));
    // Comes after the unknown-option check, so --install --bogus --verify reports --bogus. With
    // three different commands, only the first two are named.
    if (commands.size() > 1)
        return usageError(u"%1 and %2 cannot be combined"_s.arg(commands.at(0), commands.at(1)));
    const QString command = commands.value(0);
    // Refused without a command or with --status, so --xplane DIR alone is a usage error rather
    // than a window.
    if ((command.isEmpty() || command == u"--status"_s) &&
        (result.xplaneFolder || result.touchPortalFolder))
        return usageError(
            u"--xplane and --touchportal go with --install, --verify, --repair or --uninstall"_s);
    if (command == u"--install"_s)
        result.action = Action::install;
    else if (command == u"--status"_s)
        result.action = Action::status;
    else if (command == u"--verify"_s)
        result.action = Action::verify;
    else if (command == u"--repair"_s)
        result.action = Action::repair;
    else if (command == u"--uninstall"_s)
        result.action = Action::uninstall;
    // With no command the action stays openWindow, even when unknown double-dash options were
    // seen.
    return result;
}

QString usageText(const QString& programName) {
    // Both placeholders are filled in one arg call, so a program name containing %2 is not
    // replaced a second time.
    return uR"(Usage: %1 [--xppython3 | --pi-only | --tp-only]
  or:  %1 --status
  or:  %1 --install [--xplane DIR] [--touchportal DIR] [--xppython3 | --pi-only | --tp-only]
  or:  %1 --verify [--xplane DIR] [--touchportal DIR] [--xppython3 | --pi-only | --tp-only]
  or:  %1 --repair [--xplane DIR] [--touchportal DIR] [--xppython3 | --pi-only | --tp-only]
  or:  %1 --uninstall [--xplane DIR] [--touchportal DIR] [--xppython3 | --pi-only | --tp-only]
  or:  %1 --help | --version

Installs the Vantelo add-on for X-Plane 12 and Touch Portal: XPPython3 and the
Vantelo Python plugin into the X-Plane folder, the Vantelo Touch Portal plugin
into the Touch Portal plugins folder.

Without options the installer window opens with all three components ticked.
  --xppython3   tick only XPPython3
  --pi-only     tick only the Vantelo X-Plane plugin
  --tp-only     tick only the Vantelo Touch Portal plugin
  --status      without opening a window: find the folders again as "Rescan"
                does and print what is installed in them
  --install     without opening a window: install the ticked components and
                print what is installed afterwards; exit status 0 on success,
                1 when a step failed (its message is the last line on
                standard error), 2 on a usage error, 128+N when signal N
                (130 for SIGINT, Ctrl-C; 143 for SIGTERM; 129 for SIGHUP, a
                closed terminal) stopped it: the running step finishes, the
                later ones are not started and the log names them
  --verify      without opening a window: compare the installed components
                (all three, or the one a mode option picks) with the bundle,
                file by file; exit status 0 when all are installed and match,
                1 when any is missing or differs, 2 on a usage error, 128+N
                when signal N stopped it after the component in hand
  --repair      without opening a window: verify as --verify does, install
                again every component that is there but differs, and verify
                those again; exit status 0 when all match afterwards, 1 when
                any is missing, still differs or could not be installed (its
                message is the last line on standard error), 2 on a usage
                error
  --uninstall   without opening a window: remove the Vantelo X-Plane plugin
                and the Vantelo Touch Portal plugin, or with --xppython3
                XPPython3 alone; exit status 0 when removed or when nothing
                was installed, 1 on a failure (its message is the last line
                on standard error), 2 on a usage error, 128+N when signal N
                stopped it after the component in hand
  --xplane DIR       with --install, --verify, --repair or --uninstall: the
                     X-Plane folder, remembered as a choice in the window is
  --touchportal DIR  the same for the Touch Portal plugins folder
                Without --xplane or --touchportal, these commands use the
                folders found again as --status finds them.
  --help        show this text
  --version     show the installer's version and the bundled component versions

The installer log is installer.log in %2; while another
Quorvin process writes it, a second one writes installer-2.log beside it.
Starting the window while one is open brings that one to the front.
)"_s.arg(programName, LogFile::folderDescription());
}

QString versionText(const QString& bundlePath) {
    // QUORVIN_VERSION is a string literal joined at compile time; this line is given even when the
    // bundle cannot be read.
    QString text = u"Quorvin " QUORVIN_VERSION "\n"_s;
    const std::optional<BundleVersion> bundled =
        readBundleVersionFile(bundlePath + u"/resources/version.json"_s);
    if (!bundled)
        return text + u"Bundled component versions unavailable: "
                      u"resources/version.json is missing or unreadable\n"_s;
    text += u"XPPython3: "_s + bundled->xplane_plugin + u'\n';
    // U+2011 is a non-breaking hyphen, which keeps X-Plane from splitting across lines.
    text += u"Vantelo X\u2011Plane plugin: "_s + bundled->pi_plugin + u'\n';
    text += u"Vantelo Touch Portal plugin: "_s + bundled->touchportal_plugin + u'\n';
    return text;
}

void print(std::FILE* stream, const QString& text) {
    // The whole text is encoded first and written in one fwrite, so multi-byte characters reach
    // the stream as UTF-8 bytes with no locale conversion.
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    // The flush keeps output on stdout and stderr in the order it was printed, even when a stream
    // is buffered.
    std::fflush(stream);
}
