/*
 * Tests the frameless main window: its structure, tray icon and menu, edge hit-testing and
 * drag-resizing, closing to the tray, fitting its minimum and normal geometry to the screen, and
 * the border and shadow it chooses per state. Most tests build a FrameWithTray, whose tray and
 * screen are fixed, and drive it with synthetic mouse events through pointer or sendMouse. The
 * shared frame is rebuilt by each test and destroyed in cleanup, while init wipes saved settings
 * first. One test starts this same binary again with an environment variable set, and main then
 * runs runTrayQuitProbe instead of the test suite.
 */
#include "crashrecords.h"
#include "framelesswindow.h"
#include "staticdata.h"
#include "titlebar.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <QtTest>

#include <cstdlib>

namespace {

// A normal frame at this geometry has its rightmost column at x 1299 and its bottom row at y 999,
// which are the grab points used in dragResizes.
const QRect normalGeometry(100, 100, 1200, 900);

// When this variable is set in the environment, main runs the quit probe instead of the tests.
const char trayQuitProbe[] = "HOSTARA_TRAY_QUIT_PROBE";

// A full-HD screen with a task bar: room for the frame's own minimum.
const QRect wideScreen(0, 0, 1920, 1040);

// The frame's tray decision and its screen, fixed for the test; the notes from its tray icon
// recorded.
class FrameWithTray : public FramelessWindow
{
public:
    // FramelessWindow's own constructor can only reach its base versions of the virtual functions,
    // so the fit is repeated here, once hasSystemTray and availableGeometry answer with the fixed
    // values.
    explicit FrameWithTray(bool tray, const QRect &screen = wideScreen)
        : FramelessWindow(nullptr), m_tray(tray), m_screen(screen)
    {
        fitToScreen();
    }

    // Stands in for the window being moved to another screen: the fit runs again against the new
    // available area.
    void moveToScreen(const QRect &screen)
    {
        m_screen = screen;
        fitToScreen();
    }

    // Each text the frame would have shown from its tray icon, in order.
    QStringList notes;

protected:
    bool hasSystemTray() const override { return m_tray; }
    QRect availableGeometry() const override { return m_screen; }
    void notifyFromTray(const QString &text) override { notes << text; }

private:
    bool m_tray;
    QRect m_screen;
};

// A press or a drag move carries the button in the held set, and a release or a plain move carries
// none. A move always reports NoButton as its own button, so a move with LeftButton reads as a
// drag.
void sendMouse(QWidget *target, QEvent::Type type, const QPoint &global, Qt::MouseButton button)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease || button == Qt::NoButton
                                      ? Qt::MouseButtons(Qt::NoButton)
                                      : Qt::MouseButtons(button);
    QMouseEvent event(type, target->mapFromGlobal(global), global,
                      type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Found by object name, so this is null if the frame has no child called Content_widget.
QWidget *contentWidget(FramelessWindow &frame)
{
    return frame.findChild<QWidget *>("Content_widget");
}

// As the window delivers the pointer: to the widget under it, and while a button is held to the
// widget that took the press.
void pointer(FramelessWindow &frame, QEvent::Type type, const QPoint &global)
{
    // This is static, so a press held in one call steers the following moves and the release to
    // the same widget, even across tests. QPointer empties itself if that widget is destroyed, for
    // example when cleanup deletes the frame.
    static QPointer<QWidget> pressed;
    QWidget *target = pressed ? pressed.data() : frame.childAt(frame.mapFromGlobal(global));
    if (!target)
        target = &frame;
    if (type == QEvent::MouseButtonPress)
        pressed = target;
    else if (type == QEvent::MouseButtonRelease)
        pressed = nullptr;
    // Only a move made with nothing pressed goes out without a button. Presses, releases and moves
    // during a drag all carry the left button.
    sendMouse(target, type, global, type == QEvent::MouseMove && !pressed ? Qt::NoButton : Qt::LeftButton);
}

// The colour the frame paints halfway through the shadow on its left side.
QColor shadowPixel(FramelessWindow &frame)
{
    // The pixel at x 4 lies inside the frame's 9-pixel margin in the normal state, and against the
    // content's edge when maximised.
    const QImage image = frame.grab().toImage();
    return image.pixelColor(4, image.height() / 2);
}

} // namespace

class TestFramelessWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<FramelessWindow> frame;

