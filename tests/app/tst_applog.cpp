/*
 * Tests AppLog against hostara_log.txt beside the test program, reading the file back after each
 * call and checking its lines. init removes the file before every test, so each test starts with
 * no log. The tests check several behaviours: the "yyyy-MM-dd HH:mm:ss - message" form, one
 * appended entry per call, and the move of a file grown past 50 MiB to hostara_log.1.txt. They
 * also check that a log that cannot be opened or written is reported as a debug message while
 * later calls carry on.
 */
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

    // Gives an empty list when the file cannot be opened. Otherwise splitting on '\n' leaves an
    // empty string after the last line break, so N entries give N+1 items.
    QStringList logLines() const
    {
        QFile file(logPath());
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n');
    }

private slots:
    // Runs before each test function and before each data row, so no entry from an earlier test is
    // counted.
    void init() { QFile::remove(logPath()); }

    void passing50MiBStartsANewFileAndKeepsOneOlder_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("rotates");
        // Exactly 50 MiB (52,428,800 bytes) stays in place; one byte more must start a new file.
        QTest::newRow("at the limit") << qint64(50) * 1024 * 1024 << false;
        QTest::newRow("past the limit") << qint64(50) * 1024 * 1024 + 1 << true;
    }

    void passing50MiBStartsANewFileAndKeepsOneOlder()
    {
        QFETCH(qint64, size);
        QFETCH(bool, rotates);
        // The older generation gets known text first. After a rotation it holds the full file's
        // size; with no rotation it keeps its 22 bytes.
        const QString older = QCoreApplication::applicationDirPath() + "/hostara_log.1.txt";
        QFile stale(older);
        QVERIFY(stale.open(QIODevice::WriteOnly | QIODevice::Truncate));
        stale.write("the generation before\n");
        stale.close();
        QFile full(logPath());
        QVERIFY(full.open(QIODevice::WriteOnly));
        // resize fills the file to the wanted size with zero bytes, so no content is written.
        QVERIFY(full.resize(size));
        full.close();

        AppLog("[INFO] next");

        if (rotates) {
            QCOMPARE(QFileInfo(older).size(), size);
            // The new file holds only the one entry plus the empty string after its line break.
            QCOMPARE(logLines().size(), 2);
            QVERIFY(logLines().first().endsWith(" - [INFO] next"));
        } else {
            // sizeof counts the terminating null, hence the minus one: 22 bytes.
            QCOMPARE(QFileInfo(older).size(), qint64(sizeof "the generation before\n" - 1));
            QVERIFY(QFileInfo(logPath()).size() > size);
        }
        QFile::remove(older);
        QFile::remove(logPath());
    }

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
            // The stamp is read as local time and may differ from the clock by up to a minute,
            // which allows for a slow run.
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
        // Waits until the clock has left the first entry's second, so the second stamp must follow
        // the clock. The clock reads taken just before and after the call bound that stamp.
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
        // The two embedded breaks give lines of their own with no stamp: the "before" entry, "{",
        // the method line, "}" and the trailing empty string.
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
        // The test fails unless this exact debug message appears.
        QTest::ignoreMessage(QtDebugMsg, "[ERROR] Failed to open log file.");
        AppLog("lost");
        QVERIFY(QDir().rmdir(logPath()));

        AppLog("kept");
        // Only "kept" is in the file: the failed call left nothing behind once the directory was
        // gone.
        QCOMPARE(logLines().size(), 2);
    }

    void reportsAnEntryThatCannotBeWritten()
    {
        // /dev/full opens for appending and refuses every write, as a full disk does.
        QVERIFY(QFile::link("/dev/full", logPath()));
        // Matched by pattern because the system's error text follows the colon.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[ERROR\\] Failed to write log file: .+"));
        AppLog("lost");
        QVERIFY(QFile::remove(logPath()));
    }
};

QTEST_GUILESS_MAIN(TestAppLog)
#include "tst_applog.moc"
