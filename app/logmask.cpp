#include "logmask.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

bool isCredentialName(const QString &name)
{
    static const QStringList names = {QStringLiteral("password"), QStringLiteral("clientsecret"),
                                      QStringLiteral("secret"), QStringLiteral("token")};
    return names.contains(name.toLower());
}

// Walks text that is known to be valid JSON, token by token.
class Masker
{
public:
    explicit Masker(const QString &text) : m_text(text) {}

    QString run()
    {
        skipValue();
        flushUpTo(m_text.size());
        return m_out;
    }

private:
    void skipSpace()
    {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
    }

    // Returns the position just past the string that starts at m_pos.
    int stringEnd(int from) const
    {
        int at = from + 1;
        while (at < m_text.size() && m_text[at] != QLatin1Char('"'))
            at += m_text[at] == QLatin1Char('\\') ? 2 : 1;
        return at + 1;
    }

    void skipValue()
    {
        skipSpace();
        if (m_pos >= m_text.size())
            return;
        const QChar first = m_text[m_pos];
        if (first == QLatin1Char('{')) {
            skipObject();
        } else if (first == QLatin1Char('[')) {
            ++m_pos;
            skipSpace();
            while (m_pos < m_text.size() && m_text[m_pos] != QLatin1Char(']')) {
                skipValue();
                skipSpace();
                if (m_pos < m_text.size() && m_text[m_pos] == QLatin1Char(','))
                    ++m_pos;
            }
            ++m_pos;
        } else if (first == QLatin1Char('"')) {
            m_pos = stringEnd(m_pos);
        } else {
            while (m_pos < m_text.size() && !QStringLiteral(",]} \t\r\n").contains(m_text[m_pos]))
                ++m_pos;
        }
    }

    void skipObject()
    {
        ++m_pos;
        skipSpace();
        while (m_pos < m_text.size() && m_text[m_pos] != QLatin1Char('}')) {
            const int keyStart = m_pos;
            m_pos = stringEnd(m_pos);
            const QString key = decodedString(keyStart, m_pos);
            skipSpace();
            ++m_pos; // the colon
            skipSpace();
            const int valueStart = m_pos;
            skipValue();
            if (isCredentialName(key)) {
                flushUpTo(valueStart);
                m_out += QStringLiteral("\"***\"");
                m_flushed = m_pos;
            }
            skipSpace();
            if (m_pos < m_text.size() && m_text[m_pos] == QLatin1Char(','))
                ++m_pos;
            skipSpace();
        }
        ++m_pos;
    }

    QString decodedString(int from, int to) const
    {
        const QString literal = QLatin1Char('[') + m_text.mid(from, to - from) + QLatin1Char(']');
        return QJsonDocument::fromJson(literal.toUtf8()).array().at(0).toString();
    }

    void flushUpTo(int position)
    {
        m_out += m_text.mid(m_flushed, position - m_flushed);
        m_flushed = position;
    }

    const QString &m_text;
    QString m_out;
    int m_pos = 0;
    int m_flushed = 0;
};

} // namespace

QString maskCredentials(const QString &jsonText)
{
    // The dispatcher reads a request only up to its first NUL; what follows is left as it is.
    const int nul = jsonText.indexOf(QChar(0));
    const QString json = nul < 0 ? jsonText : jsonText.left(nul);
    QJsonParseError error;
    QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return jsonText;
    return Masker(json).run() + (nul < 0 ? QString() : jsonText.mid(nul));
}
