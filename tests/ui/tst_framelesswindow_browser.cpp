/*
 * Tests the frameless window around the real browser host, in its restored state. One test paints
 * the page in two solid colours by script and reads the view back from the window system, to show
 * that the screen follows what the page draws. The other resizes the restored frame through sizes
 * below and above the host's own size hint and checks that the title bar keeps its height.
 */
#include "browsertest.h"
#include "framelesswindow.h"
#include "hostara.h"
#include "qcefcontext.h"
#include "qcefview.h"
#include "staticdata.h"
#include "titlebar.h"
#include "viewscript.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

namespace {

// What the display shows of a widget, read back from the window system rather than drawn anew.
QImage onScreen(QWidget *widget)
{
    // The screen grab takes window coordinates, so the widget's offset inside its top-level window
    // is needed.
    const QPoint topLeft = widget->mapTo(widget->window(), QPoint(0, 0));
    return widget->window()
        ->windowHandle()
        ->screen()
        ->grabWindow(widget->window()->winId(), topLeft.x(), topLeft.y(), widget->width(), widget->height())
        .toImage();
}

bool shows(const QImage &image, QRgb colour)
{
    // Only the centre pixel is compared, which a full-page background colour fills whatever the
    // view's size.
    return image.pixel(image.width() / 2, image.height() / 2) == colour;
}

} // namespace

class TestFramelessWindowBrowser : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QDir(QCoreApplication::applicationDirPath() + "/localdata").removeRecursively();
        StaticData::settingsMap.clear();
    }

    void theRestoredWindowShowsWhatThePageDraws()
    {
        auto *host = new Hostara;
        FramelessWindow frame(host);
        frame.setContent(host);
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        frame.showNormal();
        frame.setGeometry(100, 60, 1200, 850);
        QTRY_VERIFY(!frame.isMaximized());

        QWidget *view = host->view();
        // The page reports its connection in the status element, and loading may take up to 30
        // seconds.
        QTRY_COMPARE_WITH_TIMEOUT(
            evaluateInView(host->view(), "document.getElementById('status').textContent").toString(),
            QString("已连接"), 30000);

        // The script ends in true so that each run returns a plain value for evaluateInView to
        // wait on.
        const QString paint("document.body.innerHTML = '';"
                            "document.body.style.margin = '0';"
                            "document.body.style.height = '100vh';"
                            "document.body.style.background = '%1'; true");
        evaluateInView(host->view(), paint.arg("rgb(0, 128, 0)"));
        QTRY_VERIFY_WITH_TIMEOUT(shows(onScreen(view), qRgb(0, 128, 0)), 10000);
        const QImage before = onScreen(view);

        evaluateInView(host->view(), paint.arg("rgb(255, 0, 255)"));
        QTRY_VERIFY_WITH_TIMEOUT(shows(onScreen(view), qRgb(255, 0, 255)), 10000);
        // The two grabs must differ, so the second colour is really a new frame on screen and not
        // the first one read again.
        QVERIFY(onScreen(view) != before);
    }

    void theTitleBarKeepsItsHeightAtEverySize()
    {
        auto *host = new Hostara;
        FramelessWindow frame(host);
        frame.setContent(host);
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        const int designed = frame.titleBar()->height();
        frame.showNormal();
        QTRY_VERIFY(!frame.isMaximized());
        // The host window's own size hint is taller than what is left below the title bar at the
        // smaller sizes.
        for (const QSize &size : {QSize(1298, 846), QSize(1298, 796), QSize(1000, 800), QSize(1500, 990)}) {
            frame.resize(size);
            // Sizes below the minimum are raised to it, so 1000x800 is compared against whatever
            // minimum the screen allows.
            QTRY_COMPARE(frame.size(), size.expandedTo(frame.minimumSize()));
            QCOMPARE(frame.titleBar()->height(), designed);
        }
    }
};

int main(int argc, char *argv[])
{
    return runBrowserTest<TestFramelessWindowBrowser>(argc, argv);
}

#include "tst_framelesswindow_browser.moc"
