/*
 * Builds the fixture trees the benchmarks time: a bundle whose resources hold version.json and a
 * generated XPPython3 tree, optionally with the other items of a real resources folder.
 * generateXPPython3 fills one noise buffer, then splits the file count between two platform
 * folders and writes each file from a slice of that buffer. Every folder it makes and every file
 * it writes gets the same extended attribute through makeFolder and writeMarkedFile. Any failure
 * goes through die, which prints to standard error and exits with status 1.
 */
#include "GeneratedBundle.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/xattr.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int filesPerFolder = 20;
constexpr int foldersPerGroup = 10;
// A fixed attribute name and value; a failed setxattr ends the benchmark.
const char* const markName = "user.com.apple.quarantine";
const char* const markValue = "0081;65f1c2a0;Safari;";

void mark(const QByteArray& path) {
    if (::setxattr(path.constData(), markName, markValue, std::strlen(markValue), 0) != 0)
        die("cannot mark", QFile::decodeName(path));
}

void makeFolder(const QString& path) {
    if (!QDir().mkpath(path))
        die("cannot create", path);
    // mkpath may create parent folders as well; only the last one gets the mark.
    mark(QFile::encodeName(path));
}

void writeMarkedFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    // A short write counts as a failure, as does a failed open.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        die("cannot write", path);
    file.close();
    mark(QFile::encodeName(path));
}

} // namespace

void die(const char* what, const QString& detail) {
    std::fprintf(stderr, "benchmark: %s %s\n", what, qPrintable(detail));
    std::exit(1);
}

// Half of the files below each platform folder, in python3.12/lib/groupG/packageP/.
void generateXPPython3(const QString& root, int files) {
    QByteArray noise(24 * 1024, Qt::Uninitialized);
    // Fills 24 KiB with pseudo-random bytes from a fixed seed, so every run writes identical
    // content.
    std::uint32_t state = 2463534242u;
    for (char& byte : noise) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state);
    }
    makeFolder(root);
    writeMarkedFile(root + u"/README.txt"_s, "XPPython3 stand-in for benchmarks\n");
    const QStringList platforms{u"mac_x64"_s, u"mac_arm64"_s};
    int written = 0;
    for (qsizetype p = 0; p < platforms.size(); ++p) {
        const QString platform = root + u'/' + platforms.at(p);
        makeFolder(platform);
        writeMarkedFile(platform + u"/XPPython3.xpl"_s, noise.left(16 * 1024));
        // The last platform takes the remainder: with 7 files, mac_x64 gets 3 and mac_arm64 gets
        // 4.
        const int share = p + 1 == platforms.size() ? files - written : files / 2;
        const QString lib = platform + u"/python3.12/lib"_s;
        makeFolder(platform + u"/python3.12"_s);
        makeFolder(lib);
        for (int i = 0; i < share; ++i) {
            // There are twenty files to a package and ten packages to a group: i = 205 lands in
            // folder 10, which is group1/package0/module5.py.
            const int folder = i / filesPerFolder;
            const QString group = lib + u"/group%1"_s.arg(folder / foldersPerGroup);
            const QString package = group + u"/package%1"_s.arg(folder % foldersPerGroup);
            // Each group and package folder is created just before its first file.
            if (i % (filesPerFolder * foldersPerGroup) == 0)
                makeFolder(group);
            if (i % filesPerFolder == 0)
                makeFolder(package);
            // Sizes run from 1 to 23 KiB. For example, written = 1 gives 7919 % 23 = 7, so 8 KiB,
            // read from offset 131. The largest offset, 1023, plus 23 KiB still ends inside the 24
            // KiB of noise.
            const int size = 1024 * (1 + (written * 7919) % 23);
            writeMarkedFile(package + u"/module%1.py"_s.arg(i % filesPerFolder),
                            noise.mid((written * 131) % 1024, size));
            ++written;
        }
    }
}

void generateBundle(const QString& bundle, int files, const QString& otherResources) {
    const QString resources = bundle + u"/resources"_s;
    if (!QDir().mkpath(resources + u"/xppython3"_s))
        die("cannot create", resources);
    if (!otherResources.isEmpty()) {
        for (const QString& name :
             QDir(otherResources).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            // The xppython3 item of otherResources is skipped, so the generated tree is the only
            // XPPython3 in the bundle.
            if (name != u"xppython3"_s &&
                QProcess::execute(u"cp"_s, {u"-a"_s, otherResources + u'/' + name, resources}) != 0)
                die("cannot copy", otherResources + u'/' + name);
        }
    }
    QFile version(resources + u"/version.json"_s);
    if (!version.open(QIODevice::WriteOnly))
        die("cannot write", version.fileName());
    version.write("{\"xplane_plugin\": \"4.3.0\", \"pi_plugin\": \"1.2.0\", "
                  "\"touchportal_plugin\": \"1.1.0\"}");
    version.close();
    generateXPPython3(resources + u"/xppython3/XPPython3"_s, files);
}
