/*
 * Tests TitleBar by building it over a plain 1200x800 frame and driving its child widgets, found
 * by object name. The tests cover the stored skin and theme switch, the window buttons,
 * double-click and drag, the update check sent through the message hub, and the reader menu built
 * from the hardwares.json catalogue with its choice stored in setting.ini. They also cover
 * shortcut keys and the launch of a companion executable, judged by the log, operator messages and
 * a file the companion writes. init wipes the files, shared settings map, log and companion
 * variables before each test, and cleanup deletes the frame.
 */
#include "hostara.h"
#include "logfile.h"
#include "operatormessage.h"
#include "staticdata.h"
#include "stylemanager.h"
#include "switchcontrol.h"
#include "testhttpserver.h"
#include "titlebar.h"
#include "updatemanager.h"
#include "widmessagemanage.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// Every path the tests read or write is relative to the test executable's directory.
QString binDir()
{
    return QCoreApplication::applicationDirPath();
}

QString settingsPath()
{
    return binDir() + "/localdata/setting.ini";
}

QString cataloguePath()
{
    return binDir() + "/localdata/hardwares.json";
}

QString companionPath()
{
    return binDir() + "/varnel-eye.exe";
}

// Written the way the program writes, so Qt's settings cache never serves a stale copy.
void storeSettings(const QMap<QString, QString> &values)
{
    QSettings settings(settingsPath(), QSettings::IniFormat);
    // The UTF-8 codec lets non-ASCII values such as the brand names round-trip; the values reach
    // disk when the QSettings object is destroyed at the end of the function.
    settings.setIniCodec("utf-8");
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        settings.setValue(it.key(), it.value());
}

// Each call opens a fresh QSettings, so it reads what the bar wrote to the file; a missing key
// gives an empty string.
QString storedValue(const QString &key)
{
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.setIniCodec("utf-8");
    return settings.value(key).toString();
}

// A failed open or a short write stops the whole run with qFatal, so no test runs against a
// partial catalogue.
void writeCatalogue(const QByteArray &bytes)
{
    QFile file(cataloguePath());
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the catalogue");
}

// Returns null when the bar has no child of that type with that object name.
template <typename T> T *part(TitleBar &bar, const char *name)
{
    return bar.findChild<T *>(QString::fromLatin1(name));
}

// Builds a mouse event in the target's own coordinates from a global point and delivers it
// synchronously. Press and move carry the button in the held-buttons state, while release carries
// none, and a move reports NoButton as its own button, as Qt mouse moves do, so a move after a
// press reads as a drag with the button held.
void sendMouse(QWidget *target, QEvent::Type type, const QPoint &global, Qt::MouseButton button)
{
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, target->mapFromGlobal(global), global,
                      type == QEvent::MouseMove ? Qt::NoButton : button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Copies the companion from the companion subdirectory to the path the bar looks in, and copies
// its permissions so it stays executable. A failing QVERIFY here returns only from this helper:
// the test is marked failed but the caller carries on.
void installCompanion()
{
    QFile::remove(companionPath());
    QVERIFY(QFile::copy(binDir() + "/companion/varnel-eye.exe", companionPath()));
    QVERIFY(
        QFile::setPermissions(companionPath(), QFile::permissions(binDir() + "/companion/varnel-eye.exe")));
}

// The companion records what it received in companion_seen.txt; an empty result means it did not
// run or wrote nothing.
QString companionSaw()
{
    QFile file(binDir() + "/companion_seen.txt");
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Three brands: two models for the first, one for the second and none at all for the third, which
// has no version array.
const QByteArray twoBrands = R"({
  "idcards": [
    {"brandKey": "a", "brandName": "Brand A", "version": [
        {"verKey": "F200", "verName": "F200 reader"},
        {"verKey": "cvr100", "verName": "CVR reader"}]},
    {"brandKey": "b", "brandName": "品牌B", "version": [
        {"verKey": "jinglun_idr210", "verName": "IDR"}]},
    {"brandKey": "c", "brandName": "No models"}
  ]
})";

} // namespace

class TestTitleBar : public QObject
{
    Q_OBJECT

    QWidget *frame = nullptr;

