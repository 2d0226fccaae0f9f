#include "failuretext.h"

#include <QLatin1String>

namespace {

FailureText *current = nullptr;
int asides = 0;

// A few callers write the tag with a colon after it ("[ERROR]: hotelId is empty.").
QString withoutTag(const QString &message, QLatin1String tag)
{
    int start = tag.size();
    while (start < message.size() &&
           (message.at(start) == QLatin1Char(':') || message.at(start) == QLatin1Char(' ')))
        ++start;
    return message.mid(start);
}

} // namespace

FailureText::Aside::Aside()
{
    ++asides;
}

FailureText::Aside::~Aside()
{
    --asides;
}

FailureText::FailureText() : m_outer(current)
{
    current = this;
}

FailureText::~FailureText()
{
    current = m_outer;
}

QString FailureText::text(const QString &fallback) const
{
    if (m_wasShown)
        return m_shown;
    return m_logged.isEmpty() ? fallback : m_logged;
}

void FailureText::logged(const QString &message)
{
    if (!current || asides > 0)
        return;
    for (const QLatin1String tag : {QLatin1String("[ERROR]"), QLatin1String("[CRITICAL]")}) {
        if (message.startsWith(tag)) {
            // A line that goes on with details (the credentials a request lacked) gives its first
            // line: the details are for the log, not for the page.
            const QString text = withoutTag(message, tag).section(QLatin1Char('\n'), 0, 0);
            if (!text.isEmpty())
                current->m_logged = text;
            return;
        }
    }
}

void FailureText::shown(const QString &text)
{
    if (current && asides == 0 && !current->m_wasShown) {
        current->m_shown = text;
        current->m_wasShown = true;
    }
}
