/*
 * Reads and writes the device's three control files and names its held ports. State and faults are
 * whole JSON objects replaced through writeObject. The journal is appended line by line and read
 * back whole. Every read goes to disk, so a change made by another process shows on the next call.
 * Ports are held in HeldPorts as "<device>:<port>", which keeps same-named ports of two devices
 * apart and lets reset find this device's ports by prefix.
 */
#include "simdevice.h"

#include "heldports.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtGlobal>

#include <cstdio>

namespace {

QJsonObject readObject(const QString &path)
{
    QFile file(path);
    // A missing file is the normal blank device and gets no warning; only a file that exists but
    // cannot be read or parsed does.
    if (!file.exists())
        return QJsonObject();
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("simulated device: cannot read %s: %s", qPrintable(path), qPrintable(file.errorString()));
        return QJsonObject();
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // An empty file, malformed JSON and a top-level array all end here.
    if (!document.isObject()) {
        qWarning("simulated device: %s holds no JSON object, taken as blank", qPrintable(path));
        return QJsonObject();
    }
    return document.object();
}

// Written whole or not at all, so a reader in another process never sees half a file: a
// temporary file renamed over the old one. A simulated card need not survive a power cut, so
// unlike the program's own files it is not synced to disk, which would dominate every call.
void writeObject(const QString &path, const QJsonObject &object)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The process id in the temporary name keeps two processes writing the same file from sharing
    // one temporary.
    const QString temporary = path + QStringLiteral(".%1.tmp").arg(QCoreApplication::applicationPid());
    QFile file(temporary);
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                         file.write(QJsonDocument(object).toJson()) >= 0 && file.flush();
    file.close();
    // std::rename replaces an existing target. On failure the old file stays as it was and the
    // temporary is removed.
    if (!written ||
        std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        qWarning("simulated device: cannot write %s: %s", qPrintable(path), qPrintable(file.errorString()));
        QFile::remove(temporary);
    }
}

void removeFile(const QString &path)
{
    QFile file(path);
    if (file.exists() && !file.remove())
        qWarning("simulated device: cannot remove %s: %s", qPrintable(path), qPrintable(file.errorString()));
}

} // namespace

SimDevice::SimDevice(const QString &simDir, const QString &device)
    : m_base(simDir + "/" + device), m_device(device)
{
}

QJsonObject SimDevice::state() const
{
    return readObject(statePath());
}

void SimDevice::setState(const QJsonObject &state)
{
    writeObject(statePath(), state);
}

void SimDevice::setFault(const QString &exportName, int code)
{
    // Read, modify, write: other exports' faults are kept, and setting an export again overwrites
    // its code.
    QJsonObject faults = readObject(faultsPath());
    faults.insert(exportName, code);
    writeObject(faultsPath(), faults);
}

void SimDevice::clearFaults()
{
    removeFile(faultsPath());
}

std::optional<int> SimDevice::fault(const QString &exportName) const
{
    const QJsonValue code = readObject(faultsPath()).value(exportName);
    if (code.isUndefined())
        return std::nullopt;
    // JSON numbers are doubles, so 3.0 passes, while 2.5 or the string "3" is ignored rather than
    // truncated or converted.
    if (!code.isDouble() || code.toDouble() != code.toInt()) {
        qWarning("simulated device: fault for %s is not an integer, ignored", qPrintable(exportName));
        return std::nullopt;
    }
    return code.toInt();
}

QList<QJsonObject> SimDevice::journal() const
{
    QList<QJsonObject> entries;
    QFile file(journalPath());
    if (!file.exists())
        return entries;
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("simulated device: cannot read %s: %s", qPrintable(journalPath()),
                 qPrintable(file.errorString()));
        return entries;
    }
    // Each line is parsed on its own, so one broken line costs only that entry.
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (document.isObject())
            entries.append(document.object());
        else if (!line.isEmpty())
            qWarning("simulated device: journal line is no JSON object, skipped: %s", line.constData());
    }
    return entries;
}

QStringList SimDevice::calls() const
{
    QStringList names;
    for (const QJsonObject &entry : journal())
        names.append(entry.value("call").toString());
    return names;
}

void SimDevice::clearJournal()
{
    removeFile(journalPath());
}

// One unbuffered write per line, so lines of processes appending at once never interleave.
void SimDevice::appendJournal(const QJsonObject &entry)
{
    QFile file(journalPath());
    const QIODevice::OpenMode mode = QIODevice::Append | QIODevice::Unbuffered;
    // Opening in append mode creates the file but not its directory. The directory is made only
    // after a failed open, and the open is tried once more.
    if (!file.open(mode) && QDir().mkpath(QFileInfo(journalPath()).absolutePath()))
        file.open(mode);
    const QByteArray line = QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n';
    if (!file.isOpen() || file.write(line) != line.size())
        qWarning("simulated device: cannot write %s: %s", qPrintable(journalPath()),
                 qPrintable(file.errorString()));
}

QString SimDevice::heldPortName(const QString &port) const
{
    return m_device + QLatin1Char(':') + port;
}

bool SimDevice::holdPort(const QString &port)
{
    return HeldPorts::hold(heldPortName(port));
}

void SimDevice::releasePort(const QString &port)
{
    HeldPorts::release(heldPortName(port));
}

bool SimDevice::portHeld(const QString &port) const
{
    return HeldPorts::isHeld(heldPortName(port));
}

void SimDevice::reset()
{
    removeFile(statePath());
    clearFaults();
    clearJournal();
    // heldPortName of an empty port gives the "<device>:" prefix. The list is collected before the
    // loop, so each release rewrites the held list without disturbing the iteration.
    for (const QString &port : HeldPorts::heldWithPrefix(heldPortName(QString())))
        HeldPorts::release(port);
}
