// Why a request failed, in the words the operator saw: while a FailureText exists, it keeps the
// first operator message shown and the last error line logged, so that a failed reply can carry
// the same reason. Requests run one at a time on the main thread, but one can start inside
// another's message box; the newest FailureText hears the texts until it goes.
#pragma once

#include <QString>

class FailureText
{
public:
    FailureText();
    ~FailureText();
    FailureText(const FailureText &) = delete;
    FailureText &operator=(const FailureText &) = delete;

    // The first operator message, else the first line of the last "[ERROR]" or "[CRITICAL]" line
    // without its tag, else fallback.
    QString text(const QString &fallback) const;

    // While an Aside exists, what is shown or logged is a warning met along the way, not why the
    // request failed: it never becomes the reply's reason.
    class Aside
    {
    public:
        Aside();
        ~Aside();
        Aside(const Aside &) = delete;
        Aside &operator=(const Aside &) = delete;
    };

    // Called by the diagnostic log and the operator-message seam for every line and message.
    static void logged(const QString &message);
    static void shown(const QString &text);

private:
    QString m_shown;
    QString m_logged;
    bool m_wasShown = false;
    FailureText *m_outer;
};
