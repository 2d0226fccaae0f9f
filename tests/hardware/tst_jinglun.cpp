/*
 * Runs the ID card reader driver against a simulated library. Each read uses a new driver, which
 * tries ports from 1001 upward with a 100 ms pause after each port that fails, then authenticates,
 * reads the base data and the SAM id, and closes the port. The checks cover the debug line for
 * each port tried, the journal of calls, the fields as delivered, operator boxes on failure, a
 * missing or incomplete library, and a port left open by a released copy of the library.
 */
#include "driverfactory.h"
#include "drivertest.h"
#include "logfile.h"
#include "pluginlibrary.h"
#include "winapi.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QtTest>

namespace {

const QString libraryPlace = QStringLiteral("idcard/jinglun/sdtapi.dll");
// The box text for a failed port search; tests compare it word for word.
const QString noReader = QStringLiteral("初始化身份证阅读器失败，请检查设备是否连接、驱动是否安装!");

// The record the simulator hands out. The name parameter lets a test add a trailing space to show
// that nothing trims it.
QJsonObject card(const QString &name = QStringLiteral("林晓雯"))
{
    return {{"name", name},
            {"sex", "女"},
            {"nation", "汉"},
            {"birthday", "19900102"},
            {"address", "浙江省杭州市西湖区示例路18号"},
            {"idNumber", "330106199001020028"},
            {"department", "杭州市公安局西湖分局"},
            {"validFrom", "20200315"},
            {"validTo", "20400315"},
            {"samId", "05.01-20201012-0001234567-1234567890"}};
}

// Builds the expected debug line for each port from first to last, with result 1 only at
// `answering`. Passing 0 marks every port as failed.
QStringList triedPorts(int first, int last, int answering)
{
    QStringList lines;
    for (int port = first; port <= last; ++port)
        lines << QString("[DEBUG]: Trying port %1, result: %2").arg(port).arg(port == answering ? 1 : 0);
    return lines;
}

} // namespace

class TestJingLun : public DriverBench
{
    Q_OBJECT

public:
    TestJingLun() : DriverBench("jinglun") {}

private:
    // Each read makes a new driver by its factory key and ignores ReadCard's return value, so
    // callers judge the read by the fields that come back.
    IdCardInfo read()
    {
        IdCardInfo info;
        IdCardFactory::instance()->create("jinglun_idr210")->ReadCard(&info);
        return info;
    }

private slots:
    void initTestCase() {}

    void init()
    {
        resetBench();
        QVERIFY(PluginLibrary::install(SDTAPI_SIMULATOR, libraryPlace));
    }

    void aReaderOnPort1003IsFoundAfterTwoPauses()
    {
        // The reader answers on 1003, so 1001 and 1002 fail and each costs a 100 ms pause, giving
        // at least 200 ms in total.
        device.setState({{"port", 1003}, {"card", card("林晓雯 ")}});
        QElapsedTimer clock;
        clock.start();
        const IdCardInfo info = read();
        QVERIFY2(clock.elapsed() >= 200, "100 ms after each port that did not answer");

        QCOMPARE(LogFile::messages(), triedPorts(1001, 1003, 1003));
        QCOMPARE(device.calls(), (QStringList{"InitComm", "InitComm", "InitComm", "Authenticate",
                                              "ReadBaseInfos", "GetSAMIDToStr", "CloseComm"}));
        // The third InitComm, the one that succeeded, got 1003.
        QCOMPARE(device.journal()[2]["args"].toArray(), QJsonArray{1003});
        QVERIFY(boxes.messages().isEmpty());

        // Texts as the library delivers them: not stripped, dates in its own form.
        QCOMPARE(info.name, QString("林晓雯 "));
        QCOMPARE(info.sex, QString("女"));
        QCOMPARE(info.nation, QString("汉"));
        QCOMPARE(info.birthday, QString("19900102"));
        QCOMPARE(info.idNumber, QString("330106199001020028"));
        QCOMPARE(info.address, QString("浙江省杭州市西湖区示例路18号"));
        QCOMPARE(info.department, QString("杭州市公安局西湖分局"));
        QCOMPARE(info.validFrom, QString("20200315"));
        QCOMPARE(info.validTo, QString("20400315"));
        QCOMPARE(info.samId, QString("05.01-20201012-0001234567-1234567890"));
    }

    void withoutReaderSixteenPortsAreTried()
    {
        // InitComm returns 0 every time. All ports from 1001 to 1016 are tried, and the pause
        // follows the last one as well, so 16 × 100 ms = 1600 ms at least. Authentication is never
        // reached.
        device.setFault("InitComm", 0);
        QElapsedTimer clock;
        clock.start();
        const IdCardInfo info = read();
        QVERIFY2(clock.elapsed() >= 1600, "100 ms after every port, the last one too");
        QCOMPARE(LogFile::messages(), triedPorts(1001, 1016, 0));
        expectOneBox(noReader);
        QVERIFY(info.idNumber.isEmpty() && info.samId.isEmpty());
        QVERIFY(!device.calls().contains("Authenticate"));
    }

