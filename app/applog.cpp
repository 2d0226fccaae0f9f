#include "applog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QTextStream>

void AppLog(const QString &message)
{
    // Opened and closed per entry so that every line is on disk even if the process dies next.
    QFile file(QCoreApplication::applicationDirPath() + QStringLiteral("/hostara_log.txt"));
    if (!file.open(QIODevice::Append | QIODevice::Text)) {
        qDebug() << "[ERROR] Failed to open log file.";
        return;
    }
    QTextStream out(&file);
    out << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << " - " << message
        << "\n";
}
