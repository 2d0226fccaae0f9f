/*
 * Checks CardAuditTrail, which appends JSON entries one per line under localdata and reads the
 * newest back first. Each test starts with a fresh temporary folder and empty LogFile messages, so
 * warnings can be counted exactly. The tests cover the line format, recovery from a line cut
 * short, rotation into one older generation at RotationSize, shortening of long texts, reading
 * backwards across blocks, and how write and read failures are reported.
 */
#include "cardaudittrail.h"
#include "logfile.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QJsonObject entry(int n)
{
    // QJsonObject keeps its keys sorted, so the written line reads method, n, roomNo. numbers()
    // uses n to recover the order.
    return {{"method", "writeLockCard"}, {"roomNo", QString::number(n)}, {"n", n}};
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file gives empty bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Inside this void helper, a failed check ends the helper and records the failure on the
    // running test.
    QCOMPARE(file.write(bytes), bytes.size());
}

QList<int> numbers(const QJsonArray &entries)
{
    QList<int> result;
    for (const QJsonValue &value : entries)
        result << value.toObject().value("n").toInt();
    return result;
}

QStringList warnings()
{
    // Only lines marked [WARNING] are counted.
    return LogFile::messages().filter(QRegularExpression("^\\[WARNING\\] "));
}

} // namespace

class TestCardAuditTrail : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    QString path;

