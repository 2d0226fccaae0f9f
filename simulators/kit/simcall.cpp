/*
 * Finds the device files of the library copy holding this code and wraps each export's behaviour.
 * run builds a SimDevice and lets a fault set for the export replace the body. It then appends the
 * call, its arguments and its result to the device's journal.
 */
#include "simcall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include <cstring>
#include <dlfcn.h>

namespace {

// Any address inside this library tells dladdr which loaded file (and so which copy) we are.
const char anchor = 0;

QString libraryDirectory()
{
    Dl_info info;
    // dladdr returns 0 for an address in no loaded object, and the fallback keeps calls working
    // with files in the current directory.
    if (dladdr(&anchor, &info) == 0 || !info.dli_fname) {
        qWarning("simulated device: cannot locate the simulator library, using the current directory");
        return QDir::currentPath();
    }
    return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
}

} // namespace

namespace simkit {

SimDevice thisDevice()
{
    const QString directory = libraryDirectory();
    const QString simDir = qEnvironmentVariable("HOSTARA_SIM_DIR");
    return SimDevice(simDir.isEmpty() ? directory : simDir, QFileInfo(directory).fileName());
}

QString thisDeviceName()
{
    return QFileInfo(libraryDirectory()).fileName();
}

QJsonValue text(const char *buffer, std::size_t maxBytes)
{
    if (!buffer)
        return QJsonValue::Null;
    // Latin-1 maps each byte to one character, so GBK or any other bytes show in the journal
    // without failing.
    return QString::fromLatin1(buffer, static_cast<int>(strnlen(buffer, maxBytes)));
}

QJsonValue output()
{
    return QStringLiteral("<out>");
}

int run(const char *exportName, const QJsonArray &args, const std::function<int(SimDevice &)> &body)
{
    SimDevice device = thisDevice();
    const std::optional<int> fault = device.fault(QString::fromLatin1(exportName));
    // A set fault skips the body, so no state changes and no output is written, and the fault code
    // is journalled as the result.
    const int result = fault ? *fault : body(device);
    device.appendJournal({{"call", QString::fromLatin1(exportName)}, {"args", args}, {"result", result}});
    return result;
}

bool cardPresent(const QJsonObject &state)
{
    return state.value(QStringLiteral("present")).toBool(true);
}

} // namespace simkit
