/*
 * Drives the console page inside the window's embedded browser view, running JavaScript through
 * evaluateInView and checking DOM text, computed styles and the replies the window emits.
 * initTestCase gives the simulated library a temporary directory, clears the reader choice, then
 * creates and shows one window and waits for the page to report its connection. init then restores
 * the size, clears the log and empties the recorded operator messages before each test. Helpers
 * read the log's sequence numbers and poll for answers. All tests share one window and one page,
 * so a choice such as the card form's model stays in place from test to test.
 */
#include "browsertest.h"
#include "hostara.h"
#include "operatormessage.h"
#include "qcefcontext.h"
#include "qcefview.h"
#include "readerchoice.h"
#include "viewscript.h"

#include <QApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Turns text into a JavaScript string literal by having QJsonDocument escape it as the only
// element of an array, then cutting off the brackets. For example, a"b becomes ["a\"b"], and
// mid(1, size - 2) leaves "a\"b" with its quotes. Because the quotes are part of the result,
// callers put %1 straight into a script without quoting it.
QString jsString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// The value planted by every masking case; theEchoNeverShowsASecret checks that it never appears
// in the echo, the log or the store's outcome line.
const QString secret = QStringLiteral("s3cr3t-Value");

} // namespace

// The bundled console page in the embedded browser, talking to the window over the web channel,
// with the PLD V2025 encoder on its simulated library.
class TestConsoleBrowser : public QObject
{
    Q_OBJECT

    QTemporaryDir simDir;
    // One window for the whole suite: created in initTestCase and destroyed in cleanupTestCase.
    std::unique_ptr<Hostara> window;
    // Collects the operator messages raised while a test runs; init clears it, and the
    // card-writing test expects it to stay empty.
    OperatorMessage::Recorder boxes;

    // Runs a script in the window's view and returns the value of its last expression. Every other
    // helper and test reaches the page through this.
    QVariant page(const QString &script) { return evaluateInView(window->view(), script); }

    // Entries are numbered on from the page's start, cleared or not.
    int entriesSoFar() { return page("entryCount").toInt(); }

    // The log lists its newest entry first, so the first child carries the highest number. Unary +
    // turns the dataset string into a number, and an empty log gives 0.
    int newestSeq()
    {
        return page("replies.firstElementChild ? +replies.firstElementChild.dataset.seq : 0").toInt();
    }

    // Waits for the next entry after `seq` that is not the echo of a request.
    bool waitForAnswerAfter(int seq)
    {
        // Polls the page for up to 10 seconds. The predicate is evaluated afresh on each poll, so
        // entries added while waiting are seen.
        return QTest::qWaitFor(
            [&] {
                // Echoes of outgoing requests carry the class 'request' and are skipped, so only a
                // reply or failure entry numbered above seq ends the wait.
                return page(QString("[...replies.children].some((entry) => +entry.dataset.seq > %1 "
                                    "&& !entry.classList.contains('request'))")
                                .arg(seq))
                    .toBool();
            },
            10000);
    }

    // Setting a select's value from script fires no event, so a change event is dispatched by
    // hand. That lets the page react as if the operator had picked the model. jsString quotes the
    // value.
    void chooseModel(const QString &lockVer)
    {
        page(QString("{ const select = document.querySelector('#card [name=lockVer]'); select.value = %1; "
                     "select.dispatchEvent(new Event('change')); }")
                 .arg(jsString(lockVer)));
    }

private slots:
    void initTestCase()
    {
        // Set before the window is created, so the simulated library lives in the temporary
        // directory owned by the test object.
        qputenv("HOSTARA_SIM_DIR", simDir.path().toLocal8Bit());
        // Runs before the window exists; the readIdCard case of failuresFromTheClientAreRed later
        // expects that request to fail.
        chooseReader("");
        window = std::make_unique<Hostara>();
        QVERIFY(window->view());
        // A fixed starting size, so that layout checks begin from a known width.
        window->resize(1366, 720);
        window->show();
        // Waits up to 30 seconds for the status line to show its connected text. Later tests call
        // page functions such as send and showReply, which go over the channel.
        QTRY_COMPARE_WITH_TIMEOUT(page("document.getElementById('status').textContent").toString(),
                                  QString("已连接"), 30000);
    }

