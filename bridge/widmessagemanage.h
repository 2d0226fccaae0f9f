// The in-process message hub: lets widgets that do not know each other exchange notices.
#pragma once

#include <QObject>
#include <QVariant>

class WidMessageManage : public QObject
{
    Q_OBJECT
public:
    // Type 1, sent by the title bar's update entry, asks the host window for an update check.
    enum MessageType { CheckForUpdates = 1 };

    static WidMessageManage *instance();

public slots:
    void sendMessage(int MessageTypes, QVariant data);

signals:
    void messageReceived(int MessageTypes, QVariant data);
};