    // Replaces the shared frame with a normal, tray-owning frame at normalGeometry on the wide
    // screen, where the 1000x800 minimum does not get in the way.
    FramelessWindow &normalFrame()
    {
        frame = std::make_unique<FrameWithTray>(true);
        frame->showNormal();
        frame->setGeometry(normalGeometry);
        return *frame;
    }

private slots:
    // Deletes the saved data beside the executable and the settings read from it, so nothing one
    // test saves reaches the next.
    void init()
    {
        QDir(QCoreApplication::applicationDirPath() + "/localdata").removeRecursively();
        StaticData::settingsMap.clear();
    }

    void cleanup() { frame.reset(); }

    // A new frame starts maximised. The title bar is placed inside titlebarContent_widget, and
    // setContent reparents the page into windowContent_widget.
    void formCarriesTitleBarAndContent()
    {
        frame = std::make_unique<FrameWithTray>(true);
        QCOMPARE(frame->objectName(), QString("FramelessWindow"));
        QCOMPARE(frame->windowTitle(), QString("Varnel-AI酒店科技"));
        QCOMPARE(frame->minimumSize(), QSize(1000, 800));
        QVERIFY(frame->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(frame->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(frame->hasMouseTracking());
        QVERIFY(frame->isMaximized());
        QCOMPARE(frame->titleBar()->parentWidget(), frame->findChild<QWidget *>("titlebarContent_widget"));
        QCOMPARE(frame->titleBar()->findChild<QLabel *>("titleText_lable")->text(),
                 QString("Varnel-PMS智能体"));

        auto *content = new QLabel("page");
        frame->setContent(content);
        QCOMPARE(content->parentWidget(), frame->findChild<QWidget *>("windowContent_widget"));
    }

    void trayOffersMinimiseRestoreQuit()
    {
        // A plain frame, not the tray-fixed subclass: the icon and its menu are built either way.
        frame = std::make_unique<FramelessWindow>(nullptr);
        QSystemTrayIcon *tray = frame->trayIcon();
        QVERIFY(!tray->icon().isNull());
        QCOMPARE(tray->toolTip(), QString("Hostara"));
        QVERIFY(tray->contextMenu());
        QStringList entries;
        // Separators are written as "-" so that the menu's order can be compared in a single list.
        for (QAction *action : tray->contextMenu()->actions())
            entries << (action->isSeparator() ? QString("-") : action->text());
        QCOMPARE(entries, (QStringList{"最小化", "还原", "-", "退出"}));

        tray->contextMenu()->actions()[0]->trigger();
        QVERIFY(frame->isMinimized());
        // Restoring brings back the maximised state the frame started in, not a normal window.
        tray->contextMenu()->actions()[1]->trigger();
        QVERIFY(frame->isMaximized());
    }

    // The program's own way out: the event loop ends and the exit record is written as the
    // process ends, in a copy of this test that runs a frame the way start-up does.
    void trayQuitEndsTheProgramWithAnExitRecord()
    {
        // TMPDIR points the child's temporary location at this directory, where the test then
        // expects to find the exit record.
        QTemporaryDir temporary;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(trayQuitProbe, "1");
        environment.insert("TMPDIR", temporary.path());
        QProcess probe;
        probe.setProcessEnvironment(environment);
        const qint64 before = QDateTime::currentSecsSinceEpoch();

        // The child is this same test binary, and the variable makes its main run the probe.
        probe.start(QCoreApplication::applicationFilePath(), QStringList());

        QVERIFY(probe.waitForFinished(20000));
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.exitCode(), 0);
        QFile record(temporary.filePath("hostara_exit.log"));
        QVERIFY(record.open(QIODevice::ReadOnly));
        // The file must hold exactly one line, so a record written twice or with anything extra
        // fails the match.
        const QRegularExpressionMatch line = QRegularExpression("^Exit at (\\d+)\n$").match(record.readAll());
        QVERIFY(line.hasMatch());
        // Together with the next check, this bounds the recorded seconds between the child's start
        // and now.
        QVERIFY(line.captured(1).toLongLong() >= before);
        QVERIFY(line.captured(1).toLongLong() <= QDateTime::currentSecsSinceEpoch());
    }

    void hitTestFindsTheOutermostPixels_data()
    {
        QTest::addColumn<QPoint>("offset"); // from the frame's top-left corner
        QTest::addColumn<int>("edge");
        QTest::addColumn<int>("cursor");
        // With a width of 1200, r is 1199 and b is 899, the last pixel offsets inside the frame.
        const int r = normalGeometry.width() - 1;
        const int b = normalGeometry.height() - 1;
        QTest::newRow("top left") << QPoint(0, 0) << int(FramelessWindow::TopLeft)
                                  << int(Qt::SizeFDiagCursor);
        QTest::newRow("bottom right")
            << QPoint(r, b) << int(FramelessWindow::BottomRight) << int(Qt::SizeFDiagCursor);
        QTest::newRow("bottom left") << QPoint(0, b) << int(FramelessWindow::BottomLeft)
                                     << int(Qt::SizeBDiagCursor);
        QTest::newRow("top right") << QPoint(r, 0) << int(FramelessWindow::TopRight)
                                   << int(Qt::SizeBDiagCursor);
        QTest::newRow("left") << QPoint(0, 400) << int(FramelessWindow::Left) << int(Qt::SizeHorCursor);
        QTest::newRow("right") << QPoint(r, 400) << int(FramelessWindow::Right) << int(Qt::SizeHorCursor);
        QTest::newRow("top") << QPoint(600, 0) << int(FramelessWindow::Top) << int(Qt::SizeVerCursor);
        QTest::newRow("bottom") << QPoint(600, b) << int(FramelessWindow::Bottom) << int(Qt::SizeVerCursor);
        // Only the exact corner pixel counts as a corner: one pixel along the top is already the
        // top edge.
        QTest::newRow("next to the top left corner")
            << QPoint(1, 0) << int(FramelessWindow::Top) << int(Qt::SizeVerCursor);
        // The resize band is a single pixel wide, so an offset of 1 is already inside.
        QTest::newRow("one pixel in from the left")
            << QPoint(1, 400) << int(FramelessWindow::None) << int(Qt::ArrowCursor);
        QTest::newRow("one pixel in from the bottom")
            << QPoint(600, b - 1) << int(FramelessWindow::None) << int(Qt::ArrowCursor);
        QTest::newRow("inside") << QPoint(600, 400) << int(FramelessWindow::None) << int(Qt::ArrowCursor);
    }

    void hitTestFindsTheOutermostPixels()
    {
        QFETCH(QPoint, offset);
        QFETCH(int, edge);
        QFETCH(int, cursor);
        FramelessWindow &window = normalFrame();
        QCOMPARE(window.geometry(), normalGeometry);
        // Moves over a child reach the frame through its application-wide filter.
        QWidget *content = contentWidget(window);
        // The move is aimed at the content, not at the frame, so the result depends on the frame's
        // filter seeing it.
        sendMouse(content, QEvent::MouseMove, normalGeometry.topLeft() + offset, Qt::NoButton);
        QCOMPARE(int(window.edge()), edge);
        QCOMPARE(int(window.cursor().shape()), cursor);
    }

    void dragResizes_data()
    {
        QTest::addColumn<QPoint>("grab");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QRect>("expected");
        // The left edge follows the pointer while the right edge stays at 1300, so the width
        // becomes 1300 - 250 = 1050.
        QTest::newRow("left edge in") << QPoint(100, 500) << QPoint(250, 500) << QRect(250, 100, 1050, 900);
        // A width of 1300 - 350 = 950 would fall below the 1000 minimum, so the move is refused
        // outright rather than clamped.
        QTest::newRow("left edge past the minimum width")
            << QPoint(100, 500) << QPoint(350, 500) << normalGeometry;
        // The pointer's drift of 20 pixels down does nothing, because a left-edge drag changes
        // only x and width.
        QTest::newRow("left edge out") << QPoint(100, 500) << QPoint(40, 520) << QRect(40, 100, 1260, 900);
        QTest::newRow("top edge in") << QPoint(600, 100) << QPoint(600, 150) << QRect(100, 150, 1200, 850);
        QTest::newRow("top edge past the minimum height")
            << QPoint(600, 100) << QPoint(600, 250) << normalGeometry;
        // For right and bottom drags the size is the pointer minus the left or top edge: 1400 -
        // 100 = 1300.
        QTest::newRow("right edge") << QPoint(1299, 500) << QPoint(1400, 500) << QRect(100, 100, 1300, 900);
        // The press lands on the title bar, the child under the pointer, and the frame still
        // resizes through its filter.
        QTest::newRow("right edge beside the title bar")
            << QPoint(1299, 120) << QPoint(1360, 120) << QRect(100, 100, 1260, 900);
        QTest::newRow("left edge beside the title bar")
            << QPoint(100, 120) << QPoint(60, 120) << QRect(60, 100, 1240, 900);
        QTest::newRow("top edge above the title bar")
            << QPoint(700, 100) << QPoint(700, 70) << QRect(100, 70, 1200, 930);
        QTest::newRow("bottom edge") << QPoint(600, 999) << QPoint(600, 950) << QRect(100, 100, 1200, 850);
        QTest::newRow("bottom right corner")
            << QPoint(1299, 999) << QPoint(1350, 1050) << QRect(100, 100, 1250, 950);
        QTest::newRow("top left corner")
            << QPoint(100, 100) << QPoint(150, 120) << QRect(150, 120, 1150, 880);
        // Each axis is checked on its own: a height of 250 → 750 is refused, while the width of
        // 1250 - 100 = 1150 is kept.
        QTest::newRow("top right corner past the minimum height")
            << QPoint(1299, 100) << QPoint(1250, 250) << QRect(100, 100, 1150, 900);
        // The same rule in the other direction: a width of 1300 - 400 = 900 is refused, while the
        // height of 1010 - 100 = 910 applies.
        QTest::newRow("bottom left corner past the minimum width")
            << QPoint(100, 999) << QPoint(400, 1010) << QRect(100, 100, 1200, 910);
    }

    void dragResizes()
    {
        QFETCH(QPoint, grab);
        QFETCH(QPoint, to);
        QFETCH(QRect, expected);
        FramelessWindow &window = normalFrame();

        pointer(window, QEvent::MouseMove, grab);
        // The move before the press has to set the edge, because the press alone starts no resize.
        QVERIFY(window.edge() != FramelessWindow::None);
        pointer(window, QEvent::MouseButtonPress, grab);
        pointer(window, QEvent::MouseMove, to);
        QCOMPARE(window.geometry(), expected);

        pointer(window, QEvent::MouseButtonRelease, to);
        QCOMPARE(window.edge(), FramelessWindow::None);
        QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
        // After the release, a further move must leave the geometry alone, so the drag has really
        // ended.
        pointer(window, QEvent::MouseMove, to + QPoint(30, 30));
        QCOMPARE(window.geometry(), expected);
    }

    void maximisedFrameIgnoresItsEdges()
    {
        frame = std::make_unique<FramelessWindow>(nullptr);
        QVERIFY(frame->isMaximized());
        const QRect maximised = frame->geometry();
        QWidget *content = contentWidget(*frame);
        // Even the screen's corner pixel sets no edge while the frame is maximised.
        sendMouse(content, QEvent::MouseMove, maximised.topLeft(), Qt::NoButton);
        QCOMPARE(frame->edge(), FramelessWindow::None);
        QCOMPARE(frame->cursor().shape(), Qt::ArrowCursor);
        sendMouse(content, QEvent::MouseButtonPress, maximised.topLeft(), Qt::LeftButton);
        sendMouse(content, QEvent::MouseMove, maximised.topLeft() + QPoint(50, 50), Qt::LeftButton);
        QCOMPARE(frame->geometry(), maximised);
    }

    void filterLeavesEventsToTheirReceivers()
    {
        FramelessWindow &window = normalFrame();
        QWidget *content = contentWidget(window);
        // A move 5 pixels inside the corner, which lies in the resize band's neighbourhood but not
        // on it.
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), normalGeometry.topLeft() + QPoint(5, 5),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        move.setAccepted(true);
        // Calling through QObject reaches the frame's override whatever access the frame gives it.
        // It must return false and leave the event accepted, so the content still gets it.
        QVERIFY(!static_cast<QObject &>(window).eventFilter(content, &move));
        QVERIFY(move.isAccepted());
    }

