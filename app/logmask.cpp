#include "logmask.h"

#include <QByteArray>
#include <QStringView>

#include <algorithm>

namespace {

// A JSON body inside a string costs one more pass over that string; strings nested this deep
// are masked whole when anything in them might be a credential, which keeps the work linear.
constexpr int MaxStringDepth = 4;

// A name is a credential when, read as servers tend to compare names (ASCII letters in lower
// case, without '_', '-' and '.'), it ends in one of these or is one of the exact ones.
const QLatin1String credentialEndings[] = {
    QLatin1String("token"), QLatin1String("secret"), QLatin1String("password"),  QLatin1String("passwd"),
    QLatin1String("pwd"),   QLatin1String("apikey"), QLatin1String("sessionid"),
};
const QLatin1String credentialNames[] = {
    QLatin1String("pin"),    QLatin1String("authorization"), QLatin1String("proxyauthorization"),
    QLatin1String("cookie"), QLatin1String("setcookie"),
};

ushort asciiLower(ushort c)
{
    return c >= 'A' && c <= 'Z' ? ushort(c + ('a' - 'A')) : c;
}

bool isNameSeparator(QChar c)
{
    return c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.');
}

// Where, counted from the name's start, its normalised form ends in word; -1 when it does not.
// Letter case counts only for ASCII: a server reading "token" would not take a look-alike for it.
int normalisedEnding(QStringView name, QLatin1String word)
{
    int at = name.size() - 1;
    for (int i = word.size() - 1; i >= 0; --i, --at) {
        while (at >= 0 && isNameSeparator(name[at]))
            --at;
        if (at < 0 || asciiLower(name[at].unicode()) != word[i].unicode())
            return -1;
    }
    return at + 1;
}

bool isSensitiveName(QStringView name)
{
    for (const QLatin1String &ending : credentialEndings) {
        if (normalisedEnding(name, ending) >= 0)
            return true;
    }
    for (const QLatin1String &exact : credentialNames) {
        const int start = normalisedEnding(name, exact);
        if (start >= 0 && std::all_of(name.begin(), name.begin() + start, isNameSeparator))
            return true;
    }
    return false;
}

// Whether the text at at spells word, separators between its letters allowed.
bool spellsAt(QStringView text, int at, QLatin1String word)
{
    for (int i = 0; i < word.size(); ++at) {
        if (at == text.size())
            return false;
        if (i > 0 && isNameSeparator(text[at]))
            continue;
        if (asciiLower(text[at].unicode()) != word[i++].unicode())
            return false;
    }
    return true;
}

// Everything through which a credential name can reach the masker: the words those names are
// made of, an escape that can spell any letter, and the marks of URL userinfo and of
// percent-encoded names. Most requests hold none of them and go to the log untouched.
//
// The scan looks at pairs of characters, since single letters such as "t" or "c" are everywhere
// in JSON while "to" or "co" are not: a bit per group of hints, set for its first character in
// one table and for its second in the other. A separator may stand between a word's letters, so
// it counts as the second character of every word. Characters beyond ASCII share the entries of
// their low seven bits, which can only call a pair in for the exact check.
struct HintPairs
{
    uchar first[128] = {};
    uchar second[128] = {};
    constexpr HintPairs()
    {
        const char *const pairs[] = {"to", "se", "pawi", "apu", "co", "\\u"};
        constexpr int words = 5;
        for (int bit = 0; bit < 6; ++bit) {
            for (const bool upper : {false, true}) {
                first[letterCase(pairs[bit][0], upper)] |= uchar(1 << bit);
                for (const char *next = pairs[bit] + 1; *next; ++next)
                    second[letterCase(*next, upper)] |= uchar(1 << bit);
            }
        }
        for (const char separator : {'_', '-', '.'})
            second[int(separator)] |= uchar((1 << words) - 1);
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

// A percent-encoded letter or separator, which may spell a credential name; the encoded bytes of
// characters beyond ASCII, most of what forms encode, cannot.
bool encodesNameCharacter(QStringView text, int percent)
{
    if (text.size() - percent < 3)
        return false;
    const int high = hexDigit(text[percent + 1]);
    const int low = hexDigit(text[percent + 2]);
    if (high < 0 || low < 0)
        return false;
    const QChar decoded(ushort(high * 16 + low));
    return isNameSeparator(decoded) ||
           (asciiLower(decoded.unicode()) >= 'a' && asciiLower(decoded.unicode()) <= 'z');
}

bool hintAt(QStringView text, int at)
{
    const ushort c = text[at].unicode();
    if (c == '@')
        return true;
    if (c == '%')
        return encodesNameCharacter(text, at);
    if (at + 1 == text.size())
        return false;
    switch (asciiLower(c)) {
    case '\\':
        return text[at + 1] == QLatin1Char('u');
    case 't':
        return spellsAt(text, at, QLatin1String("token"));
    case 's':
        return spellsAt(text, at, QLatin1String("secret")) || spellsAt(text, at, QLatin1String("sessionid"));
    case 'p':
        return spellsAt(text, at, QLatin1String("passw")) || spellsAt(text, at, QLatin1String("pwd")) ||
               spellsAt(text, at, QLatin1String("pin"));
    case 'a':
        return spellsAt(text, at, QLatin1String("apikey")) ||
               spellsAt(text, at, QLatin1String("authorization"));
    case 'c':
        return spellsAt(text, at, QLatin1String("cookie"));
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

bool isControlOrSpace(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7F || c.isSpace();
}

// Where a URL ends in running text, as a reader of the log would end it.
bool endsUrl(QChar c)
{
    return isControlOrSpace(c) || c == QLatin1Char('"');
}

// What cannot be part of a form field's name: a field starts after it.
bool endsName(QChar c)
{
    switch (c.unicode()) {
    case '&':
    case ';':
    case '?':
    case '#':
    case '/':
    case ',':
    case '"':
    case '\'':
    case '{':
    case '}':
    case '(':
    case ')':
    case '<':
    case '>':
        return true;
    default:
        return isControlOrSpace(c);
    }
}

// The ASCII characters the walk below stops at; it passes every other one at the cost of a look-up.
struct WalkStops
{
    bool at[128] = {};
    constexpr WalkStops()
    {
        for (int c = 0; c < 128; ++c)
            at[c] = c <= 0x20 || c == 0x7F;
        for (const char c : {'"', ':', '=', '&', ';', '?', '#', '/', ',', '\'', '{', '}', '(', ')', '<', '>'})
            at[int(c)] = true;
    }
};
constexpr WalkStops walkStops;

// Where a credential's value ends: form fields are joined by '&' alone, so a value runs over
// anything else a page may have put into it. A URL's query is also split at ';' by some servers,
// and its fragment starts at '#'.
bool endsValue(QChar c, bool inUrl)
{
    return c == QLatin1Char('&') || (inUrl && (c == QLatin1Char(';') || c == QLatin1Char('#')));
}

enum class Urls {
    EndInRunningText, // a URL in a log line ends where a reader would end it, at a space or quote
    RunToTheEnd,      // the text holds one URL at most (a string member, the URL a page sent)
};

// One pass over the text, copying it and replacing what must not reach the log. The walk keeps
// no stack: it only needs to know where a member name ends and where its value ends, so a
// request that is cut short or not JSON at all is masked as far as it has that shape. Form
// fields ("name=value" joined by '&') are masked wherever they occur: in a body, an answer or a
// URL's query.
class Masker
{
public:
    Masker(QStringView text, int stringDepth, Urls urls)
        : m_text(text), m_stringDepth(stringDepth), m_urls(urls)
    {
    }

    // Whether anything was masked; the masked text is then in *masked.
    bool run(QString *masked)
    {
        const int size = m_text.size();
        int pos = 0;
        while (pos < size) {
            const QChar c = m_text[pos];
            if (c.unicode() < 128 && !walkStops.at[c.unicode()]) {
                ++pos;
            } else if (c == QLatin1Char('"')) {
                pos = maskMemberOrString(pos);
                m_nameStart = pos;
            } else if (c == QLatin1Char(':') && pos + 2 < size && m_text[pos + 1] == QLatin1Char('/') &&
                       m_text[pos + 2] == QLatin1Char('/')) {
                pos = maskUserinfo(pos + 3);
                m_nameStart = pos;
            } else if (c == QLatin1Char('=')) {
                pos = maskFieldValue(pos);
            } else {
                if (endsName(c))
                    m_nameStart = pos + 1;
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
        if (Masker(decoded, m_stringDepth + 1, Urls::RunToTheEnd).run(&masked))
            replace(quote, literal.end, QLatin1Char('"') + encodeJsonString(masked) + closing);
    }

    // Just past a scheme's "://". The userinfo is whatever comes before the last '@' ahead of
    // the path, spaces and quotes included: a URL a page sent is logged before it is refused.
    // Returns where the host starts.
    int maskUserinfo(int authority)
    {
        const int size = m_text.size();
        int lastAt = -1;
        for (int at = authority; at < size && m_text[at] != QLatin1Char('/'); ++at) {
            if (m_text[at] == QLatin1Char('@'))
                lastAt = at;
        }
        const int host = lastAt < 0 ? authority : lastAt + 1;
        if (lastAt >= 0)
            replace(authority, lastAt, QStringLiteral("***"));
        if (m_urls == Urls::RunToTheEnd) {
            m_urlEnd = size;
        } else if (host >= m_urlEnd) {
            m_urlEnd = host;
            while (m_urlEnd < size && !endsUrl(m_text[m_urlEnd]))
                ++m_urlEnd;
        }
        return host;
    }

    // At the '=' of a form field, or of anything else; only the first '=' after a name counts.
    int maskFieldValue(int equals)
    {
        const int nameStart = m_nameStart;
        m_nameStart = m_text.size(); // no name until the next field starts
        const QStringView name = m_text.mid(nameStart, qMax(0, equals - nameStart));
        if (name.isEmpty() || !(name.contains(QLatin1Char('%')) ? isSensitiveName(percentDecoded(name))
                                                                : isSensitiveName(name)))
            return equals + 1;
        const bool inUrl = equals < m_urlEnd;
        const int end = inUrl ? m_urlEnd : m_text.size();
        int at = equals + 1;
        while (at < end && !endsValue(m_text[at], inUrl))
            ++at;
        if (at > equals + 1)
            replace(equals + 1, at, QStringLiteral("***"));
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
    const Urls m_urls;
    int m_nameStart = 0; // where the form field being read started
    int m_urlEnd = 0;    // the end of the URL being read, when the walk is inside one
    QString m_out;
    int m_flushed = 0;
    bool m_changed = false;
};

QString masked(const QString &text, Urls urls)
{
    if (!mayHoldCredentials(text))
        return text;
    QString result;
    return Masker(text, 0, urls).run(&result) ? result : text;
}

} // namespace

QString maskCredentials(const QString &text)
{
    return masked(text, Urls::EndInRunningText);
}

QString maskUrlCredentials(const QString &url)
{
    return masked(url, Urls::RunToTheEnd);
}