    TitleBar *makeBar()
    {
        frame = new QWidget;
        frame->resize(1200, 800);
        // The window tests show that the second argument is the window the bar maximises,
        // restores, moves and closes; no host is passed here.
        return new TitleBar(nullptr, frame);
    }

private slots:
    void init()
    {
        // Removing and recreating localdata leaves the settings and catalogue files absent at the
        // start of each test.
        QDir(binDir() + "/localdata").removeRecursively();
        QDir().mkpath(binDir() + "/localdata");
        QFile::remove(companionPath());
        QFile::remove(binDir() + "/companion_seen.txt");
        // StaticData::settingsMap is global state that the bar fills; clearing it keeps one test's
        // values out of the next.
        StaticData::settingsMap.clear();
        LogFile::clear();
        // Some tests set these to steer the companion's exit code and how long it stays running;
        // unsetting them gives later tests its default run.
        qunsetenv("EYE_EXIT_CODE");
        qunsetenv("EYE_LINGER_MS");
    }

    void cleanup()
    {
        delete frame;
        frame = nullptr;
    }

    // Only "3" selects purple; "2", "1", a non-number and a missing file all end in blue, which is
    // stored as "2".
    void storedSkinChoosesTheTheme_data()
    {
        QTest::addColumn<QString>("skin"); // "-" for no settings file at all
        QTest::addColumn<bool>("purple");
        QTest::newRow("3") << "3" << true;
        QTest::newRow("2") << "2" << false;
        QTest::newRow("dark") << "1" << false;
        QTest::newRow("not a number") << "abc" << false;
        QTest::newRow("no file") << "-" << false;
    }

    void storedSkinChoosesTheTheme()
    {
        QFETCH(QString, skin);
        QFETCH(bool, purple);
        if (skin != "-")
            storeSettings({{"style/skin", skin}});
        // Applying Dark first means the colour checks below can only pass if creating the bar
        // applied a theme.
        StyleManager::applyTheme(StyleManager::Dark);

        TitleBar *bar = makeBar();
        QCOMPARE(part<SwitchControl>(*bar, "darkSwitch")->isToggled(), purple);
        const QColor window = QApplication::palette().color(QPalette::Window);
        // These are the purple and blue Window colours from the style manager's palette table.
        QCOMPARE(window, purple ? QColor(102, 0, 102) : QColor(28, 60, 122));
        QCOMPARE(qApp->styleSheet().contains("rgba(75, 0, 130, 255)"), purple);
        // The bar writes the resulting value back both to the file and to the shared map under
        // "skin".
        QCOMPARE(storedValue("style/skin"), purple ? QString("3") : QString("2"));
        QCOMPARE(StaticData::settingsMap.value("skin"), purple ? QString("3") : QString("2"));
        // Starting without a file, the bar writes only the style group.
        if (skin == "-")
            QCOMPARE(QSettings(settingsPath(), QSettings::IniFormat).childGroups(), QStringList{"style"});
    }

    void switchFlipsTheThemeAndRemembersIt()
    {
        TitleBar *bar = makeBar();
        frame->show();
        auto *darkSwitch = part<SwitchControl>(*bar, "darkSwitch");
        QTest::mouseClick(darkSwitch, Qt::LeftButton);
        // Highlight tells the two themes apart: (150, 50, 200) for purple and (0, 102, 204) for
        // blue; each click also stores the new skin at once.
        QCOMPARE(QApplication::palette().color(QPalette::Highlight), QColor(150, 50, 200));
        QCOMPARE(storedValue("style/skin"), QString("3"));

        QTest::mouseClick(darkSwitch, Qt::LeftButton);
        QCOMPARE(QApplication::palette().color(QPalette::Highlight), QColor(0, 102, 204));
        QCOMPARE(storedValue("style/skin"), QString("2"));
        QVERIFY(!part<QToolButton>(*bar, "closeButton")->icon().isNull());
    }

    void formShowsLogoTitleAndButtons()
    {
        TitleBar *bar = makeBar();
        bar->setTitle("Varnel-PMS智能体");
        QCOMPARE(part<QLabel>(*bar, "titleText_lable")->text(), QString("Varnel-PMS智能体"));
        QVERIFY(!part<QLabel>(*bar, "icon_label")->pixmap(Qt::ReturnByValue).isNull());
        QCOMPARE(part<QToolButton>(*bar, "eyeButton")->toolTip(), QString("竞品监控"));
        QCOMPARE(part<QToolButton>(*bar, "menuButton")->toolTip(), QString("菜单"));
        // At creation the restore button is shown and the maximise button hidden, although the
        // frame has not been shown.
        QVERIFY(!part<QToolButton>(*bar, "restoreButton")->isHidden());
        QVERIFY(part<QToolButton>(*bar, "maximizeButton")->isHidden());
    }

