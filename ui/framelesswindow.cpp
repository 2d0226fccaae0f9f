/*
 * Implements a frameless top-level window that draws its own border, shadow and resize handling
 * around a content area under a custom title bar, and keeps running in the system tray when
 * closed. The constructor loads the chrome resources, builds the form and tray icon, and starts
 * maximised. It follows the window's screen so fitToScreen can clamp the minimum size and normal
 * geometry to that screen's available area. State changes pick one of four style sheets, with or
 * without a shadow that paintEvent draws in the layout margin. Resizing runs through an
 * application-wide event filter and the mouse handlers: hovering on an outermost pixel picks an
 * edge, and a left press tries a window-system resize before falling back to a manual drag.
 */
#include "framelesswindow.h"
#include "ui_framelesswindow.h"

#include "chromeresources.h"
#include "titlebar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>

namespace {

// Active and inactive, each in normal and maximised form. Normal sheets round corners by 5 px to
// match ContentCornerRadius; maximised ones are square.
const QString activeNormalSheet = QStringLiteral("#Content_widget{border:1px solid palette(highlight); "
                                                 "border-radius:5px 5px 5px 5px; "
                                                 "background-color:palette(Window);}");
const QString activeMaximizedSheet = QStringLiteral("#Content_widget{border:1px solid palette(dark); "
                                                    "border-radius:0px 0px 0px 0px; "
                                                    "background-color:palette(Window);}");
const QString inactiveNormalSheet = QStringLiteral("#Content_widget{border:1px solid #000000; "
                                                   "border-radius:5px 5px 5px 5px; "
                                                   "background-color:palette(Window);}");
const QString inactiveMaximizedSheet = QStringLiteral("#Content_widget{border:1px solid palette(shadow); "
                                                      "border-radius:0px 0px 0px 0px; "
                                                      "background-color:palette(Window);}");

// Sets both the layout margin around the content and the number of shadow rings painted into it.
constexpr int ShadowBlurRadius = 9;
constexpr qreal ContentCornerRadius = 5.0;

Qt::CursorShape cursorOf(FramelessWindow::ResizeEdge edge)
{
    switch (edge) {
    case FramelessWindow::Top:
    case FramelessWindow::Bottom:
        return Qt::SizeVerCursor;
    case FramelessWindow::Left:
    case FramelessWindow::Right:
        return Qt::SizeHorCursor;
    case FramelessWindow::TopLeft:
    case FramelessWindow::BottomRight:
        return Qt::SizeFDiagCursor;
    case FramelessWindow::BottomLeft:
    case FramelessWindow::TopRight:
        return Qt::SizeBDiagCursor;
    case FramelessWindow::None:
        break;
    }
    return Qt::ArrowCursor;
}

// Gives the Qt::Edges that startSystemResize expects for an edge; None yields no edges.
Qt::Edges edgesOf(FramelessWindow::ResizeEdge edge)
{
    switch (edge) {
    case FramelessWindow::Top:
        return Qt::TopEdge;
    case FramelessWindow::Bottom:
        return Qt::BottomEdge;
    case FramelessWindow::Left:
        return Qt::LeftEdge;
    case FramelessWindow::Right:
        return Qt::RightEdge;
    case FramelessWindow::TopLeft:
        return Qt::TopEdge | Qt::LeftEdge;
    case FramelessWindow::BottomLeft:
        return Qt::BottomEdge | Qt::LeftEdge;
    case FramelessWindow::BottomRight:
        return Qt::BottomEdge | Qt::RightEdge;
    case FramelessWindow::TopRight:
        return Qt::TopEdge | Qt::RightEdge;
    case FramelessWindow::None:
        break;
    }
    return {};
}

} // namespace

