// The program's one top-level window: borderless, with its own title bar above the host
// window, resizable by its outermost pixels, and kept alive in the system tray when closed.
#pragma once

#include <QSystemTrayIcon>
#include <QWidget>

#include <memory>

class Hostara;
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

private slots:
    void on_activatedSysTrayIcon(QSystemTrayIcon::ActivationReason reason);

private:
    void createTrayIcon();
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
};
