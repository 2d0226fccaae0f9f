// Measures what the log masker costs per mebibyte of page or server text, for the texts most
// requests are (no credential name anywhere: one scan) and for texts full of credentials, beside
// a baseline of one vectorised search through the same text.
#include "logmask.h"

#include <QElapsedTimer>
#include <QString>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

constexpr int Rounds = 30;
constexpr int MiB = 1024 * 1024;

QTextStream out(stdout);

QString repeatedTo(const QString &unit, int size)
{
    return unit.repeated(size / unit.size() + 1).left(size);
}

// Keeps the results alive, so that no call is optimised away.
qsizetype sink = 0;

// The fastest of the rounds, in microseconds per mebibyte of text: on a busy machine the others
// measure the machine.
double microsecondsPerMiB(const QString &text, const std::function<qsizetype(const QString &)> &run)
{
    std::vector<double> samples;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        sink += run(text);
        samples.push_back(timer.nsecsElapsed() / 1000.0 * MiB / text.size());
    }
    std::sort(samples.begin(), samples.end());
    return samples.front();
}

} // namespace

int main()
{
    const int size = 4 * MiB;
    const QString json = repeatedTo(
        QStringLiteral(R"({"roomNo":"0101","guest":"张三","floors":[1,2,3],"checkin_time":1733990400},)"),
        size);
    const QString form =
        repeatedTo(QStringLiteral("roomNo=0101&guest=%E5%BC%A0&floor=3&checkin_time=1733990400&"), size);
    const QString jsonWithCredentials = repeatedTo(
        QStringLiteral(R"({"roomNo":"0101","access_token":"t0k3n","X-Api-Key":"k3y","pin":"1234"},)"), size);
    const QString formWithCredentials = repeatedTo(
        QStringLiteral("grant_type=password&username=li&password=p%40ss&client_secret=s3c&"), size);

    struct Case
    {
        const char *name;
        const QString &text;
    };
    const Case cases[] = {{"JSON without credentials", json},
                          {"form without credentials", form},
                          {"JSON, three credentials per 90 characters", jsonWithCredentials},
                          {"form, two credentials per 90 characters", formWithCredentials}};
    for (const Case &c : cases) {
        const double baseline =
            microsecondsPerMiB(c.text, [](const QString &text) { return text.indexOf(QChar(0x2603)); });
        const double masked =
            microsecondsPerMiB(c.text, [](const QString &text) { return maskCredentials(text).size(); });
        out << QString("%1: %2 us per MiB (a search for one character: %3 us)\n")
                   .arg(QLatin1String(c.name), -42)
                   .arg(masked, 0, 'f', 0)
                   .arg(baseline, 0, 'f', 0);
    }
    return sink == 0 ? 1 : 0;
}
