// Build-time tool: writes Qt's own qwebchannel.js client, compiled into QtWebChannel as a
// resource, to the file named on the command line.
#include <QFile>
#include <QWebChannel>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    QWebChannel keepsTheLibraryLinked;
    QFile source(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "qwebchannel.js resource not found\n");
        return 1;
    }
    QFile target(QString::fromLocal8Bit(argv[1]));
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate) || target.write(source.readAll()) < 0) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