    void menuOffersTheUpdateCheckOnly()
    {
        TitleBar *bar = makeBar();
        QMenu *menu = part<QToolButton>(*bar, "menuButton")->menu();
        QVERIFY(menu);
        QCOMPARE(part<QToolButton>(*bar, "menuButton")->popupMode(), QToolButton::InstantPopup);
        const QList<QAction *> actions = menu->actions();
        // There are exactly two actions; the second exists but is hidden and disabled.
        QCOMPARE(actions.size(), 2);
        QCOMPARE(actions[0]->text(), QString("检查升级"));
        QVERIFY(actions[0]->isVisible() && actions[0]->isEnabled());
        QCOMPARE(actions[1]->text(), QString("帮助中心"));
        QVERIFY(!actions[1]->isVisible());
        QVERIFY(!actions[1]->isEnabled());

        QSignalSpy hub(WidMessageManage::instance(), &WidMessageManage::messageReceived);
        // Triggering the update entry emits messageReceived once on the hub singleton, with 1 and
        // an invalid QVariant as arguments.
        actions[0]->trigger();
        QCOMPARE(hub.count(), 1);
        QCOMPARE(hub[0][0].toInt(), 1);
        QVERIFY(!hub[0][1].value<QVariant>().isValid());
    }

    void theUpdateActionLeadsThroughTheHubToAReportedCheck()
    {
        // A local HTTP server serves the update feed, and its URL is given both through the
        // environment variable and through setModuleName.
        TestHttpServer feed;
        QVERIFY(feed.listen());
        feed.route("/desk/updates.json",
                   TestHttpServer::text(R"({"updates":{"windows":{"latest-version":"1.0.6"}}})"));
        const QString feedUrl = feed.url("/desk/updates.json").toString();
        qputenv("HOSTARA_UPDATE_FEED_URL", feedUrl.toUtf8());
        UpdateManager::getInstance()->setModuleName(feedUrl, "Hostara");
        // The recorder captures operator messages instead of showing boxes.
        OperatorMessage::Recorder boxes;
        QSignalSpy checked(UpdateManager::getInstance(), &UpdateManager::checkingFinished);
        Hostara host(nullptr, 0);
        // Assigned to the field so cleanup deletes the frame; the bar is a local and is destroyed
        // first, at the end of the function.
        frame = new QWidget;
        TitleBar bar(&host, frame);
        // Constructing the bar with a host starts an update check, and the test waits for it to
        // finish.
        QTRY_COMPARE(checked.count(), 1);
        QVERIFY(boxes.messages().isEmpty()); // the start-up check is silent

        part<QToolButton>(bar, "menuButton")->menu()->actions()[0]->trigger();

        QTRY_COMPARE(boxes.messages().size(), 1);
        // Two feed requests: one from the start-up check and one from the menu.
        QCOMPARE(feed.requestsFor("/desk/updates.json").size(), 2);
        QCOMPARE(boxes.messages()[0].text,
                 QString("<h3>Congratulations! You are running the latest version of Hostara</h3>"));
        QCOMPARE(boxes.messages()[0].buttons, QMessageBox::StandardButtons(QMessageBox::Close));
        qunsetenv("HOSTARA_UPDATE_FEED_URL");
    }

    void readerButtonShowsTheStoredChoice_data()
    {
        QTest::addColumn<QString>("brandName");
        QTest::addColumn<QString>("verName");
        QTest::addColumn<QString>("text");
        // With no stored brand the button shows a fixed caption; otherwise it shows the brand name
        // and the model name joined by a colon.
        QTest::newRow("never chosen") << QString() << QString() << "未选择身份证阅读器";
        QTest::newRow("chosen") << "澜木"
                                << "F200"
                                << "澜木:F200";
    }

    void readerButtonShowsTheStoredChoice()
    {
        QFETCH(QString, brandName);
        QFETCH(QString, verName);
        QFETCH(QString, text);
        if (!brandName.isEmpty())
            storeSettings({{"idcard/brandName", brandName}, {"idcard/verName", verName}});
        TitleBar *bar = makeBar();
        QCOMPARE(part<QToolButton>(*bar, "idCardButton")->text(), text);
    }