    // Clicking the page's own clear button empties the visible log, but entry numbers keep
    // counting. Tests therefore read entriesSoFar instead of assuming a start at 1.
    void init()
    {
        window->resize(1366, 720);
        page("document.getElementById('clearReplies').click()");
        boxes.clear();
    }

    // English only where the page names a member or value of the protocol.
    void thePageIsChinese()
    {
        // Collects each distinct run of two or more Latin letters in the rendered text of the
        // header, the panels and the log heading. innerText only covers text that is displayed.
        const QStringList words =
            page("[...new Set((document.querySelector('header').innerText + ' ' + "
                 "document.getElementById('panels').innerText + ' ' + "
                 "document.querySelector('#log h2').innerText).match(/[A-Za-z]{2,}/g))]")
                .toStringList();
        // Words allowed because they name protocol members, methods, model fragments or technical
        // terms. Any other Latin word found on the page fails the test.
        const QSet<QString> protocol{"Hostara", "web", "channel", "clientId", "clientSecret", "MAC", "TM",
                                     "JSON", "receiveMessage", "requestId", "GET", "POST", "PUT", "pld",
                                     "prousb", "proRFL", "ylw", "GaoJiV", "adel", "lingbao", "hx", "tas",
                                     "rf", "ygs", "tt", "lock", "readLockCard", "writeLockCard", "method", "lockVer",
                                     "cardInfo", "hotelId"};
        QStringList english;
        for (const QString &word : words) {
            if (!protocol.contains(word))
                english << word;
        }
        // On failure, the message lists the stray words.
        QVERIFY2(english.isEmpty(), qPrintable(english.join(' ')));
    }

    // An empty log hides the replies list and shows the .none placeholder instead. The second
    // check runs without waiting, so the request echo that send adds must hide the placeholder on
    // its own.
    void anEmptyLogSaysSoInsteadOfAnEmptyList()
    {
        QCOMPARE(page("getComputedStyle(replies).display").toString(), QString("none"));
        QCOMPARE(page("getComputedStyle(document.querySelector('#log .none')).display").toString(),
                 QString("block"));
        page("send({method: 'openDoor'})");
        QCOMPARE(page("getComputedStyle(document.querySelector('#log .none')).display").toString(),
                 QString("none"));
    }

