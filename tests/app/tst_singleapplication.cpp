#include "singleapplication.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <cstdio>
#include <memory>

namespace {

// How a copy of this program behaves when the tests start it as a child.
const char probeVariable[] = "HOSTARA_GUARD_PROBE";
const char probeExit[] = "exit"; // report whether another copy was found, and end
const char probeStay[] = "stay"; // end if another copy was found, otherwise keep running

// Counts the z-order changes that raising a window sends it.
class RaiseCounter : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ZOrderChange)
            ++count;
        return false;
    }
};

} // namespace

class TestSingleApplication : public QObject
{
    Q_OBJECT

    QTemporaryDir copies;

    SingleApplication *application() const { return static_cast<SingleApplication *>(qApp); }

    static QProcessEnvironment probeEnvironment(const char *mode)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(probeVariable, mode);
        return environment;
    }

    // Runs a start of `program` that only looks for a running copy; returns its exit code.
    static int probeExitCode(const QString &program)
    {
        QProcess probe;
        probe.setProcessEnvironment(probeEnvironment(probeExit));
        QElapsedTimer clock;
        clock.start();
        probe.start(program, QStringList());
        if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit)
            return -1;
        qInfo("%s ended after %lld ms", qPrintable(QFileInfo(program).fileName()), clock.elapsed());
        return probe.exitCode();
    }

    // Starts a copy that stays up as the first instance of its name, once it is listening.
    static std::unique_ptr<QProcess> startStayingCopy(const QString &program)
    {
        auto copy = std::make_unique<QProcess>();
        copy->setProcessEnvironment(probeEnvironment(probeStay));
        copy->start(program, QStringList());
        if (!copy->waitForReadyRead(10000) || copy->readLine().trimmed() != "ready")
            return nullptr;
        return copy;
    }

    QString copyOfThisProgram(const QString &fileName) const
    {
        const QString path = copies.filePath(fileName);
        QFile::remove(path);
        return QFile::copy(QCoreApplication::applicationFilePath(), path) ? path : QString();
    }

private slots:
    void secondStartBringsTheWindowForward_data()
    {
        QTest::addColumn<bool>("hidden");
        QTest::newRow("behind another window") << false;
        QTest::newRow("hidden in the tray") << true;
    }

    void secondStartBringsTheWindowForward()
    {
        QFETCH(bool, hidden);
        QWidget window;
        window.setWindowTitle("running copy");
        QWidget other;
        other.setWindowTitle("another window");
        application()->setWindow(&window);
        if (!hidden)
            window.show();
        other.show();
        other.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &other);
        RaiseCounter raises;
        window.installEventFilter(&raises);

        QCOMPARE(probeExitCode(QCoreApplication::applicationFilePath()), 0);

        QTRY_VERIFY(window.isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), &window);
        QTRY_VERIFY(raises.count > 0);
    }

    void windowDestroyedBeforeASecondStartIsLeftAlone()
    {
        auto gone = std::make_unique<QWidget>();
        application()->setWindow(gone.get());
        gone.reset();
        QCOMPARE(probeExitCode(QCoreApplication::applicationFilePath()), 0);

        // Connections are served in order: once the next window comes forward, the first
        // connection has been handled without touching the destroyed one.
        QWidget next;
        application()->setWindow(&next);
        QCOMPARE(probeExitCode(QCoreApplication::applicationFilePath()), 0);
        QTRY_VERIFY(next.isVisible());
    }

    void copyUnderAnotherNameRunsIndependently()
    {
        const QString copy = copyOfThisProgram("hostara-second-desk");
        QVERIFY(!copy.isEmpty());

        QCOMPARE(probeExitCode(copy), 1);

        // The copy guards its own name: a second start of it finds it, and leaves us alone.
        const std::unique_ptr<QProcess> running = startStayingCopy(copy);
        QVERIFY(running);
        QCOMPARE(probeExitCode(copy), 0);
        running->terminate();
        QVERIFY(running->waitForFinished());
    }

    void socketLeftByAKilledCopyIsTakenOver()
    {
        const QString copy = copyOfThisProgram("hostara-killed-desk");
        QVERIFY(!copy.isEmpty());
        const std::unique_ptr<QProcess> killed = startStayingCopy(copy);
        QVERIFY(killed);
        killed->kill();
        QVERIFY(killed->waitForFinished());
        const QString socketFile = QDir::tempPath() + "/hostara-killed-desk";
        QVERIFY2(QFile::exists(socketFile), "a killed copy leaves its socket file behind");
        QCOMPARE(probeExitCode(copy), 1); // nobody answers on the stale name

        const std::unique_ptr<QProcess> restarted = startStayingCopy(copy);
        QVERIFY(restarted);
        QCOMPARE(probeExitCode(copy), 0);
        restarted->terminate();
        QVERIFY(restarted->waitForFinished());
    }
};

int main(int argc, char *argv[])
{
    const QByteArray probe = qgetenv(probeVariable);
    // The socket names live in the temporary directory; a private one keeps parallel runs of
    // this test (other checkouts, other builds) from finding each other. Children inherit it.
    std::unique_ptr<QTemporaryDir> socketDirectory;
    if (probe.isEmpty()) {
        socketDirectory = std::make_unique<QTemporaryDir>();
        qputenv("TMPDIR", socketDirectory->path().toLocal8Bit());
    }

    SingleApplication application(argc, argv);
    if (probe == probeExit)
        return application.isRunning() ? 0 : 1;
    if (application.isRunning())
        return probe == probeStay ? 0 : 2;
    if (probe == probeStay) {
        QWidget window;
        application.setWindow(&window);
        std::puts("ready");
        std::fflush(stdout);
        return application.exec();
    }

    TestSingleApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleapplication.moc"
