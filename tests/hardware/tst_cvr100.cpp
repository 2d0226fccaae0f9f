/*
 * Drives the cvr100 ID card driver against a simulated termb library and reads the simulator's
 * journal of calls back. It checks the order of exports, the arguments passed and the ports
 * searched. Each test starts from resetBench and a fresh install of the simulator, sets the
 * simulated device's state or faults, and reads a card through IdCardFactory. A successful read
 * must leave the working folder empty, and no read, failed or not, may raise a box or a log line.
 */
#include "driverfactory.h"
#include "drivertest.h"
#include "logfile.h"
#include "pluginlibrary.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Place where the simulator is installed, replaced or removed; it is the same path the catalogue
// test lists for cvr100.
const QString libraryPlace = QStringLiteral("idcard/huashi_cvr100/termb.dll");
// Per-field getters, in the order the driver must call them after CVR_Read_Content.
const QStringList fieldExports{"GetPeopleName",     "GetPeopleSex",     "GetPeopleNation",
                               "GetPeopleBirthday", "GetPeopleAddress", "GetPeopleIDCode",
                               "GetDepartment",     "GetStartDate",     "GetEndDate"};

QJsonObject card()
{
    // The name ends in a blank and is expected back with it, so this driver passes texts through
    // unstripped.
    return {{"name", "林晓雯 "},
            {"sex", "女"},
            {"nation", "汉"},
            {"birthday", "1990-01-02"},
            {"address", "浙江省杭州市西湖区示例路18号"},
            {"idNumber", "330106199001020028"},
            {"department", "杭州市公安局西湖分局"},
            {"validFrom", "2020.03.15"},
            {"validTo", "2040.03.15"},
            {"samId", "05.01-20201012-0001234567-1234567890"}};
}

} // namespace

class TestCvr100 : public DriverBench
{
    Q_OBJECT

public:
    TestCvr100() : DriverBench("huashi_cvr100") {}

private:
    // Working folder for the whole test case; after a read it must be empty, showing the card's
    // files were deleted.
    QTemporaryDir work;

    // Asks the factory for a driver on each read and returns whatever ReadCard filled in, empty
    // fields included.
    IdCardInfo read()
    {
        IdCardInfo info;
        IdCardFactory::instance()->create("cvr100")->ReadCard(&info);
        return info;
    }

    // Collects the first argument of each CVR_InitComm in the journal, which gives the ports in
    // the order they were tried.
    QList<int> portsTried() const
    {
        QList<int> ports;
        for (const QJsonObject &entry : device.journal()) {
            if (entry["call"].toString() == "CVR_InitComm")
                ports << entry["args"].toArray().first().toInt();
        }
        return ports;
    }

    // Inclusive at both ends: range(1001, 1016) gives 16 ports, and range(1, 3) gives 1, 2 and 3.
    static QList<int> range(int first, int last)
    {
        QList<int> ports;
        for (int port = first; port <= last; ++port)
            ports << port;
        return ports;
    }

    // The reader tells nobody anything, whatever happens.
    void nothingWasReported()
    {
        QVERIFY(boxes.messages().isEmpty());
        QVERIFY(LogFile::messages().isEmpty());
    }

private slots:
    // Makes the temporary folder current, so the emptiness check after a read looks at a known
    // place.
    void initTestCase() { QVERIFY(QDir::setCurrent(work.path())); }

    void init()
    {
        // Every test starts from a reset bench and a fresh simulator, because some tests remove
        // the library or replace it.
        resetBench();
        QVERIFY(PluginLibrary::install(TERMB_SIMULATOR, libraryPlace));
    }

    void aCardIsReadFieldByFieldAndItsFilesAreDeleted()
    {
        device.setState({{"card", card()}});
        const IdCardInfo info = read();

        QCOMPARE(info.name, QString("林晓雯 "));
        QCOMPARE(info.sex, QString("女"));
        QCOMPARE(info.nation, QString("汉"));
        QCOMPARE(info.birthday, QString("1990-01-02"));
        QCOMPARE(info.address, QString("浙江省杭州市西湖区示例路18号"));
        QCOMPARE(info.idNumber, QString("330106199001020028"));
        QCOMPARE(info.department, QString("杭州市公安局西湖分局"));
        QCOMPARE(info.validFrom, QString("2020.03.15"));
        QCOMPARE(info.validTo, QString("2040.03.15"));
        QCOMPARE(info.samId, QString("05.01-20201012-0001234567-1234567890"));

        QCOMPARE(device.calls(),
                 QStringList({"CVR_InitComm", "CVR_Authenticate", "CVR_GetSAMID", "CVR_Read_Content"}) +
                     fieldExports + QStringList{"CVR_CloseComm"});
        // Journal entry 3 is CVR_Read_Content, as in the call list above, and it is passed 1.
        // Entry 4 is GetPeopleName, given an output buffer and 256.
        QCOMPARE(device.journal()[3]["args"].toArray(), QJsonArray{1});
        QCOMPARE(device.journal()[4]["args"].toArray(), (QJsonArray{"<out>", 256}));
        // On failure, the message lists whatever was left behind.
        QVERIFY2(QDir(work.path()).isEmpty(), qPrintable(QDir(work.path()).entryList().join(", ")));
        nothingWasReported();
    }

