#include "driverfactory.h"
#include "logfile.h"
#include "operatormessage.h"
#include "simdevice.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>
#include <ctime>

namespace {

const QString model = QStringLiteral("ylw-lock0918GaoJiV12");

QString pluginLibrary()
{
    return QCoreApplication::applicationDirPath() + "/lock/" + model + "/proRFL.dll";
}

LockCard guestCard()
{
    LockCard card;
    card.hotelId = "1234";
    card.cardNo = "7";
    card.lockNo = "0305";
    card.checkin = 1733990400; // 2024-12-12 08:00 UTC
    card.expire = 1734076800;
    return card;
}

} // namespace

class TestYLWLock0918GaoJiV12 : public QObject
{
    Q_OBJECT

    QTemporaryDir simDir;
    std::unique_ptr<SimDevice> encoder;
    OperatorMessage::Recorder boxes;

    std::shared_ptr<AbstractLock> driver() { return LockFactory::instance()->create(model); }

    QJsonArray argsOf(const QString &call) const
    {
        for (const QJsonObject &entry : encoder->journal()) {
            if (entry["call"].toString() == call)
                return entry["args"].toArray();
        }
        return {};
    }

    // The text a read hands back, or a null string when it failed.
    QString read()
    {
        LockCard card;
        char *text = driver()->ReadCard(&card);
        if (!text)
            return QString();
        const QString result = QString::fromUtf8(text);
        std::free(text);
        return result;
    }

private slots:
    void initTestCase()
    {
        qputenv("TZ", "Asia/Shanghai");
        tzset();
        qputenv("HOSTARA_SIM_DIR", simDir.path().toLocal8Bit());
        encoder = std::make_unique<SimDevice>(simDir.path(), model);
    }

    void init()
    {
        encoder->reset();
        LogFile::clear();
        boxes.clear();
    }

    void writeSendsTheRecordAsTheEncoderTakesIt_data()
    {
        QTest::addColumn<QString>("hotelId");
        QTest::addColumn<QString>("cardNo");
        QTest::addColumn<bool>("replaceCard");
        QTest::addColumn<bool>("allowLockOut");
        QTest::addColumn<QJsonArray>("args");
        QTest::newRow("numbers") << "1234"
                                 << "7" << true << false
                                 << QJsonArray{1,      1234,   7, '1', '0', 1, "2412121600", "2412131600",
                                               "0305", "<out>"};
        QTest::newRow("hotel not a number is 0")
            << "abc"
            << "7" << false << false
            << QJsonArray{1, 0, 7, '0', '0', 1, "2412121600", "2412131600", "0305", "<out>"};
        QTest::newRow("empty card number is 0")
            << "1234"
            << "" << false << true
            << QJsonArray{1, 1234, 0, '0', '1', 1, "2412121600", "2412131600", "0305", "<out>"};
    }

    void writeSendsTheRecordAsTheEncoderTakesIt()
    {
        QFETCH(QString, hotelId);
        QFETCH(QString, cardNo);
        QFETCH(bool, replaceCard);
        QFETCH(bool, allowLockOut);
        QFETCH(QJsonArray, args);
        LockCard card = guestCard();
        card.hotelId = hotelId;
        card.cardNo = cardNo;
        card.replaceCard = replaceCard;
        card.allowLockOut = allowLockOut;

        QVERIFY(driver()->WriteCard(&card));
        QCOMPARE(encoder->calls(), (QStringList{"initializeUSB", "GuestCard"}));
        QCOMPARE(argsOf("GuestCard"), args);
        QVERIFY2(LogFile::messages().isEmpty(), "the card operations log nothing");
    }

    void aReadHandsBackTheRawCardData()
    {
        QCOMPARE(read(), QString("A5C3000000000000000000")); // the blank card lying there at first
        LockCard card = guestCard();
        QVERIFY(driver()->WriteCard(&card));
        encoder->clearJournal();

        const QString text = read();
        QVERIFY(text.startsWith("A5C301"));
        QCOMPARE(text, encoder->state()["data"].toString());
        QCOMPARE(encoder->calls(), (QStringList{"initializeUSB", "ReadCard"}));
        QCOMPARE(argsOf("ReadCard"), (QJsonArray{1, "<out>"}));
    }

    void clearAndCancelEraseTheCard_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("clear") << false;
        QTest::newRow("cancel") << true;
    }

    void clearAndCancelEraseTheCard()
    {
        QFETCH(bool, cancel);
        LockCard card = guestCard();
        QVERIFY(driver()->WriteCard(&card));
        encoder->clearJournal();
        QVERIFY(cancel ? driver()->CancelCard(&card) : driver()->ClearCard(&card));
        QCOMPARE(encoder->calls(), (QStringList{"initializeUSB", "CardErase"}));
        QCOMPARE(argsOf("CardErase"), (QJsonArray{1, 1234, "<out>"}));
        QVERIFY(read().startsWith("A5C300"));
        QVERIFY(LogFile::messages().isEmpty());
    }

    void withoutAnOpenEncoderNothingIsWritten()
    {
        encoder->setFault("initializeUSB", 1);
        LockCard card = guestCard();
        QVERIFY(!driver()->WriteCard(&card));
        QVERIFY(!driver()->ClearCard(&card));
        QVERIFY(read().isNull());
        QCOMPARE(encoder->calls(), (QStringList{"initializeUSB", "initializeUSB", "initializeUSB"}));
        QVERIFY(!driver()->WriteCard(nullptr));
        QCOMPARE(encoder->calls().size(), 3);
    }

    void aLockNumberLatin1CannotCarryIsRefused()
    {
        LockCard card = guestCard();
        card.lockNo = "03房05";
        QVERIFY(!driver()->WriteCard(&card));
        QVERIFY(encoder->journal().isEmpty());
        QCOMPARE(LogFile::messages(),
                 QStringList{"[ERROR] WriteCard: lock number cannot be encoded: 03房05"});
    }

    void aMissingLibraryIsShown()
    {
        const QString installed = pluginLibrary() + ".away";
        QVERIFY(QFile::rename(pluginLibrary(), installed));
        LockCard card = guestCard();
        const bool written = driver()->WriteCard(&card);
        QVERIFY(QFile::rename(installed, pluginLibrary()));

        QVERIFY(!written);
        QCOMPARE(LogFile::messages(), QStringList{"[INFO] Init: Failed to load DLL."});
        QCOMPARE(boxes.messages().size(), 1);
        QCOMPARE(boxes.messages()[0].title, QString("提示"));
        QCOMPARE(boxes.messages()[0].text, "加载DLL失败: " + QString(pluginLibrary()).replace('/', '\\'));
    }
};

QTEST_MAIN(TestYLWLock0918GaoJiV12)
#include "tst_ylwlock0918gaojiv12.moc"
