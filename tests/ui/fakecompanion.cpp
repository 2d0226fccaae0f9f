// Stands in for the companion program: records what it was given and answers as told by the
// environment of the test that starts it.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QFile record(QDir::currentPath() + "/companion_seen.txt");
    if (record.open(QIODevice::WriteOnly)) {
        record.write(qgetenv("params") + "\n" + QDir::currentPath().toUtf8() + "\n");
        record.close();
    }
    std::fprintf(stdout, "companion ready\n");
    std::fflush(stdout);
    std::fprintf(stderr, "companion warning\n");
    std::fflush(stderr);
    const int lingerMs = qEnvironmentVariableIntValue("EYE_LINGER_MS");
    if (lingerMs > 0) {
        QThread::msleep(lingerMs);
        std::fprintf(stdout, "companion still here\n");
        std::fflush(stdout);
    }
    return qEnvironmentVariableIntValue("EYE_EXIT_CODE");
}
