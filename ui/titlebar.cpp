/*
 * Builds the frameless window's title bar: logo, main menu, reader menu, theme switch, window
 * buttons and keyboard shortcuts, set up in that order by the constructor. The window buttons and
 * a double click go through showMaximizedFrame and showNormalFrame. These keep the restore and
 * maximize buttons matched to the state they set on the owning window. Dragging the bar moves that
 * window, and first pulls it out of the maximised state. The theme switch and the reader menu
 * write their choices through updateSettingIni, and a reader choice also tells the host when there
 * is one.
 */
#include "titlebar.h"
#include "ui_titlebar.h"

#include "applog.h"
#include "chromeresources.h"
#include "companionlauncher.h"
#include "hardwarecatalogue.h"
#include "hostara.h"
#include "readermenu.h"
#include "settingswriter.h"
#include "staticdata.h"
#include "stylemanager.h"
#include "widmessagemanage.h"

#include <QCursor>
#include <QDebug>
#include <QMenu>
#include <QMouseEvent>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>

namespace {

const QString logoPath = QStringLiteral(":/frameless_images/varnel.png");

// If only one of the two names is empty, the colon form is still used, with nothing on that side.
QString readerButtonText(const QString &brandName, const QString &verName)
{
    if (brandName.isEmpty() && verName.isEmpty())
        return QStringLiteral("未选择身份证阅读器");
    return brandName + QLatin1Char(':') + verName;
}

// A menu takes the mouse while it is open, so its button never hears the cursor leave and keeps
// its hover bubble after the menu closes.
void dropHoverWhenMenuCloses(QToolButton *button)
{
    QObject::connect(button->menu(), &QMenu::aboutToHide, button, [button] {
        // Deferred to the next pass of the event loop, so the check sees where the cursor is after
        // the menu has closed. A cursor still over the button keeps its hover.
        QTimer::singleShot(0, button, [button] {
            if (button->rect().contains(button->mapFromGlobal(QCursor::pos())))
                return;
            button->setAttribute(Qt::WA_UnderMouse, false);
            button->update();
        });
    });
}

} // namespace

TitleBar::TitleBar(Hostara *host, QWidget *window)
    : QWidget(window), m_form(std::make_unique<Ui::titlebar>()), m_window(window), m_host(host)
{
    initChromeResources();
    m_form->setupUi(this);
    m_pressed = false;
    // A starting guess for the normal width, used when a drag leaves the maximised state, until
    // changeEvent records a real one.
    m_normalWidth = 1000;
    // The frame starts maximised.
    m_form->restoreButton->show();
    m_form->maximizeButton->hide();

    loadLogo();
    buildMainMenu();
    idCardMenu();
    applyStoredSettings();
    addKeys();

    connect(m_form->darkSwitch, &SwitchControl::toggled, this, &TitleBar::onToggled);
}

TitleBar::~TitleBar() = default;

void TitleBar::setTitle(const QString &text)
{
    m_form->titleText_lable->setText(text);
}

void TitleBar::loadLogo()
{
    QPixmap logo;
    if (!logo.load(logoPath)) {
        qDebug() << "Failed to load image from:" << logoPath;
        return;
    }
    m_form->icon_label->setPixmap(logo);
}

void TitleBar::buildMainMenu()
{
    auto *menu = new QMenu(this);
    menu->addAction(m_form->update_action);
    menu->addAction(m_form->sys_help_action);
    m_form->menuButton->setMenu(menu);
    m_form->menuButton->setPopupMode(QToolButton::InstantPopup);
    dropHoverWhenMenuCloses(m_form->menuButton);
}

// The page holds the focus nearly all the time, so the keys act from anywhere in the window.
void TitleBar::addKeys()
{
    new QShortcut(QKeySequence(Qt::Key_F5), this, this, &TitleBar::on_refreshButton_clicked);
    new QShortcut(QKeySequence(Qt::Key_F10), this, m_form->menuButton, &QToolButton::showMenu);
    new QShortcut(QKeySequence(Qt::Key_F9), this, m_form->idCardButton, &QToolButton::showMenu);
    for (QToolButton *button : {m_form->idCardButton, m_form->menuButton})
        button->setFocusPolicy(Qt::StrongFocus);
}

void TitleBar::applyStoredSettings()
{
    StaticData reload;
    // Only a stored skin of Purple (3) counts as on. Any other value, or none, ends as Blue and is
    // written back as 2 by onToggled.
    const bool purple = StaticData::settingsMap.value(QStringLiteral("skin")).toInt() == StyleManager::Purple;
    m_form->darkSwitch->setToggled(purple);
    // Needed because setToggled emits nothing; without this call the theme would not be applied at
    // start-up.
    onToggled(purple);
    m_form->idCardButton->setText(readerButtonText(StaticData::settingsMap.value(QStringLiteral("brandName")),
                                                   StaticData::settingsMap.value(QStringLiteral("verName"))));
}

void TitleBar::showMaximizedFrame()
{
    m_form->restoreButton->show();
    m_form->maximizeButton->hide();
    m_window->setWindowState(Qt::WindowMaximized);
}

void TitleBar::showNormalFrame()
{
    m_form->restoreButton->hide();
    m_form->maximizeButton->show();
    m_window->setWindowState(Qt::WindowNoState);
}

