/*
 * Tests how settings reach the INI file beside the test binary and StaticData::settingsMap. Writes
 * go through the Hostara bridge's setLocalStorage message or through updateSettingIni, and reloads
 * happen by constructing StaticData. Results are read back three ways: with plain QSettings, from
 * the raw bytes, and from settingsprobe's JSON dump of its own reload in a second process. init
 * runs before every case and deletes the log, the localdata folder and the map. Cases that need an
 * existing file write raw bytes first with writeFile. The kill and lock cases need settingsprobe
 * built into the same folder as this binary.
 */
#include "hostara.h"
#include "logfile.h"
#include "settingswriter.h"
#include "staticdata.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The keys a reload is expected to give settingsMap. Cases compare the map's or the snapshot's key
// count with this list's nine entries, so both must change together.
const QStringList fileKeys = {"brandKey", "verKey", "verName", "brandName", "skin",
                              "gcode",    "hcode",  "token",   "env"};

// The settings file and the probe are both found relative to this folder, so the test and
// settingsprobe must be installed side by side.
QString binDir()
{
    return QCoreApplication::applicationDirPath();
}

QString settingsPath()
{
    return binDir() + "/localdata/setting.ini";
}

// A file that cannot be opened yields empty bytes, so "no file" compares equal to an empty
// QByteArray, as anUnknownTypeWritesNothing relies on.
QByteArray fileBytes()
{
    QFile file(settingsPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QByteArray &bytes)
{
    // init removed the folder, so it is created again before writing. A short write stops the
    // whole run, so no case ever compares against half-prepared content.
    QDir().mkpath(binDir() + "/localdata");
    QFile file(settingsPath());
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot prepare the settings file");
}

// Read back the way any other INI reader of the file would.
QString fileValue(const QString &key)
{
    QSettings settings(settingsPath(), QSettings::IniFormat);
    // Without the UTF-8 codec, QSettings would not read the raw UTF-8 bytes of the file as the
    // characters they encode.
    settings.setIniCodec("utf-8");
    return settings.value(key).toString();
}

QJsonObject snapshotOfASecondProcess()
{
    QProcess probe;
    probe.start(binDir() + "/settingsprobe", {"dump"});
    // Waits at most 10 s. A hang, crash or nonzero exit gives an empty object, so the comparisons
    // that follow fail on missing keys instead of blocking.
    if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
}

// Qt's settings cache trusts a file whose size and time stamp look unchanged; the comment line
// (which a rewrite drops) keeps this hand-written file from matching the size of a rewrite of it
// made a few milliseconds earlier by the previous case.
const QByteArray foreignContent =
    "; edited by hand\n[other]\nkey=value\n\n[localStorage]\nextra=kept\ngcode=old\n\n"
    "[idcard]\nbrandKey=oldBrand\n\n[style]\nskin=3\n";

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

    Hostara host{nullptr, 0};

private slots:
    void init()
    {
        // What a test finds in the log is what it wrote, not what an earlier run left there.
        LogFile::clear();
        QDir(binDir() + "/localdata").removeRecursively();
        QFile::remove(settingsPath());
        // Clearing the map lets a case tell the keys its own write or reload produced from
        // leftovers of an earlier case.
        StaticData::settingsMap.clear();
    }

    void localStorageRequests_data()
    {
        QTest::addColumn<QJsonObject>("request");
        // Each row lists the expected stored values in the order gcode, hcode, token, env; an
        // empty string means the key is present but empty.
        QTest::addColumn<QStringList>("stored"); // gcode, hcode, token, env
        QTest::newRow("only gcode") << QJsonObject{{"gcode", "G-17"}} << QStringList{"G-17", "", "", ""};
        QTest::newRow("all four") << QJsonObject{{"gcode", "1"},
                                                 {"hcode", "H8"},
                                                 {"token", "t=k;v"},
                                                 {"env", "prod"}}
                                  << QStringList{"1", "H8", "t=k;v", "prod"};
        QTest::newRow("without env") << QJsonObject{{"gcode", "1"}, {"hcode", "H8"}, {"token", "tk"}}
                                     << QStringList{"1", "H8", "tk", ""};
        // Non-string JSON values are expected to be stored as empty strings: the number 5, true
        // and an object all become "", while the Chinese env text is kept.
        QTest::newRow("values that are not text")
            << QJsonObject{{"gcode", 5}, {"hcode", true}, {"token", QJsonObject{}}, {"env", "测试"}}
            << QStringList{"", "", "", "测试"};
    }

    void localStorageRequests()
    {
        QFETCH(QJsonObject, request);
        QFETCH(QStringList, stored);
        // The method is added here so the data rows carry only the stored fields.
        request.insert("method", "setLocalStorage");
        QSignalSpy replies(&host, &Hostara::sendMessage);

        host.receiveMessage(QString::fromUtf8(QJsonDocument(request).toJson()));

        // setLocalStorage is expected to answer the page with nothing.
        QCOMPARE(replies.size(), 0);
        const QStringList keys = {"gcode", "hcode", "token", "env"};
        for (int i = 0; i < keys.size(); ++i) {
            QCOMPARE(fileValue("localStorage/" + keys[i]), stored[i]);
            QCOMPARE(StaticData::settingsMap.value(keys[i]), stored[i]);
        }
        QVERIFY(fileBytes().contains("\nenv=")); // written even when empty
        // Even a request naming only gcode leaves exactly the nine file keys in the emptied map,
        // the same set a full reload gives.
        QCOMPARE(StaticData::settingsMap.keys().size(), fileKeys.size());
    }

    void credentialsStayOutOfTheLog_data()
    {
        QTest::addColumn<QJsonObject>("request");
        QTest::addColumn<QByteArray>("masked");
        QTest::newRow("the login token")
            << QJsonObject{{"gcode", "1"}, {"token", "s3cret-login"}} << QByteArray("\"token\": \"***\"");
        QTest::newRow("another letter case")
            << QJsonObject{{"gcode", "1"}, {"Token", "s3cret-login"}} << QByteArray("\"Token\": \"***\"");
        // Masking must work at any depth and in any letter case. For this row only PassWord's mask
        // is matched, but the later check also proves the value inside the array under "secret"
        // never reaches the log.
        QTest::newRow("deeper down")
            << QJsonObject{{"user", QJsonObject{{"name", "li"}, {"PassWord", "s3cret-login"}}},
                           {"list", QJsonArray{QJsonObject{{"secret", QJsonArray{"s3cret-login"}}}}}}
            << QByteArray("\"PassWord\": \"***\"");
    }

    void credentialsStayOutOfTheLog()
    {
        QFETCH(QJsonObject, request);
        QFETCH(QByteArray, masked);
        request.insert("method", "setLocalStorage");

        handleLocalStorageThroughTheBridge(request);

        const QByteArray text = LogFile::text().toUtf8();
        // lastIndexOf picks the entry this case wrote; the request is logged as indented JSON,
        // hence the brace and newline.
        const int entry = text.lastIndexOf("[INFO] handleLocalStorage: {\n");
        QVERIFY(entry >= 0);
        QVERIFY2(text.mid(entry).contains(masked), text.mid(entry).constData());
        QVERIFY(!text.contains("s3cret-login"));
        // Only the exact key "token" is stored; in the "Token" row the file keeps an empty token.
        QCOMPARE(fileValue("localStorage/token"), QString(request.contains("token") ? "s3cret-login" : ""));
    }

    void aMissingFileReloadsAsNineEmptyKeysAndKeepsRunTimeEntries()
    {
        StaticData::settingsMap.insert("hotelInfo", "{\"id\":3}");
        StaticData::settingsMap.insert("gcode", "stale");

        // With no file, the reload sets all nine keys to empty strings and overwrites the stale
        // gcode. It keeps hotelInfo, which is not a file key, so the size is 9 + 1 = 10, and no
        // file is created.
        StaticData reload;

        for (const QString &key : fileKeys) {
            QVERIFY2(StaticData::settingsMap.contains(key), qPrintable(key));
            QCOMPARE(StaticData::settingsMap.value(key), QString());
        }
        QCOMPARE(StaticData::settingsMap.value("hotelInfo"), QString("{\"id\":3}"));
        QCOMPARE(StaticData::settingsMap.size(), fileKeys.size() + 1);
        QVERIFY(!QFile::exists(settingsPath()));
    }

    void chineseTextRoundTripsThroughARestart()
    {
        updateSettingIni("idcard", {{"brandKey", "cvr"},
                                    {"brandName", "华视电子"},
                                    {"verKey", "cvr100"},
                                    {"verName", "身份证阅读器 CVR-100"}});
        updateSettingIni("style", {{"skin", "3"}});

        QVERIFY2(fileBytes().contains(QString("brandName=华视电子").toUtf8()), fileBytes().constData());
        const QJsonObject snapshot = snapshotOfASecondProcess();
        QCOMPARE(snapshot["brandName"].toString(), QString("华视电子"));
        QCOMPARE(snapshot["verName"].toString(), QString("身份证阅读器 CVR-100"));
        QCOMPARE(snapshot["skin"].toString(), QString("3"));
        // The probe starts with an empty map, so its snapshot holds exactly the nine keys its
        // reload produced.
        QCOMPARE(snapshot.keys().size(), fileKeys.size());
    }

    void everyCharacterTheShopStoresReadsBack_data()
    {
        // The value column is a raw JSON string literal, quotes and escapes included, spliced
        // unchanged into the message text.
        QTest::addColumn<QString>("value"); // as the page writes it in JSON
        QTest::addColumn<QString>("stored");
        QTest::newRow("emoji between letters") << "\"A😀B\"" << QString("A😀B");
        QTest::newRow("supplementary ideograph first") << "\"𠀀家\"" << QString("𠀀家");
        QTest::newRow("escaped pairs") << "\"\\ud83d\\ude00\\ud834\\udd1e\"" << QString("😀𝄞");
        QTest::newRow("mixed with INI syntax") << "\"a=😀;b,\\\\c \\\"𠀀\\\"\"" << QString("a=😀;b,\\c \"𠀀\"");
        // Lone surrogate halves are expected to be stored as U+FFFD, one replacement per half.
        QTest::newRow("unpaired halves") << "\"x\\ud83dy\\ude00\"" << QString("x\uFFFDy\uFFFD");
        QTest::newRow("leading half at the end") << "\"家\\ud840\"" << QString("家\uFFFD");
    }

    void everyCharacterTheShopStoresReadsBack()
    {
        QFETCH(QString, value);
        QFETCH(QString, stored);
        // The neighbours check that nothing of one value spills into the next.
        host.receiveMessage("{\"method\":\"setLocalStorage\",\"gcode\":" + value +
                            ",\"hcode\":\"\\udc00next\",\"token\":\"😀\"}");
        // The literal is wrapped in brackets because QJsonDocument parses only an array or object
        // at top level. This gives the string the page's JSON decodes to, so updateSettingIni
        // receives the same text directly.
        const QString text = QJsonDocument::fromJson("[" + value.toUtf8() + "]").array().at(0).toString();
        updateSettingIni("idcard",
                         {{"brandKey", "k"}, {"brandName", text}, {"verKey", "v"}, {"verName", "𠀀"}});

        QCOMPARE(StaticData::settingsMap.value("gcode"), stored);
        QCOMPARE(fileValue("localStorage/gcode"), stored);
        QCOMPARE(fileValue("localStorage/hcode"), QString("\uFFFDnext"));
        QCOMPARE(fileValue("localStorage/token"), QString("😀"));
        QCOMPARE(fileValue("idcard/brandName"), stored);
        QCOMPARE(fileValue("idcard/verName"), QString("𠀀"));
        // UTF-8 in the file itself, not escapes.
        const QByteArray bytes = fileBytes();
        // Enclosing the value in a newline and "token=" before and a newline after checks that its
        // exact UTF-8 bytes fill the whole line, with no quoting or escapes.
        QVERIFY2(bytes.contains("\ntoken=" + QString("😀").toUtf8() + "\n"), bytes.constData());
        QVERIFY2(bytes.contains("\nverName=" + QString("𠀀").toUtf8() + "\n"), bytes.constData());
        const QJsonObject snapshot = snapshotOfASecondProcess();
        QCOMPARE(snapshot["gcode"].toString(), stored);
        QCOMPARE(snapshot["brandName"].toString(), stored);
        QCOMPARE(snapshot["token"].toString(), QString("😀"));
    }

    void filesOfTheEarlierWriterStillRead()
    {
        // As the stock UTF-8 codec wrote them, and with the \x escapes of a writer without codec.
        writeFile("[idcard]\nbrandName=\xE5\x8D\x8E\xE8\xA7\x86\nverName=\"a, b\"\n\n"
                  "[localStorage]\ntoken=\\x5bb6\\x20\\xd83d\\xde00\ngcode=G-1\n");

        StaticData reload;

        QCOMPARE(StaticData::settingsMap.value("brandName"), QString("华视"));
        QCOMPARE(StaticData::settingsMap.value("verName"), QString("a, b"));
        QCOMPARE(StaticData::settingsMap.value("token"), QString("家 😀"));
        QCOMPARE(StaticData::settingsMap.value("gcode"), QString("G-1"));
    }

    void everyWriteKeepsTheRestOfTheFile_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("setLocalStorage") << "localStorage"
                                         << "localStorage/gcode"
                                         << "G2";
        QTest::newRow("style") << "style"
                               << "style/skin"
                               << "2";
        QTest::newRow("idcard") << "idcard"
                                << "idcard/brandKey"
                                << "newBrand";
    }

    void everyWriteKeepsTheRestOfTheFile()
    {
        QFETCH(QString, type);
        QFETCH(QString, key);
        QFETCH(QString, value);
        writeFile(foreignContent);
        // The part after the slash, e.g. "localStorage/gcode" gives "gcode".
        const QString bareKey = key.section('/', 1);

        // setLocalStorage fields go through the bridge; the other two types call updateSettingIni
        // directly.
        if (type == "localStorage")
            handleLocalStorageThroughTheBridge({{"method", "setLocalStorage"}, {bareKey, value}});
        else
            updateSettingIni(type, {{bareKey, value}});

        QCOMPARE(fileValue(key), value);
        QCOMPARE(StaticData::settingsMap.value(bareKey), value);
        // An unrelated section and an unknown key inside localStorage must both survive the
        // rewrite.
        QCOMPARE(fileValue("other/key"), QString("value"));
        QCOMPARE(fileValue("localStorage/extra"), QString("kept"));
        const QStringList untouched = {"localStorage/gcode", "idcard/brandKey", "style/skin"};
        const QStringList before = {"old", "oldBrand", "3"};
        for (int i = 0; i < untouched.size(); ++i) {
            // The key just written is skipped because its new value was already checked above.
            if (untouched[i] != key)
                QCOMPARE(fileValue(untouched[i]), before[i]);
        }
    }

    void anUnknownTypeWritesNothing_data()
    {
        QTest::addColumn<bool>("fileExists");
        QTest::newRow("no file yet") << false;
        QTest::newRow("existing file") << true;
    }

    void anUnknownTypeWritesNothing()
    {
        QFETCH(bool, fileExists);
        if (fileExists)
            writeFile(foreignContent);
        StaticData::settingsMap.insert("skin", "stale");

        // "Style" differs from "style" in letter case and is expected to be refused. The file
        // stays absent or byte-for-byte unchanged, yet the map is still reloaded: skin becomes the
        // file's "3", or "" with no file.
        updateSettingIni("Style", {{"skin", "2"}});

        QCOMPARE(QFile::exists(settingsPath()), fileExists);
        QCOMPARE(fileBytes(), fileExists ? foreignContent : QByteArray());
        QCOMPARE(StaticData::settingsMap.value("skin"), QString(fileExists ? "3" : "")); // reloaded
    }

    void aWriterKilledMidWriteLeavesTheOldOrTheNewFile()
    {
        writeFile("[idcard]\nbrandKey=b\nbrandName=b\nverKey=b\nverName=b\n\n[other]\nkey=value\n");
        // Each of the 25 rounds kills the writer after a random 30–69 ms.
        for (int attempt = 0; attempt < 25; ++attempt) {
            QProcess writer;
            writer.start(binDir() + "/settingsprobe", {"hammer"});
            QVERIFY(writer.waitForStarted());
            QTest::qWait(30 + QRandomGenerator::global()->bounded(40));
            writer.kill();
            QVERIFY(writer.waitForFinished());

            const QString brandKey = fileValue("idcard/brandKey");
            // The file must hold either the starting "b" or one complete 100000-character round,
            // and the four idcard keys must agree. This rules out truncated or mixed content after
            // a kill.
            QVERIFY2(brandKey == "b" || brandKey == QString(100000, 'a') || brandKey == QString(100000, 'b'),
                     qPrintable(
                         QString("attempt %1: brandKey of %2 characters").arg(attempt).arg(brandKey.size())));
            for (const QString key : {"idcard/brandName", "idcard/verKey", "idcard/verName"})
                QCOMPARE(fileValue(key), brandKey);
            QCOMPARE(fileValue("other/key"), QString("value"));
        }
        // The killed writers leave their lock file behind; it must not keep the next writer out.
        QTest::qWait(200);
        // This write proves that lock files left by the killed writers do not keep it out.
        updateSettingIni("style", {{"skin", "2"}});
        QCOMPARE(fileValue("style/skin"), QString("2"));
    }

    // A writer killed right after creating the lock file leaves it empty; Qt alone would wait
    // 30 s for it to go stale.
    void anAbandonedEmptyLockDoesNotHoldUpTheNextWrite()
    {
        writeFile(foreignContent);
        QFile lock(settingsPath() + ".lock");
        QVERIFY(lock.open(QIODevice::WriteOnly));
        // The lock is empty and one second old, too young for Qt's own stale-lock timeout, so a
        // quick success shows it was treated as abandoned.
        QVERIFY(
            lock.setFileTime(QDateTime::currentDateTime().addSecs(-1), QFileDevice::FileModificationTime));
        lock.close();
        QElapsedTimer waited;
        waited.start();

        updateSettingIni("style", {{"skin", "2"}});

        QVERIFY2(waited.elapsed() < 5000, qPrintable(QString::number(waited.elapsed())));
        QCOMPARE(fileValue("style/skin"), QString("2"));
        // The abandoned lock is expected to be gone once the write finishes.
        QVERIFY(!lock.exists());
    }

    void aFailedWriteIsLogged()
    {
        // With a plain file named localdata, the folder cannot be created, so the write to the
        // settings file fails.
        QFile blocker(binDir() + "/localdata"); // a file where the folder should be
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        handleLocalStorageThroughTheBridge({{"method", "setLocalStorage"}, {"gcode", "9"}});

        QVERIFY(LogFile::text().endsWith(" - [ERROR] handleLocalStorage: Failed to write " + settingsPath() +
                                         "\n"));
        // The map takes the new gcode even though the file write failed.
        QCOMPARE(StaticData::settingsMap.value("gcode"), QString("9"));
        // Removing the blocker lets the cases that follow create the folder again.
        QVERIFY(blocker.remove());
    }

private:
    void handleLocalStorageThroughTheBridge(const QJsonObject &request)
    {
        // Sends the request as indented JSON text, as it arrives from the page.
        host.receiveMessage(QString::fromUtf8(QJsonDocument(request).toJson()));
    }
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