    // Each reply shape and whether the page must mark it failed: an unsupported-method message, an
    // error member, succeed false, an identity reply with every field empty, a reader error, and
    // text that is not JSON.
    void failuresAreRed_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("failed");
        QTest::newRow("unsupported method")
            << R"({"message": "unsupported method", "method": "openDoor"})" << true;
        QTest::newRow("error reply") << R"({"method": "writeLockCard", "error": "Invalid parameters"})"
                                     << true;
        QTest::newRow("succeed false")
            << R"({"method": "otaRequest", "succeed": false, "message": ""})" << true;
        QTest::newRow("no identity card")
            << R"({"method": "readIdCard", "peopleIDCode": "", "peopleName": "", "peopleAddress": "",
                  "peopleNation": "", "peopleSex": "", "peopleBirthday": ""})"
            << true;
        QTest::newRow("no reader")
            << R"({"method": "readIdCard", "peopleIDCode": "", "error": "no identity-card reader chosen"})"
            << true;
        // Text that does not parse as JSON still gets a log entry, and that entry counts as a
        // failure.
        QTest::newRow("not JSON") << "half a reply {" << true;
        QTest::newRow("succeeded") << R"({"method": "writeLockCard", "succeed": true, "error": ""})" << false;
        // A filled-in identity number counts as success even without a succeed member.
        QTest::newRow("identity card read")
            << R"({"method": "readIdCard", "peopleIDCode": "330106199001020028", "peopleName": "林晓雯"})"
            << false;
    }

    // showReply puts the text into the log as if the window had answered, with no round trip, so
    // the test checks only how the page classifies the reply.
    void failuresAreRed()
    {
        QFETCH(QString, reply);
        QFETCH(bool, failed);
        page(QString("showReply(%1)").arg(jsString(reply)));
        // Both the class and the computed colour are checked, so the class alone is not enough if
        // the failure style stops applying.
        QCOMPARE(page("replies.firstElementChild.classList.contains('failed')").toBool(), failed);
        const QString colour = page("getComputedStyle(replies.firstElementChild).color").toString();
        QCOMPARE(colour == "rgb(179, 38, 30)", failed);
    }

    // Unlike the rows above, these requests really go to the window. Each is expected to come back
    // as a failure: an unknown method, an unknown lockVer, and readIdCard.
    void failuresFromTheClientAreRed_data()
    {
        QTest::addColumn<QString>("request");
        QTest::newRow("unsupported method") << R"({"method": "openDoor"})";
        QTest::newRow("unknown encoder")
            << R"({"method": "writeLockCard", "lockVer": "nope", "cardInfo": {}})";
        QTest::newRow("no reader chosen") << R"({"method": "readIdCard"})";
    }

    void failuresFromTheClientAreRed()
    {
        QFETCH(QString, request);
        // Taken before sending, so waitForAnswerAfter ignores older entries and only this
        // request's answer ends the wait.
        const int seq = entriesSoFar();
        page(QString("send(%1)").arg(jsString(request)));
        QVERIFY(waitForAnswerAfter(seq));
        // An exact className comparison: the entry must carry only 'failed'.
        QCOMPARE(page("replies.firstElementChild.className").toString(), QString("failed"));
        QCOMPARE(page("getComputedStyle(replies.firstElementChild).color").toString(),
                 QString("rgb(179, 38, 30)"));
    }

    void aWrittenCardShowsItsTimesInLocalTime()
    {
        // Computed in local time, the same way the page reads its datetime-local fields. The
        // expected epoch seconds therefore match whatever time zone the machine uses.
        const qint64 checkin = QDateTime(QDate(2026, 12, 12), QTime(14, 0)).toSecsSinceEpoch();
        const qint64 expire = QDateTime(QDate(2026, 12, 13), QTime(12, 0)).toSecsSinceEpoch();
        // This model runs on the simulated library, so the write can succeed without hardware.
        chooseModel("pld-v2025-prousb-20211115");
        page("{ const form = document.getElementById('card').elements; "
             "form.checkin.value = '2026-12-12T14:00'; form.expire.value = '2026-12-13T12:00'; }");
        const int seq = entriesSoFar();
        page("document.querySelector('[data-method=writeLockCard]').click()");
        QVERIFY(waitForAnswerAfter(seq));
        QCOMPARE(page("replies.firstElementChild.className").toString(), QString("succeeded"));
        const QString text = page("replies.firstElementChild.textContent").toString();
        // The reply's text shows each time as epoch seconds followed by the local date and time in
        // parentheses.
        QVERIFY2(text.contains(QString("\"checkin\": %1 (2026-12-12 14:00:00)").arg(checkin)),
                 qPrintable(text));
        QVERIFY2(text.contains(QString("\"expire\": %1 (2026-12-13 12:00:00)").arg(expire)),
                 qPrintable(text));
        // A successful write must not raise an operator message.
        QVERIFY(boxes.messages().isEmpty());
    }

    // Each of the 110 sends adds an echo and an answer, so 220 entries are numbered seq + 1 to seq
    // + 220. Keeping the newest 200 drops the first 20, so the oldest kept is seq + 21 and the
    // newest shows #seq + 220.
    void theLogKeepsTheLast200Entries()
    {
        const int seq = entriesSoFar();
        // Counts the window's answers, so the test knows all 110 came back before it checks the
        // log.
        QSignalSpy answers(window.get(), &Hostara::sendMessage);
        page("for (let i = 0; i < 110; ++i) send({method: 'openDoor'})");
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 110, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(newestSeq(), seq + 220, 10000);
        QCOMPARE(page("replies.childElementCount").toInt(), 200);
        QCOMPARE(page("+replies.lastElementChild.dataset.seq").toInt(), seq + 21);
        QCOMPARE(page("replies.firstElementChild.querySelector('.seq').textContent").toString(),
                 QString("#%1").arg(seq + 220));
    }

    // The raw-panel rows hide the secret under differently cased keys, in nested objects, in JSON
    // inside a string, in an Authorization header, in URL credentials and a query parameter, and
    // in text cut off mid-object. The model rows type it into the model's secret field and read a
    // card. The last row puts it into the store form's token.
    void theEchoNeverShowsASecret_data()
    {
        QTest::addColumn<QString>("script");
        const QString raw = "document.getElementById('raw').elements.request.value = %1; "
                            "document.getElementById('sendRaw').click();";
        QTest::newRow("token") << raw.arg(jsString(R"({"method": "openDoor", "Token": "s3cr3t-Value"})"));
        QTest::newRow("nested password")
            << raw.arg(jsString(R"({"method": "openDoor", "cardInfo": {"PassWord": "s3cr3t-Value"}})"));
        QTest::newRow("secret") << raw.arg(
            jsString(R"({"method": "openDoor", "cardInfo": {"secret": {"value": "s3cr3t-Value"}}})"));
        QTest::newRow("JSON in a text") << raw.arg(
            jsString(R"({"method": "openDoor", "api": {"body": "{\"clientSecret\": \"s3cr3t-Value\"}",)"
                     R"( "headers": {"Authorization": "Bearer s3cr3t-Value"}}})"));
        QTest::newRow("URL") << raw.arg(jsString(
            R"({"method": "openDoor", "api": {"url": "http://desk:s3cr3t-Value@h/x?token=s3cr3t-Value"}})"));
        // The request is not valid JSON, so masking must also work on plain text.
        QTest::newRow("cut text") << raw.arg(
            jsString(R"({"method": "openDoor", "password": "s3cr3t-Value", "a)"));
        const QString model =
            "{ const select = document.querySelector('#card [name=lockVer]'); select.value = '%1'; "
            "select.dispatchEvent(new Event('change')); "
            "document.querySelector('#card [name=%2]').value = 's3cr3t-Value'; "
            "document.querySelector('[data-method=readLockCard]').click(); }";
        QTest::newRow("adel password") << model.arg("adel-v7.1", "password");
        QTest::newRow("tt-e3 client secret") << model.arg("tt-e3", "clientSecret");
        QTest::newRow("store token") << "{ const form = document.getElementById('store').elements; "
                                        "form.token.value = 's3cr3t-Value'; "
                                        "document.getElementById('setLocalStorage').click(); }";
    }

    // The echo must show the *** mask and not the value. The whole log and the store's outcome
    // line are checked too, so the secret cannot reappear anywhere else.
    void theEchoNeverShowsASecret()
    {
        QFETCH(QString, script);
        page(script);
        // The echo may arrive later, so the test waits for it.
        QTRY_VERIFY(page("replies.querySelector('.request') !== null").toBool());
        const QString echo = page("replies.querySelector('.request').textContent").toString();
        QVERIFY2(echo.contains("***"), qPrintable(echo));
        QVERIFY2(!echo.contains(secret), qPrintable(echo));
        QVERIFY(!page("document.getElementById('log').textContent").toString().contains(secret));
        QVERIFY(!page("document.getElementById('storeOutcome').textContent").toString().contains(secret));
    }

    // The outcome line repeats the three codes in quotes but gives the token only as its length:
    // "abcd" shows as 4 characters.
    void theStoreSaysWhatItStored()
    {
        page("{ const form = document.getElementById('store').elements; form.gcode.value = 'G7'; "
             "form.hcode.value = 'H12'; form.env.value = 'prod'; form.token.value = 'abcd'; "
             "document.getElementById('setLocalStorage').click(); }");
        const QString outcome = page("document.getElementById('storeOutcome').textContent").toString();
        QVERIFY2(outcome.contains(
                     R"(集团编号 "G7"，酒店编码 "H12"，环境 "prod"，令牌 4 个字符)"),
                 qPrintable(outcome));
    }

    // For each lockVer, the model-specific inputs the card form must show, in page order, and
    // which of them are password inputs. The pld model has none.
    void eachModelOffersItsOwnMembers_data()
    {
        QTest::addColumn<QString>("lockVer");
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<QStringList>("secrets");
        QTest::newRow("adel") << "adel-v7.1" << QStringList{"software", "server",  "username", "password",
                                                            "port",     "encoder", "tmencoder"}
                              << QStringList{"password"};
        QTest::newRow("tt-e3") << "tt-e3"
                               << QStringList{"clientId", "clientSecret", "mac", "buildNo", "floorNo"}
                               << QStringList{"clientSecret"};
        QTest::newRow("tas") << "tas-rf50-v5.1" << QStringList{"checkTime"} << QStringList{};
        QTest::newRow("ygs") << "ygs-rf50-v4.82" << QStringList{"checkTime"} << QStringList{};
        QTest::newRow("pld") << "pld-v2025-prousb-20211115" << QStringList{} << QStringList{};
    }

    void eachModelOffersItsOwnMembers()
    {
        QFETCH(QString, lockVer);
        QFETCH(QStringList, members);
        QFETCH(QStringList, secrets);
        chooseModel(lockVer);
        // An element with no client rects is not rendered (for example, inside a hidden fieldset),
        // so only the chosen model's inputs are counted.
        const QStringList shown =
            page("[...document.querySelectorAll('#card fieldset.model input')]"
                 ".filter((input) => input.getClientRects().length > 0).map((input) => input.name)")
                .toStringList();
        QCOMPARE(shown, members);
        const QStringList hidden =
            page("[...document.querySelectorAll('#card fieldset.model input[type=password]')]"
                 ".filter((input) => input.getClientRects().length > 0).map((input) => input.name)")
                .toStringList();
        QCOMPARE(hidden, secrets);

        // cardRequest builds the request the page would send. Its cardInfo must hold the eight
        // common keys plus exactly the model's members.
        const QJsonObject card =
            QJsonDocument::fromJson(
                page("JSON.stringify(cardRequest('writeLockCard').cardInfo)").toString().toUtf8())
                .object();
        QStringList sent = card.keys();
        // removeOne fails the test if a common key is missing. Whatever remains must match the
        // model's members once both lists are sorted.
        for (const char *common :
             {"hotelId", "roomNo", "lockNo", "cardNo", "checkin", "expire", "replaceCard", "allowLockOut"})
            QVERIFY(sent.removeOne(common));
        sent.sort();
        members.sort();
        QCOMPARE(sent, members);
        // A checkTime member is sent as the boolean false when left alone; the other models' first
        // member is sent as a string.
        if (members.contains("checkTime"))
            QCOMPARE(card["checkTime"], QJsonValue(false));
        else if (!members.isEmpty())
            QVERIFY(card[members.first()].isString());
    }

    void theLogIsInViewBesideThePanels_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1366x768") << QSize(1366, 700);
        QTest::newRow("1600x1000") << QSize(1600, 930);
    }

    void theLogIsInViewBesideThePanels()
    {
        QFETCH(QSize, size);
        window->resize(size);
        // The resize reaches the page asynchronously, so the test waits until the page's width
        // matches the view before measuring.
        QTRY_COMPARE(page("innerWidth").toInt(), window->view()->width());
        // Thirty replies are more than fit, so the log must scroll inside its own box. The page as
        // a whole must not scroll.
        for (int i = 0; i < 30; ++i)
            page("showReply('{\"method\": \"writeLockCard\", \"succeed\": true}')");
        QCOMPARE(page("document.scrollingElement.scrollHeight <= innerHeight").toBool(), true);
        const QJsonObject newest =
            QJsonDocument::fromJson(
                page("JSON.stringify(replies.firstElementChild.getBoundingClientRect())").toString().toUtf8())
                .object();
        const QJsonObject panels =
            QJsonDocument::fromJson(
                page("JSON.stringify(document.getElementById('panels').getBoundingClientRect())")
                    .toString()
                    .toUtf8())
                .object();
        // The newest entry must lie to the right of the panels and wholly inside the viewport. The
        // log's scrollTop must stay 0, so the newest entry is in view.
        QVERIFY(newest["left"].toDouble() >= panels["right"].toDouble());
        QVERIFY(newest["top"].toDouble() >= 0);
        QVERIFY(newest["bottom"].toDouble() <= page("innerHeight").toDouble());
        QVERIFY(newest["right"].toDouble() <= page("innerWidth").toDouble());
        QCOMPARE(page("replies.scrollTop").toInt(), 0);
    }

    // Each panel says in one line what became of its last request; a failure says what to do.
    void panelsSayWhatBecameOfTheirRequest_data()
    {
        // line is the id of the panel's outcome element. On failure, the text is the method's
        // failure wording followed by the hint if one is given, otherwise by the error text.
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("failed");
        QTest::newRow("card written") << R"({"method": "writeLockCard", "succeed": true})" << "cardOutcome"
                                      << "写卡成功。" << false;
        QTest::newRow("no card on the encoder")
            << R"({"method": "readLockCard", "succeed": false, "error": "ReadCard: no card (4).",)"
               R"( "errorCode": "no-card", "hint": "发卡器上没有卡，请把房卡放在发卡器上后重试。"})"
            << "cardOutcome" << "读卡失败：发卡器上没有卡，请把房卡放在发卡器上后重试。" << true;
        QTest::newRow("failure without a hint")
            << R"({"method": "cancelLockCard", "succeed": false, "error": "Failed to cancel card."})"
            << "cardOutcome" << "注销卡失败：Failed to cancel card." << true;
        QTest::newRow("relayed") << R"({"method": "otaRequest", "succeed": true, "data": "{}"})"
                                 << "relayOutcome" << "转发成功。" << false;
        QTest::newRow("relay refused")
            << R"({"method": "otaRequest", "succeed": false, "error": "Connection refused"})"
            << "relayOutcome" << "转发失败：Connection refused" << true;
    }

    void panelsSayWhatBecameOfTheirRequest()
    {
        QFETCH(QString, reply);
        QFETCH(QString, line);
        QFETCH(QString, text);
        QFETCH(bool, failed);
        page(QString("showReply(%1)").arg(jsString(reply)));
        const QString shown = page(QString("document.getElementById('%1').textContent").arg(line)).toString();
        // The shown text must end with a space and the expected text, so something comes before it
        // on the line.
        QVERIFY2(shown.endsWith(" " + text), qPrintable(shown));
        QCOMPARE(page(QString("document.getElementById('%1').classList.contains('failed')").arg(line)).toBool(),
                 failed);
    }

    // A lockVer the window does not know, sent from the any-request panel. The panel's outcome
    // must name the method with its failure wording, and then the page's unsupported-model
    // wording.
    void theAnyRequestPanelShowsItsReply()
    {
        page("document.getElementById('raw').elements.request.value = "
             "'{\"method\": \"readLockCard\", \"lockVer\": \"nope\"}'; "
             "document.getElementById('sendRaw').click();");
        QTRY_VERIFY_WITH_TIMEOUT(
            page("document.getElementById('rawOutcome').textContent").toString().contains("readLockCard失败："),
            10000);
        QVERIFY(page("document.getElementById('rawOutcome').textContent").toString().contains("不支持此门锁型号"));
    }

    // The audit trail's last column, the outcome, stays inside its panel on a 1366 x 768 desk.
    void theAuditTrailFitsItsPanel()
    {
        // The height is less than 768, leaving room for the window's frame.
        window->resize(QSize(1366, 700));
        QTRY_COMPARE(page("innerWidth").toInt(), window->view()->width());
        // Twenty entries with long values and the failed outcome fill the trail.
        page("showAuditTrail({succeed: true, entries: Array.from({length: 20}, (_, i) => ({"
             "time: '2026-12-13T07:20:1' + (i % 10), method: 'writeLockCard', lockVer: 'pld-v2025-prousb-20211115',"
             "roomNo: '1808', lockNo: '01010101', cardNo: '12345678', checkin: 1765580400, expire: 1765666800,"
             "outcome: 'failed', errorCode: 'library-incompatible', durationMs: 12345,"
             "requestId: 'console-write-' + i}))})");
        // Two numbers come back: the .wide container's horizontal overflow, and the number of
        // cells whose right edge passes the panel's right edge. Both must be 0.
        const QString fits =
            page("(() => { const panel = document.getElementById('audit').getBoundingClientRect();"
                 " const wide = document.querySelector('#audit .wide');"
                 " const cells = [...document.querySelectorAll('#auditEntries tr > *')];"
                 " const out = cells.filter((cell) => cell.getBoundingClientRect().right > panel.right);"
                 " return `${wide.scrollWidth - wide.clientWidth} ${out.length}`; })()")
                .toString();
        QCOMPARE(fits, QString("0 0"));
    }

    // The window is destroyed here, while the application still runs, rather than when the test
    // object is destroyed.
    void cleanupTestCase() { window.reset(); }
};

int main(int argc, char *argv[])
{
    // Runs the suite through the shared browser-test entry point, unlike the plain QTEST_MAIN of
    // the dispatch tests.
    return runBrowserTest<TestConsoleBrowser>(argc, argv);
}

#include "tst_console_browser.moc"
