// The published object of the bare WebChannel server: the least a host can do with a request
// (parse it, answer with a small indented reply), so the server measures the protocol alone.
#pragma once

#include <QObject>
#include <QString>

class ParsingReplier : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    Q_INVOKABLE void receiveMessage(const QString &msg);

signals:
    void sendMessage(const QString &msg);
};