void TitleBar::on_minimizeButton_clicked()
{
    // Kept maximised underneath, so that the window comes back as the window buttons show it.
    m_window->setWindowState(m_window->windowState() | Qt::WindowMinimized);
}

void TitleBar::on_restoreButton_clicked()
{
    showNormalFrame();
}

void TitleBar::on_maximizeButton_clicked()
{
    showMaximizedFrame();
    m_window->showMaximized();
}

void TitleBar::on_closeButton_clicked()
{
    m_window->close();
}

void TitleBar::onToggled(bool bChecked)
{
    // "3" and "2" are the Purple and Blue Theme values as text, the same numbers
    // applyStoredSettings reads back.
    const QMap<QString, QString> style{
        {QStringLiteral("skin"), bChecked ? QStringLiteral("3") : QStringLiteral("2")}};
    StyleManager::applyTheme(bChecked ? StyleManager::Purple : StyleManager::Blue);
    m_form->minimizeButton->setIcon(QPixmap(QStringLiteral(":/frameless_images/icon_window_minimize.png")));
    m_form->restoreButton->setIcon(QPixmap(QStringLiteral(":/frameless_images/icon_window_restore.png")));
    m_form->maximizeButton->setIcon(QPixmap(QStringLiteral(":/frameless_images/icon_window_maximize.png")));
    m_form->closeButton->setIcon(QPixmap(QStringLiteral(":/frameless_images/icon_window_close.png")));
    updateSettingIni(QStringLiteral("style"), style);
}

void TitleBar::on_update_action_triggered()
{
    WidMessageManage::instance()->sendMessage(WidMessageManage::CheckForUpdates, QVariant());
}

void TitleBar::on_refreshButton_clicked()
{
    AppLog(QStringLiteral("Refresh button clicked, calling handleRefreshRequest..."));
    if (m_host)
        m_host->handleRefreshRequest();
}

void TitleBar::on_eyeButton_clicked()
{
    launchCompanion(this);
}

void TitleBar::updateSettingIni(QString type, QMap<QString, QString> keyValue)
{
    ::updateSettingIni(type, keyValue);
}

QString TitleBar::readJson(QString filePath)
{
    return readCatalogueText(filePath);
}

void TitleBar::idCardMenu()
{
    const QString text = readJson(hardwareCataloguePath());
    // The "None" text from the catalogue reader, or a catalogue that does not parse, leaves the
    // reader button without a menu.
    if (text == QLatin1String("None"))
        return;
    const auto brands = parseCatalogue(text);
    if (!brands)
        return;

    // The snapshot is reloaded here, so the menu marks the reader stored in the file.
    StaticData reload;
    // The callback captures this, and this also owns the menu through the parent argument, so the
    // menu cannot outlive the title bar.
    QMenu *mainMenu = buildReaderMenu(
        *brands, this, [this](const QMap<QString, QString> &choice) { onReaderChosen(choice); },
        StaticData::settingsMap);
    m_form->idCardButton->setMenu(mainMenu);
    m_form->idCardButton->setPopupMode(QToolButton::InstantPopup);
    dropHoverWhenMenuCloses(m_form->idCardButton);
}

void TitleBar::onReaderChosen(const QMap<QString, QString> &choice)
{
    // The setting is written before the host is told, so the file already holds the choice when
    // announceIdCardReader runs. The button text changes even without a host.
    updateSettingIni(QStringLiteral("idcard"), choice);
    if (m_host)
        m_host->announceIdCardReader();
    m_form->idCardButton->setText(
        readerButtonText(choice.value(QStringLiteral("brandName")), choice.value(QStringLiteral("verName"))));
}

void TitleBar::mousePressEvent(QMouseEvent *event)
{
    m_pressed = true;
    // The press point and the window position are the base of every later move. The mouse button
    // that was pressed is not checked.
    m_startPos = event->globalPos();
    if (m_window)
        m_windowPos = m_window->pos();
}

void TitleBar::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_window || !m_pressed)
        return;
    if (m_window->isMaximized()) {
        // Out of the maximised state the cursor keeps its relative place on the narrower frame.
        const float ratio = float(event->globalPos().x()) / float(m_window->width());
        showNormalFrame();
        const int offset = int(float(m_normalWidth) * ratio);
        m_windowPos = QPoint(event->globalPos().x() - offset, event->globalPos().y() - height() / 4);
        return;
    }
    // A relative move: the window shifts by the cursor's travel since the press, so the grab point
    // stays under the cursor.
    m_window->move(m_windowPos + (event->globalPos() - m_startPos));
}

void TitleBar::mouseReleaseEvent(QMouseEvent *)
{
    m_pressed = false;
}

void TitleBar::mouseDoubleClickEvent(QMouseEvent *)
{
    // Only the plain normal state maximises. Any other state, maximised or minimised, goes back to
    // normal.
    if (m_window->windowState() == Qt::WindowNoState) {
        showMaximizedFrame();
        m_window->showMaximized();
    } else {
        showNormalFrame();
    }
}

void TitleBar::changeEvent(QEvent *event)
{
    // Records the window's width whenever the bar gets a state-change event, for the
    // maximised-drag calculation in mouseMoveEvent.
    if (event->type() == QEvent::WindowStateChange)
        m_normalWidth = m_window->width();
    QWidget::changeEvent(event);
}
