#include "CommandLine.h"

#include "core/InstallerModel.h"

using namespace Qt::StringLiterals;

CommandLine CommandLine::parse(const QStringList& arguments) {
    CommandLine result;
    const auto usageError = [&result](const QString& error) {
        result.action = Action::usageError;
        result.error = error;
        return result;
    };
    // Mode options are matched in any letter case, as the model matches them.
    const QStringList modeOptions{u"--xppython3"_s, u"--tp-only"_s, u"--pi-only"_s};
    bool install = false;
    bool status = false;
    QString unknownOption;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString argument = arguments.at(i);
        const QString lowered = argument.toLower();
        if (i == 0) {
            result.modelArguments.append(argument); // the program path
            continue;
        }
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
            folder = arguments.at(++i);
            continue;
        }
        result.modelArguments.append(argument);
        // A later --help, --version or unknown option still wins.
        if (lowered == u"--status"_s) {
            status = true;
            continue;
        }
        if (lowered == u"--install"_s) {
            install = true;
            continue;
        }
        if (modeOptions.contains(lowered))
            continue;
        // Single-dash options and their values belong to Qt (-platform, -style …).
        if (argument.startsWith(u"--"_s) && unknownOption.isNull())
            unknownOption = argument;
    }
    // The window, like the mode rules, passes over what it does not know; a
    // headless command refuses it rather than guess what was meant.
    if ((install || status) && !unknownOption.isNull())
        return usageError(u"unknown option %1"_s.arg(unknownOption));
    if (install && status)
        return usageError(u"--install and --status cannot be combined"_s);
    if (!install && (result.xplaneFolder || result.touchPortalFolder))
        return usageError(u"--xplane and --touchportal go with --install"_s);
    if (install)
        result.action = Action::install;
    else if (status)
        result.action = Action::status;
    return result;
}

QString usageText(const QString& programName) {
    return uR"(Usage: %1 [--xppython3 | --pi-only | --tp-only]
  or:  %1 --status
  or:  %1 --install [--xplane DIR] [--touchportal DIR] [--xppython3 | --pi-only | --tp-only]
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
                (130 for SIGINT, Ctrl-C; 143 for SIGTERM) stopped it: the
                running step finishes, the later ones are not started and
                the log names them
  --xplane DIR       with --install: the X-Plane folder, remembered as a
                     choice in the window is
  --touchportal DIR  with --install: the Touch Portal plugins folder
                Without --xplane or --touchportal, --install uses the folders
                found again as --status finds them.
  --help        show this text
  --version     show the installer's version and the bundled component versions

The installer log is ~/Library/Logs/Quorvin/installer.log; while another
Quorvin process writes it, a second one writes installer-2.log beside it.
Starting the window while one is open brings that one to the front.
)"_s.arg(programName);
}

QString versionText(const QString& bundlePath) {
    QString text = u"Quorvin " QUORVIN_VERSION "\n"_s;
    const std::optional<BundleVersion> bundled =
        readBundleVersionFile(bundlePath + u"/resources/version.json"_s);
    if (!bundled)
        return text + u"Bundled component versions unavailable: "
                      u"resources/version.json is missing or unreadable\n"_s;
    text += u"XPPython3: "_s + bundled->xplane_plugin + u'\n';
    text += u"Vantelo X\u2011Plane plugin: "_s + bundled->pi_plugin + u'\n';
    text += u"Vantelo Touch Portal plugin: "_s + bundled->touchportal_plugin + u'\n';
    return text;
}

void print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}
