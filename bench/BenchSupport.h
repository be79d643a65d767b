#pragma once

#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>

#include <vector>

// Timing helpers shared by the benchmarks.

// The options of the benchmarks that time the installer on a generated tree:
// --files N (its size), --rounds R (how many times each figure is taken),
// --rss-files M (the size of the tree whose peak memory is read; 0 skips
// that run) and --folder DIR (where to work; the temporary folder by default).
struct BenchOptions {
    int files = 10000;
    int rounds = 5;
    int rssFiles = 20000;
    QString folder;
};
// Ends the benchmark with a usage message naming program on a wrong option.
BenchOptions parseBenchOptions(const QStringList& arguments, const char* program);

// Gives the benchmark a home of its own (HOME and the XDG folders), where
// the model logs and keeps its settings. Create it before the application.
class PrivateHome {
public:
    PrivateHome();
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// What one run of an outside program took.
struct ProgramRun {
    int exitStatus = -1; // its exit status; -1 when a signal ended it
    double seconds = 0;  // wall-clock time from the start to its end
    long peakKiB = 0;    // its peak resident memory
};

// Runs command (the program, looked up in PATH, and its arguments) with its
// standard output thrown away, in environment when one is given (else in this
// process's), and waits for it.
ProgramRun runProgram(const QStringList& command, const QStringList& environment = {});

// Runs command and ends the benchmark unless it exits with one of okStatuses;
// returns the seconds it took.
double runChecked(const QStringList& command, const std::vector<int>& okStatuses = {0});

// Writes every dirty page out, so that one timed operation never pays for the
// writes of another.
void flushEverything();

double elapsedSeconds(const QElapsedTimer& timer);

struct Spread {
    double median = 0;
    double low = 0;
    double high = 0;
};
Spread spreadOf(std::vector<double> values);
double median(const std::vector<double>& values);

// Keeps the log's echo on standard output out of the figures while it lives.
class QuietStdout {
public:
    QuietStdout();
    ~QuietStdout();
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int m_saved;
};
