// A small HTTP/1.1 server on 127.0.0.1 for tests and benchmarks: answers each path with a
// canned answer and records what it received.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QTcpServer>
#include <QUrl>

struct CannedAnswer
{
    int status = 200;
    QByteArray reason = "OK";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int delayMs = 0;
    bool silent = false; // accept the request, never answer
};

struct ReceivedRequest
{
    QByteArray method;
    QByteArray path;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

class HttpTestServer : public QObject
{
    Q_OBJECT
public:
    explicit HttpTestServer(QObject *parent = nullptr);

    bool listen();
    QUrl url(const QString &path) const;
    void answer(const QString &path, const CannedAnswer &answer);

    QList<ReceivedRequest> received;

signals:
    void requestReceived();

private:
    void serve(QTcpSocket *socket);
    void reply(QTcpSocket *socket, const QByteArray &path);

    QTcpServer server;
    QHash<QByteArray, CannedAnswer> answers;
};
