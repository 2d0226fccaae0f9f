/*
 * Turns a Content-Disposition header, or any name given, into the name a download is saved under.
 * ParameterReader walks the header's parameters one at a time; contentDispositionFileName takes
 * the first filename* that extendedValue can decode, else the first plain filename, read as UTF-8
 * when strictUtf8 accepts it and as Latin-1 otherwise. downloadFileName then cuts any name to one
 * safe segment.
 */
#include "contentdisposition.h"

#include <QTextCodec>

namespace {

const QString defaultFileName = QStringLiteral("hostara_update.exe");

bool isSpace(char c)
{
    return c == ' ' || c == '\t';
}

// One "name=value" pair after the disposition type; a quoted value loses its quotes and escapes.
struct Parameter
{
    QByteArray name;
    QByteArray value;
};

class ParameterReader
{
public:
    // Reading starts at the first ';', so the disposition type is never taken as a parameter; with
    // no ';' m_at is -1 and next returns false at once.
    explicit ParameterReader(const QByteArray &header) : m_text(header), m_at(header.indexOf(';')) {}

    bool next(Parameter *parameter)
    {
        while (m_at >= 0 && m_at < m_text.size()) {
            skip([](char c) { return c == ';' || isSpace(c); });
            const QByteArray name = take([](char c) { return c != '=' && c != ';' && !isSpace(c); });
            skip(isSpace);
            // Without '=' the scan just moves on, so a bare word such as "inline" yields no
            // parameter.
            if (!accept('='))
                continue;
            skip(isSpace);
            parameter->name = name.toLower();
            parameter->value =
                peek() == '"' ? quoted() : take([](char c) { return c != ';' && !isSpace(c); });
            // Discards whatever follows the value up to the next ';', such as text after a closing
            // quote.
            skip([](char c) { return c != ';'; });
            return true;
        }
        return false;
    }

private:
    char peek() const { return m_at < m_text.size() ? m_text.at(m_at) : '\0'; }

    bool accept(char c)
    {
        if (peek() != c)
            return false;
        ++m_at;
        return true;
    }

    template <typename Predicate> void skip(Predicate predicate)
    {
        while (m_at < m_text.size() && predicate(m_text.at(m_at)))
            ++m_at;
    }

    template <typename Predicate> QByteArray take(Predicate predicate)
    {
        const int start = m_at;
        skip(predicate);
        return m_text.mid(start, m_at - start);
    }

    // Entered at the opening quote; a backslash makes the next byte literal, so "a\"b" gives a"b,
    // and an unterminated string runs to the end of the header.
    QByteArray quoted()
    {
        QByteArray value;
        ++m_at;
        while (m_at < m_text.size() && m_text.at(m_at) != '"') {
            if (m_text.at(m_at) == '\\' && m_at + 1 < m_text.size())
                ++m_at;
            value += m_text.at(m_at++);
        }
        accept('"');
        return value;
    }

    const QByteArray m_text;
    int m_at;
};

// Null when the bytes are not valid UTF-8.
QString strictUtf8(const QByteArray &bytes)
{
    QTextCodec::ConverterState state;
    const QString text =
        QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    // Valid but empty input must stay non-null, since a null result is what tells callers the
    // bytes were not UTF-8.
    return state.invalidChars == 0 ? (text.isNull() ? QStringLiteral("") : text) : QString();
}

// charset'language'percent-encoded bytes; null when the charset is not one a sender may use.
QString extendedValue(const QByteArray &value)
{
    const int first = value.indexOf('\'');
    const int second = first < 0 ? -1 : value.indexOf('\'', first + 1);
    // Both apostrophes are required and the language between them is ignored: UTF-8''a%20b.txt
    // gives "a b.txt".
    if (second < 0)
        return QString();
    const QByteArray charset = value.left(first).toLower();
    const QByteArray bytes = QByteArray::fromPercentEncoding(value.mid(second + 1));
    if (charset == "utf-8")
        return strictUtf8(bytes);
    if (charset == "iso-8859-1")
        return QString::fromLatin1(bytes);
    return QString();
}

} // namespace

QString contentDispositionFileName(const QByteArray &header)
{
    ParameterReader reader(header);
    Parameter parameter;
    QString plain;
    while (reader.next(&parameter)) {
        // The first decodable filename* wins at once, even over an earlier plain filename; one
        // with an unknown charset or bad UTF-8 is skipped.
        if (parameter.name == "filename*") {
            const QString extended = extendedValue(parameter.value);
            if (!extended.isNull())
                return extended;
        } else if (parameter.name == "filename" && plain.isNull()) {
            const QByteArray bytes = QByteArray::fromPercentEncoding(parameter.value);
            const QString utf8 = strictUtf8(bytes);
            plain = utf8.isNull() ? QString::fromLatin1(bytes) : utf8;
        }
    }
    return plain;
}

QString downloadFileName(const QString &given)
{
    // With neither separator lastIndexOf gives -1, so the whole name is kept; "../x" becomes "x".
    QString name = given.mid(qMax(given.lastIndexOf(QLatin1Char('/')), given.lastIndexOf(QLatin1Char('\\'))) + 1);
    // Windows cannot save a name holding one of these, and to Qt a name that begins with ":" is a
    // path into its resources, not a file in the download folder.
    for (QChar &c : name) {
        if (c.unicode() < 0x20 || QStringView(u"<>:\"|?*").contains(c))
            c = QLatin1Char('_');
    }
    const bool usable = !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..");
    return usable ? name : defaultFileName;
}