FramelessWindow::FramelessWindow(Hostara *host, QWidget *parent)
    : QWidget(parent), m_form(std::make_unique<Ui::FramelessWindow>())
{
    initChromeResources();
    m_form->setupUi(this);
    m_titleBar = new TitleBar(host, this);

    // The first call replaces all flags; the second adds the minimise hint to them.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint);
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint);
    // The resize zones must see the cursor without a pressed button.
    setAttribute(Qt::WA_MouseTracking);
    // Mouse moves over child widgets never reach the frame on their own.
    qApp->installEventFilter(this);

    m_titleBar->setTitle(QStringLiteral("Varnel-PMS智能体"));
    m_form->verticalLayout_4->addWidget(m_titleBar);

    setAttribute(Qt::WA_NoSystemBackground, false);
    setAttribute(Qt::WA_TranslucentBackground, false);

    // Shadow colour until a state change picks one through setContentDecoration.
    m_shadowColor = palette().color(QPalette::Highlight);

    m_leftPressed = false;
    m_edge = None;

    createTrayIcon();
    // Kept so fitToScreen can shrink the minimum on a small screen and restore it on a larger one.
    m_preferredMinimumSize = minimumSize();
    fitToScreen();
    showMaximized();
    // showMaximized has created the native window by now, so windowHandle() exists. The current
    // screen is applied once by hand, since screenChanged fires only on later moves.
    connect(windowHandle(), &QWindow::screenChanged, this, &FramelessWindow::followScreen);
    followScreen(windowHandle()->screen());
}

FramelessWindow::~FramelessWindow() = default;

void FramelessWindow::createTrayIcon()
{
    m_trayIcon = new QSystemTrayIcon(this);
    m_trayIcon->setIcon(QIcon(QStringLiteral(":/frameless_images/varnel.png")));
    m_trayIcon->setToolTip(QStringLiteral("Hostara"));
    m_trayIcon->setVisible(true);

    auto *menu = new QMenu(this);
    menu->addAction(QStringLiteral("最小化"), this, &QWidget::showMinimized);
    menu->addAction(QStringLiteral("还原"), this, &QWidget::showMaximized);
    menu->addSeparator();
    menu->addAction(QStringLiteral("退出"), qApp, &QCoreApplication::quit);
    m_trayIcon->setContextMenu(menu);
    m_trayIcon->setVisible(true);

    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &FramelessWindow::on_activatedSysTrayIcon);
}

