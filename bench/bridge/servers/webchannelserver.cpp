// A bare QWebChannel server: the program's transport and channel, publishing an object that only
// parses and replies. What the program costs beyond this is its own work.
#include "channelserver.h"
#include "listeningport.h"
#include "parsingreplier.h"
#include "terminationsignals.h"
#include "websocketchannel.h"

#include <QCoreApplication>
#include <QWebSocketServer>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    quitOnTerminationSignals();

    QWebSocketServer server(QStringLiteral("QWebChannel Server"), QWebSocketServer::NonSecureMode);
    ChannelServer port(&server);
    if (!listenOnLoopback(port, requestedPort(app.arguments())))
        return 1;
    WebSocketChannel channel(&server);
    ParsingReplier replier;
    channel.registerObject(QStringLiteral("qtClient"), &replier);
    const int result = app.exec();
    channel.deregisterObject(&replier);
    return result;
}
