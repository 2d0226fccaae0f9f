/*
 * Tests the identity-card features as the page sees them in a real browser view: the
 * CallBridge.query promise for readIdCard, and the sendIdCardInfo and sendIdCardInfoFail events of
 * the continuous read. The reader is the cvr100 model on a simulated library created in
 * HOSTARA_SIM_DIR. One window and page are shared by all tests, built in initTestCase. init resets
 * the simulated reader, chooses cvr100 again and empties the page's event list, so each test
 * starts from the same state. The window's clock is the now field, which only continuousReadAfter
 * advances, so the continuous read's interval depends on the test and not on wall time.
 */
#include "browsertest.h"
#include "hostara.h"
#include "operatormessage.h"
#include "qcefcontext.h"
#include "qcefview.h"
#include "readerchoice.h"
#include "simdevice.h"
#include "viewscript.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Installed into the page to record each card event as [name, ...args] in window.events. A page
// reload discards window.events and its listeners, so the script must be run again afterwards.
const char *recordEvents = R"(window.events = [];
for (const name of ['sendIdCardInfo', 'sendIdCardInfoFail'])
    CallBridge.addEventListener(name, (...args) => events.push([name, ...args]));)";

// Turns text into a JavaScript string literal with JSON escaping. It encodes the one-element array
// ["text"] compactly and strips the two brackets, so a"b becomes ["a\"b"] and then "a\"b".
QString jsString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

// The query route and the card event as the page sees them through window.CallBridge, with the
// cvr100 reader on its simulated library.
class TestIdCardBrowser : public QObject
{
    Q_OBJECT

    QTemporaryDir simDir;
    QTemporaryDir work;
    // The simulated cvr100 library. Its journal and call list show what the window asked of it.
    std::unique_ptr<SimDevice> reader;
    // Reset in cleanupTestCase so the window is destroyed at that point rather than with this test
    // object.
    std::unique_ptr<Hostara> window;
    OperatorMessage::Recorder boxes;
    // Milliseconds returned by the window's clock. It starts at 0.
    qint64 now = 0;

    QCefView *view() const { return window->view(); }

    // How the page's query settled: {"answer": text} or {"failure": {"error", "message"}}.
    QJsonObject query(const QString &request)
    {
        // window.settled is cleared first so that a result from an earlier query cannot be
        // mistaken for this one.
        evaluateInView(view(), QString("window.settled = undefined; CallBridge.query({request: %1}).then("
                                       "(answer) => window.settled = {answer}, "
                                       "(failure) => window.settled = {failure});")
                                   .arg(jsString(request)));
        // On a 10 s timeout an empty object is returned, which fails any comparison against an
        // expected result.
        if (!QTest::qWaitFor([&] { return evaluateInView(view(), "window.settled !== undefined").toBool(); },
                             10000))
            return {};
        return QJsonDocument::fromJson(
                   evaluateInView(view(), "JSON.stringify(window.settled)").toString().toUtf8())
            .object();
    }

    QString events() { return evaluateInView(view(), "JSON.stringify(events)").toString(); }

    // The tests advance by 2000 ms each time, enough for the continuous read not to be skipped by
    // its interval.
    void continuousReadAfter(qint64 ms)
    {
        now += ms;
        window->onContinuRead();
    }

private slots:
    // The simulation directory is set before the reader and window are created so the window loads
    // the simulated library. recordEvents is injected only after the first load succeeds, because
    // the page's CallBridge must exist by then.
    void initTestCase()
    {
        qputenv("HOSTARA_SIM_DIR", simDir.path().toLocal8Bit());
        QVERIFY(QDir::setCurrent(work.path()));
        reader = std::make_unique<SimDevice>(simDir.path(), "huashi_cvr100");
        window = std::make_unique<Hostara>(nullptr, 0, [this] { return now; });
        QVERIFY(view());
        QSignalSpy loaded(view(), &QCefView::loadFinished);
        window->resize(1100, 740);
        window->show();
        QVERIFY(loaded.wait(30000));
        QVERIFY(loaded.first().first().toBool());
        evaluateInView(view(), recordEvents);
    }

    void init()
    {
        reader->reset();
        chooseReader("cvr100");
        evaluateInView(view(), "events.length = 0");
    }

    // The query answer is a JSON text holding exactly these six members, with no "method" member.
    void theQueryIsAnsweredWithTheSixMembersOnly()
    {
        const QJsonObject settled = query(R"({"method": "readIdCard"})");
        QVERIFY2(settled.contains("answer"), QJsonDocument(settled).toJson());
        const QJsonObject answer = QJsonDocument::fromJson(settled["answer"].toString().toUtf8()).object();
        QCOMPARE(answer, (QJsonObject{{"peopleIDCode", "330106199001020028"},
                                      {"peopleName", "林晓雯"},
                                      {"peopleAddress", "浙江省杭州市西湖区示例路18号"},
                                      {"peopleNation", "汉"},
                                      {"peopleSex", "女"},
                                      {"peopleBirthday", "1990-01-02"}}));
        // A newline followed by four spaces and a quote shows the answer text is indented JSON,
        // not compact.
        QVERIFY2(settled["answer"].toString().contains("\n    \""), "written indented");
    }

    // A valid one; an invalid one stands for nothing and is left out.
    void theQueryAnswerCarriesTheRequestId()
    {
        // A string requestId is copied into the answer, and the request's "method" is not echoed.
        const QJsonObject settled = query(R"({"method": "readIdCard", "requestId": "desk-3"})");
        const QJsonObject answer = QJsonDocument::fromJson(settled["answer"].toString().toUtf8()).object();
        QCOMPARE(answer.value("requestId"), QJsonValue("desk-3"));
        QCOMPARE(answer.value("peopleName").toString(), QString("林晓雯"));
        QVERIFY(!answer.contains("method"));

        // An array requestId is simply left out of the answer, and the card data is still
        // returned.
        const QJsonObject invalid = query(R"({"method": "readIdCard", "requestId": ["desk", 3]})");
        const QJsonObject withoutId = QJsonDocument::fromJson(invalid["answer"].toString().toUtf8()).object();
        QCOMPARE(withoutId.value("peopleName").toString(), QString("林晓雯"));
        QVERIFY(!withoutId.contains("requestId"));
    }

