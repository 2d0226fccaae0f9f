// An on/off toggle: a rounded track with a round thumb that slides between its ends.
#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

class SwitchControl : public QWidget
{
    Q_OBJECT
public:
    explicit SwitchControl(QWidget *parent = nullptr);

    bool isToggled() const { return m_checked; }
    // Moves the thumb to the new end without telling anyone: used to show a stored state.
    void setToggled(bool on);

    void setBackgroundColor(const QColor &color);
    void setCheckedColor(const QColor &color);
    void setDisabledColor(const QColor &color);

    // The thumb's centre, for whoever needs to know where the animation stands.
    qreal thumbX() const { return m_x; }
    bool isAnimating() const { return m_timer.isActive(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // Only for a flip made by the user, with the new state.
    void toggled(bool checked);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void onTimeout();

private:
    static constexpr int AnimationStepMs = 10;

    bool m_checked = false;
    QColor m_background = Qt::black;
    QColor m_checkedColor = QColor(160, 160, 160);
    QColor m_disabledColor = QColor(190, 190, 190);
    QColor m_thumbColor = Qt::white;
    qreal m_radius = 8.0;
    qint16 m_height = 16;
    qint16 m_margin = 3;
    qreal m_x = m_height / 2;
    qreal m_y = m_height / 2;
    QTimer m_timer;
};