private slots:
    void init()
    {
        // Clears the collected messages so that warnings() sees only this test's output.
        LogFile::clear();
        dir = std::make_unique<QTemporaryDir>();
        // localdata is not created here. In tests that don't prepare it, the trail must create it
        // on the first append.
        path = dir->filePath("localdata/card-audit.jsonl");
    }

    void theTrailLivesBesideTheSettings()
    {
        QCOMPARE(CardAuditTrail::defaultPath(),
                 QCoreApplication::applicationDirPath() + "/localdata/card-audit.jsonl");
        // The older generation has .1 inserted before the extension.
        QCOMPARE(CardAuditTrail(path).olderPath(), dir->filePath("localdata/card-audit.1.jsonl"));
    }

    void entriesAreAppendedOneLineEachAndReadNewestFirst()
    {
        const CardAuditTrail trail(path);
        for (int n = 1; n <= 3; ++n)
            trail.append(entry(n));

        QCOMPARE(contents(path), QByteArray(R"({"method":"writeLockCard","n":1,"roomNo":"1"})"
                                            "\n"
                                            R"({"method":"writeLockCard","n":2,"roomNo":"2"})"
                                            "\n"
                                            R"({"method":"writeLockCard","n":3,"roomNo":"3"})"
                                            "\n"));
        // latest returns at most the requested number of entries, newest first.
        QCOMPARE(numbers(trail.latest(50)), (QList<int>{3, 2, 1}));
        QCOMPARE(numbers(trail.latest(2)), (QList<int>{3, 2}));
        QVERIFY(warnings().isEmpty());
    }

    // A crash in the middle of a line leaves it cut short: the next entry starts on a line of its
    // own, the cut line stays as it is, and readers pass over it.
    void aLineCutShortIsLeftAndTheNextEntryStartsAfreshLine()
    {
        QVERIFY(QDir().mkpath(dir->filePath("localdata")));
        // The second line has no end and no newline, as a crash mid-write would leave it.
        write(path, "{\"n\":1}\n{\"n\":2,\"roo");
        const CardAuditTrail trail(path);

        // The first append ends the cut line with a newline before writing and warns once. The
        // second append adds no warning.
        trail.append(entry(3));
        trail.append(entry(4));

        QCOMPARE(contents(path), QByteArray("{\"n\":1}\n{\"n\":2,\"roo\n"
                                            R"({"method":"writeLockCard","n":3,"roomNo":"3"})"
                                            "\n"
                                            R"({"method":"writeLockCard","n":4,"roomNo":"4"})"
                                            "\n"));
        QCOMPARE(warnings().size(), 1);
        QVERIFY2(warnings().first().startsWith("[WARNING] CardAuditTrail: The last line of "),
                 qPrintable(warnings().first()));
        // The cut line is not valid JSON and is skipped, so 2 is missing.
        QCOMPARE(numbers(trail.latest(50)), (QList<int>{4, 3, 1}));
    }

    // A line that would take the file past 10 MiB starts a new one, so neither generation ever
    // holds more and the two together stay under 20 MiB.
    void atTenMebibytesTheFileBecomesTheOneOlderGeneration()
    {
        QVERIFY(QDir().mkpath(dir->filePath("localdata")));
        const CardAuditTrail trail(path);
        // The file is resized to size − 1 bytes and a newline is appended. This makes the file
        // exactly size bytes and keeps its last line complete.
        const auto fillTo = [this](qint64 size) {
            QFile full(path);
            QVERIFY(full.resize(size - 1));
            QVERIFY(full.open(QIODevice::Append) && full.write("\n") == 1);
        };
        // Each line counts 45 characters plus the newline, for example
        // {"method":"writeLockCard","n":1,"roomNo":"1"}.
        const qint64 lineSize = 46; // of entry(n) for n < 10
        // The older generation is seeded so that the test can show when a rotation replaces it.
        write(trail.olderPath(), "{\"n\":0}\n");
        trail.append(entry(1));
        fillTo(CardAuditTrail::RotationSize - lineSize);

        // RotationSize − 46 + 46 = RotationSize. A line landing exactly on the limit stays in the
        // current file.
        trail.append(entry(2)); // fits exactly
        QCOMPARE(QFileInfo(path).size(), CardAuditTrail::RotationSize);
        QCOMPARE(contents(trail.olderPath()), QByteArray("{\"n\":0}\n"));
        // Any further line would pass the limit, so the full file replaces {"n":0} as the older
        // generation and entry 3 starts a new file.
        trail.append(entry(3));

        QCOMPARE(QFileInfo(trail.olderPath()).size(), CardAuditTrail::RotationSize);
        QCOMPARE(contents(path), QByteArray(R"({"method":"writeLockCard","n":3,"roomNo":"3"})"
                                            "\n"));
        // The newest entries span both generations; the one before the older generation is gone.
        QCOMPARE(numbers(trail.latest(50)), (QList<int>{3, 2, 1}));

        // Filled to RotationSize − 45, adding the 46-byte line would reach RotationSize + 1. The
        // file rotates even though the older generation ends up one line short of the limit.
        fillTo(CardAuditTrail::RotationSize - lineSize + 1); // one byte short of room
        trail.append(entry(4));
        QCOMPARE(QFileInfo(trail.olderPath()).size(), CardAuditTrail::RotationSize - lineSize + 1);
        QCOMPARE(contents(path), QByteArray(R"({"method":"writeLockCard","n":4,"roomNo":"4"})"
                                            "\n"));
    }

    // However long the texts a page sends, each line stays short enough for the reader, which
    // passes over nothing the trail wrote.
    void everyTextIsCutSoThatNoLineIsPassedOver()
    {
        const CardAuditTrail trail(path);
        const QString emoji = QString::fromUtf8("\xF0\x9F\x94\x91"); // two UTF-16 units
        const QString atTheLimit = QString("r").repeated(CardAuditTrail::MaxTextLength);
        trail.append(entry(1));
        // The texts are 200 KiB long, have a two-unit character just past 126 letters, consist of
        // control characters, or sit exactly at MaxTextLength.
        trail.append({{"requestId", QString("x").repeated(200 * 1024)},
                      {"roomNo", QString("a").repeated(126) + emoji + "tail"},
                      {"lockNo", QString(QChar(1)).repeated(5000)},
                      {"cardNo", atTheLimit},
                      {"n", 2}});

        const QList<QByteArray> lines = contents(path).split('\n');
        QCOMPARE(lines.size(), 3);
        // Checks the raw line, not just the parsed value.
        QVERIFY2(lines[1].size() < 4096, QByteArray::number(lines[1].size()));
        // A text over the limit keeps 127 UTF-16 units plus an ellipsis. In roomNo a cut at 127
        // would split the two-unit character, so it is dropped and 126 letters remain. A text
        // exactly at the limit is kept whole.
        const QJsonObject expected{{"requestId", QString("x").repeated(127) + QChar(0x2026)},
                                   {"roomNo", QString("a").repeated(126) + QChar(0x2026)},
                                   {"lockNo", QString(QChar(1)).repeated(127) + QChar(0x2026)},
                                   {"cardNo", atTheLimit},
                                   {"n", 2}};
        QCOMPARE(trail.latest(1), QJsonArray{expected});
        QCOMPARE(numbers(trail.latest(50)), (QList<int>{2, 1}));
    }

    // The newest entries are read from the end, block by block, lines crossing the blocks.
    void theNewestOfManyEntriesAreReadFromTheEnd()
    {
        const CardAuditTrail trail(path);
        for (int n = 1; n <= 3000; ++n)
            trail.append(entry(n));
        // More than two 64 KiB blocks, so latest must join lines that cross block boundaries.
        QVERIFY(QFileInfo(path).size() > 2 * 64 * 1024);

        QList<int> expected;
        for (int n = 3000; n > 2950; --n)
            expected << n;
        QCOMPARE(numbers(trail.latest(50)), expected);
        // Asking for more entries than exist returns all 3000.
        QCOMPARE(trail.latest(5000).size(), 3000);
    }

    void aTrailThatCannotBeWrittenCostsOneWarningPerEntry()
    {
        // A folder at the file's path makes opening for append fail.
        QVERIFY(QDir().mkpath(path)); // a folder where the file should be
        const CardAuditTrail trail(path);

        trail.append(entry(1));

        // The one failed append gives exactly one warning.
        QCOMPARE(warnings().size(), 1);
        QVERIFY2(warnings().first().startsWith("[WARNING] CardAuditTrail: Failed to open " + path),
                 qPrintable(warnings().first()));
        QString error;
        // Reading fails as well, and this is reported through error rather than as a warning.
        QVERIFY(trail.latest(50, &error).isEmpty());
        QVERIFY(!error.isEmpty());
    }

    void noTrailYetIsAnEmptyTrail()
    {
        QString error;
        // A trail file that doesn't exist yet is not an error: the result is empty and error stays
        // empty.
        QVERIFY(CardAuditTrail(path).latest(50, &error).isEmpty());
        QVERIFY(error.isEmpty());
    }
};

QTEST_MAIN(TestCardAuditTrail)
#include "tst_cardaudittrail.moc"
