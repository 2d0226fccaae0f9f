// The log masker over any text, and over texts that carry a known secret under a credential
// name: the masked text holds the secret (each of its pieces, where it holds whitespace) no more
// often than the same text with that value empty. The secret travels as a JSON member, in a body
// carried as a string, in a URL's query, in form-encoded text and in the userinfo of URLs that
// hold whitespace.
#include "fuzztarget.h"
#include "logmask.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

const char *const credentialNames[] = {
    "password",  "clientSecret", "secret",  "token",      "Authorization", "Proxy-Authorization",
    "Cookie",    "pwd",          "passwd",  "pin",        "access_token",  "refreshToken",
    "apiKey",    "X-Api-Key",    "api_key", "Set-Cookie", "JSESSIONID",    "session.id",
    "pass_word",
};
constexpr int nameCount = int(sizeof credentialNames / sizeof *credentialNames);

enum Form { Member, NestedText, UrlQuery, FormAnswer, FormInBody, SpacedUserinfo, SpacedQuery, FormCount };

bool allowsWhitespace(Form form)
{
    return form == SpacedUserinfo || form == SpacedQuery;
}

// Letters and digits, so that JSON escaping cannot hide or change it; where the form allows,
// bytes from 0xF0 up stand for whitespace a page might put into a URL.
QString secretFrom(const QByteArray &bytes, Form form)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static const QChar whitespace[] = {QLatin1Char(' '), QLatin1Char('\t'), QChar(0x3000), QChar(0xA0)};
    QString secret;
    for (char byte : bytes) {
        if (allowsWhitespace(form) && uchar(byte) >= 0xF0)
            secret += whitespace[uchar(byte) % 4];
        else
            secret += QLatin1Char(alphabet[uchar(byte) % 62]);
    }
    return secret;
}

// The name in a letter case the flags choose, its first letter percent-encoded when asked.
QString nameIn(const char *name, quint8 flags, bool percentEncoded)
{
    QString text = QLatin1String(name);
    for (int i = 0; i < text.size(); ++i) {
        if (flags & (1 << (i % 8)))
            text[i] = text[i].isUpper() ? text[i].toLower() : text[i].toUpper();
    }
    if (percentEncoded)
        text.replace(0, 1, QStringLiteral("%%1").arg(text[0].unicode(), 2, 16, QLatin1Char('0')));
    return text;
}

QString json(const QJsonObject &object, bool indented)
{
    return QString::fromUtf8(
        QJsonDocument(object).toJson(indented ? QJsonDocument::Indented : QJsonDocument::Compact));
}

// The members of object as form fields, with the credential's field second.
QString formText(const QJsonObject &object, const QString &field)
{
    QStringList fields;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString value =
            it.value().isString()
                ? it.value().toString()
                : QString::fromUtf8(QJsonDocument(QJsonArray{it.value()}).toJson(QJsonDocument::Compact));
        fields << QString::fromUtf8(QUrl::toPercentEncoding(it.key()) + '=' + QUrl::toPercentEncoding(value));
    }
    fields.insert(qMin(1, fields.size()), field);
    return fields.join(QLatin1Char('&'));
}

// The texts the log gets when the secret is the given value, masked as they are logged or, for
// the comparison, as they are.
QStringList logged(QJsonObject object, Form form, const QString &name, const QString &secret, bool indented,
                   bool masking)
{
    const auto mask = [masking](const QString &text) { return masking ? maskCredentials(text) : text; };
    const auto maskUrl = [masking](const QString &url) { return masking ? maskUrlCredentials(url) : url; };
    const QString field = name + QLatin1Char('=') + secret;
    switch (form) {
    case Member:
        object.insert(name, secret);
        return {mask(json(object, indented))};
    case NestedText:
        object.insert(name, secret);
        return {mask(json(QJsonObject{{QStringLiteral("body"), json(object, indented)}}, indented))};
    case UrlQuery:
        object.insert(QStringLiteral("url"),
                      QStringLiteral("https://desk.example/api?") + field + QStringLiteral("&page=1"));
        return {mask(json(object, indented))};
    case FormAnswer:
        return {mask(formText(object, field))};
    case FormInBody:
        return {mask(json(QJsonObject{{QStringLiteral("method"), QStringLiteral("otaRequest")},
                                      {QStringLiteral("api"),
                                       QJsonObject{{QStringLiteral("body"), formText(object, field)}}}},
                          indented))};
    case SpacedUserinfo:
    case SpacedQuery: {
        const QString url =
            form == SpacedUserinfo
                ? QStringLiteral("https://desk:") + secret + QStringLiteral("@desk.example/api?page=1")
                : QStringLiteral("https://desk.example/api?page=1;") + field + QStringLiteral(";x=2");
        object.insert(QStringLiteral("url"), url);
        const QString refused = QStringLiteral("[ERROR] Invalid URL: ");
        QStringList texts{mask(json(object, indented)), refused + maskUrl(url)};
        if (form == SpacedUserinfo)
            texts << mask(refused + url); // userinfo goes whatever it holds, in running text too
        return texts;
    }
    case FormCount:
        break;
    }
    return {};
}

QStringList pieces(const QString &secret)
{
    QStringList result{QString()};
    for (const QChar c : secret) {
        if (c.isSpace())
            result << QString();
        else
            result.last() += c;
    }
    result.removeAll(QString());
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = Fuzz::bytes(data, size);
    maskCredentials(QString::fromUtf8(input));
    maskUrlCredentials(QString::fromUtf8(input));

    // Byte 0: the name; byte 1: its letter case; byte 2: the form, whether JSON is indented
    // (0x80) and whether the name's first letter is percent-encoded (0x40); up to the first
    // newline: the secret; the rest, when it is a JSON object, the members around it.
    const int newline = input.indexOf('\n');
    if (size < 3 || newline < 11)
        return 0;
    const quint8 shape = quint8(input[2]);
    const auto form = Form((shape & 0x3F) % FormCount);
    const bool indented = shape & 0x80;
    const bool percentEncoded =
        (shape & 0x40) && (form == UrlQuery || form == FormAnswer || form == FormInBody);
    const QString name =
        nameIn(credentialNames[quint8(input[0]) % nameCount], quint8(input[1]), percentEncoded);
    const QString secret = secretFrom(input.mid(3, newline - 3), form);
    const QJsonObject object = QJsonDocument::fromJson(input.mid(newline + 1)).object();

    // The texts to compare with carry the name with an empty value, so a secret that happens to
    // be part of the name or of the rest counts alike in both.
    const QStringList masked = logged(object, form, name, secret, indented, true);
    const QStringList plain = logged(object, form, name, QString(), indented, false);
    for (int i = 0; i < masked.size(); ++i) {
        for (const QString &piece : pieces(secret))
            FUZZ_CHECK(masked[i].count(piece) <= plain[i].count(piece),
                       (masked[i] + QLatin1Char('\n') + piece).toUtf8());
    }
    return 0;
}
