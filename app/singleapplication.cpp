#include "singleapplication.h"

#include <QDebug>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

#include <memory>

namespace {
constexpr int connectTimeoutMs = 500;
constexpr int peerWaitMs = 1000;
} // namespace

SingleApplication::SingleApplication(int &argc, char **argv)
    : QApplication(argc, argv), serverName(QFileInfo(QCoreApplication::applicationFilePath()).fileName())
{
    // Connecting is the whole message: the running copy reacts to the connection itself.
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(serverName, QIODevice::ReadWrite);
    if (socket->waitForConnected(connectTimeoutMs)) {
        running = true;
        return;
    }
    listen();
}

void SingleApplication::listen()
{
    localServer = new QLocalServer(this);
    connect(localServer, &QLocalServer::newConnection, this, &SingleApplication::NewLocalConnection);
    if (localServer->listen(serverName))
        return;
    // A copy that was killed leaves its socket behind; nobody answered on it, so take the name over.
    if (localServer->serverError() == QAbstractSocket::AddressInUseError) {
        QLocalServer::removeServer(serverName);
        if (localServer->listen(serverName))
            return;
    }
    // The program still runs, only without the guard: say so where a developer looks.
    qWarning().noquote() << "Single-instance guard: cannot listen on" << serverName << ":"
                         << localServer->errorString();
}

void SingleApplication::NewLocalConnection()
{
    QLocalSocket *socket = localServer->nextPendingConnection();
    if (!socket)
        return;
    // The new start sends nothing; this ends as soon as it has gone away.
    socket->waitForReadyRead(peerWaitMs);
    socket->deleteLater();
    if (window) {
        window->show();
        window->activateWindow();
        window->raise();
    }
}