    void refreshWithoutHostOnlyLogs()
    {
        TitleBar *bar = makeBar();
        part<QToolButton>(*bar, "refreshButton")->click();
        // Without a host, the refresh button only writes this single log line.
        QCOMPARE(LogFile::messages(), QStringList{"Refresh button clicked, calling handleRefreshRequest..."});
    }

    void doubleClickAlternatesMaximisedAndNormal()
    {
        TitleBar *bar = makeBar();
        frame->show();
        auto *restore = part<QToolButton>(*bar, "restoreButton");
        auto *maximize = part<QToolButton>(*bar, "maximizeButton");
        QCOMPARE(frame->windowState(), Qt::WindowNoState);

        // Each double click swaps the frame between maximised and normal, and swaps which of the
        // restore and maximise buttons is shown.
        QTest::mouseDClick(bar, Qt::LeftButton);
        QVERIFY(frame->isMaximized());
        QVERIFY(!restore->isHidden() && maximize->isHidden());

        QTest::mouseDClick(bar, Qt::LeftButton);
        QCOMPARE(frame->windowState(), Qt::WindowNoState);
        QVERIFY(restore->isHidden() && !maximize->isHidden());

        QTest::mouseDClick(bar, Qt::LeftButton);
        QVERIFY(frame->isMaximized());
        QVERIFY(!restore->isHidden() && maximize->isHidden());
    }

    void windowButtonsSetTheFrameState()
    {
        TitleBar *bar = makeBar();
        frame->show();
        part<QToolButton>(*bar, "maximizeButton")->click();
        QVERIFY(frame->isMaximized());
        part<QToolButton>(*bar, "restoreButton")->click();
        QCOMPARE(frame->windowState(), Qt::WindowNoState);
        QVERIFY(part<QToolButton>(*bar, "restoreButton")->isHidden());
        part<QToolButton>(*bar, "minimizeButton")->click();
        QVERIFY(frame->isMinimized());
        // Close leaves the frame hidden; cleanup still deletes it.
        part<QToolButton>(*bar, "closeButton")->click();
        QVERIFY(!frame->isVisible());
    }

    void dragMovesTheNormalFrame()
    {
        TitleBar *bar = makeBar();
        frame->move(100, 50);
        frame->show();
        const QPoint start = frame->pos();
        // Press at global (300, 60) and move to (340, 90): the frame moves by the same (40, 30).
        // After the release, moves no longer drag it.
        sendMouse(bar, QEvent::MouseButtonPress, QPoint(300, 60), Qt::LeftButton);
        sendMouse(bar, QEvent::MouseMove, QPoint(340, 90), Qt::LeftButton);
        QCOMPARE(frame->pos(), start + QPoint(40, 30));
        sendMouse(bar, QEvent::MouseButtonRelease, QPoint(340, 90), Qt::LeftButton);
        sendMouse(bar, QEvent::MouseMove, QPoint(500, 500), Qt::LeftButton);
        QCOMPARE(frame->pos(), start + QPoint(40, 30));
    }

    void dragOutOfMaximisedRestoresAndPlacesTheFrame()
    {
        TitleBar *bar = makeBar();
        frame->showMaximized();
        QVERIFY(frame->isMaximized());
        const int maximisedWidth = frame->width();
        const QPoint cursor(maximisedWidth * 3 / 4, 10);

        sendMouse(bar, QEvent::MouseButtonPress, cursor, Qt::LeftButton);
        // A move at the very point of the press is enough to leave the maximised state.
        sendMouse(bar, QEvent::MouseMove, cursor, Qt::LeftButton);
        QCOMPARE(frame->windowState(), Qt::WindowNoState);
        QVERIFY(part<QToolButton>(*bar, "restoreButton")->isHidden());
        QVERIFY(!part<QToolButton>(*bar, "maximizeButton")->isHidden());

        sendMouse(bar, QEvent::MouseMove, cursor + QPoint(5, 7), Qt::LeftButton);
        // Once restored, the frame is placed so the cursor keeps its relative horizontal position,
        // scaled to 1000. For example, with a maximised width of 1600 and the cursor at x 1200,
        // the offset is 750 and the frame's x is 1200 - 750 + 5 = 455. Vertically the cursor sits
        // a quarter of the bar's height down. The float-then-int truncation follows the expected
        // arithmetic.
        const int offset = int(1000 * (float(cursor.x()) / float(maximisedWidth)));
        QCOMPARE(frame->pos(), QPoint(cursor.x() - offset, cursor.y() - bar->height() / 4) + QPoint(5, 7));
    }

