// Every message box the program shows to the operator goes through here, so that tests can
// record what would have been shown and answer questions without a screen.
#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>

namespace OperatorMessage {

enum class Kind { Information, Warning, Critical, Question };

struct Message
{
    Kind kind;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    QString informativeText;
    Qt::TextFormat textFormat;
};

// Modal boxes without parent and with one OK button. An information box titled "错误" is shown
// as a critical one.
void information(const QString &title, const QString &text);
void warning(const QString &title, const QString &text);
void critical(const QString &title, const QString &text);

// A modal box with the given buttons; returns the button the operator chose.
QMessageBox::StandardButton ask(Kind kind, const QString &title, const QString &text,
                                QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// The same for boxes that carry an informative text, a text format or a parent window.
QMessageBox::StandardButton ask(const Message &message, QMessageBox::StandardButton defaultButton,
                                QWidget *parent = nullptr);

// While a Recorder exists, boxes are recorded instead of shown. Questions get the queued
// answers in order, then the default button (or the first given button without a default).
class Recorder
{
public:
    Recorder();
    ~Recorder();
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;

    void answerNext(QMessageBox::StandardButton answer);
    const QList<Message> &messages() const { return m_messages; }
    void clear() { m_messages.clear(); }

    QMessageBox::StandardButton record(const Message &message, QMessageBox::StandardButton defaultButton);

private:
    QList<Message> m_messages;
    QList<QMessageBox::StandardButton> m_answers;
    Recorder *m_previous;
};

} // namespace OperatorMessage
