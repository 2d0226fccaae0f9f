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
    return {{"method", "writeLockCard"}, {"roomNo", QString::number(n)}, {"n", n}};
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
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
        LogFile::clear();
        dir = std::make_unique<QTemporaryDir>();
        path = dir->filePath("localdata/card-audit.jsonl");
    }

    void theTrailLivesBesideTheSettings()
    {
        QCOMPARE(CardAuditTrail::defaultPath(),
                 QCoreApplication::applicationDirPath() + "/localdata/card-audit.jsonl");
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
        QCOMPARE(numbers(trail.latest(50)), (QList<int>{3, 2, 1}));
        QCOMPARE(numbers(trail.latest(2)), (QList<int>{3, 2}));
        QVERIFY(warnings().isEmpty());
    }

    // A crash in the middle of a line leaves it cut short: the next entry starts on a line of its
    // own, the cut line stays as it is, and readers pass over it.
    void aLineCutShortIsLeftAndTheNextEntryStartsAfreshLine()
    {
        QVERIFY(QDir().mkpath(dir->filePath("localdata")));
        write(path, "{\"n\":1}\n{\"n\":2,\"roo");
        const CardAuditTrail trail(path);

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
        QCOMPARE(numbers(trail.latest(50)), (QList<int>{4, 3, 1}));
    }

    void atTenMebibytesTheFileBecomesTheOneOlderGeneration()
    {
        QVERIFY(QDir().mkpath(dir->filePath("localdata")));
        const CardAuditTrail trail(path);
        write(trail.olderPath(), "{\"n\":0}\n");
        trail.append(entry(1));
        QFile full(path);
        QVERIFY(full.resize(CardAuditTrail::RotationSize - 2));
        QVERIFY(full.open(QIODevice::Append) && full.write("\n") == 1);
        full.close();
        trail.append(entry(2)); // still below the limit when it starts
        QVERIFY(QFileInfo(path).size() > CardAuditTrail::RotationSize);

        trail.append(entry(3));

        QCOMPARE(QFileInfo(trail.olderPath()).size(), CardAuditTrail::RotationSize - 1 + 46);
        QCOMPARE(contents(path), QByteArray(R"({"method":"writeLockCard","n":3,"roomNo":"3"})"
                                            "\n"));
        // The newest entries span both generations; the one before the older generation is gone.
        QCOMPARE(numbers(trail.latest(50)), (QList<int>{3, 2, 1}));
    }

    // The newest entries are read from the end, block by block, lines crossing the blocks.
    void theNewestOfManyEntriesAreReadFromTheEnd()
    {
        const CardAuditTrail trail(path);
        for (int n = 1; n <= 3000; ++n)
            trail.append(entry(n));
        QVERIFY(QFileInfo(path).size() > 2 * 64 * 1024);

        QList<int> expected;
        for (int n = 3000; n > 2950; --n)
            expected << n;
        QCOMPARE(numbers(trail.latest(50)), expected);
        QCOMPARE(trail.latest(5000).size(), 3000);
    }

    void aTrailThatCannotBeWrittenCostsOneWarningPerEntry()
    {
        QVERIFY(QDir().mkpath(path)); // a folder where the file should be
        const CardAuditTrail trail(path);

        trail.append(entry(1));

        QCOMPARE(warnings().size(), 1);
        QVERIFY2(warnings().first().startsWith("[WARNING] CardAuditTrail: Failed to open " + path),
                 qPrintable(warnings().first()));
        QString error;
        QVERIFY(trail.latest(50, &error).isEmpty());
        QVERIFY(!error.isEmpty());
    }

    void noTrailYetIsAnEmptyTrail()
    {
        QString error;
        QVERIFY(CardAuditTrail(path).latest(50, &error).isEmpty());
        QVERIFY(error.isEmpty());
    }
};

QTEST_MAIN(TestCardAuditTrail)
#include "tst_cardaudittrail.moc"
