// The strip across the top of the main frame: logo, title, the front desk's tool buttons,
// the window buttons; dragging it moves the frame.
#pragma once

#include <QMap>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <memory>

class Hostara;
namespace Ui {
class titlebar;
}

class TitleBar : public QWidget
{
    Q_OBJECT
public:
    // window is the frame the buttons and drags act on, and the parent; host may be null.
    TitleBar(Hostara *host, QWidget *window);
    ~TitleBar() override;

    void setTitle(const QString &text);

private slots:
    void on_minimizeButton_clicked();
    void on_restoreButton_clicked();
    void on_maximizeButton_clicked();
    void onToggled(bool bChecked);
    void on_closeButton_clicked();
    void on_update_action_triggered();
    void on_refreshButton_clicked();
    void on_eyeButton_clicked();
    void updateSettingIni(QString type, QMap<QString, QString> keyValue);
    void idCardMenu();
    QString readJson(QString filePath);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void loadLogo();
    void buildMainMenu();
    void addKeys();
    void applyStoredSettings();
    void showMaximizedFrame();
    void showNormalFrame();
    void onReaderChosen(const QMap<QString, QString> &choice);

    QPoint m_startPos;
    QPoint m_windowPos;
    bool m_pressed = false;
    int m_normalWidth = 1000;
    std::unique_ptr<Ui::titlebar> m_form;
    QWidget *m_window;
    Hostara *m_host;
};