    void catalogueBecomesTheReaderMenu()
    {
        writeCatalogue(twoBrands);
        TitleBar *bar = makeBar();
        auto *button = part<QToolButton>(*bar, "idCardButton");
        QMenu *menu = button->menu();
        QVERIFY(menu);
        QCOMPARE(button->popupMode(), QToolButton::InstantPopup);

        const QList<QAction *> brands = menu->actions();
        // One submenu per brand, in file order and titled by brandName, even for a brand with no
        // models.
        QCOMPARE(brands.size(), 3);
        QStringList titles;
        for (QAction *brand : brands)
            titles << brand->menu()->title();
        QCOMPARE(titles, (QStringList{"Brand A", "品牌B", "No models"}));
        const QList<QAction *> models = brands[0]->menu()->actions();
        QCOMPARE(models.size(), 2);
        QCOMPARE(models[0]->text(), QString("F200 reader"));
        QCOMPARE(models[1]->text(), QString("CVR reader"));
        QVERIFY(brands[2]->menu()->actions().isEmpty());
        const QMap<QString, QString> expected{
            {"brandKey", "a"}, {"brandName", "Brand A"}, {"verKey", "cvr100"}, {"verName", "CVR reader"}};
        using Choice = QMap<QString, QString>;
        // Each model action carries the brand and model keys and names as a map in its data.
        QCOMPARE(models[1]->data().value<Choice>(), expected);
    }

    void choosingAReaderStoresIt()
    {
        writeCatalogue(twoBrands);
        storeSettings({{"localStorage/gcode", "G7"}});
        TitleBar *bar = makeBar();
        QMenu *menu = part<QToolButton>(*bar, "idCardButton")->menu();
        // Choosing a model stores all four idcard keys, leaves unrelated keys such as gcode alone
        // and copies verKey into the shared map; a second choice overwrites the first.
        menu->actions()[0]->menu()->actions()[0]->trigger();

        QCOMPARE(part<QToolButton>(*bar, "idCardButton")->text(), QString("Brand A:F200 reader"));
        QCOMPARE(storedValue("idcard/brandKey"), QString("a"));
        QCOMPARE(storedValue("idcard/brandName"), QString("Brand A"));
        QCOMPARE(storedValue("idcard/verKey"), QString("F200"));
        QCOMPARE(storedValue("idcard/verName"), QString("F200 reader"));
        QCOMPARE(storedValue("localStorage/gcode"), QString("G7"));
        QCOMPARE(StaticData::settingsMap.value("verKey"), QString("F200"));

        menu->actions()[1]->menu()->actions()[0]->trigger();
        QCOMPARE(part<QToolButton>(*bar, "idCardButton")->text(), QString("品牌B:IDR"));
        QCOMPARE(storedValue("idcard/verKey"), QString("jinglun_idr210"));
    }

    // The menu shows which reader is in use: every model can be checked, one at a time.
    void theReaderMenuMarksTheChosenModel()
    {
        writeCatalogue(twoBrands);
        storeSettings({{"idcard/brandKey", "b"}, {"idcard/brandName", "品牌B"},
                       {"idcard/verKey", "jinglun_idr210"}, {"idcard/verName", "IDR"}});
        TitleBar *bar = makeBar();
        QMenu *menu = part<QToolButton>(*bar, "idCardButton")->menu();
        // Lists the texts of the checked models across all brands, and adds an entry for any model
        // that is not checkable, so that case also changes the compared list.
        const auto checkedModels = [menu]() -> QStringList {
            QStringList checked;
            for (QAction *brand : menu->actions()) {
                for (QAction *model : brand->menu()->actions()) {
                    if (!model->isCheckable())
                        checked << "not checkable: " + model->text();
                    if (model->isChecked())
                        checked << model->text();
                }
            }
            return checked;
        };
        QCOMPARE(checkedModels(), QStringList{"IDR"});

        menu->actions()[0]->menu()->actions()[1]->trigger();
        // Checking a model in another brand's submenu unchecks the earlier one, so only one model
        // is checked across all submenus.
        QCOMPARE(checkedModels(), QStringList{"CVR reader"});
        QCOMPARE(storedValue("idcard/verKey"), QString("cvr100"));
    }