// Falls back from the window's own screen to the screen under its centre, then to the primary
// screen. With none found it returns an empty rectangle, which fitToScreen ignores.
QRect FramelessWindow::availableGeometry() const
{
    QScreen *screen = windowHandle() ? windowHandle()->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::screenAt(geometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void FramelessWindow::followScreen(QScreen *screen)
{
    // Only one availableGeometryChanged connection is live at a time; the old screen's is dropped
    // first.
    disconnect(m_screenGeometryWatch);
    if (screen)
        m_screenGeometryWatch =
            connect(screen, &QScreen::availableGeometryChanged, this, &FramelessWindow::fitToScreen);
    fitToScreen();
}

// A front-desk screen of 1366 x 768 with a task bar is lower than the frame's own minimum: a
// frame kept at that minimum would hide its bottom, the status bar with it, under the task bar.
void FramelessWindow::fitToScreen()
{
    const QRect available = availableGeometry();
    if (available.isEmpty())
        return;
    // For example, a preferred minimum of 1400x800 on a 1366x728 area becomes 1366x728.
    setMinimumSize(m_preferredMinimumSize.boundedTo(available.size()));
    // Maximised and minimised windows keep the geometry the window system gives them.
    if (windowState() != Qt::WindowNoState)
        return;
    // The size is capped first, so the moves below can always fit it inside. For example, 800x600
    // at x 1000 on an area from 0 to 1365 has its right edge moved to 1365, which puts its left
    // edge at 566.
    QRect fitted(geometry().topLeft(), geometry().size().boundedTo(available.size()));
    if (fitted.right() > available.right())
        fitted.moveRight(available.right());
    if (fitted.bottom() > available.bottom())
        fitted.moveBottom(available.bottom());
    if (fitted.left() < available.left())
        fitted.moveLeft(available.left());
    if (fitted.top() < available.top())
        fitted.moveTop(available.top());
    // Skipping an unchanged geometry avoids a needless move and resize.
    if (fitted != geometry())
        setGeometry(fitted);
}

void FramelessWindow::notifyFromTray(const QString &text)
{
    m_trayIcon->showMessage(windowTitle(), text, QSystemTrayIcon::Information);
}

void FramelessWindow::setContent(QWidget *widget)
{
    m_form->verticalLayout_3->addWidget(widget);
}

// The shadow is painted by the frame in a margin around the content: a graphics effect on an
// ancestor of the browser view would stop the view's own surface from reaching the screen.
void FramelessWindow::setContentDecoration(const QString &sheet, QPalette::ColorRole shadowRole)
{
    m_form->Content_widget->setStyleSheet(sheet);
    m_shadowColor = palette().color(shadowRole);
    layout()->setContentsMargins(ShadowBlurRadius, ShadowBlurRadius, ShadowBlurRadius, ShadowBlurRadius);
    update();
}

void FramelessWindow::setContentDecoration(const QString &sheet)
{
    m_form->Content_widget->setStyleSheet(sheet);
    m_shadowColor = QColor();
    layout()->setContentsMargins(0, 0, 0, 0);
    update();
}

void FramelessWindow::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (!m_shadowColor.isValid())
        return;
    // Rings from the content's border outwards, fading as a blur of that radius would.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF content = m_form->Content_widget->geometry();
    // Ring n is the band between the content rectangle grown by n and grown by n-1, with radii
    // grown to match so the rings stay concentric. Alpha falls with the square of fade: ring 1
    // keeps full alpha, and ring 9 has fade 1/9, so about 1.2% of it.
    for (int ring = 1; ring <= ShadowBlurRadius; ++ring) {
        const qreal fade = 1.0 - qreal(ring - 1) / ShadowBlurRadius;
        QColor colour = m_shadowColor;
        colour.setAlphaF(m_shadowColor.alphaF() * fade * fade);
        QPainterPath outer;
        outer.addRoundedRect(content.adjusted(-ring, -ring, ring, ring), ContentCornerRadius + ring,
                             ContentCornerRadius + ring);
        QPainterPath inner;
        inner.addRoundedRect(content.adjusted(1 - ring, 1 - ring, ring - 1, ring - 1),
                             ContentCornerRadius + ring - 1, ContentCornerRadius + ring - 1);
        painter.fillPath(outer.subtracted(inner), colour);
    }
}

// Normal states get a rounded sheet and a shadow (highlight colour if active, shadow colour if
// not); maximised states get a square sheet and no shadow.
void FramelessWindow::styleWindow(bool active, bool normalState)
{
    if (active && normalState)
        setContentDecoration(activeNormalSheet, QPalette::Highlight);
    else if (active)
        setContentDecoration(activeMaximizedSheet);
    else if (normalState)
        setContentDecoration(inactiveNormalSheet, QPalette::Shadow);
    else
        setContentDecoration(inactiveMaximizedSheet);
}

void FramelessWindow::on_activatedSysTrayIcon(QSystemTrayIcon::ActivationReason reason)
{
    // Only a single or double click restores the window; other activations, such as the context
    // menu, are left alone.
    if (reason != QSystemTrayIcon::DoubleClick && reason != QSystemTrayIcon::Trigger)
        return;
    // show() alone leaves a minimised window minimised; a maximised one comes back maximised.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

bool FramelessWindow::hasSystemTray() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void FramelessWindow::closeEvent(QCloseEvent *event)
{
    // Without a tray a hidden frame could never be brought back.
    if (hasSystemTray()) {
        hide();
        // A window that went without a word looks like a program that quit; once per run is enough.
        if (!m_toldAboutTray) {
            m_toldAboutTray = true;
            notifyFromTray(QStringLiteral("程序仍在后台运行，可从托盘图标恢复"));
        }
    } else {
        showMinimized();
    }
    // Ignoring the event keeps the window alive in every case; the tray menu's exit action quits
    // the program.
    event->ignore();
}

void FramelessWindow::changeEvent(QEvent *event)
{
    // Minimised states are skipped. Back in the normal state the window gets the active rounded
    // look and is refitted to the screen; when maximised it gets the square sheet.
    if (event->type() == QEvent::WindowStateChange && !(windowState() & Qt::WindowMinimized)) {
        if (windowState() == Qt::WindowNoState) {
            styleWindow(true, true);
            fitToScreen();
        }
        else if (windowState() & Qt::WindowMaximized)
            setContentDecoration(activeMaximizedSheet);
    }
    QWidget::changeEvent(event);
}

bool FramelessWindow::eventFilter(QObject *watched, QEvent *event)
{
    // A maximised window offers no resize edges, so events pass untouched.
    if (isMaximized())
        return QWidget::eventFilter(watched, event);

    // The frame's own events reach its handlers anyway; only presses on the frame itself can
    // start a resize, since the margin keeps every child off the outermost pixels.
    if (watched == this)
        return QWidget::eventFilter(watched, event);

    // Handled on the side: the event goes on to its receiver as it came.
    const bool accepted = event->isAccepted();
    switch (event->type()) {
    case QEvent::MouseMove:
        // Moves over children reach mouseMoveEvent here. It works from global positions, so the
        // child's local coordinates don't matter.
        mouseMoveEvent(static_cast<QMouseEvent *>(event));
        break;
    case QEvent::MouseButtonRelease:
        // A release over a child matters only while a manual resize is under way.
        if (m_leftPressed)
            mouseReleaseEvent(static_cast<QMouseEvent *>(event));
        break;
    default:
        break;
    }
    event->setAccepted(accepted);
    return QWidget::eventFilter(watched, event);
}

// Only the window's outermost pixels count, corners first. For example, a window at (100,100)
// sized 800x600 has tl (100,100) and rb (899,699), so a cursor at (100,699) gives BottomLeft. The
// cursor shape is set as a side effect.
FramelessWindow::ResizeEdge FramelessWindow::region(const QPoint &cursorGlobalPos)
{
    const QPoint tl = mapToGlobal(rect().topLeft());
    const QPoint rb = mapToGlobal(rect().bottomRight());
    const int x = cursorGlobalPos.x();
    const int y = cursorGlobalPos.y();

    ResizeEdge edge = None;
    if (x == tl.x() && y == tl.y())
        edge = TopLeft;
    else if (x == rb.x() && y == rb.y())
        edge = BottomRight;
    else if (x == tl.x() && y == rb.y())
        edge = BottomLeft;
    else if (x == rb.x() && y == tl.y())
        edge = TopRight;
    else if (x == tl.x())
        edge = Left;
    else if (x == rb.x())
        edge = Right;
    else if (y == tl.y())
        edge = Top;
    else if (y == rb.y())
        edge = Bottom;
    setCursor(cursorOf(edge));
    return edge;
}

// Right and bottom edges follow the cursor directly, while left and top edges move only if enough
// width or height would remain. For example, with rb.x 899 and a minimum width of 400, a cursor at
// x 300 leaves 599 and moves the left edge. At x 600 only 299 would remain, so the edge stays.
void FramelessWindow::resizeByDrag(const QPoint &g)
{
    const QPoint tl = mapToGlobal(rect().topLeft());
    const QPoint rb = mapToGlobal(rect().bottomRight());
    QRect r(tl, rb);

    // The left and top edges stop where the frame would shrink to its minimum size.
    const auto moveLeftEdge = [&] { r.setX(rb.x() - g.x() > minimumWidth() ? g.x() : tl.x()); };
    const auto moveTopEdge = [&] { r.setY(rb.y() - g.y() > minimumHeight() ? g.y() : tl.y()); };
    switch (m_edge) {
    case Left:
        moveLeftEdge();
        break;
    case Right:
        r.setWidth(g.x() - tl.x());
        break;
    case Top:
        moveTopEdge();
        break;
    case Bottom:
        r.setHeight(g.y() - tl.y());
        break;
    case TopLeft:
        moveLeftEdge();
        moveTopEdge();
        break;
    case TopRight:
        r.setWidth(g.x() - tl.x());
        moveTopEdge();
        break;
    case BottomLeft:
        moveLeftEdge();
        r.setHeight(g.y() - tl.y());
        break;
    case BottomRight:
        r.setWidth(g.x() - tl.x());
        r.setHeight(g.y() - tl.y());
        break;
    case None:
        return;
    }
    setGeometry(r);
}

// Only the left button resizes; other buttons get the default handling.
void FramelessWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The native resize is tried first; if it is unavailable the drag is done by hand.
    if (m_edge != None && windowHandle() && windowHandle()->startSystemResize(edgesOf(m_edge))) {
        // The window manager resizes from here and keeps the release to itself.
        m_edge = None;
        return;
    }
    // Grabbing keeps moves and the release coming to the frame once the cursor leaves its
    // outermost pixel.
    m_leftPressed = true;
    if (m_edge != None)
        grabMouse();
}

void FramelessWindow::mouseMoveEvent(QMouseEvent *event)
{
    // Before a press, moves only choose the edge and cursor; during a press they resize against
    // the edge chosen last.
    if (!m_leftPressed)
        m_edge = region(event->globalPos());
    else
        resizeByDrag(event->globalPos());
    QWidget::mouseMoveEvent(event);
}

void FramelessWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_leftPressed = false;
    // Undoes the grab and cursor from the press; a press away from any edge only clears the flag.
    if (m_edge != None) {
        releaseMouse();
        setCursor(Qt::ArrowCursor);
        m_edge = None;
    }
}
