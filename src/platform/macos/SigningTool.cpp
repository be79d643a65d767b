#include "../SigningTool.h"

using namespace Qt::StringLiterals;

// "-" is the ad-hoc identity; --force replaces an existing signature.
std::optional<SigningTool> platformSigningTool() {
    return SigningTool{u"/usr/bin/codesign"_s, {u"--force"_s, u"--sign"_s, u"-"_s}};
}
