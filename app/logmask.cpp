#include "logmask.h"

#include <QByteArray>
#include <QStringView>

namespace {

// A JSON body inside a string costs one more pass over that string; strings nested this deep
// are masked whole when anything in them might be a credential, which keeps the work linear.
constexpr int MaxStringDepth = 4;

const QLatin1String sensitiveNames[] = {
    QLatin1String("password"), QLatin1String("clientsecret"),  QLatin1String("secret"),
    QLatin1String("token"),    QLatin1String("authorization"), QLatin1String("proxy-authorization"),
    QLatin1String("cookie"),
};

ushort asciiLower(ushort c)
{
    return c >= 'A' && c <= 'Z' ? ushort(c + ('a' - 'A')) : c;
}

// Letter case counts only for ASCII: a server reading "token" would not take a look-alike for it.
bool equalsName(QStringView text, QLatin1String lowerName)
{
    if (text.size() != lowerName.size())
        return false;
    for (int i = 0; i < text.size(); ++i) {
        if (asciiLower(text[i].unicode()) != lowerName[i].unicode())
            return false;
    }
    return true;
}

bool startsWithName(QStringView text, int at, QLatin1String lowerName)
{
    return text.size() - at >= lowerName.size() && equalsName(text.mid(at, lowerName.size()), lowerName);
}

bool isSensitiveName(QStringView name)
{
    for (const QLatin1String &candidate : sensitiveNames) {
        if (equalsName(name, candidate))
            return true;
    }
    return false;
}

// Everything through which a name can reach the masker: the names themselves (the longer ones
// contain these), an escape that can spell any letter, and the marks of URL userinfo and of
// percent-encoded query names. Most requests hold none of them and go to the log untouched.
//
// The scan looks at pairs of characters, since single letters such as "t" or "c" are everywhere
// in JSON while "to" or "co" are not: a bit per hint, set for its first character in one table
// and for its second in the other. Characters beyond ASCII share the entries of their low seven
// bits, which can only call a pair in for the exact check.
struct HintPairs
{
    uchar first[128] = {};
    uchar second[128] = {};
    constexpr HintPairs()
    {
        const char pairs[][3] = {"to", "se", "pa", "au", "co", "\\u"};
        for (int bit = 0; bit < 6; ++bit) {
            for (const bool upper : {false, true}) {
                first[letterCase(pairs[bit][0], upper)] |= uchar(1 << bit);
                second[letterCase(pairs[bit][1], upper)] |= uchar(1 << bit);
            }
        }
        first[int('@')] |= 0x40;
        first[int('%')] |= 0x40;
        for (uchar &entry : second)
            entry |= 0x40;
    }

    static constexpr int letterCase(char c, bool upper)
    {
        return c >= 'a' && c <= 'z' && upper ? c - ('a' - 'A') : c;
    }

    uchar candidate(ushort c, ushort next) const { return first[c & 0x7F] & second[next & 0x7F]; }
};
constexpr HintPairs hintPairs;

bool hintAt(QStringView text, int at)
{
    const ushort c = text[at].unicode();
    if (c == '@' || c == '%')
        return true;
    if (at + 1 == text.size())
        return false;
    switch (asciiLower(c)) {
    case '\\':
        return text[at + 1] == QLatin1Char('u');
    case 't':
        return startsWithName(text, at, QLatin1String("token"));
    case 's':
        return startsWithName(text, at, QLatin1String("secret"));
    case 'p':
        return startsWithName(text, at, QLatin1String("password"));
    case 'a':
        return startsWithName(text, at, QLatin1String("authorization"));
    case 'c':
        return startsWithName(text, at, QLatin1String("cookie"));
    default:
        return false;
    }
}

bool mayHoldCredentials(QStringView text)
{
    const int size = text.size();
    if (size == 0)
        return false;
    const ushort *chars = reinterpret_cast<const ushort *>(text.data());
    // Chunks without a branch per character; a chunk with a candidate pair is looked at closely.
    constexpr int chunk = 16;
    for (int from = 0; from < size - 1; from += chunk) {
        const int to = qMin(from + chunk, size - 1);
        uchar any = 0;
        for (int i = from; i < to; ++i)
            any |= hintPairs.candidate(chars[i], chars[i + 1]);
        if (!any)
            continue;
        for (int i = from; i < to; ++i) {
            if (hintPairs.candidate(chars[i], chars[i + 1]) && hintAt(text, i))
                return true;
        }
    }
    return hintAt(text, size - 1);
}

bool isJsonSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
           c == QLatin1Char('\r');
}

int hexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// A string literal's contents as JSON reads them; an escape JSON does not know stays as written.
QString decodeJsonString(QStringView raw)
{
    QString out;
    out.reserve(raw.size());
    for (int i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c != QLatin1Char('\\') || i + 1 == raw.size()) {
            out += c;
            continue;
        }
        switch (raw[i + 1].unicode()) {
        case '"':
        case '\\':
        case '/':
            out += raw[++i];
            break;
        case 'b':
            out += QLatin1Char('\b');
            ++i;
            break;
        case 'f':
            out += QLatin1Char('\f');
            ++i;
            break;
        case 'n':
            out += QLatin1Char('\n');
            ++i;
            break;
        case 'r':
            out += QLatin1Char('\r');
            ++i;
            break;
        case 't':
            out += QLatin1Char('\t');
            ++i;
            break;
        case 'u': {
            int code = 0;
            int digits = 0;
            for (; digits < 4 && i + 2 + digits < raw.size(); ++digits) {
                const int digit = hexDigit(raw[i + 2 + digits]);
                if (digit < 0)
                    break;
                code = code * 16 + digit;
            }
            if (digits == 4) {
                out += QChar(ushort(code));
                i += 5;
            } else {
                out += c;
            }
            break;
        }
        default:
            out += c;
            break;
        }
    }
    return out;
}

QString encodeJsonString(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\b':
            out += QLatin1String("\\b");
            break;
        case '\f':
            out += QLatin1String("\\f");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

QString percentDecoded(QStringView text)
{
    if (!text.contains(QLatin1Char('%')))
        return text.toString();
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()));
}

bool endsUrl(QChar c)
{
    return c.unicode() < 0x20 || c.isSpace() || c == QLatin1Char('"');
}

// One pass over the text, copying it and replacing what must not reach the log. The walk keeps
// no stack: it only needs to know where a member name ends and where its value ends, so a
// request that is cut short or not JSON at all is masked as far as it has that shape.
class Masker
{
public:
    Masker(QStringView text, int stringDepth) : m_text(text), m_stringDepth(stringDepth) {}

    // Whether anything was masked; the masked text is then in *masked.
    bool run(QString *masked)
    {
        const int size = m_text.size();
        int pos = 0;
        while (pos < size) {
            const QChar c = m_text[pos];
            if (c == QLatin1Char('"')) {
                pos = maskMemberOrString(pos);
            } else if (c == QLatin1Char(':') && pos + 2 < size && m_text[pos + 1] == QLatin1Char('/') &&
                       m_text[pos + 2] == QLatin1Char('/')) {
                pos = maskUrl(pos);
            } else {
                ++pos;
            }
        }
        if (!m_changed)
            return false;
        m_out += m_text.mid(m_flushed);
        *masked = m_out;
        return true;
    }

private:
    struct Literal
    {
        int end;     // just past the closing quote, or the end of the text
        bool closed; // whether the closing quote is there
    };

    Literal stringLiteral(int quote) const
    {
        const int size = m_text.size();
        int at = quote + 1;
        while (at < size) {
            if (m_text[at] == QLatin1Char('"'))
                return {at + 1, true};
            at += m_text[at] == QLatin1Char('\\') ? 2 : 1;
        }
        return {size, false};
    }

    QStringView contents(int quote, const Literal &literal) const
    {
        return m_text.mid(quote + 1, literal.end - quote - 1 - (literal.closed ? 1 : 0));
    }

    int skipSpace(int from) const
    {
        while (from < m_text.size() && isJsonSpace(m_text[from]))
            ++from;
        return from;
    }

