// The application object that also keeps a second copy of the program from running: a new start
// finds the running one through a local socket named after the executable and lets it come forward.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QWidget>

class QLocalServer;

class SingleApplication : public QApplication
{
    Q_OBJECT

public:
    SingleApplication(int &argc, char **argv);

    bool isRunning() const { return running; }
    // The window brought to the front when another start is attempted; not owned.
    void setWindow(QWidget *frontWindow) { window = frontWindow; }

private slots:
    void NewLocalConnection();

private:
    void listen();

    // Guarded: the window may be destroyed before the application object.
    QPointer<QWidget> window;
    QLocalServer *localServer = nullptr;
    QString serverName;
    bool running = false;
};
