/*
 * Tests a simulated device that keeps its state, faults and call journal in files named after the
 * device, plus ports held per device, all inside one temporary folder shared by every case. Each
 * case uses device names of its own, so cases never see each other's files. Separate SimDevice
 * objects with the same name share those files, which is how the round trips are checked.
 */
#include "simdevice.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestSimDevice : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void filesAreNamedAfterTheDevice()
    {
        SimDevice device(dir.path(), "pld-v2025-prousb-20211115");
        QCOMPARE(device.statePath(), dir.path() + "/pld-v2025-prousb-20211115.state.json");
        QCOMPARE(device.faultsPath(), dir.path() + "/pld-v2025-prousb-20211115.faults.json");
        QCOMPARE(device.journalPath(), dir.path() + "/pld-v2025-prousb-20211115.journal.jsonl");
    }

    void stateRoundTripsThroughTheFile()
    {
        const QJsonObject state{{"present", true}, {"data", "A5C301"}};
        SimDevice(dir.path(), "a").setState(state);
        // A second object with the same name reads what the first one wrote, while a name never
        // written reads as an empty object.
        QCOMPARE(SimDevice(dir.path(), "a").state(), state);
        QCOMPARE(SimDevice(dir.path(), "b").state(), QJsonObject());
    }

    void faultsAccumulateUntilCleared()
    {
        SimDevice device(dir.path(), "faults");
        QCOMPARE(device.fault("ReadCard"), std::nullopt);
        device.setFault("ReadCard", 4);
        device.setFault("GuestCard", 8);
        // Setting a key again replaces its code, so ReadCard ends as 2 and not 4, and the lookup
        // on the next lines is case-sensitive.
        device.setFault("ReadCard", 2);
        QCOMPARE(device.fault("ReadCard"), std::optional<int>(2));
        QCOMPARE(device.fault("GuestCard"), std::optional<int>(8));
        QCOMPARE(device.fault("readcard"), std::nullopt);
        device.clearFaults();
        QCOMPARE(device.fault("GuestCard"), std::nullopt);
    }

    void journalSkipsDamagedLines()
    {
        SimDevice device(dir.path(), "journal");
        device.appendJournal({{"call", "initializeUSB"}});
        QFile file(device.journalPath());
        QVERIFY(file.open(QIODevice::Append));
        // Between the two good entries this adds a truncated object, an empty line and a JSON
        // array, and calls() must skip all three.
        file.write("{\"call\": \"Rea\n\n[1]\n");
        file.close();
        device.appendJournal({{"call", "CloseUSB"}});

        QCOMPARE(device.calls(), QStringList({"initializeUSB", "CloseUSB"}));
        device.clearJournal();
        QVERIFY(device.journal().isEmpty());
    }

    void resetLeavesABlankDevice()
    {
        // The folder does not exist yet, so the first write has to create it.
        SimDevice device(dir.path() + "/created/on/demand", "reset");
        device.setState({{"present", false}});
        device.setFault("initializeUSB", 1);
        device.appendJournal({{"call", "initializeUSB"}});
        QVERIFY(QFile::exists(device.statePath()));

        device.reset();

        QCOMPARE(device.state(), QJsonObject());
        QCOMPARE(device.fault("initializeUSB"), std::nullopt);
        QVERIFY(device.calls().isEmpty());
        // reset removes the state and journal files instead of leaving them empty.
        QVERIFY(!QFile::exists(device.statePath()) && !QFile::exists(device.journalPath()));
    }

    // A port is held by the process until released, per device; a list of held ports inherited from
    // another process holds nothing here, and a reset device holds nothing.
    void portsAreHeldByTheProcess()
    {
        SimDevice device(dir.path(), "ports");
        SimDevice other(dir.path(), "other ports");
        QVERIFY(device.holdPort("3"));
        QVERIFY(!device.holdPort("3"));
        // A new object with the same name sees the hold, so holds belong to the device name within
        // the process and not to one object.
        QVERIFY(SimDevice(dir.path(), "ports").portHeld("3"));
        // Another device may hold the same port number, because holds are kept per device.
        QVERIFY(other.holdPort("3"));
        QVERIFY(device.holdPort("4"));
        device.releasePort("3");
        QVERIFY(!device.portHeld("3") && device.portHeld("4") && other.portHeld("3"));

        device.reset();
        QVERIFY(!device.portHeld("4") && other.portHeld("3"));

        // Even with the variable listing this device's port 3, the device holds nothing and can
        // take the port. Afterwards the test expects other to no longer report port 3 as held.
        qputenv("HOSTARA_SIM_HELD_PORTS", "1\nports:3");
        QVERIFY(!device.portHeld("3"));
        QVERIFY(device.holdPort("3"));
        QVERIFY(!other.portHeld("3"));
    }
};

QTEST_GUILESS_MAIN(TestSimDevice)
#include "tst_simdevice.moc"
