/*
 * Drives the F200 ID card driver against a simulated SynIDCardAPI library. It checks the order and
 * arguments of the library's exports, how texts and birthdays are normalised, which box each
 * failure raises, and that the card's files are removed afterwards. The working folder is a
 * subfolder of a temporary root, so a file placed in the root can show whether a crafted identity
 * number reaches outside the working folder. Each test resets the bench, reinstalls the simulator,
 * sets the device state and faults, reads once, then inspects the result, the journal, the boxes
 * and the log.
 */
#include "driverfactory.h"
#include "drivertest.h"
#include "logfile.h"
#include "pluginlibrary.h"
#include "winapi.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString libraryPlace = QStringLiteral("idcard/F200/SynIDCardAPI.dll");
// Box expected whenever the reader cannot be found; a missing or incomplete library raises this
// same box.
const QString noReader = QStringLiteral("初始化身份证阅读器失败，请检查设备是否连接、驱动是否安装!");

// Starts from a full card and overrides only the keys given in changes, since insert replaces an
// existing key: card({{"name", x}}) changes just the name.
QJsonObject card(const QJsonObject &changes = {})
{
    QJsonObject card{{"name", "林晓雯"},
                     {"sex", "女"},
                     {"nation", "汉"},
                     {"birthday", "1990年01月02日"},
                     {"address", "浙江省杭州市西湖区示例路18号"},
                     {"idNumber", "330106199001020028"},
                     {"department", "杭州市公安局西湖分局"},
                     {"validFrom", "20200315"},
                     {"validTo", "20400315"}};
    for (auto change = changes.begin(); change != changes.end(); ++change)
        card.insert(change.key(), change.value());
    return card;
}

// True only when all ten fields are empty; used to show that a failed read leaves the record
// untouched.
bool isEmpty(const IdCardInfo &info)
{
    return info.samId.isEmpty() && info.name.isEmpty() && info.sex.isEmpty() && info.nation.isEmpty() &&
           info.birthday.isEmpty() && info.address.isEmpty() && info.idNumber.isEmpty() &&
           info.department.isEmpty() && info.validFrom.isEmpty() && info.validTo.isEmpty();
}

} // namespace

class TestF200 : public DriverBench
{
    Q_OBJECT

public:
    TestF200() : DriverBench("F200") {}

private:
    QTemporaryDir root; // the working folder is root/work

    IdCardInfo read()
    {
        IdCardInfo info;
        IdCardFactory::instance()->create("F200")->ReadCard(&info);
        return info;
    }

    // Hidden files count too, so a leftover dot-file also fails the emptiness checks.
    QStringList filesLeft() const
    {
        return QDir(root.filePath("work")).entryList(QDir::Files | QDir::Hidden);
    }

private slots:
    void initTestCase()
    {
        // The working folder lies one level below root, so root can hold a file outside it for the
        // path test at the end.
        QVERIFY(QDir(root.path()).mkpath("work"));
        QVERIFY(QDir::setCurrent(root.filePath("work")));
    }

    void init()
    {
        resetBench();
        QVERIFY(PluginLibrary::install(SYNIDCARDAPI_SIMULATOR, libraryPlace));
    }

