// The identity-card reader chosen in a test program's settings file, as the title bar stores it.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

// An empty key leaves the program without a reader.
inline void chooseReader(const QByteArray &key)
{
    const QString directory = QCoreApplication::applicationDirPath() + QStringLiteral("/localdata");
    QVERIFY(QDir().mkpath(directory));
    QFile settings(directory + QStringLiteral("/setting.ini"));
    QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    settings.write("[idcard]\nbrandKey=test\nbrandName=Test\nverKey=" + key + "\nverName=Test reader\n");
}
