/*
 * Routes every operator message through one helper. That helper either hands the message to the
 * innermost live Recorder or builds and runs a modal QMessageBox. The public functions only fill
 * in a Message with an OK button or with the caller's buttons. Recorder objects chain through a
 * file-level pointer, so creating one diverts all later boxes until it is destroyed.
 */
#include "operatormessage.h"

#include "failuretext.h"

#include <QGuiApplication>

namespace OperatorMessage {

namespace {

// Points to the innermost live Recorder, or is null when boxes go to the screen. Each Recorder
// saves the previous value and puts it back, so Recorders nest as a stack and have to end in
// reverse order of creation.
Recorder *activeRecorder = nullptr;

QMessageBox::Icon iconOf(Kind kind)
{
    switch (kind) {
    case Kind::Information:
        return QMessageBox::Information;
    case Kind::Warning:
        return QMessageBox::Warning;
    case Kind::Critical:
        return QMessageBox::Critical;
    case Kind::Question:
        return QMessageBox::Question;
    }
    // Reached only for a value outside the four kinds, which then gets a box without an icon.
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton show(const Message &message, QMessageBox::StandardButton defaultButton,
                                 QWidget *parent = nullptr)
{
    // Called before the recorder check, so the text is passed on whether the box is recorded or
    // shown.
    FailureText::shown(message.text);
    if (activeRecorder)
        return activeRecorder->record(message, defaultButton);
    QMessageBox box(iconOf(message.kind), message.title, message.text, message.buttons, parent);
    box.setTextFormat(message.textFormat);
    box.setInformativeText(message.informativeText);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    // A box shown in the middle of a slow vendor call waits for the operator, not the other way round.
    const bool waiting = QGuiApplication::overrideCursor() != nullptr;
    if (waiting)
        QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    // exec() returns the StandardButton the operator chose, which the cast below hands back to the
    // caller.
    const int answer = box.exec();
    if (waiting)
        QGuiApplication::restoreOverrideCursor();
    return static_cast<QMessageBox::StandardButton>(answer);
}

} // namespace

void information(const QString &title, const QString &text)
{
    // A box titled as an error carries the error's icon, whichever call the driver chose.
    const Kind kind = title == QStringLiteral("错误") ? Kind::Critical : Kind::Information;
    show({kind, title, text, QMessageBox::Ok, QString(), Qt::AutoText}, QMessageBox::Ok);
}

void warning(const QString &title, const QString &text)
{
    show({Kind::Warning, title, text, QMessageBox::Ok, QString(), Qt::AutoText}, QMessageBox::Ok);
}

void critical(const QString &title, const QString &text)
{
    show({Kind::Critical, title, text, QMessageBox::Ok, QString(), Qt::AutoText}, QMessageBox::Ok);
}

QMessageBox::StandardButton ask(Kind kind, const QString &title, const QString &text,
                                QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton defaultButton)
{
    return show({kind, title, text, buttons, QString(), Qt::AutoText}, defaultButton);
}

QMessageBox::StandardButton ask(const Message &message, QMessageBox::StandardButton defaultButton,
                                QWidget *parent)
{
    return show(message, defaultButton, parent);
}

Recorder::Recorder() : m_previous(activeRecorder)
{
    activeRecorder = this;
}

Recorder::~Recorder()
{
    activeRecorder = m_previous;
}

void Recorder::answerNext(QMessageBox::StandardButton answer)
{
    m_answers.append(answer);
}

QMessageBox::StandardButton Recorder::record(const Message &message,
                                             QMessageBox::StandardButton defaultButton)
{
    m_messages.append(message);
    if (!m_answers.isEmpty())
        return m_answers.takeFirst();
    if (defaultButton != QMessageBox::NoButton)
        return defaultButton;
    // Without a queued answer or a default, the lowest set button bit wins. For Yes|No, Yes
    // (0x4000) comes before No (0x10000), so Yes is returned. An empty button set gives NoButton.
    for (int bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1) {
        if (message.buttons & bit)
            return static_cast<QMessageBox::StandardButton>(bit);
    }
    return QMessageBox::NoButton;
}

} // namespace OperatorMessage
