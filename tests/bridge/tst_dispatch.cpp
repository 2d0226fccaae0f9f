/*
 * Tests how a window built with nullptr and 0 dispatches the text passed to receiveMessage,
 * capturing each reply through a QSignalSpy on sendMessage. The cases cover unsupported and
 * malformed methods, how requestId is echoed and checked, the size limit on a card audit trail
 * line, text that is dropped with only a raw log line, byte-order marks with log masking, and the
 * shape of sendError replies. init clears the log file before each test, so LogFile::text holds
 * only that test's lines. The audit trail at its default path is never cleared, so tests compare
 * its size or read its newest entry.
 */
#include "cardaudittrail.h"
#include "hostara.h"
#include "logfile.h"
#include "requestdispatch.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

class TestDispatch : public QObject
{
    Q_OBJECT

private slots:
    // What a test finds in the log is what it wrote.
    void init() { LogFile::clear(); }

    // The reply's method is the request's method when that is a string, and empty otherwise.
    // Matching is case-sensitive, so ReadLockCard is unsupported.
    void unsupportedMethods_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("method");
        QTest::newRow("unknown method") << R"({"method":"openDoor","room":"101"})"
                                        << "openDoor";
        QTest::newRow("empty object") << "{}"
                                      << "";
        // A top-level array gets the unsupported reply, with an empty method.
        QTest::newRow("top-level array") << R"([{"method":"readLockCard"}])"
                                         << "";
        QTest::newRow("letter case differs") << R"({"method":"ReadLockCard"})"
                                             << "ReadLockCard";
        QTest::newRow("method not a string") << R"({"method":7})"
                                             << "";
        // A NUL character ends the request; everything after it is ignored.
        QTest::newRow("text after a NUL is ignored") << QString("{\"method\":\"m\"}") + QChar(0) + "garbage"
                                                     << "m";
    }

    void unsupportedMethods()
    {
        QFETCH(QString, request);
        QFETCH(QString, method);
        Hostara host(nullptr, 0);
        QSignalSpy replies(&host, &Hostara::sendMessage);

        host.receiveMessage(request);

        QCOMPARE(replies.size(), 1);
        const QString text = replies.first().first().toString();
        // Four spaces before the key show the reply was written in indented form, not compact.
        QVERIFY2(text.contains("\n    \"message\""), qPrintable(text)); // the indented writer
        const QJsonObject reply = QJsonDocument::fromJson(text.toUtf8()).object();
        // An exact comparison: the unsupported reply carries only message and method, with no
        // timestamp.
        QCOMPARE(reply, (QJsonObject{{"message", "unsupported method"}, {"method", method}}));
    }

    // A number or a short text comes back as it was sent, on every reply the dispatcher and the handlers
    // make; a request without one gets a reply without one (the tests above).
    void requestIdComesBackUnchanged_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QJsonObject>("reply");
        const QJsonObject unsupported{{"message", "unsupported method"}, {"method", "openDoor"}};
        // Copies the base reply and adds the expected requestId, once for each row.
        const auto with = [](QJsonObject reply, const QJsonValue &id) {
            reply.insert("requestId", id);
            return reply;
        };
        QTest::newRow("text") << R"({"method":"openDoor","requestId":"a-1"})" << with(unsupported, "a-1");
        QTest::newRow("number") << R"({"method":"openDoor","requestId":17.5})" << with(unsupported, 17.5);
        QTest::newRow("empty text") << R"({"method":"openDoor","requestId":""})" << with(unsupported, "");
        // é takes two bytes in UTF-8, yet an id of MaxRequestIdLength of them is accepted, so the
        // limit is not a UTF-8 byte count.
        const QString longest = QString("\u00e9").repeated(MaxRequestIdLength);
        QTest::newRow("text at the length limit")
            << QString(R"({"method":"openDoor","requestId":"%1"})").arg(longest)
            << with(unsupported, longest);
        // readLockCard with no lockVer or cardInfo is rejected by its handler. The id is echoed on
        // that error reply too, next to its code and hint.
        QTest::newRow("error reply") << R"({"method":"readLockCard","requestId":"r-9"})"
                                     << QJsonObject{{"succeed", false},
                                                    {"method", "readLockCard"},
                                                    {"error", "Invalid parameters"},
                                                    {"errorCode", "invalid-input"},
                                                    {"hint", "房卡信息不完整或有误，请在酒店系统中核对房间和入住信息后重试。"},
                                                    {"requestId", "r-9"}};
        QTest::newRow("readIdCard without a reader")
            << R"({"method":"readIdCard","requestId":3})"
            << QJsonObject{{"peopleIDCode", ""},
                           {"peopleName", ""},
                           {"peopleAddress", ""},
                           {"peopleNation", ""},
                           {"peopleSex", ""},
                           {"peopleBirthday", ""},
                           {"error", "no identity-card reader chosen"},
                           {"method", "readIdCard"},
                           {"requestId", 3}};
    }

    void requestIdComesBackUnchanged()
    {
        QFETCH(QString, request);
        QFETCH(QJsonObject, reply);
        Hostara host(nullptr, 0);
        QSignalSpy replies(&host, &Hostara::sendMessage);

        host.receiveMessage(request);

        QCOMPARE(replies.size(), 1);
        QJsonObject answer = QJsonDocument::fromJson(replies.first().first().toString().toUtf8()).object();
        // The timestamp varies from run to run, so it is removed before the exact comparison.
        answer.remove("timestamp");
        QCOMPARE(answer, reply);
    }

    // Any other "requestId" gets one answer, and the request goes no further: no handler, no
    // driver, no line in the card audit trail.
    void anInvalidRequestIdIsAnsweredAndNothingElseHappens_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QJsonValue>("requestId");
        // One character over the limit; the next row is far over it.
        QTest::newRow("text one character too long")
            << "writeLockCard" << QJsonValue(QString("r").repeated(MaxRequestIdLength + 1));
        QTest::newRow("200 KB of text") << "writeLockCard" << QJsonValue(QString("r").repeated(200 * 1024));
        QTest::newRow("object") << "clearLockCard" << QJsonValue(QJsonObject{{"desk", 2}});
        QTest::newRow("array") << "readLockCard" << QJsonValue(QJsonArray{1, "x"});
        QTest::newRow("null") << "cancelLockCard" << QJsonValue();
        QTest::newRow("boolean") << "openDoor" << QJsonValue(true);
    }

    void anInvalidRequestIdIsAnsweredAndNothingElseHappens()
    {
        QFETCH(QString, method);
        QFETCH(QJsonValue, requestId);
        Hostara host(nullptr, 0);
        QSignalSpy replies(&host, &Hostara::sendMessage);
        // Read before the request; QFileInfo gives 0 for a file that does not exist yet, so the
        // later comparison still works.
        const qint64 trailSize = QFileInfo(CardAuditTrail::defaultPath()).size();
        const QJsonObject card{{"roomNo", "0101"}, {"checkin", 1733990400}, {"expire", 1734076800}};

        // The lockVer names no encoder, so a request that got past the id check would try to
        // create a lock. The log check below catches that.
        host.receiveMessage(QJsonDocument(QJsonObject{{"method", method},
                                                      {"lockVer", "no-such-encoder"},
                                                      {"cardInfo", card},
                                                      {"requestId", requestId}})
                                .toJson());

        QCOMPARE(replies.size(), 1);
        // The reply has only message and method; the rejected id is not echoed.
        QCOMPARE(QJsonDocument::fromJson(replies.first().first().toString().toUtf8()).object(),
                 (QJsonObject{{"message", "invalid requestId"}, {"method", method}}));
        QCOMPARE(QFileInfo(CardAuditTrail::defaultPath()).size(), trailSize);
        QVERIFY(!LogFile::text().contains("Failed to create lock instance"));
    }

    // The longest values a page can send still make a trail line the reader returns.
    void thePagesLongestValuesMakeATrailLineThatIsRead()
    {
        Hostara host(nullptr, 0);
        // A thousand U+0001 characters, sent as lockVer and as each card number. The id is the
        // longest allowed, built from U+0002.
        const QString junk = QString(QChar(1)).repeated(1000);
        const QString requestId = QString(QChar(2)).repeated(MaxRequestIdLength);

        host.receiveMessage(QJsonDocument(QJsonObject{{"method", "writeLockCard"},
                                                      {"lockVer", junk},
                                                      {"cardInfo", QJsonObject{{"roomNo", junk},
                                                                               {"lockNo", junk},
                                                                               {"cardNo", junk},
                                                                               {"checkin", 1733990400},
                                                                               {"expire", 1734076800}}},
                                                      {"requestId", requestId}})
                                .toJson());

        QFile trail(CardAuditTrail::defaultPath());
        QVERIFY(trail.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = trail.readAll().split('\n');
        // The file ends with a newline, so the last split element is empty and the one before it
        // is the newest line.
        QVERIFY(lines.size() >= 2 && lines.last().isEmpty());
        const QByteArray &line = lines[lines.size() - 2];
        // Even with these values, the line stays under 4096 bytes.
        QVERIFY2(line.size() < 4096, QByteArray::number(line.size()));
        // Reading the line back proves it stays readable. The id is kept whole, while roomNo is
        // cut to 127 characters plus an ellipsis, 128 in all, and the outcome is recorded as
        // refused.
        const QJsonObject entry = CardAuditTrail().latest(1).first().toObject();
        QCOMPARE(entry["requestId"].toString(), requestId);
        QCOMPARE(entry["roomNo"].toString(), junk.left(127) + QChar(0x2026));
        QCOMPARE(entry["outcome"].toString(), QString("refused"));
    }

    // A later request's reply does not carry the id of one handled before.
    void theIdBelongsToItsRequestOnly()
    {
        // One window handles both requests; the second reply must not inherit the first request's
        // id.
        Hostara host(nullptr, 0);
        QSignalSpy replies(&host, &Hostara::sendMessage);

        host.receiveMessage(R"({"method":"openDoor","requestId":"first"})");
        host.receiveMessage(R"({"method":"openDoor"})");

        QCOMPARE(replies.size(), 2);
        QVERIFY(!QJsonDocument::fromJson(replies.last().first().toString().toUtf8())
                     .object()
                     .contains("requestId"));
    }

    void textThatIsNotAnObjectOrArrayIsDroppedAfterTheRawLogLine_data()
    {
        QTest::addColumn<QString>("request");
        QTest::newRow("plain text") << "hello there";
        QTest::newRow("cut JSON") << R"({"method":"readLockCard")";
        QTest::newRow("bare string") << R"("readLockCard")";
        QTest::newRow("number") << "42";
        QTest::newRow("empty") << "";
    }

    void textThatIsNotAnObjectOrArrayIsDroppedAfterTheRawLogLine()
    {
        QFETCH(QString, request);
        Hostara host(nullptr, 0);
        QSignalSpy replies(&host, &Hostara::sendMessage);
        // Appended so the expected log line is unique to this run. Without it, the empty row would
        // look for a bare " - " followed by a newline.
        const QString marker = QString::number(QDateTime::currentMSecsSinceEpoch());

        host.receiveMessage(request + marker);

        QCOMPARE(replies.size(), 0);
        // The raw log line is " - " followed by the text exactly as received and a newline. No
        // reply is sent.
        const QString expected = " - " + request + marker + "\n";
        QVERIFY2(LogFile::text().contains(expected), qPrintable(expected));
    }

    // The dispatcher reads past a byte-order mark, and so does the masker of its log line.
    void aRequestAfterAByteOrderMarkIsLoggedMasked()
    {
        Hostara host(nullptr, 0);
        QSignalSpy replies(&host, &Hostara::sendMessage);

        // The byte-order mark comes before the JSON. The dispatcher must still answer the request.
        host.receiveMessage(QChar(0xFEFF) + QString(R"({"method":"openDoor","token":"bom-secret"})"));

        QCOMPARE(replies.size(), 1);
        QVERIFY(replies.first().first().toString().contains("openDoor"));
        // The log keeps the mark and the original layout, and replaces only the token's value with
        // ***.
        QVERIFY(LogFile::text().contains(QChar(0xFEFF) + QString(R"({"method":"openDoor","token":"***"})")));
        QVERIFY(!LogFile::text().contains("bom-secret"));
    }

    void errorReply()
    {
        Hostara host(nullptr, 0);
        QSignalSpy replies(&host, &Hostara::sendMessage);

        // sendError is called directly, without a request.
        host.sendError("readLockCard", "Invalid parameters");

        QCOMPARE(replies.size(), 1);
        const QJsonObject reply =
            QJsonDocument::fromJson(replies.first().first().toString().toUtf8()).object();
        // keys() comes back in sorted order, so this is exactly the four members the reply holds.
        QCOMPARE(reply.keys(), (QStringList{"error", "method", "succeed", "timestamp"}));
        QCOMPARE(reply["succeed"], QJsonValue(false));
        QCOMPARE(reply["method"].toString(), QString("readLockCard"));
        QCOMPARE(reply["error"].toString(), QString("Invalid parameters"));
        const QString timestamp = reply["timestamp"].toString();
        QVERIFY2(
            QRegularExpression("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}$").match(timestamp).hasMatch(),
            qPrintable(timestamp));
        // The timestamp has no zone, so ISODate parsing reads it as local time. It must lie within
        // 60 seconds of the current local time.
        QVERIFY(qAbs(QDateTime::fromString(timestamp, Qt::ISODate).secsTo(QDateTime::currentDateTime())) <
                60);
    }
};

QTEST_MAIN(TestDispatch)
#include "tst_dispatch.moc"