    // The console page's own button runs the same query and fills the card field and outcome text.
    void theConsolePageShowsTheQueriedCard()
    {
        evaluateInView(view(), "document.getElementById('queryIdCard').click()");
        QTRY_COMPARE_WITH_TIMEOUT(
            evaluateInView(view(), "document.querySelector('#idCard [data-field=peopleName]').textContent")
                .toString(),
            QString("林晓雯"), 10000);
        QCOMPARE(evaluateInView(view(), "document.getElementById('idOutcome').textContent").toString(),
                 QString("已读卡（浏览器查询）。"));
    }

    // With no reader chosen the promise is rejected with error 1.
    void withoutAReaderTheQueryFails()
    {
        chooseReader("");
        QCOMPARE(query(R"({"method": "readIdCard"})"),
                 (QJsonObject{
                     {"failure", QJsonObject{{"error", 1}, {"message", "no identity-card reader chosen"}}}}));
    }

    // Each row is a request the host refuses: another method, a lock card, no method, text that is
    // not JSON, and a JSON array.
    void queriesTheHostDeclinesSettleAtOnce_data()
    {
        QTest::addColumn<QString>("request");
        QTest::newRow("lock card") << R"({"method": "readLockCard", "lockVer": "pld-v2025-prousb-20211115"})";
        QTest::newRow("another method") << R"({"method": "writeLockCard"})";
        QTest::newRow("no method") << R"({"lockVer": "x"})";
        QTest::newRow("not JSON") << "readIdCard";
        QTest::newRow("an array") << R"([{"method": "readIdCard"}])";
    }

    // All refused requests are rejected with error -1 before any reader is touched, which the
    // empty journal confirms.
    void queriesTheHostDeclinesSettleAtOnce()
    {
        QFETCH(QString, request);
        QCOMPARE(query(request),
                 (QJsonObject{{"failure", QJsonObject{{"error", -1}, {"message", "unsupported query"}}}}));
        QVERIFY2(reader->journal().isEmpty(), "no reader was asked");
    }

    // The event gives the number first, then name, address, nation and sex. Unlike the query
    // answer, it carries no birthday.
    void theEventCarriesTheNumberFirstAndNoBirthday()
    {
        continuousReadAfter(2000);
        QTRY_COMPARE_WITH_TIMEOUT(events(),
                                  QString(R"([["sendIdCardInfo","330106199001020028","林晓雯",)"
                                          R"("浙江省杭州市西湖区示例路18号","汉","女"]])"),
                                  10000);
    }

    void aCardWithoutNumberSendsNoEvent()
    {
        QJsonObject card{{"name", "无号码"}, {"idNumber", ""}};
        reader->setState({{"card", card}});
        continuousReadAfter(2000);
        // The number was asked for once, so the read took place and only the event was withheld
        // for the empty number.
        QCOMPARE(reader->calls().count("GetPeopleIDCode"), 1);

        card["idNumber"] = "330106199001020036";
        reader->setState({{"card", card}});
        continuousReadAfter(2000);
        // Events arrive in order: had the first read sent one, it would come first.
        QTRY_COMPARE_WITH_TIMEOUT(
            events(), QString(R"([["sendIdCardInfo","330106199001020036","无号码","","",""]])"), 10000);
    }

    // Without a reader the continuous read sends the failure event with a title and a text.
    void withoutAReaderTheFailureEventIsSent()
    {
        chooseReader("");
        continuousReadAfter(2000);
        QTRY_COMPARE_WITH_TIMEOUT(
            events(), QString(R"([["sendIdCardInfoFail","错误","读卡失败,请确认读卡器是否连接成功!"]])"),
            10000);
    }

    // announceIdCardReader sends idCardReaderChosen with the key and display name, and the page
    // shows them as "name (key)". After a reload with no reader chosen, the page shows its
    // placeholder text.
    void theChosenReaderIsAnnouncedAndShown()
    {
        evaluateInView(view(),
                       "window.chosen = [];"
                       "CallBridge.addEventListener('idCardReaderChosen', (...args) => chosen.push(args));");
        chooseReader("jinglun_idr210");
        window->announceIdCardReader();
        QTRY_COMPARE_WITH_TIMEOUT(evaluateInView(view(), "JSON.stringify(chosen)").toString(),
                                  QString(R"([["jinglun_idr210","Test reader"]])"), 10000);
        QCOMPARE(evaluateInView(view(), "document.getElementById('idReader').textContent").toString(),
                 QString("Test reader (jinglun_idr210)"));

        chooseReader("");
        QSignalSpy loaded(view(), &QCefView::loadFinished);
        evaluateInView(view(), "location.reload()");
        QVERIFY(loaded.wait(30000));
        QTRY_COMPARE_WITH_TIMEOUT(
            evaluateInView(view(), "document.getElementById('idReader').textContent").toString(),
            QString("未选择：请用标题栏的阅读器按钮选择"), 10000);
        // The reload cleared window.events and its listeners, so they are reinstalled for the
        // tests that follow.
        evaluateInView(view(), recordEvents);
    }

    void cleanupTestCase() { window.reset(); }
};

int main(int argc, char *argv[])
{
    return runBrowserTest<TestIdCardBrowser>(argc, argv);
}

#include "tst_idcard_browser.moc"
