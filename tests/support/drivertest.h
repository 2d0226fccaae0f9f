// The bench a driver test stands on: a simulated device whose files live in a folder of the test's
// own, the operator's boxes recorded instead of shown, and a fresh device and log for every case.
#pragma once

#include "driverfactory.h"
#include "logfile.h"
#include "operatormessage.h"
#include "simdevice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QObject>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>
#include <ctime>

namespace DriverTest {

// Dates reach the devices as local time; the desks' zone makes the texts known.
inline void pinDeskTimeZone()
{
    qputenv("TZ", "Asia/Shanghai");
    tzset();
}

// The arguments of the first call of that export in the journal, empty when there was none.
inline QJsonArray argsOf(const SimDevice &device, const QString &call)
{
    for (const QJsonObject &entry : device.journal()) {
        if (entry["call"].toString() == call)
            return entry["args"].toArray();
    }
    return {};
}

// A text a driver handed out for its caller to free, as a string: null for a null pointer.
inline QString takeText(char *text)
{
    if (!text)
        return QString();
    const QString result = QString::fromUtf8(text);
    std::free(text);
    return result;
}

// The same text read as a JSON object: empty for a null pointer.
inline QJsonObject takeJson(char *text)
{
    if (!text)
        return {};
    const QJsonObject json = QJsonDocument::fromJson(text).object();
    std::free(text);
    return json;
}

} // namespace DriverTest

// A test class derives from it; its init() calls resetBench().
class DriverBench : public QObject
{
public:
    // The simulated libraries find the folder through HOSTARA_SIM_DIR.
    explicit DriverBench(const QString &deviceName) : device(simDir.path(), deviceName)
    {
        qputenv("HOSTARA_SIM_DIR", simDir.path().toLocal8Bit());
    }

protected:
    QTemporaryDir simDir;
    SimDevice device;
    OperatorMessage::Recorder boxes;

    QJsonArray argsOf(const QString &call) const { return DriverTest::argsOf(device, call); }

    void resetBench()
    {
        device.reset();
        LogFile::clear();
        boxes.clear();
    }

    // The case showed exactly one box: the drivers' prompt, an information box with that text.
    void expectOneBox(const QString &text) const
    {
        QCOMPARE(boxes.messages().size(), 1);
        QCOMPARE(boxes.messages()[0].kind, OperatorMessage::Kind::Information);
        QCOMPARE(boxes.messages()[0].title, QString("提示"));
        QCOMPARE(boxes.messages()[0].text, text);
    }
};

// For an encoder's tests: the driver is made afresh for every operation, as the bridge makes it.
class LockBench : public DriverBench
{
public:
    LockBench(const QString &model, const QString &deviceName) : DriverBench(deviceName), m_model(model) {}
    explicit LockBench(const QString &model) : LockBench(model, model) {}

protected:
    std::shared_ptr<AbstractLock> driver() const { return LockFactory::instance()->create(m_model); }
    bool write(LockCard card) const { return driver()->WriteCard(&card); }
    // The card as the page gets it; empty when the read fails.
    QJsonObject readCard(LockCard *card) const { return DriverTest::takeJson(driver()->ReadCard(card)); }

    // Runs "read", "write", "clear" or "cancel" on a fresh driver and gives the key of why it
    // failed, or "succeeded".
    QString failureOf(const QString &operation, LockCard card) const
    {
        const std::shared_ptr<AbstractLock> lock = driver();
        bool succeeded = false;
        if (operation == QLatin1String("read"))
            succeeded = !DriverTest::takeText(lock->ReadCard(&card)).isNull();
        else if (operation == QLatin1String("write"))
            succeeded = lock->WriteCard(&card);
        else if (operation == QLatin1String("clear"))
            succeeded = lock->ClearCard(&card);
        else if (operation == QLatin1String("cancel"))
            succeeded = lock->CancelCard(&card);
        else
            qFatal("no such operation: %s", qPrintable(operation));
        return succeeded ? QStringLiteral("succeeded") : lockFailureKey(lock->failure());
    }

private:
    QString m_model;
};