    void aCardIsReadInTheLibrarysOrderAndItsFilesAreDeleted()
    {
        // present and port place the reader on port 1003, and every export that takes a port must
        // then receive 1003.
        device.setState({{"present", true}, {"port", 1003}, {"card", card()}});
        const IdCardInfo info = read();

        QCOMPARE(info.name, QString("林晓雯"));
        QCOMPARE(info.sex, QString("女"));
        QCOMPARE(info.nation, QString("汉"));
        // Delivered with year, month and day characters, the birthday comes back as year-month-day
        // with dashes, while the validity dates pass through unchanged.
        QCOMPARE(info.birthday, QString("1990-01-02"));
        QCOMPARE(info.address, QString("浙江省杭州市西湖区示例路18号"));
        QCOMPARE(info.idNumber, QString("330106199001020028"));
        QCOMPARE(info.department, QString("杭州市公安局西湖分局"));
        QCOMPARE(info.validFrom, QString("20200315"));
        QCOMPARE(info.validTo, QString("20400315"));
        QVERIFY2(info.samId.isEmpty(), "this reader reports no security module");

        // Every setup export runs before the port is opened, and Syn_ClosePort comes last, so the
        // port is released after a successful read too.
        QCOMPARE(
            device.calls(),
            (QStringList{"Syn_FindUSBReader", "Syn_SetPhotoPath", "Syn_SetPhotoType", "Syn_SetPhotoName",
                         "Syn_SetSexType", "Syn_SetNationType", "Syn_SetBornType", "Syn_SetUserLifeBType",
                         "Syn_SetUserLifeEType", "Syn_ResetSAM", "Syn_OpenPort", "Syn_SetMaxRFByte",
                         "Syn_StartFindIDCard", "Syn_SelectIDCard", "Syn_ReadMsg", "Syn_ClosePort"}));
        // Argument lists as the simulator recorded them, where "<out>" marks an output buffer. The
        // port 1003 from the state reaches each port-taking export.
        QCOMPARE(argsOf("Syn_SetPhotoPath"), (QJsonArray{1, ""}));
        QCOMPARE(argsOf("Syn_SetPhotoName"), QJsonArray{2});
        QCOMPARE(argsOf("Syn_SetUserLifeEType"), (QJsonArray{1, 1}));
        QCOMPARE(argsOf("Syn_ResetSAM"), (QJsonArray{1003, 0}));
        QCOMPARE(argsOf("Syn_SetMaxRFByte"), (QJsonArray{1003, 80, 0}));
        QCOMPARE(argsOf("Syn_ReadMsg"), (QJsonArray{1003, 0, "<out>"}));
        QCOMPARE(argsOf("Syn_ClosePort"), QJsonArray{1003});

        QVERIFY2(filesLeft().isEmpty(), qPrintable(filesLeft().join(", ")));
        QVERIFY(boxes.messages().isEmpty());
        QVERIFY2(LogFile::messages().isEmpty(), "identity data stays out of the log");
    }

    void aReadResultOfOneIsARead()
    {
        device.setState({{"card", card()}, {"photoDecoder", false}});
        const IdCardInfo info = read();
        // Journal entry 14 is Syn_ReadMsg in the order above, and its result here is 1; the card's
        // fields must still arrive.
        QCOMPARE(device.journal()[14]["result"].toInt(), 1);
        QCOMPARE(info.idNumber, QString("330106199001020028"));
        QCOMPARE(info.name, QString("林晓雯"));
        QVERIFY(filesLeft().isEmpty());
        QVERIFY(boxes.messages().isEmpty());
    }

    void textsArriveStripped()
    {
        // Blanks on both sides of the name, and the trailing blanks of the address, must be
        // removed.
        device.setState({{"card", card({{"name", "  林晓雯 "}, {"address", "杭州市示例路18号   "}})}});
        const IdCardInfo info = read();
        QCOMPARE(info.name, QString("林晓雯"));
        QCOMPARE(info.address, QString("杭州市示例路18号"));
    }

    void birthdays_data()
    {
        QTest::addColumn<QString>("delivered");
        QTest::addColumn<QString>("birthday");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("year, month and day") << "1990年01月02日"
                                             << "1990-01-02" << QStringList();
        QTest::newRow("blanks around") << " 2001年12月31日 "
                                       << "2001-12-31" << QStringList();
        // Eight bare digits fail the pattern match itself, so the log shows the raw text and the
        // birthday becomes 0000-00-00.
        QTest::newRow("eight digits")
            << "19900102"
            << "0000-00-00" << QStringList{"ERROR: Date format does not match expected pattern - 19900102"};
        // Month 13 and 30 February match the pattern but fail date validation once rewritten with
        // dashes, and the log shows that rewritten form.
        QTest::newRow("month 13") << "1990年13月02日"
                                  << "0000-00-00"
                                  << QStringList{"ERROR: Invalid date format after cleanup - 1990-13-02"};
        QTest::newRow("30 February") << "2000年02月30日"
                                     << "0000-00-00"
                                     << QStringList{"ERROR: Invalid date format after cleanup - 2000-02-30"};
        // An empty birthday fails the pattern as well, leaving nothing after the dash in the log
        // line.
        QTest::newRow("none") << ""
                              << "0000-00-00"
                              << QStringList{"ERROR: Date format does not match expected pattern - "};
    }

