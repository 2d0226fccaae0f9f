/*
 * Draws a switch as a rounded track plus a circular thumb. A 10 ms timer walks the thumb's centre,
 * m_x, one pixel per tick toward the end that matches m_checked. A user click flips the state,
 * emits toggled and starts the walk. setToggled and a resize start the walk without any signal.
 */
#include "switchcontrol.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

SwitchControl::SwitchControl(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    connect(&m_timer, &QTimer::timeout, this, &SwitchControl::onTimeout);
}

void SwitchControl::setToggled(bool on)
{
    m_checked = on;
    // The timer only moves the thumb. m_checked already holds the target, which tells onTimeout
    // which way to go.
    m_timer.start(AnimationStepMs);
}

void SwitchControl::setBackgroundColor(const QColor &color)
{
    m_background = color;
}

void SwitchControl::setCheckedColor(const QColor &color)
{
    m_checkedColor = color;
}

void SwitchControl::setDisabledColor(const QColor &color)
{
    m_disabledColor = color;
}

QSize SwitchControl::sizeHint() const
{
    return minimumSizeHint();
}

QSize SwitchControl::minimumSizeHint() const
{
    // With the defaults, height 16 and margin 3, this gives 38 by 22 pixels.
    return QSize(2 * (m_height + m_margin), m_height + 2 * m_margin);
}

void SwitchControl::mousePressEvent(QMouseEvent *event)
{
    if (!isEnabled())
        return;
    if (event->buttons() & Qt::LeftButton)
        event->accept();
    else
        event->ignore();
}

void SwitchControl::mouseReleaseEvent(QMouseEvent *event)
{
    if (!isEnabled())
        return;
    if (event->type() == QEvent::MouseButtonRelease && event->button() == Qt::LeftButton) {
        event->accept();
        m_checked = !m_checked;
        emit toggled(m_checked);
        // The signal comes before the animation, so a listener sees the new state while the thumb
        // still sits at the old end.
        m_timer.start(AnimationStepMs);
    } else {
        event->ignore();
    }
}

void SwitchControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setRenderHint(QPainter::Antialiasing);

    QColor track;
    QColor thumb;
    qreal trackOpacity;
    if (!isEnabled()) {
        track = m_background;
        thumb = m_disabledColor;
        trackOpacity = 0.26;
    } else if (m_checked) {
        // A grey knob on a grey track reads as disabled: the knob that is on stays bright.
        track = m_checkedColor;
        thumb = m_thumbColor;
        trackOpacity = 0.6;
    } else {
        track = m_background;
        thumb = m_thumbColor;
        trackOpacity = 0.8;
    }

    QPainterPath trackPath;
    trackPath.addRoundedRect(QRectF(m_margin, m_margin, width() - 2 * m_margin, height() - 2 * m_margin),
                             m_radius, m_radius);
    painter.setOpacity(trackOpacity);
    painter.setBrush(track);
    painter.drawPath(trackPath.simplified());

    painter.setOpacity(1.0);
    painter.setBrush(thumb);
    painter.drawEllipse(QRectF(m_x - m_height / 2, m_y - m_height / 2, height(), height()));
}

void SwitchControl::resizeEvent(QResizeEvent *event)
{
    // Both centres go to half the height, 8 by default, which is the off end.
    m_x = m_y = m_height / 2;
    // The reset puts the thumb at the off end; a switch that is on walks it back.
    if (m_checked)
        m_timer.start(AnimationStepMs);
    QWidget::resizeEvent(event);
}

// Stops at width() minus m_height on the right, e.g. 38 - 16 = 22 for a 38-pixel switch. Starting
// from 8, the walk takes 14 ticks, about 140 ms. Going back, it stops at half the height.
void SwitchControl::onTimeout()
{
    if (m_checked) {
        m_x += 1;
        if (m_x >= width() - m_height)
            m_timer.stop();
    } else {
        m_x -= 1;
        if (m_x <= m_height / 2)
            m_timer.stop();
    }
    update();
}