    void noModelIsMarkedBeforeAReaderWasChosen()
    {
        writeCatalogue(twoBrands);
        TitleBar *bar = makeBar();
        for (QAction *brand : part<QToolButton>(*bar, "idCardButton")->menu()->actions()) {
            for (QAction *model : brand->menu()->actions())
                QVERIFY2(!model->isChecked(), qPrintable(model->text()));
        }
    }

    // The page has the focus nearly all the time; the keys must work from there too.
    void keysReloadAndOpenTheMenus()
    {
        writeCatalogue(twoBrands);
        TitleBar *bar = makeBar();
        // The keys are typed into a focused line edit inside the frame, so the shortcuts must
        // reach the bar while another widget has the focus.
        QLineEdit page(frame);
        frame->show();
        QApplication::setActiveWindow(frame);
        QVERIFY(QTest::qWaitForWindowActive(frame));
        page.setFocus();

        QTest::keyClick(&page, Qt::Key_F5);
        // F5 writes the same log line as clicking the refresh button.
        QCOMPARE(LogFile::messages(), QStringList{"Refresh button clicked, calling handleRefreshRequest..."});

        for (const auto &[key, button] : {std::pair{Qt::Key_F10, "menuButton"}, std::pair{Qt::Key_F9, "idCardButton"}}) {
            QMenu *menu = part<QToolButton>(*bar, button)->menu();
            // Activation and focus are set again before each key, so each shortcut starts from the
            // same state.
            QApplication::setActiveWindow(frame);
            QVERIFY(QTest::qWaitForWindowActive(frame));
            page.setFocus();
            bool opened = false;
            // The zero-delay timer fires inside the menu's own event loop, records whether the
            // menu is showing and hides it so keyClick can return; if the key opened nothing, the
            // timer fires later and opened stays false.
            QTimer::singleShot(0, menu, [menu, &opened] {
                opened = menu->isVisible();
                menu->hide();
            });
            QTest::keyClick(&page, key);
            QVERIFY2(opened, button);
        }
        // Both buttons must take StrongFocus.
        for (const char *button : {"menuButton", "idCardButton"})
            QCOMPARE(part<QToolButton>(*bar, button)->focusPolicy(), Qt::StrongFocus);
    }

    // The hover bubble of the menu button must not outlive the menu: in purple a white bubble
    // hides the white icon.
    void theMenuButtonLosesItsBubbleWhenItsMenuCloses()
    {
        storeSettings({{"style/skin", "3"}});
        TitleBar *bar = makeBar();
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        auto *button = part<QToolButton>(*bar, "menuButton");
        // Moving the cursor well away from the button gives a grab with no hover.
        QCursor::setPos(frame->mapToGlobal(QPoint(600, 700)));
        const QImage plain = button->grab().toImage();
        // Setting WA_UnderMouse by hand fakes the hover, and the differing image shows that hover
        // changes the painting.
        button->setAttribute(Qt::WA_UnderMouse, true);
        QVERIFY(button->grab().toImage() != plain); // the bubble is there to be seen

        // showMenu blocks until the menu closes, so the timer closes it from inside that loop.
        QTimer::singleShot(0, button->menu(), [button] { button->menu()->hide(); });
        button->showMenu();
        // Once the menu has closed, the button must no longer count as under the mouse and must
        // paint as it did before the hover.
        QTRY_VERIFY(!button->underMouse());
        QCOMPARE(button->grab().toImage(), plain);
    }

    void unusableCatalogueGivesNoMenu_data()
    {
        // Every case, including no file at all, gives no menu and the default caption.
        QTest::addColumn<QByteArray>("content"); // empty: no file
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("the text None") << QByteArray("None");
        QTest::newRow("malformed") << QByteArray("{\"idcards\": [");
        QTest::newRow("idcards is an object") << QByteArray(R"({"idcards": {"brandName": "A"}})");
        QTest::newRow("no idcards") << QByteArray(R"({"readers": []})");
        QTest::newRow("top-level array") << QByteArray(R"([{"idcards": []}])");
    }