    int valueEnd(int from) const
    {
        const int size = m_text.size();
        if (from >= size)
            return from;
        const QChar first = m_text[from];
        if (first == QLatin1Char('"'))
            return stringLiteral(from).end;
        if (first == QLatin1Char('{') || first == QLatin1Char('[')) {
            int depth = 0;
            int at = from;
            while (at < size) {
                const QChar c = m_text[at];
                if (c == QLatin1Char('"')) {
                    at = stringLiteral(at).end;
                    continue;
                }
                if (c == QLatin1Char('{') || c == QLatin1Char('['))
                    ++depth;
                else if ((c == QLatin1Char('}') || c == QLatin1Char(']')) && --depth == 0)
                    return at + 1;
                ++at;
            }
            return size;
        }
        int at = from;
        while (at < size && !isJsonSpace(m_text[at]) && m_text[at] != QLatin1Char(',') &&
               m_text[at] != QLatin1Char('}') && m_text[at] != QLatin1Char(']'))
            ++at;
        return at;
    }

    bool isSensitiveLiteral(QStringView raw) const
    {
        return raw.contains(QLatin1Char('\\')) ? isSensitiveName(decodeJsonString(raw))
                                               : isSensitiveName(raw);
    }

    int maskMemberOrString(int quote)
    {
        const Literal literal = stringLiteral(quote);
        const int colon = skipSpace(literal.end);
        if (colon < m_text.size() && m_text[colon] == QLatin1Char(':') &&
            isSensitiveLiteral(contents(quote, literal))) {
            const int valueStart = skipSpace(colon + 1);
            const int end = valueEnd(valueStart);
            if (end > valueStart)
                replace(valueStart, end, QStringLiteral("\"***\""));
            return end;
        }
        maskInsideString(quote, literal);
        return literal.end;
    }

    void maskInsideString(int quote, const Literal &literal)
    {
        const QStringView raw = contents(quote, literal);
        if (!mayHoldCredentials(raw))
            return;
        const QLatin1String closing(literal.closed ? "\"" : "");
        if (m_stringDepth == MaxStringDepth) {
            replace(quote, literal.end, QStringLiteral("\"***") + closing);
            return;
        }
        const QString decoded = decodeJsonString(raw);
        QString masked;
        if (Masker(decoded, m_stringDepth + 1).run(&masked))
            replace(quote, literal.end, QLatin1Char('"') + encodeJsonString(masked) + closing);
    }

    // At the colon of "://": the userinfo goes, and so do the values of credential parameters.
    int maskUrl(int colon)
    {
        const int size = m_text.size();
        const int authority = colon + 3;
        int at = authority;
        int userinfoEnd = -1;
        for (; at < size && !endsUrl(m_text[at]); ++at) {
            const QChar c = m_text[at];
            if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#'))
                break;
            if (c == QLatin1Char('@'))
                userinfoEnd = at;
        }
        if (userinfoEnd >= 0)
            replace(authority, userinfoEnd, QStringLiteral("***"));
        while (at < size && !endsUrl(m_text[at]) && m_text[at] != QLatin1Char('?') &&
               m_text[at] != QLatin1Char('#'))
            ++at;
        if (at == size || m_text[at] != QLatin1Char('?'))
            return at;
        ++at;
        while (at < size && !endsUrl(m_text[at]) && m_text[at] != QLatin1Char('#')) {
            const int nameStart = at;
            while (at < size && !endsUrl(m_text[at]) && m_text[at] != QLatin1Char('#') &&
                   m_text[at] != QLatin1Char('&') && m_text[at] != QLatin1Char('='))
                ++at;
            const QStringView name = m_text.mid(nameStart, at - nameStart);
            if (at < size && m_text[at] == QLatin1Char('=')) {
                const int valueStart = ++at;
                while (at < size && !endsUrl(m_text[at]) && m_text[at] != QLatin1Char('#') &&
                       m_text[at] != QLatin1Char('&'))
                    ++at;
                if (at > valueStart && isSensitiveName(percentDecoded(name)))
                    replace(valueStart, at, QStringLiteral("***"));
            }
            if (at < size && m_text[at] == QLatin1Char('&'))
                ++at;
        }
        return at;
    }

    void replace(int from, int to, const QString &with)
    {
        if (!m_changed)
            m_out.reserve(m_text.size());
        m_out += m_text.mid(m_flushed, from - m_flushed);
        m_out += with;
        m_flushed = to;
        m_changed = true;
    }

    QStringView m_text;
    const int m_stringDepth;
    QString m_out;
    int m_flushed = 0;
    bool m_changed = false;
};

} // namespace

QString maskCredentials(const QString &text)
{
    if (!mayHoldCredentials(text))
        return text;
    QString masked;
    return Masker(text, 0).run(&masked) ? masked : text;
}
