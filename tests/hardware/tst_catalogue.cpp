/*
 * Checks that the program's hardware catalogue is complete. The lock and ID card driver factories
 * must hold exactly the keys listed here, and each key must create a driver. The hardwareStatus
 * reply of a Hostara must describe each model with its library path. lockModels and idCardModels
 * are the one expectation all three tests compare against, so a new model needs its key there and
 * a row in the status data. hardwareStatus() drives the host through its message interface and
 * catches the single reply with a QSignalSpy.
 */
#include "driverfactory.h"
#include "hostara.h"
#include "operatormessage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The models the program offers; add a key here when its driver lands.
const QStringList lockModels{
    "pld-v2025-prousb-20211115", "tas-rf50-v5.1",        "ygs-rf50-v4.82", "lingbao-v4.2d", "hx-e521",
    "pld-proRFL-V10-57",         "ylw-lock0918GaoJiV12", "adel-v7.1",      "tt-e3",
};
// ID card reader keys; the status test expects the driver list to be as long as both lists
// together.
const QStringList idCardModels{
    "F200",
    "jinglun_idr210",
    "cvr100",
};

// Sorted so that the comparison ignores the order in which the factory hands out its keys.
template <typename Factory> QStringList sortedKeys()
{
    QStringList keys = Factory::instance()->keys();
    keys.sort();
    return keys;
}

// Takes the list by value and sorts that copy, so the constant lists themselves are never
// reordered.
QStringList sorted(QStringList keys)
{
    keys.sort();
    return keys;
}

// Sends one hardwareStatus request and parses the reply emitted on sendMessage. Anything but
// exactly one reply yields an empty object, so the checks that follow fail on "method" instead of
// crashing on first().
QJsonObject hardwareStatus()
{
    Hostara host(nullptr, 0);
    // The reply is expected while receiveMessage runs, with no event loop, so the spy is attached
    // before the request is sent.
    QSignalSpy replies(&host, &Hostara::sendMessage);
    host.receiveMessage(R"({"method":"hardwareStatus"})");
    if (replies.size() != 1)
        return QJsonObject();
    // First emission, first argument: the reply's JSON text, which is parsed back into an object.
    return QJsonDocument::fromJson(replies.first().first().toString().toUtf8()).object();
}

} // namespace

// Every model must reach its driver in the linked program: a driver whose registrar the linker
// dropped would answer "Unsupported lock version" on every desk.
class TestCatalogue : public QObject
{
    Q_OBJECT

private slots:
    // Exact equality fails both ways: a registered key missing from the lists, or a listed key
    // that no registrar added.
    void everyModelIsRegistered()
    {
        QCOMPARE(sortedKeys<LockFactory>(), sorted(lockModels));
        QCOMPARE(sortedKeys<IdCardFactory>(), sorted(idCardModels));
    }

    // create must return a non-null driver for each listed key; the key is the failure text, so
    // the broken model is named.
    void everyKeyAnswersADriver()
    {
        for (const QString &key : lockModels)
            QVERIFY2(LockFactory::instance()->create(key), qPrintable(key));
        for (const QString &key : idCardModels)
            QVERIFY2(IdCardFactory::instance()->create(key), qPrintable(key));
    }

    // None of the libraries lies beside this test, so each entry also shows a missing one.
    void theStatusListsEveryModelWithItsLibrary_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("library");
        QTest::newRow("adel") << "adel-v7.1"
                              << "lock"
                              << "lock/adel-v7.1/MainDll.dll";
        QTest::newRow("lingbao") << "lingbao-v4.2d"
                                 << "lock"
                                 << "lock/lingbao-v4.2d/LCRFRW_SDK.dll";
        QTest::newRow("hx") << "hx-e521"
                            << "lock"
                            << "lock/hx-e521/HXLOCKSDK_E1.dll";
        QTest::newRow("pld 10.57") << "pld-proRFL-V10-57"
                                   << "lock"
                                   << "lock/pld-proRFL-V10-57/proRFL.dll";
        QTest::newRow("pld 2025") << "pld-v2025-prousb-20211115"
                                  << "lock"
                                  << "lock/pld-v2025-prousb-20211115/proRFL.dll";
        QTest::newRow("ylw") << "ylw-lock0918GaoJiV12"
                             << "lock"
                             << "lock/ylw-lock0918GaoJiV12/proRFL.dll";
        QTest::newRow("tas") << "tas-rf50-v5.1"
                             << "lock"
                             << "lock/tas-rf50-v5.1/LockSDK.dll";
        QTest::newRow("ygs") << "ygs-rf50-v4.82"
                             << "lock"
                             << "lock/ygs-rf50-v4.82/LockSDK.dll";
        // The tt-e3 library lies in a folder not named after its key, as the jinglun and cvr100
        // rows below also show, so paths cannot be derived from keys.
        QTest::newRow("tt") << "tt-e3"
                            << "lock"
                            << "lock/ttv3/CardEncoder.dll";
        QTest::newRow("F200") << "F200"
                              << "idcard"
                              << "idcard/F200/SynIDCardAPI.dll";
        QTest::newRow("jinglun") << "jinglun_idr210"
                                 << "idcard"
                                 << "idcard/jinglun/sdtapi.dll";
        QTest::newRow("cvr100") << "cvr100"
                                << "idcard"
                                << "idcard/huashi_cvr100/termb.dll";
    }

    void theStatusListsEveryModelWithItsLibrary()
    {
        QFETCH(QString, key);
        QFETCH(QString, kind);
        QFETCH(QString, library);
        // Records operator message boxes raised during the test; the last check requires that a
        // missing library raises none.
        OperatorMessage::Recorder boxes;

        const QJsonObject status = hardwareStatus();

        QCOMPARE(status.value("method").toString(), QString("hardwareStatus"));
        QCOMPARE(status.value("succeed").toBool(), true);
        const QJsonArray drivers = status.value("drivers").toArray();
        // One entry per model: 9 lock keys plus 3 reader keys gives 12.
        QCOMPARE(drivers.size(), lockModels.size() + idCardModels.size());
        // Entries are found by key, so the test does not depend on the order of the array.
        const auto entry = std::find_if(drivers.begin(), drivers.end(),
                                        [&](const QJsonValue &driver) { return driver["key"] == key; });
        QVERIFY(entry != drivers.end());
        // With no library installed, present and loadable are both false and no exports are
        // listed. The error text is copied from the entry itself, so the object comparison ignores
        // it and the next check constrains it.
        QCOMPARE(entry->toObject(), (QJsonObject{
                                        {"key", key},
                                        {"kind", kind},
                                        {"library", library},
                                        {"present", false},
                                        {"loadable", false},
                                        {"missingExports", QJsonArray()},
                                        {"error", (*entry)["error"]},
                                    }));
        // The error must name the library's file, the last '/' section of the path: for cvr100
        // that is termb.dll.
        QVERIFY2((*entry)["error"].toString().contains(library.section('/', -1)),
                 qPrintable((*entry)["error"].toString()));
        QVERIFY(boxes.messages().isEmpty());
    }
};

QTEST_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