    void birthdays()
    {
        QFETCH(QString, delivered);
        QFETCH(QString, birthday);
        QFETCH(QStringList, log);
        device.setState({{"card", card({{"birthday", delivered}})}});
        const IdCardInfo info = read();
        QCOMPARE(info.birthday, birthday);
        // A bad birthday does not stop the read: the identity number still arrives, and no box is
        // raised.
        QCOMPARE(info.idNumber, QString("330106199001020028"));
        QCOMPARE(LogFile::messages(), log);
        QVERIFY(boxes.messages().isEmpty());
    }

    // The library refuses to open a port that is open already, as a read still under way holds it.
    void aPortAlreadyOpenIsRefused()
    {
        device.setState({{"present", true}, {"port", 1003}, {"card", card()}});
        // Loads the installed library in the test process and opens port 1003 directly, so the
        // driver's own Syn_OpenPort meets a port that is already held.
        const HMODULE library =
            LoadLibraryA(PluginLibrary::shownPath(libraryPlace).toLocal8Bit().constData());
        QVERIFY(library);
        using PortFunction = int(WINAPI *)(int);
        const auto openPort = reinterpret_cast<PortFunction>(GetProcAddress(library, "Syn_OpenPort"));
        const auto closePort = reinterpret_cast<PortFunction>(GetProcAddress(library, "Syn_ClosePort"));
        QCOMPARE(openPort(1003), 0);

        QVERIFY(read().idNumber.isEmpty());
        // The refusal surfaces as the port-open box carrying code -4, and the read returns no
        // number.
        expectOneBox("打开设备端口失败，错误码: -4");

        // After the port is closed and the library freed, a second read succeeds with no box, so
        // the refusal left nothing held.
        QCOMPARE(closePort(1003), 0);
        FreeLibrary(library);
        boxes.clear();
        QCOMPARE(read().idNumber, card()["idNumber"].toString());
        QVERIFY(boxes.messages().isEmpty());
    }

    void failuresLeaveTheRecordUntouched_data()
    {
        QTest::addColumn<QString>("faultyExport");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("cardPresent");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("lastCall");
        // Syn_FindUSBReader returning 0 or a negative port both mean no reader, and the read stops
        // at that first call.
        QTest::newRow("no reader") << "Syn_FindUSBReader" << 0 << true << noReader << "Syn_FindUSBReader";
        QTest::newRow("negative port")
            << "Syn_FindUSBReader" << -2 << true << noReader << "Syn_FindUSBReader";
        QTest::newRow("port does not open") << "Syn_OpenPort" << -7 << true << "打开设备端口失败，错误码: -7"
                                            << "Syn_OpenPort";
        // From Syn_SetMaxRFByte onward the port is open, so each of these failures ends with
        // Syn_ClosePort.
        QTest::newRow("radio setting refused") << "Syn_SetMaxRFByte" << 3 << true << "设置射频适配器失败"
                                               << "Syn_ClosePort";
        // No card: present is false and no export is faulted.
        QTest::newRow("no card") << "" << 0 << false << "未读取到卡片，请将身份证放置在阅读器上"
                                 << "Syn_ClosePort";
        QTest::newRow("selection fails") << "Syn_SelectIDCard" << 129 << true << "选卡出错"
                                         << "Syn_ClosePort";
        QTest::newRow("card lifted before reading")
            << "Syn_ReadMsg" << 128 << true << "读取身份证信息出错，错误码: 128"
            << "Syn_ClosePort";
        QTest::newRow("read fails with a negative code")
            << "Syn_ReadMsg" << -11 << true << "读取身份证信息出错，错误码: -11"
            << "Syn_ClosePort";
    }

