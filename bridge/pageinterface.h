// What the page reaches of the desktop: the object published on the web channel as "qtClient".
// The channel offers a page every public slot, invokable method, signal and property of the
// object it publishes, so this object carries the page's interface and nothing else; the host
// window behind it keeps its other slots for the program's own connections.
#pragma once

#include <QObject>
#include <QString>

class Hostara;

class PageInterface : public QObject
{
    Q_OBJECT
public:
    // A child of the host window, whose replies it passes on.
    explicit PageInterface(Hostara *host);

    Q_INVOKABLE void receiveMessage(const QString &msg);

signals:
    void sendMessage(const QString &msg);

public slots:
    void onContinuRead();

private:
    Hostara *m_host;
};