    void closeKeepsTheProgramReachable_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::newRow("with a tray") << true;
        QTest::newRow("without a tray") << false;
    }

    void closeKeepsTheProgramReachable()
    {
        QFETCH(bool, tray);
        frame = std::make_unique<FrameWithTray>(tray);
        QVERIFY(frame->isVisible());
        // close() returns false because the frame refuses the close in both cases.
        QVERIFY(!frame->close());
        if (tray) {
            QVERIFY(!frame->isVisible());
            // A context-menu click on the icon must not bring the window back; only Trigger and
            // DoubleClick do.
            emit frame->trayIcon()->activated(QSystemTrayIcon::Context);
            QVERIFY(!frame->isVisible());
            emit frame->trayIcon()->activated(QSystemTrayIcon::Trigger);
            QVERIFY(frame->isVisible());
            frame->hide();
            emit frame->trayIcon()->activated(QSystemTrayIcon::DoubleClick);
            QVERIFY(frame->isVisible());
            frame->titleBar()->findChild<QToolButton *>("minimizeButton")->click();
            QVERIFY(frame->isMinimized());
            // A click on the icon restores a minimised window too, and it comes back maximised.
            emit frame->trayIcon()->activated(QSystemTrayIcon::Trigger);
            QVERIFY(frame->isVisible());
            QVERIFY(!frame->isMinimized());
            QVERIFY(frame->isMaximized());
        } else {
            // With no tray to return from, the window stays visible and is only minimised.
            QVERIFY(frame->isVisible());
            QVERIFY(frame->isMinimized());
        }
    }

    // The note comes once a run: a clerk who closes the window every hour needs no reminder.
    void closingToTheTraySaysSoOnce()
    {
        auto withTray = std::make_unique<FrameWithTray>(true);
        QVERIFY(!withTray->close());
        QCOMPARE(withTray->notes, QStringList{"程序仍在后台运行，可从托盘图标恢复"});
        withTray->show();
        QVERIFY(!withTray->close());
        // The second close adds no note.
        QCOMPARE(withTray->notes.size(), 1);

        FrameWithTray withoutTray(false);
        QVERIFY(!withoutTray.close());
        QVERIFY(withoutTray.notes.isEmpty());
    }

    // On a screen smaller than the frame's minimum the minimum gives way, and the normal window
    // is kept on the screen, so that its bottom edge and status bar stay within reach.
    void theFrameFitsItsScreen_data()
    {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("restored"); // where the normal window was before
        QTest::addColumn<QSize>("minimum");
        // The 1000x800 minimum is bounded by the screen: here the height of 728 wins and the width
        // of 1000 stays.
        QTest::newRow("1366x768 with a task bar")
            << QRect(0, 0, 1366, 728) << QRect(7, 7, 1352, 881) << QSize(1000, 728);
        QTest::newRow("task bar on the left") << QRect(60, 0, 1306, 768) << QRect(0, 0, 1298, 846)
                                              << QSize(1000, 768);
        QTest::newRow("small netbook screen")
            << QRect(0, 0, 1024, 560) << QRect(100, 100, 1200, 900) << QSize(1000, 560);
        // The bound is per axis: 900 wide and 1000 tall gives a minimum of 900x800.
        QTest::newRow("narrow screen") << QRect(0, 0, 900, 1000) << QRect(0, 0, 1200, 900) << QSize(900, 800);
        QTest::newRow("full HD keeps everything") << wideScreen << QRect(100, 100, 1200, 900)
                                                  << QSize(1000, 800);
        // The available area starts at x 1920, so a window at x 1800 hangs off its left side and
        // must be moved in.
        QTest::newRow("second screen on the right")
            << QRect(1920, 0, 1366, 728) << QRect(1800, 50, 1298, 846) << QSize(1000, 728);
    }

    void theFrameFitsItsScreen()
    {
        QFETCH(QRect, screen);
        QFETCH(QRect, restored);
        QFETCH(QSize, minimum);
        // The raw pointer is kept for moveToScreen, which the FramelessWindow held in frame does
        // not have.
        auto *fitted = new FrameWithTray(true, screen);
        frame.reset(fitted);
        QCOMPARE(frame->minimumSize(), minimum);

        // Clicking the title bar's restore button leaves the maximised state, so the geometry set
        // next applies to the normal window.
        frame->titleBar()->findChild<QToolButton *>("restoreButton")->click();
        QVERIFY(!frame->isMaximized());
        frame->setGeometry(restored);
        fitted->moveToScreen(screen);
        QVERIFY2(screen.contains(frame->geometry()), qPrintable(QString("%1,%2 %3x%4")
                                                                   .arg(frame->geometry().x())
                                                                   .arg(frame->geometry().y())
                                                                   .arg(frame->width())
                                                                   .arg(frame->height())));
        // The size must be kept only when the window already fits the screen in both directions:
        // 1200x900 on the 1920x1040 screen stays 1200x900.
        if (screen.size().expandedTo(restored.size()) == screen.size())
            QCOMPARE(frame->size(), restored.size());
    }

    // Moving to a smaller screen while maximised: the window restored there fits that screen.
    void aWindowRestoredOnASmallerScreenFitsIt()
    {
        // Starts on the wide screen, where 1298x846 fits, and is then maximised.
        auto *fitted = new FrameWithTray(true);
        frame.reset(fitted);
        frame->showNormal();
        frame->setGeometry(100, 100, 1298, 846);
        frame->showMaximized();
        const QRect laptop(1920, 0, 1366, 728);
        fitted->moveToScreen(laptop);
        // The minimum follows the new screen even while the window is maximised.
        QCOMPARE(frame->minimumHeight(), 728);

        frame->showNormal();
        QVERIFY(laptop.contains(frame->geometry()));
    }

    // Without a stand-in the frame goes by the screen it is really on.
    void theFrameGoesByItsRealScreen()
    {
        FramelessWindow real(nullptr);
        const QRect available = real.windowHandle()->screen()->availableGeometry();
        // This test depends on a test platform whose screen is smaller than 1000x800, so that the
        // bound actually cuts in.
        QVERIFY(available.width() < 1000 || available.height() < 800); // the test platform's screen is small
        QCOMPARE(real.minimumSize(), QSize(1000, 800).boundedTo(available.size()));
        real.showNormal();
        QVERIFY(available.contains(real.geometry()));
    }

    void stateChangesSwapBorderAndShadow()
    {
        frame = std::make_unique<FramelessWindow>(nullptr);
        QWidget *content = contentWidget(*frame);
        // A maximised frame has an invalid shadow colour, and its left strip shows the plain
        // window colour.
        QVERIFY(!frame->shadowColor().isValid());
        QVERIFY(content->styleSheet().contains("border:1px solid palette(dark); border-radius:0px"));
        const QColor window = frame->palette().color(QPalette::Window);
        QCOMPARE(shadowPixel(*frame), frame->palette().color(QPalette::Window));

        frame->showNormal();
        QVERIFY(content->styleSheet().contains("border:1px solid palette(highlight); border-radius:5px"));
        QCOMPARE(frame->shadowColor(), frame->palette().color(QPalette::Highlight));
        // Painted by the frame around the content, never by an effect over the page.
        QVERIFY(!content->graphicsEffect());
        // The 9-pixel margin is the room the shadow is painted in. Maximising sets it back to 0.
        QCOMPARE(frame->layout()->contentsMargins(), QMargins(9, 9, 9, 9));
        const QColor highlight = frame->palette().color(QPalette::Highlight);
        // The paint follows the state change later, so this is retried until the strip changes.
        QTRY_VERIFY(shadowPixel(*frame) != window);
        const QColor shade = shadowPixel(*frame);
        // Only the blue channel is compared: the shade must lie closer to the highlight than the
        // window colour does.
        QVERIFY(qAbs(shade.blue() - highlight.blue()) < qAbs(window.blue() - highlight.blue()));

        frame->showMaximized();
        QVERIFY(!frame->shadowColor().isValid());
        QCOMPARE(frame->layout()->contentsMargins(), QMargins(0, 0, 0, 0));
        QVERIFY(content->styleSheet().contains("palette(dark)"));
    }

    void styleWindowChoosesSheetAndShadow_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("normalState");
        QTest::addColumn<QString>("border");
        QTest::addColumn<int>("shadowRole"); // -1: no shadow
        QTest::newRow("active normal")
            << true << true << "border:1px solid palette(highlight); border-radius:5px"
            << int(QPalette::Highlight);
        QTest::newRow("active maximised")
            << true << false << "border:1px solid palette(dark); border-radius:0px" << -1;
        QTest::newRow("inactive normal")
            << false << true << "border:1px solid #000000; border-radius:5px" << int(QPalette::Shadow);
        QTest::newRow("inactive maximised")
            << false << false << "border:1px solid palette(shadow); border-radius:0px" << -1;
    }

    void styleWindowChoosesSheetAndShadow()
    {
        QFETCH(bool, active);
        QFETCH(bool, normalState);
        QFETCH(QString, border);
        QFETCH(int, shadowRole);
        frame = std::make_unique<FramelessWindow>(nullptr);
        QWidget *content = contentWidget(*frame);
        // Each row starts from the active normal style, so the call under test has to replace that
        // sheet rather than leave it as it is.
        frame->styleWindow(true, true);

        frame->styleWindow(active, normalState);
        // The sheet is scoped to the content by its object name, with the border rule written
        // first.
        QVERIFY(content->styleSheet().startsWith("#Content_widget{" + border));
        QVERIFY(!content->graphicsEffect());
        if (shadowRole < 0) {
            QVERIFY(!frame->shadowColor().isValid());
        } else {
            QCOMPARE(frame->shadowColor(), frame->palette().color(QPalette::ColorRole(shadowRole)));
        }
    }
};

// As start-up does: the exit record is registered, the frame is shown and the event loop runs,
// until the tray menu's quit entry is chosen.
static int runTrayQuitProbe(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // The exit record is registered before the frame exists, so it is written as the process ends
    // after the event loop returns.
    std::atexit(writeExitRecord);
    FramelessWindow frame(nullptr);
    frame.show();
    // The zero timeout runs this only once exec() has started the loop, so the quit entry ends a
    // running loop.
    QTimer::singleShot(0, &frame, [&frame] {
        for (QAction *action : frame.trayIcon()->contextMenu()->actions()) {
            // The quit entry is found by its text, not by its position in the menu.
            if (action->text() == QStringLiteral("退出"))
                action->trigger();
        }
    });
    // The parent test expects this to come out as exit code 0.
    return application.exec();
}

int main(int argc, char *argv[])
{
    // Checked before any QApplication exists, because the probe builds its own.
    if (qEnvironmentVariableIsSet(trayQuitProbe))
        return runTrayQuitProbe(argc, argv);
    QApplication application(argc, argv);
    TestFramelessWindow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_framelesswindow.moc"
