#include "applog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

class TestAppLog : public QObject
{
    Q_OBJECT

    QString logPath() const { return QCoreApplication::applicationDirPath() + "/hostara_log.txt"; }

    QStringList logLines() const
    {
        QFile file(logPath());
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n');
    }

private slots:
    void init() { QFile::remove(logPath()); }

    void appendsOneTimestampedLinePerCall()
    {
        AppLog("[INFO] first");
        AppLog("[ERROR] second");
        AppLog("");

        const QStringList lines = logLines();
        QCOMPARE(lines.size(), 4); // three entries and the empty text after the last break
        QCOMPARE(lines.last(), QString());
        const QRegularExpression entry("^(\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}) - (.*)$");
        const QStringList messages = {"[INFO] first", "[ERROR] second", ""};
        for (int i = 0; i < messages.size(); ++i) {
            const QRegularExpressionMatch match = entry.match(lines[i]);
            QVERIFY2(match.hasMatch(), qPrintable(lines[i]));
            QCOMPARE(match.captured(2), messages[i]);
            const QDateTime stamp = QDateTime::fromString(match.captured(1), "yyyy-MM-dd HH:mm:ss");
            QVERIFY(qAbs(stamp.secsTo(QDateTime::currentDateTime())) < 60);
        }
    }

    void stampFollowsTheClockIntoTheNextSecond()
    {
        const auto stampOf = [](const QString &line) {
            return QDateTime::fromString(line.left(19), "yyyy-MM-dd HH:mm:ss").toSecsSinceEpoch();
        };
        AppLog("first");
        const qint64 first = stampOf(logLines().first());
        QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentSecsSinceEpoch() > first, 3000);

        const qint64 before = QDateTime::currentSecsSinceEpoch();
        AppLog("second");
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        const qint64 second = stampOf(logLines().at(1));
        QVERIFY2(second >= before && second <= after, qPrintable(logLines().at(1)));
    }

    void keepsEarlierEntriesAndEmbeddedLineBreaks()
    {
        AppLog("before");
        AppLog("{\n    \"method\": \"x\"\n}");

        const QStringList lines = logLines();
        QCOMPARE(lines.size(), 5);
        QVERIFY(lines[0].endsWith(" - before"));
        QVERIFY(lines[1].endsWith(" - {"));
        QCOMPARE(lines[2], QString("    \"method\": \"x\""));
        QCOMPARE(lines[3], QString("}"));
    }

    void writesChineseText()
    {
        AppLog("DLL 文件不存在: x");
        QVERIFY(logLines().first().endsWith(" - DLL 文件不存在: x"));
    }

    void reportsAFileThatCannotBeOpenedAndCarriesOn()
    {
        // A directory in the file's place cannot be opened for appending, even by root.
        QVERIFY(QDir().mkpath(logPath()));
        QTest::ignoreMessage(QtDebugMsg, "[ERROR] Failed to open log file.");
        AppLog("lost");
        QVERIFY(QDir().rmdir(logPath()));

        AppLog("kept");
        QCOMPARE(logLines().size(), 2);
    }

    void reportsAnEntryThatCannotBeWritten()
    {
        // /dev/full opens for appending and refuses every write, as a full disk does.
        QVERIFY(QFile::link("/dev/full", logPath()));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[ERROR\\] Failed to write log file: .+"));
        AppLog("lost");
        QVERIFY(QFile::remove(logPath()));
    }
};

QTEST_GUILESS_MAIN(TestAppLog)
#include "tst_applog.moc"
