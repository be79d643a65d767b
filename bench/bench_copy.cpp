// Times copyOverwrite() on a tree of 10,000 small files, first into an empty
// place and then over the previous copy, next to `cp -a` (and `rm -rf` before
// it, for the replacing case) on the same tree.
//
//   bench_copy [FOLDER]   (a temporary folder by default)

#include "core/FileOps.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

void buildTree(const QString& root, int folders, int filesPerFolder) {
    // 100 folders of 100 files of 4 KiB make the 10,000 files main reports; a file that cannot be
    // opened is skipped without a message.
    const QByteArray content(4096, 'q');
    for (int d = 0; d < folders; ++d) {
        const QString folder = root + u"/folder%1"_s.arg(d);
        QDir().mkpath(folder);
        for (int f = 0; f < filesPerFolder; ++f) {
            QFile file(folder + u"/file%1.py"_s.arg(f));
            if (file.open(QIODevice::WriteOnly))
                file.write(content);
        }
    }
}

double seconds(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // An optional first argument names the folder to work in. The working folder and everything in
    // it are removed when temporary goes out of scope.
    QTemporaryDir temporary(argc > 1 ? QString::fromLocal8Bit(argv[1]) + u"/bench-XXXXXX"_s
                                     : QDir::tempPath() + u"/bench-XXXXXX"_s);
    if (!temporary.isValid()) {
        std::fprintf(stderr, "cannot create a working folder\n");
        return 1;
    }
    const QString source = temporary.path() + u"/source"_s;
    buildTree(source, 100, 100);

    QElapsedTimer timer;
    timer.start();
    // The copy runs through QProcess, so each reference figure includes starting cp.
    QProcess::execute(u"cp"_s, {u"-a"_s, source, temporary.path() + u"/cp-copy"_s});
    const double cp = seconds(timer);

    // The replacing reference removes the earlier cp copy before copying again, and both steps are
    // timed together.
    timer.restart();
    QProcess::execute(u"rm"_s, {u"-rf"_s, temporary.path() + u"/cp-copy"_s});
    QProcess::execute(u"cp"_s, {u"-a"_s, source, temporary.path() + u"/cp-copy"_s});
    const double cpReplace = seconds(timer);

    timer.restart();
    copyOverwrite(source, temporary.path() + u"/copy"_s);
    const double fresh = seconds(timer);

    timer.restart();
    // This second call targets the folder the first one filled, so it times overwriting an
    // existing copy.
    copyOverwrite(source, temporary.path() + u"/copy"_s);
    const double replace = seconds(timer);

    std::printf("10,000 files of 4 KiB\n");
    std::printf("  cp -a                         %7.3f s\n", cp);
    std::printf("  rm -rf, then cp -a            %7.3f s\n", cpReplace);
    std::printf("  copyOverwrite, fresh          %7.3f s\n", fresh);
    std::printf("  copyOverwrite, replacing      %7.3f s\n", replace);
    return 0;
}
