// The program's one top-level window: borderless, with its own title bar above the host
// window, resizable by its outermost pixels, and kept alive in the system tray when closed.
#pragma once

#include <QMetaObject>
#include <QSystemTrayIcon>
#include <QWidget>

#include <memory>

class Hostara;
class QScreen;
class TitleBar;
namespace Ui {
class FramelessWindow;
}

class FramelessWindow : public QWidget
{
    Q_OBJECT
public:
    enum ResizeEdge { Top, Bottom, Left, Right, TopLeft, BottomLeft, BottomRight, TopRight, None };
    Q_ENUM(ResizeEdge)

    explicit FramelessWindow(Hostara *host, QWidget *parent = nullptr);
    ~FramelessWindow() override;

    void setContent(QWidget *widget);
    // The border and shadow of the content area for the window's activity and state.
    void styleWindow(bool active, bool normalState);
    // Keeps the minimum size, and the size and place of the normal window, within the available
    // geometry of the screen the window is on.
    void fitToScreen();

    TitleBar *titleBar() const { return m_titleBar; }
    QSystemTrayIcon *trayIcon() const { return m_trayIcon; }
    ResizeEdge edge() const { return m_edge; }
    // The colour of the shadow around the content; invalid while there is none.
    QColor shadowColor() const { return m_shadowColor; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

    // Whether a hidden frame can be brought back from a tray icon.
    virtual bool hasSystemTray() const;
    // The screen's area less its task bars and docks, for the screen the window is on.
    virtual QRect availableGeometry() const;
    // Shows a passing note from the tray icon.
    virtual void notifyFromTray(const QString &text);

private slots:
    void on_activatedSysTrayIcon(QSystemTrayIcon::ActivationReason reason);

private:
    void createTrayIcon();
    void followScreen(QScreen *screen);
    void setContentDecoration(const QString &sheet, QPalette::ColorRole shadowRole);
    void setContentDecoration(const QString &sheet);
    ResizeEdge region(const QPoint &cursorGlobalPos);
    void resizeByDrag(const QPoint &cursorGlobalPos);

    std::unique_ptr<Ui::FramelessWindow> m_form;
    TitleBar *m_titleBar = nullptr;
    QSystemTrayIcon *m_trayIcon = nullptr;
    bool m_leftPressed = false;
    ResizeEdge m_edge = None;
    QColor m_shadowColor;
    QSize m_preferredMinimumSize;
    QMetaObject::Connection m_screenGeometryWatch;
    bool m_toldAboutTray = false;
};
