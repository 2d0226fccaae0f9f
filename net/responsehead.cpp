/*
 * Parses an HTTP response head one raw line at a time: the status line, then fields, until an
 * empty line ends them. A 1xx answer other than 101 drops its fields and the parse starts over,
 * and the first final answer marks the head complete. Size, line and interim-answer caps apply to
 * every line, and the first failure recorded by fail() sticks.
 */
#include "responsehead.h"

namespace {

bool sameName(const QByteArray &a, const QByteArray &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Digits only: a sign, a space inside or a list of lengths would let two readers of the same
// answer disagree on where it ends.
bool isDecimal(const QByteArray &text)
{
    // Eighteen digits keep toLongLong() inside qint64, since the largest such number,
    // 999999999999999999, is below 2^63.
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

} // namespace

QByteArray ResponseHead::field(const QByteArray &name) const
{
    for (const auto &field : m_fields) {
        if (sameName(field.first, name))
            return field.second;
    }
    return QByteArray();
}

ResponseHead::Step ResponseHead::fail(const QString &error)
{
    if (m_error.isEmpty())
        m_error = error;
    return Step::Failed;
}

ResponseHead::Step ResponseHead::addLine(const QByteArray &raw)
{
    // Once the parse has failed, every later line fails without being counted.
    if (!m_error.isEmpty())
        return Step::Failed;
    // The size includes the line end and is counted before any parsing.
    m_size += raw.size();
    if (m_size > MaxSize)
        return fail(QStringLiteral("Response header exceeds %1 KiB").arg(MaxSize / 1024));
    if (++m_lines > MaxLines)
        return fail(QStringLiteral("Response header exceeds %1 lines").arg(MaxLines));
    // Trailers after the body are counted, not kept.
    if (m_complete)
        return Step::More;

    QByteArray line = raw;
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);

    if (!m_inFields) {
        if (!takeStatusLine(line))
            return fail(QStringLiteral("Invalid HTTP status line"));
        m_inFields = true;
        return Step::More;
    }
    if (line.isEmpty())
        return endOfFields();
    if ((line.startsWith(' ') || line.startsWith('\t')) && !m_fields.isEmpty()) {
        // A length continued on the next line is one the engine and this reader could take apart
        // differently.
        if (sameName(m_fields.last().first, "Content-Length"))
            return fail(QStringLiteral("Invalid Content-Length in the answer"));
        m_fields.last().second += ' ' + line.trimmed();
        return Step::More;
    }
    const int colon = line.indexOf(':');
    // A line with no colon, or one starting with a colon, is passed over.
    if (colon <= 0)
        return Step::More;
    const QByteArray name = line.left(colon).trimmed();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (sameName(name, "Content-Length") && !takeContentLength(value))
        return fail(QStringLiteral("Invalid Content-Length in the answer"));
    m_fields.append(qMakePair(name, value));
    return Step::More;
}

bool ResponseHead::takeStatusLine(const QByteArray &line)
{
    if (!line.startsWith("HTTP/"))
        return false;
    // For "HTTP/1.1 200 OK", codeStart is 9, code is "200", the space at 12 is accepted, and the
    // reason is "OK". "HTTP/2 204" ends right after its code, so it has no reason.
    const int codeStart = line.indexOf(' ') + 1;
    const QByteArray code = codeStart > 0 ? line.mid(codeStart, 3) : QByteArray();
    if (line.size() > codeStart + 3 && line.at(codeStart + 3) != ' ')
        return false;
    if (code.size() != 3 || !isDecimal(code))
        return false;
    m_status = code.toInt();
    const int reasonStart = line.indexOf(' ', line.indexOf(' ') + 1);
    m_reason = reasonStart < 0 ? QByteArray() : line.mid(reasonStart + 1).trimmed();
    return m_status >= 100;
}

bool ResponseHead::takeContentLength(const QByteArray &value)
{
    if (!isDecimal(value))
        return false;
    const qint64 length = value.toLongLong();
    // A repeated Content-Length is accepted only when it has the same value as before.
    if (m_contentLength >= 0 && m_contentLength != length)
        return false;
    m_contentLength = length;
    return true;
}

ResponseHead::Step ResponseHead::endOfFields()
{
    m_inFields = false;
    // Interim answers (100 Continue and the like) precede the real one; their size still counts.
    if (m_status < 200 && m_status != 101) {
        if (++m_interimAnswers > MaxInterimAnswers)
            return fail(QStringLiteral("More than %1 interim answers").arg(MaxInterimAnswers));
        // The interim answer's status and reason stay until the next status line replaces them.
        m_fields.clear();
        m_contentLength = -1;
        return Step::More;
    }
    m_complete = true;
    return Step::Complete;
}