    void portSearches_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<QList<int>>("tried");
        // USB ports 1001 to 1016 come first, then serial ports from 1, so a reader on port 3 is
        // found on the 19th attempt: 16 + 3.
        QTest::newRow("first USB port") << 1001 << QList<int>{1001};
        QTest::newRow("last USB port") << 1016 << range(1001, 1016);
        QTest::newRow("port 3 after all USB ports") << 3 << range(1001, 1016) + range(1, 3);
    }

    void portSearches()
    {
        QFETCH(int, port);
        QFETCH(QList<int>, tried);
        device.setState({{"port", port}});
        QCOMPARE(read().idNumber, QString("330106199001020028"));
        QCOMPARE(portsTried(), tried);
        nothingWasReported();
    }

    void failedReads_data()
    {
        QTest::addColumn<QJsonObject>("state");
        QTest::addColumn<QString>("faultyExport");
        QTest::addColumn<QString>("samId");
        QTest::addColumn<QStringList>("lastCalls");
        // No reader: every CVR_InitComm fails, so the search ends on InitComm calls and nothing is
        // opened or closed.
        QTest::newRow("no reader") << QJsonObject() << "CVR_InitComm"
                                   << "" << QStringList{"CVR_InitComm", "CVR_InitComm"};
        // No card: authentication fails, and the port that was opened is closed.
        QTest::newRow("no card") << QJsonObject{{"present", false}} << ""
                                 << "" << QStringList{"CVR_Authenticate", "CVR_CloseComm"};
        // The card is lifted after the SAM id was read, so that id is kept while the identity
        // fields stay empty.
        QTest::newRow("card lifted after authentication")
            << QJsonObject() << "CVR_Read_Content"
            << "05.01-20201012-0001234567-1234567890" << QStringList{"CVR_Read_Content", "CVR_CloseComm"};
    }

    void failedReads()
    {
        QFETCH(QJsonObject, state);
        QFETCH(QString, faultyExport);
        QFETCH(QString, samId);
        QFETCH(QStringList, lastCalls);
        device.setState(state);
        if (!faultyExport.isEmpty())
            device.setFault(faultyExport, 0);

        const IdCardInfo info = read();
        QCOMPARE(info.samId, samId);
        QVERIFY(info.idNumber.isEmpty() && info.name.isEmpty() && info.address.isEmpty());
        // Only the tail of the call list is compared, because the number of ports tried before it
        // differs between cases.
        QCOMPARE(device.calls().mid(device.calls().size() - lastCalls.size()), lastCalls);
        // What was opened was closed, once: the next read finds the port free.
        QCOMPARE(device.calls().count("CVR_CloseComm"), faultyExport == "CVR_InitComm" ? 0 : 1);
        nothingWasReported();
        // With the state and faults cleared, a normal read must succeed, showing the failure left
        // no port held.
        device.setState({});
        device.clearFaults();
        QVERIFY(!read().idNumber.isEmpty());
    }

    void withoutReaderBothPortRangesAreTried()
    {
        // Every CVR_InitComm fails, so both ranges are used up: 16 USB ports, then serial ports 1
        // to 16, 32 attempts in all.
        device.setFault("CVR_InitComm", 0);
        read();
        QCOMPARE(portsTried(), range(1001, 1016) + range(1, 16));
    }

    void aMissingOrIncompleteLibraryReadsNothingSilently_data()
    {
        QTest::addColumn<bool>("incomplete");
        QTest::newRow("missing") << false;
        QTest::newRow("without the reader's exports") << true;
    }

    void aMissingOrIncompleteLibraryReadsNothingSilently()
    {
        QFETCH(bool, incomplete);
        // Incomplete: a library lacking the reader's exports replaces the simulator. Missing: the
        // installed file is removed.
        if (incomplete)
            QVERIFY(PluginLibrary::install(IDCARD_INCOMPLETE, libraryPlace));
        else
            QFile::remove(PluginLibrary::path(libraryPlace));
        const IdCardInfo info = read();
        QVERIFY(info.idNumber.isEmpty() && info.samId.isEmpty());
        // Either way the read ends with empty fields and no box or log line; the F200 driver, by
        // contrast, reports a missing reader.
        nothingWasReported();
    }
};

QTEST_MAIN(TestCvr100)
#include "tst_cvr100.moc"
