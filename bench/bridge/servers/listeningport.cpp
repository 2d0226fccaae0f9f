/*
 * Picks the port from the command line and starts either kind of server on loopback, printing the
 * port actually bound so a runner can connect even when 0 asked for any free one.
 */
#include "listeningport.h"

#include <QHostAddress>
#include <QStringList>
#include <QTcpServer>
#include <QWebSocketServer>

#include <cstdio>

quint16 requestedPort(const QStringList &arguments)
{
    const int index = arguments.indexOf(QStringLiteral("--port"));
    if (index < 0 || index + 1 >= arguments.size())
        return 0;
    // toUShort yields 0 for text that is not a number or exceeds 65535, so "--port 70000" also
    // means any free port.
    return arguments.at(index + 1).toUShort();
}

namespace {

template <typename Server> bool listenAndAnnounce(Server &server, quint16 port)
{
    if (!server.listen(QHostAddress::LocalHost, port)) {
        std::fprintf(stderr, "cannot listen on port %u: %s\n", unsigned(port),
                     qPrintable(server.errorString()));
        return false;
    }
    std::printf("listening on %u\n", unsigned(server.serverPort()));
    std::fflush(stdout);
    return true;
}

} // namespace

bool listenOnLoopback(QWebSocketServer &server, quint16 port)
{
    return listenAndAnnounce(server, port);
}

bool listenOnLoopback(QTcpServer &server, quint16 port)
{
    return listenAndAnnounce(server, port);
}
