/*
 * Checks SwitchControl, a toggle whose thumb slides along a track. The tests cover its size hint
 * and cursor, that only an enabled left click flips it and emits toggled, and that setToggled
 * moves the thumb by animation between fixed ends without emitting. They also check that a resize
 * keeps an on thumb at the end, and the colours painted in each state, sampled from offscreen
 * renders of a 45x25 control.
 */
#include "switchcontrol.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Paints the control into a transparent ARGB image of its own size, so untouched pixels keep alpha
// 0 and translucent fills keep the alpha the tests measure.
QImage rendered(SwitchControl &control)
{
    QImage image(control.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    control.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

class TestSwitchControl : public QObject
{
    Q_OBJECT

private slots:
    void sizeHintFitsTrackAndMargins()
    {
        SwitchControl control;
        // The preferred and minimum sizes are the same, 38x22.
        QCOMPARE(control.sizeHint(), QSize(38, 22));
        QCOMPARE(control.minimumSizeHint(), QSize(38, 22));
        QCOMPARE(control.cursor().shape(), Qt::PointingHandCursor);
    }

    void leftClickFlipsOnceAndTells()
    {
        SwitchControl control;
        // The pixel tests use this 45x25 size: the off thumb sits at x 8, the on thumb at 29 (45 -
        // 25), and y 12 is the vertical middle.
        control.resize(45, 25);
        control.show();
        QSignalSpy spy(&control, &SwitchControl::toggled);

        QTest::mouseClick(&control, Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
        // takeFirst removes the recorded emission, so after the second click the count is 1 again
        // rather than 2.
        QCOMPARE(spy.takeFirst().at(0).toBool(), true);
        QVERIFY(control.isToggled());

        QTest::mouseClick(&control, Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.takeFirst().at(0).toBool(), false);
        QVERIFY(!control.isToggled());
    }

    void otherButtonsChangeNothing_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("right") << int(Qt::RightButton);
        QTest::newRow("middle") << int(Qt::MiddleButton);
    }

    void otherButtonsChangeNothing()
    {
        QFETCH(int, button);
        SwitchControl control;
        control.resize(45, 25);
        control.show();
        QSignalSpy spy(&control, &SwitchControl::toggled);
        // Right and middle clicks must neither toggle the control nor emit toggled nor start an
        // animation.
        QTest::mouseClick(&control, Qt::MouseButton(button));
        QCOMPARE(spy.count(), 0);
        QVERIFY(!control.isToggled());
        QVERIFY(!control.isAnimating());
    }

    void thumbSlidesToTheEndAndBack()
    {
        SwitchControl control;
        control.resize(45, 25);
        control.show();
        QSignalSpy spy(&control, &SwitchControl::toggled);
        QCOMPARE(control.thumbX(), 8.0);

        // The state changes at once, but the thumb only moves through the animation.
        control.setToggled(true);
        QVERIFY(control.isToggled());
        QVERIFY(control.isAnimating());
        // QTRY polls while the event loop runs, so catching the thumb strictly between the ends
        // shows that it slides rather than jumps.
        QTRY_VERIFY(control.thumbX() > 8.0 && control.thumbX() < 29.0);
        QTRY_VERIFY(!control.isAnimating());
        QCOMPARE(control.thumbX(), 29.0); // width - height

        control.setToggled(false);
        QTRY_VERIFY(!control.isAnimating());
        QCOMPARE(control.thumbX(), 8.0);
        // setToggled emits no toggled signal in either direction; only clicks do.
        QCOMPARE(spy.count(), 0);
    }

    void switchThatIsOnKeepsItsThumbAtTheEndAfterAResize()
    {
        SwitchControl control;
        control.resize(45, 25);
        control.show();
        control.setToggled(true);
        QTRY_VERIFY(!control.isAnimating());

        // At 60 wide the on end becomes 60 - 25 = 35 + 9 = 44; the test waits for any animation
        // the resize starts before reading the thumb.
        control.resize(60, 25);
        QTRY_VERIFY(!control.isAnimating());
        QCOMPARE(control.thumbX(), 44.0);
    }

    void paintsTheStateColours()
    {
        SwitchControl control;
        control.resize(45, 25);
        control.show();

        // x 8 lies in the off thumb and x 35 in the track to its right.
        QImage off = rendered(control);
        QCOMPARE(off.pixelColor(8, 12), QColor(Qt::white));                     // thumb
        // 0.8 * 255 rounds to 204; masking with 0xffffff drops the alpha so the next line checks
        // that the colour is black.
        QVERIFY(qAbs(off.pixelColor(35, 12).alpha() - qRound(0.8 * 255)) <= 1); // black track; opacity rounds
        QCOMPARE(off.pixelColor(35, 12).rgb() & 0xffffff, QRgb(0));

        control.setToggled(true);
        QTRY_VERIFY(!control.isAnimating());
        QImage on = rendered(control);
        // x 33 lies in the on thumb, whose left edge is at 29, and x 6 in the track it has left
        // behind, drawn at 60% opacity (153).
        QCOMPARE(on.pixelColor(33, 12), QColor(Qt::white));                   // thumb at the right end
        QVERIFY(qAbs(on.pixelColor(6, 12).alpha() - qRound(0.6 * 255)) <= 1); // opacity rounding

        // On must not read as disabled: the knob differs from a disabled one.
        control.setEnabled(false);
        QVERIFY(rendered(control).pixelColor(33, 12) != on.pixelColor(33, 12));
    }

    void disabledSwitchIsGreyAndIgnoresClicks()
    {
        SwitchControl control;
        control.resize(45, 25);
        // Being disabled before it is shown, the control ignores the click, and it paints a grey
        // thumb (190) over a black track at 26% opacity, about 66.
        control.setEnabled(false);
        control.show();
        QSignalSpy spy(&control, &SwitchControl::toggled);

        QTest::mouseClick(&control, Qt::LeftButton);
        QCOMPARE(spy.count(), 0);
        QVERIFY(!control.isToggled());

        const QImage image = rendered(control);
        QCOMPARE(image.pixelColor(8, 12), QColor(190, 190, 190));
        QVERIFY(qAbs(image.pixelColor(35, 12).alpha() - qRound(0.26 * 255)) <= 1); // opacity rounding
        QCOMPARE(image.pixelColor(35, 12).rgb() & 0xffffff, QRgb(0));
    }

    void coloursCanBeReplaced()
    {
        SwitchControl control;
        control.resize(45, 25);
        // The background colour paints the off track (blue channel 255 at x 35); the checked
        // colour paints the on track at x 6.
        control.setCheckedColor(QColor(0, 200, 0));
        control.setBackgroundColor(QColor(0, 0, 255));
        control.show();
        QCOMPARE(rendered(control).pixelColor(35, 12).blue(), 255);
        control.setToggled(true);
        QTRY_VERIFY(!control.isAnimating());
        // The checked colour is the track's; the knob stays bright.
        const QImage on = rendered(control);
        QVERIFY(qAbs(on.pixelColor(6, 12).green() - 200) <= 1); // a translucent track rounds
        QCOMPARE(on.pixelColor(6, 12).red(), 0);
        QCOMPARE(on.pixelColor(33, 12), QColor(Qt::white));
    }
};

QTEST_MAIN(TestSwitchControl)
#include "tst_switchcontrol.moc"
