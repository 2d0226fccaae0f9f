#include "hostara.h"
#include "widmessagemanage.h"

#include <QMenuBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>
#include <QtTest>

class TestHostWindow : public QObject
{
    Q_OBJECT
private slots:
    void formAndObjectNames()
    {
        Hostara window(nullptr, 0);
        QCOMPARE(window.objectName(), QString("HostaraClass"));
        QCOMPARE(window.windowTitle(), QString("Hostara"));
        QVERIFY(window.findChild<QWidget *>("widgetHtml"));
        QVERIFY(!window.statusBar()->isEnabled());
        QVERIFY(!window.menuBar()->isEnabled());
        QCOMPARE(window.menuBar()->objectName(), QString("menuBar"));
    }

    void everyWindowGetsItsOwnPageUrl()
    {
        qputenv("HOSTARA_WEB_APP_URL", "https://pms.hostara.example/desk");
        Hostara first(nullptr, 0);
        Hostara second(nullptr, 0);
        qunsetenv("HOSTARA_WEB_APP_URL");

        const QRegularExpression form("^https://pms\\.hostara\\.example/desk\\?random=(\\d+)$");
        const QRegularExpressionMatch a = form.match(first.pageUrl());
        const QRegularExpressionMatch b = form.match(second.pageUrl());
        QVERIFY2(a.hasMatch() && b.hasMatch(), qPrintable(first.pageUrl() + " " + second.pageUrl()));
        QVERIFY(a.captured(1).toLongLong() <= 999999999 && b.captured(1).toLongLong() <= 999999999);
        QVERIFY(first.pageUrl() != second.pageUrl());
    }

    void withoutConfiguredAddressTheBundledPageIsShown()
    {
        Hostara window(nullptr, 0);
        QVERIFY2(window.pageUrl().startsWith("my://hostara.local/index.html?random="),
                 qPrintable(window.pageUrl()));
    }

    void aBuildWithoutVersionResourceShowsTheError()
    {
        // This test program links no version resource, as a build without one.
        QTest::ignoreMessage(
            QtDebugMsg, QRegularExpression("^\\[ERROR\\] GetFileVersionInfoSizeW failed with error: 1813$"));
        Hostara window(nullptr, 0);
        QCOMPARE(window.statusBar()->currentMessage(),
                 QString("Error: Unable to retrieve version info size. Error Code: 1813"));
    }

    void theMessageHubDeliversEveryTypeWithItsValue()
    {
        QSignalSpy received(WidMessageManage::instance(), &WidMessageManage::messageReceived);
        WidMessageManage::instance()->sendMessage(WidMessageManage::CheckForUpdates, QVariant());
        WidMessageManage::instance()->sendMessage(7, QVariant("x"));
        QCOMPARE(received.size(), 2);
        QCOMPARE(received[0][0].toInt(), 1);
        QCOMPARE(received[1][1].toString(), QString("x"));
    }
};

QTEST_MAIN(TestHostWindow)
#include "tst_hostwindow.moc"