    void unusableCatalogueGivesNoMenu()
    {
        QFETCH(QByteArray, content);
        if (!content.isEmpty())
            writeCatalogue(content);
        TitleBar *bar = makeBar();
        QVERIFY(!part<QToolButton>(*bar, "idCardButton")->menu());
        QCOMPARE(part<QToolButton>(*bar, "idCardButton")->text(), QString("未选择身份证阅读器"));
    }

    void companionNeedsALogin_data()
    {
        QTest::addColumn<QString>("gcode"); // "-" for absent
        // A gcode of "0", an empty one and a missing one all count as not logged in; the hcode
        // stored alongside does not change that.
        QTest::newRow("0") << "0";
        QTest::newRow("empty") << "";
        QTest::newRow("absent") << "-";
    }

    void companionNeedsALogin()
    {
        QFETCH(QString, gcode);
        installCompanion();
        if (gcode != "-")
            storeSettings({{"localStorage/gcode", gcode}, {"localStorage/hcode", "H"}});
        TitleBar *bar = makeBar();
        // Clearing the log after construction leaves only the click's lines to compare.
        LogFile::clear();
        OperatorMessage::Recorder recorder;
        part<QToolButton>(*bar, "eyeButton")->click();

        QCOMPARE(recorder.messages().size(), 1);
        QCOMPARE(recorder.messages()[0].kind, OperatorMessage::Kind::Information);
        QCOMPARE(recorder.messages()[0].title, QString("提示"));
        QCOMPARE(recorder.messages()[0].text, QString("请先登录哦!"));
        QCOMPARE(LogFile::messages(), (QStringList{"Eye button clicked - checking settings...",
                                                   "Config file path: " + settingsPath(),
                                                   "Login required - gcode not found or is 0"}));
        // No QProcess child is created; after 200 ms the record file is still empty, so nothing
        // was launched.
        QVERIFY(bar->findChildren<QProcess *>().isEmpty());
        QTest::qWait(200);
        QVERIFY(companionSaw().isEmpty());
    }

