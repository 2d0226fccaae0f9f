/*
 * Builds the Chromium argument list from the configured switches in the order they were added:
 * "disable-gpu" becomes "--disable-gpu", and ("--lang", "zh-CN") becomes "--lang=zh-CN".
 */
#include "qcefconfig.h"

#include <QStringList>

QStringList QCefConfig::chromiumArguments() const
{
    QStringList arguments;
    for (const auto &entry : m_switches) {
        QString argument =
            entry.first.startsWith(QLatin1String("--")) ? entry.first : QStringLiteral("--") + entry.first;
        if (!entry.second.isEmpty())
            argument += QLatin1Char('=') + entry.second;
        arguments << argument;
    }
    return arguments;
}