    void failuresLeaveTheRecordUntouched()
    {
        QFETCH(QString, faultyExport);
        QFETCH(int, code);
        QFETCH(bool, cardPresent);
        QFETCH(QString, box);
        QFETCH(QString, lastCall);
        device.setState({{"present", cardPresent}});
        if (!faultyExport.isEmpty())
            device.setFault(faultyExport, code);

        // Every failure leaves all ten fields empty and raises exactly one box.
        QVERIFY(isEmpty(read()));
        expectOneBox(box);
        QCOMPARE(device.calls().last(), lastCall);
        // Syn_ClosePort runs once when the port was opened, and not at all when opening failed or
        // never began.
        QCOMPARE(device.calls().count("Syn_ClosePort"), lastCall == "Syn_ClosePort" ? 1 : 0);
        // A missing reader stops the driver before any setup export is called.
        if (faultyExport == "Syn_FindUSBReader")
            QCOMPARE(device.calls(), QStringList{"Syn_FindUSBReader"});
    }

    void aMissingLibraryIsAMissingReader()
    {
        // A removed library reads as a missing reader: the usual box, plus one log line with the
        // load path and ERROR_MOD_NOT_FOUND.
        QFile::remove(PluginLibrary::path(libraryPlace));
        QVERIFY(isEmpty(read()));
        expectOneBox(noReader);
        const QString path = PluginLibrary::shownPath(libraryPlace);
        QCOMPARE(LogFile::messages(), QStringList{"[ERROR] LoadDLL: Failed to load " + path +
                                                  ", error code: " + QString::number(ERROR_MOD_NOT_FOUND)});

        // Reinstalling lets the very next read succeed, so a failed load does not persist across
        // reads.
        QVERIFY(PluginLibrary::install(SYNIDCARDAPI_SIMULATOR, libraryPlace));
        boxes.clear();
        QCOMPARE(read().idNumber, QString("330106199001020028"));
        QVERIFY(boxes.messages().isEmpty());
    }

    void aLibraryWithoutAnExportIsAMissingReader()
    {
        // This library loads but lacks Syn_FindUSBReader: the same no-reader box, with the log
        // naming that export.
        QVERIFY(PluginLibrary::install(IDCARD_INCOMPLETE, libraryPlace));
        QVERIFY(isEmpty(read()));
        expectOneBox(noReader);
        const QString path = PluginLibrary::shownPath(libraryPlace);
        QCOMPARE(LogFile::messages(),
                 QStringList{"[ERROR] LoadDLL: " + path + " has no export Syn_FindUSBReader."});
    }

    // The WLT file is named after the card's number; a number that names another folder must
    // not make the program delete a file there, nor appear in the log.
    void aNumberThatLeavesTheWorkingFolderDeletesNothing()
    {
        // victim.WLT lies in root, one level above the working folder, which is where "../victim"
        // plus the WLT suffix would point.
        QFile victim(root.filePath("victim.WLT"));
        QVERIFY(victim.open(QIODevice::WriteOnly));
        victim.close();
        device.setState({{"card", card({{"idNumber", "../victim"}})}});

        // The number itself is still returned; only the deletion is skipped, and the warning
        // leaves the number out.
        QCOMPARE(read().idNumber, QString("../victim"));
        QVERIFY(victim.exists());
        QCOMPARE(LogFile::messages(), QStringList{"[WARNING] ReadCard: The identity number is no plain file "
                                                  "name; no WLT file was deleted."});
        // No card file may remain in the working folder either.
        QVERIFY2(filesLeft().isEmpty(), qPrintable(filesLeft().join(", ")));
    }
};

QTEST_MAIN(TestF200)
#include "tst_f200.moc"
