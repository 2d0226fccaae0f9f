// An event pushed to the page's listeners without a request.
#pragma once

#include <QString>
#include <QVariantList>

class QCefEvent
{
public:
    explicit QCefEvent(const QString &name = QString()) : m_name(name) {}

    QString eventName() const { return m_name; }
    void setEventName(const QString &name) { m_name = name; }
    void setArguments(const QVariantList &arguments) { m_arguments = arguments; }
    QVariantList arguments() const { return m_arguments; }

private:
    QString m_name;
    QVariantList m_arguments;
};
