// Start-up plumbing shared by the comparison servers: which port to listen on, and telling the
// runner which one was taken.
#pragma once

#include <QStringList>

class QTcpServer;
class QWebSocketServer;

// "--port N" from the command line; 0 (any free port) when absent or unreadable.
quint16 requestedPort(const QStringList &arguments);

// Listens on loopback and prints "listening on PORT" for the runner; false (with a message on
// standard error) when the port cannot be had.
bool listenOnLoopback(QWebSocketServer &server, quint16 port);
bool listenOnLoopback(QTcpServer &server, quint16 port);
