// The log masker over any text, and over texts that carry a known secret under a credential
// name: the masked text holds the secret no more often than the same text with that value empty.
#include "fuzztarget.h"
#include "logmask.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

const char *const credentialNames[] = {"password",      "clientSecret",        "secret", "token",
                                       "Authorization", "Proxy-Authorization", "Cookie"};

// Letters and digits only, so that JSON escaping cannot hide or change it.
QString secretFrom(const QByteArray &bytes)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString secret;
    for (char byte : bytes)
        secret += QLatin1Char(alphabet[uchar(byte) % 62]);
    return secret;
}

// The name in a letter case the flags choose.
QString nameIn(const char *name, quint8 flags)
{
    QString text = QLatin1String(name);
    for (int i = 0; i < text.size(); ++i) {
        if (flags & (1 << (i % 8)))
            text[i] = text[i].isUpper() ? text[i].toLower() : text[i].toUpper();
    }
    return text;
}

enum Form { Member, NestedText, UrlQuery, FormCount };

QString carrier(QJsonObject object, Form form, bool indented)
{
    const QJsonDocument::JsonFormat format = indented ? QJsonDocument::Indented : QJsonDocument::Compact;
    const QString text = QString::fromUtf8(QJsonDocument(object).toJson(format));
    if (form == NestedText)
        return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("body"), text}}).toJson(format));
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = Fuzz::bytes(data, size);
    maskCredentials(QString::fromUtf8(input));

    // Byte 0: name and form; byte 1: letter case; up to the first newline: the secret; the rest,
    // when it is a JSON object, the members around it.
    const int newline = input.indexOf('\n');
    if (size < 2 || newline < 8)
        return 0;
    const quint8 choice = quint8(input[0]);
    const QString name = nameIn(credentialNames[choice % 7], quint8(input[1]));
    const auto form = Form((choice / 7) % FormCount);
    const bool indented = choice & 0x80;
    const QString secret = secretFrom(input.mid(2, newline - 2));
    QJsonObject object = QJsonDocument::fromJson(input.mid(newline + 1)).object();

    // The text to compare with carries the name with an empty value, so a secret that happens to
    // be part of the name counts alike in both.
    QJsonObject without = object;
    if (form == UrlQuery) {
        const QString query = QStringLiteral("https://desk.example/api?") + name + QLatin1Char('=');
        object.insert(QStringLiteral("url"), query + secret + QStringLiteral("&page=1"));
        without.insert(QStringLiteral("url"), query + QStringLiteral("&page=1"));
    } else {
        object.insert(name, secret);
        without.insert(name, QString());
    }
    const QString masked = maskCredentials(carrier(object, form, indented));
    const QString plain = carrier(without, form, indented);
    FUZZ_CHECK(masked.count(secret) <= plain.count(secret), (masked + QLatin1Char('\n') + secret).toUtf8());
    return 0;
}
