// The three controls every simulated device offers, kept in files so that the simulated library,
// the tests and a developer's shell see the same device:
//   <simDir>/<device>.state.json     the card on the device (a JSON object)
//   <simDir>/<device>.faults.json    {"exportName": code, ...}: exports that return that code
//   <simDir>/<device>.journal.jsonl  one {"call", "args", "result"} object per call
// A missing or unreadable file reads as a blank device. The ports the device has open are not
// files: they belong to the process (HeldPorts).
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class SimDevice
{
public:
    SimDevice(const QString &simDir, const QString &device); // device = plug-in folder name

    QJsonObject state() const;
    void setState(const QJsonObject &state);

    void setFault(const QString &exportName, int code);
    void clearFaults();
    std::optional<int> fault(const QString &exportName) const;

    QList<QJsonObject> journal() const;
    QStringList calls() const; // export names in call order
    void clearJournal();
    void appendJournal(const QJsonObject &entry);

    // A port of this device opened by this process, until closed or the process ends; false
    // when the process holds it already.
    bool holdPort(const QString &port);
    void releasePort(const QString &port);
    bool portHeld(const QString &port) const;

    void reset(); // blank device: no state, no faults, empty journal, no port held

    QString statePath() const { return m_base + ".state.json"; }
    QString faultsPath() const { return m_base + ".faults.json"; }
    QString journalPath() const { return m_base + ".journal.jsonl"; }

private:
    QString heldPortName(const QString &port) const;

    QString m_base;
    QString m_device;
};