    void failedReads_data()
    {
        QTest::addColumn<QJsonObject>("state");
        QTest::addColumn<QString>("faultyExport");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("samId");
        // The absent card makes Authenticate return -3 without a fault. A forced 144 appears in
        // the box as it is. In the third row the SAM id is still filled in, but the personal
        // fields stay empty.
        QTest::newRow("no card") << QJsonObject{{"present", false}} << ""
                                 << "认证失败，请将身份证放在阅读器上。错误代码: -3"
                                 << "";
        QTest::newRow("authentication refused") << QJsonObject() << "Authenticate"
                                                << "认证失败，请将身份证放在阅读器上。错误代码: 144"
                                                << "";
        QTest::newRow("card lifted after authentication") << QJsonObject() << "ReadBaseInfos"
                                                          << "读取身份证信息失败：请重新放置身份证在阅读器上"
                                                          << "05.01-20201012-0001234567-1234567890";
    }

    void failedReads()
    {
        QFETCH(QJsonObject, state);
        QFETCH(QString, faultyExport);
        QFETCH(QString, box);
        QFETCH(QString, samId);
        device.setState(state);
        // Only Authenticate gets a nonzero code. For the other exports 0 is the failing return, as
        // the result 0 in the port log shows.
        if (faultyExport == "Authenticate")
            device.setFault(faultyExport, 144);
        else if (!faultyExport.isEmpty())
            device.setFault(faultyExport, 0);

        const IdCardInfo info = read();
        expectOneBox(box);
        QCOMPARE(info.samId, samId);
        QVERIFY(info.idNumber.isEmpty() && info.name.isEmpty() && info.birthday.isEmpty());
        // CloseComm ends the journal whichever step failed.
        QCOMPARE(device.calls().last(), QString("CloseComm"));
    }

    void aMissingLibraryIsShownWithItsPath()
    {
        // Removes the file at its real path; the box shows the path in shownPath's form.
        QFile::remove(PluginLibrary::path(libraryPlace));
        QVERIFY(read().idNumber.isEmpty());
        expectOneBox("加载DLL失败: " + PluginLibrary::shownPath(libraryPlace));

        QVERIFY(PluginLibrary::install(SDTAPI_SIMULATOR, libraryPlace));
        // Boxes are cleared so the second read can be shown to raise none after the copy comes
        // back.
        boxes.clear();
        QCOMPARE(read().idNumber, QString("330106199001020028"));
        QVERIFY(boxes.messages().isEmpty());
    }

    // A port that a released copy of the library left open stays the process's: no read gets it
    // until it is let go.
    void aPortLeftOpenByAReleasedLibraryStaysBusy()
    {
        // Loads the library directly, opens port 1001 on it, and frees it without calling
        // CloseComm.
        const HMODULE library = LoadLibraryA(PluginLibrary::shownPath(libraryPlace).toLocal8Bit().constData());
        QVERIFY(library);
        const auto initComm = reinterpret_cast<int(WINAPI *)(int)>(GetProcAddress(library, "InitComm"));
        QCOMPARE(initComm(1001), 1);
        FreeLibrary(library);

        // The driver's own port search then fails and shows the no-reader box.
        QVERIFY(read().idNumber.isEmpty());
        expectOneBox("初始化身份证阅读器失败，请检查设备是否连接、驱动是否安装!");

        // Only after the simulator is reset does a read succeed again.
        device.reset();
        boxes.clear();
        QCOMPARE(read().idNumber, QString("330106199001020028"));
    }

    void aMissingExportIsNamedAsTheVendorDocumentsIt()
    {
        QVERIFY(PluginLibrary::install(IDCARD_INCOMPLETE, libraryPlace));
        const QString calls = simDir.filePath("fixture-calls.txt");
        // The simulator records the calls it receives in this file. The variable is unset right
        // after the read so that later tests do not record.
        qputenv("HOSTARA_FIXTURE_CALLS", calls.toLocal8Bit());
        QVERIFY(read().idNumber.isEmpty());
        qunsetenv("HOSTARA_FIXTURE_CALLS");
        // The box names the missing export together with its bind error code.
        expectOneBox("绑定函数 IDR_GetSAMID 失败, 错误代码: 127");
        QVERIFY2(LogFile::messages().isEmpty(), "no port was tried");
        // The library's CloseComm was there, so it was called before the library went.
        QFile file(calls);
        // The file holds CloseComm alone.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("CloseComm\n"));
    }
};

QTEST_MAIN(TestJingLun)
#include "tst_jinglun.moc"