    void companionGetsTheLoginInItsEnvironment_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("env");
        QTest::addColumn<QString>("params");
        QTest::addColumn<QString>("logged");
        // The companion receives the full string, while the log shows the token as ***. The last
        // row's token contains %2 and %4, which look like QString::arg placeholders, and it must
        // arrive unchanged.
        QTest::newRow("empty env") << "tk-1"
                                   << ""
                                   << "GCODE:G9;HCODE:H-2;TOKEN:tk-1;ENV:"
                                   << "GCODE:G9;HCODE:H-2;TOKEN:***;ENV:";
        QTest::newRow("all set") << "abc"
                                 << "test"
                                 << "GCODE:G9;HCODE:H-2;TOKEN:abc;ENV:test"
                                 << "GCODE:G9;HCODE:H-2;TOKEN:***;ENV:test";
        QTest::newRow("placeholder-like token") << "a%2b%4"
                                                << "prod"
                                                << "GCODE:G9;HCODE:H-2;TOKEN:a%2b%4;ENV:prod"
                                                << "GCODE:G9;HCODE:H-2;TOKEN:***;ENV:prod";
    }

    void companionGetsTheLoginInItsEnvironment()
    {
        QFETCH(QString, token);
        QFETCH(QString, env);
        QFETCH(QString, params);
        QFETCH(QString, logged);
        installCompanion();
        storeSettings({{"localStorage/gcode", "G9"},
                       {"localStorage/hcode", "H-2"},
                       {"localStorage/token", token},
                       {"localStorage/env", env}});
        TitleBar *bar = makeBar();
        LogFile::clear();
        OperatorMessage::Recorder recorder;
        part<QToolButton>(*bar, "eyeButton")->click();

        QVERIFY(recorder.messages().isEmpty());
        // The companion wrote two lines: the parameter string, then the test binary's directory as
        // an absolute path.
        QCOMPARE(companionSaw(), params + "\n" + QDir(binDir()).absolutePath() + "\n");
        const QStringList log = LogFile::messages();
        QVERIFY2(log.contains("Starting program with params: " + logged), qPrintable(log.join('\n')));
        // The raw token must appear nowhere in the whole log text.
        QVERIFY(!LogFile::text().contains(token));
        QVERIFY(log.contains("Starting process with environment variables..."));
        // These checks run as soon as click returns, so a companion that exits at once has already
        // finished and been logged by then.
        QVERIFY(log.contains("Process finished with exit code: 0"));
    }

    void companionExitCodeAndOutputReachTheLog()
    {
        installCompanion();
        qputenv("EYE_EXIT_CODE", "3");
        storeSettings({{"localStorage/gcode", "G9"}});
        TitleBar *bar = makeBar();
        LogFile::clear();
        part<QToolButton>(*bar, "eyeButton")->click();

        const QStringList log = LogFile::messages();
        // The exit code taken from EYE_EXIT_CODE reaches the log, and the line after it reports
        // PID 0.
        const int finished = log.indexOf("Process finished with exit code: 3");
        QVERIFY2(finished >= 0, qPrintable(log.join('\n')));
        QCOMPARE(log.value(finished + 1), QString("Process started successfully. PID: 0"));
        // Output is logged per stream with its trailing newline, and the QProcess child goes away
        // after the companion finishes.
        QVERIFY(log.contains("Stdout: companion ready\n"));
        QVERIFY(log.contains("Stderr: companion warning\n"));
        QTRY_VERIFY(bar->findChildren<QProcess *>().isEmpty());
    }

    void companionOutlivesTheClick()
    {
        installCompanion();
        // With a 2600 ms linger, click returns while the companion still runs: no finish line yet,
        // a non-zero PID and one QProcess child. Its later output is still logged within 10 s, and
        // then the child is removed.
        qputenv("EYE_LINGER_MS", "2600");
        storeSettings({{"localStorage/gcode", "G9"}});
        TitleBar *bar = makeBar();
        LogFile::clear();
        part<QToolButton>(*bar, "eyeButton")->click();

        QStringList log = LogFile::messages();
        QVERIFY(!log.join('\n').contains("Process finished"));
        QVERIFY(log.last().startsWith("Process started successfully. PID: "));
        QVERIFY(log.last() != "Process started successfully. PID: 0");
        QCOMPARE(bar->findChildren<QProcess *>().size(), 1);

        QTRY_VERIFY_WITH_TIMEOUT(LogFile::messages().contains("Stdout: companion still here\n"), 10000);
        QTRY_VERIFY(bar->findChildren<QProcess *>().isEmpty());
    }

    void missingCompanionIsReported()
    {
        storeSettings({{"localStorage/gcode", "G9"}});
        TitleBar *bar = makeBar();
        LogFile::clear();
        OperatorMessage::Recorder recorder;
        part<QToolButton>(*bar, "eyeButton")->click();

        QCOMPARE(recorder.messages().size(), 1);
        QCOMPARE(recorder.messages()[0].kind, OperatorMessage::Kind::Critical);
        QCOMPARE(recorder.messages()[0].title, QString("错误"));
        QCOMPARE(recorder.messages()[0].text, QString("程序文件不存在！"));
        // The log's last line gives the missing path with native separators.
        QCOMPARE(LogFile::messages().last(),
                 "Error: Executable not found at " + QDir::toNativeSeparators(companionPath()));
    }

    void companionThatCannotStartIsReported()
    {
        installCompanion();
        // Read and write permission for the owner only, with no execute bit, so starting fails.
        QVERIFY(QFile::setPermissions(companionPath(), QFile::ReadOwner | QFile::WriteOwner));
        storeSettings({{"localStorage/gcode", "G9"}});
        TitleBar *bar = makeBar();
        LogFile::clear();
        OperatorMessage::Recorder recorder;
        part<QToolButton>(*bar, "eyeButton")->click();

        QCOMPARE(recorder.messages().size(), 1);
        QCOMPARE(recorder.messages()[0].kind, OperatorMessage::Kind::Critical);
        QCOMPARE(recorder.messages()[0].title, QString("错误"));
        QVERIFY(recorder.messages()[0].text.startsWith("启动失败: "));
        // The reason after the fixed prefix must be non-empty and must reappear in both log lines;
        // 0 is QProcess::FailedToStart.
        const QString reason = recorder.messages()[0].text.mid(QString("启动失败: ").size());
        QVERIFY(!reason.isEmpty());
        const QStringList log = LogFile::messages();
        QVERIFY(log.contains("Start failed: " + reason));
        QVERIFY(log.contains("Process error: 0 - " + reason));
        QTRY_VERIFY(bar->findChildren<QProcess *>().isEmpty());
    }
};

QTEST_MAIN(TestTitleBar)
#include "tst_titlebar.moc"
