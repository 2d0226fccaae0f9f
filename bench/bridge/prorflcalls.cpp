// Times the pieces of one guest-card request below the bridge, each on its own: the simulated
// encoder's exports in the order the PLDV2025 driver calls them, the library load a request
// repeats, and one diagnostic log line. Set against the bridge benchmark's card scenario, it
// tells the simulator's own share of a request from the driver's and the program's.
//
//   bench_prorfl_calls PLUGIN_DIR [ITERATIONS]
//
// PLUGIN_DIR holds proRFL.dll (build/bin/lock/pld-v2025-prousb-20211115); its state and journal
// go to a temporary HOSTARA_SIM_DIR, as in a benchmark run's copy of the program.
#include "applog.h"
#include "prorflapi.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace {

struct Step
{
    QString name;
    std::function<int()> call;
};

double medianMicros(std::vector<qint64> nanoseconds)
{
    std::sort(nanoseconds.begin(), nanoseconds.end());
    return nanoseconds[nanoseconds.size() / 2] / 1000.0;
}

double p99Micros(std::vector<qint64> nanoseconds)
{
    std::sort(nanoseconds.begin(), nanoseconds.end());
    return nanoseconds[std::min(nanoseconds.size() - 1, nanoseconds.size() * 99 / 100)] / 1000.0;
}

// Runs the steps in order, iterations times, and keeps each step's duration of every iteration;
// a step that fails stops the run, since a failing export is cheaper than a working one.
bool timeSteps(const std::vector<Step> &steps, int iterations, std::map<QString, std::vector<qint64>> &times)
{
    QElapsedTimer timer;
    for (int i = 0; i < iterations; ++i) {
        for (const Step &step : steps) {
            timer.start();
            const int result = step.call();
            times[step.name].push_back(timer.nsecsElapsed());
            if (result != 0) {
                std::fprintf(stderr, "%s returned %d\n", qPrintable(step.name), result);
                return false;
            }
        }
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: bench_prorfl_calls PLUGIN_DIR [ITERATIONS]\n");
        return 2;
    }
    const QString libraryPath = arguments.at(1) + QStringLiteral("/proRFL.dll");
    const int iterations = arguments.size() > 2 ? arguments.at(2).toInt() : 2000;
    if (iterations <= 0) {
        std::fprintf(stderr, "ITERATIONS must be a positive number\n");
        return 2;
    }
    QTemporaryDir simDir;
    if (!simDir.isValid()) {
        std::fprintf(stderr, "cannot create a temporary directory: %s\n", qPrintable(simDir.errorString()));
        return 1;
    }
    qputenv("HOSTARA_SIM_DIR", simDir.path().toLocal8Bit());

    HMODULE library = LoadLibraryA(libraryPath.toLocal8Bit().constData());
    ProRflApi api;
    if (!library || !api.bind(library)) {
        std::fprintf(stderr, "cannot load %s (error %lu)\n", qPrintable(libraryPath),
                     static_cast<unsigned long>(GetLastError()));
        return 1;
    }

    // The driver's arguments for the benchmark's guest card (hotel 2001, lock number 01030312).
    char output[ProRflApi::OutputSize] = {};
    char cardData[ProRflApi::CardDataSize] = {};
    char lockNo[ProRflApi::LockNoOutSize] = {};
    const std::vector<Step> write = {
        {QStringLiteral("initializeUSB"), [&] { return api.initializeUSB(1); }},
        {QStringLiteral("GuestCard"),
         [&] {
             return api.GuestCard(1, 2001, 0, '1', 0, 0, "2405011000", "2405031000", "01030312", output);
         }},
        {QStringLiteral("CloseUSB"), [&] { return api.CloseUSB(1); }},
    };
    const std::vector<Step> read = {
        {QStringLiteral("initializeUSB"), [&] { return api.initializeUSB(1); }},
        {QStringLiteral("ReadCard"), [&] { return api.ReadCard(1, cardData); }},
        {QStringLiteral("GetGuestLockNoByCardDataStr"),
         [&] { return api.GetGuestLockNoByCardDataStr(2001, cardData, lockNo); }},
        {QStringLiteral("Buzzer"), [&] { return api.Buzzer(1, 50); }},
        {QStringLiteral("CloseUSB"), [&] { return api.CloseUSB(1); }},
    };
    // What every request repeats before its first call: the load of the already mapped library
    // and the binding of its ten entry points.
    const std::vector<Step> load = {
        {QStringLiteral("LoadLibraryA+bind+FreeLibrary (library already loaded)"),
         [&] {
             HMODULE again = LoadLibraryA(libraryPath.toLocal8Bit().constData());
             ProRflApi bound;
             const bool ok = again && bound.bind(again);
             if (again)
                 FreeLibrary(again);
             return ok ? 0 : 1;
         }},
    };
    const std::vector<Step> log = {
        {QStringLiteral("AppLog (one line)"),
         [] {
             AppLog(QStringLiteral("[INFO] WriteCard: Card written successfully."));
             return 0;
         }},
    };

    std::map<QString, std::vector<qint64>> writeTimes;
    std::map<QString, std::vector<qint64>> readTimes;
    std::map<QString, std::vector<qint64>> otherTimes;
    bool ok = true;
    for (int round = 0; ok && round < iterations; ++round)
        ok = timeSteps(write, 1, writeTimes) && timeSteps(read, 1, readTimes) &&
             timeSteps(load, 1, otherTimes) && timeSteps(log, 1, otherTimes);
    FreeLibrary(library);
    if (!ok)
        return 1;
    if (lockNo != QByteArray("01030312")) {
        std::fprintf(stderr, "the card read back holds lock number \"%s\", not 01030312\n", lockNo);
        return 1;
    }

    QTextStream out(stdout);
    out.setCodec("UTF-8");
    out << "Simulated proRFL.dll, " << iterations << " write+read pairs, state in a temporary directory\n\n"
        << QStringLiteral("| request | call | p50 µs | p99 µs |\n|---|---|---:|---:|\n");
    const auto table = [&](const char *request, const std::vector<Step> &steps,
                           std::map<QString, std::vector<qint64>> &times, bool withSum) {
        double total = 0;
        for (const Step &step : steps) {
            const double median = medianMicros(times[step.name]);
            total += median;
            out << "| " << request << " | " << step.name << " | " << QString::number(median, 'f', 1) << " | "
                << QString::number(p99Micros(times[step.name]), 'f', 1) << " |\n";
        }
        if (withSum)
            out << "| " << request << " | **sum of medians** | " << QString::number(total, 'f', 1)
                << " | |\n";
    };
    table("writeLockCard", write, writeTimes, true);
    table("readLockCard", read, readTimes, true);
    table("every request", load, otherTimes, false);
    table("every log line", log, otherTimes, false);
    // The log lines were written beside this tool only to be timed.
    QFile::remove(QCoreApplication::applicationDirPath() + QStringLiteral("/hostara_log.txt"));
    return 0;
}
