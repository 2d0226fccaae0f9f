/*
 * Checks maskCredentials and maskUrlCredentials by comparing their output with hand-written
 * expected text. Each data row pairs a logged input with the exact string it must become. The rows
 * cover JSON at any depth, JSON bodies escaped inside strings, URLs, form and cookie pairs, and
 * text that is only partly JSON or not JSON at all. In each case only a credential's value
 * changes, while spacing, key order and the other text stay as written. A second test builds very
 * deep and very long inputs to check that the output grows with the input and not with the
 * nesting.
 */
#include "logmask.h"

#include <QtTest>

class TestLogMask : public QObject
{
    Q_OBJECT
private slots:
    // Each row holds the raw text given to maskCredentials and the exact string expected back. The
    // comparison is character by character, so every space and escape in a row matters.
    void masksCredentialValuesAndKeepsTheRestAsWritten_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logged");
        // With nothing to mask the text comes back unchanged, including the space after the comma,
        // so the masker must not re-serialise the JSON.
        QTest::newRow("no credentials") << R"({"method":"x", "cardInfo":{"roomNo":"101"}})"
                                        << R"({"method":"x", "cardInfo":{"roomNo":"101"}})";
        // Key matching ignores case. A value holding a space is still replaced whole by three
        // asterisks.
        QTest::newRow("nested, any case") << R"({"cardInfo":{"ClientSecret":"s3","PASSWORD":"p w"},"k":1})"
                                          << R"({"cardInfo":{"ClientSecret":"***","PASSWORD":"***"},"k":1})";
        // Newlines and the spaces around the colon and comma survive; only the characters between
        // the value's quotes change.
        QTest::newRow("layout kept") << "{\n  \"token\" :  \"abc\" ,\n  \"a\": [1, 2]\n}"
                                     << "{\n  \"token\" :  \"***\" ,\n  \"a\": [1, 2]\n}";
        // Plain literals: raw strings with backslashes confuse moc.
        QTest::newRow("escaped quote inside the secret") << "{\"secret\":\"a\\\"b\",\"n\":\"\\\"token\\\"\"}"
                                                         << "{\"secret\":\"***\",\"n\":\"\\\"token\\\"\"}";
        // Object, number and null values are replaced by the quoted string "***", so a
        // credential's brackets and contents all disappear.
        QTest::newRow("non-string values") << R"({"token":{"a":[1,{"b":2}]},"password":12.5,"secret":null})"
                                           << R"({"token":"***","password":"***","secret":"***"})";
        QTest::newRow("inside arrays") << R"([{"token":"t"},[{"password":"p"}]])"
                                       << R"([{"token":"***"},[{"password":"***"}]])";
        // The key is written with a JSON unicode escape. It must be matched after decoding, yet
        // the output keeps the escape exactly as written.
        QTest::newRow("escaped key name") << "{\"pass\\u0077ord\":\"p\"}"
                                          << "{\"pass\\u0077ord\":\"***\"}";
        // The credential word as a value rather than a key changes nothing.
        QTest::newRow("name only as a value") << R"({"field":"password"})"
                                              << R"({"field":"password"})";
        // Names that only start with a credential name, such as tokens and passwordHint, are kept.
        QTest::newRow("similar names stay") << R"({"tokens":"t","passwordHint":"h"})"
                                            << R"({"tokens":"t","passwordHint":"h"})";
        // There are a colon and quotes here, but no quoted key, so nothing is masked.
        QTest::newRow("not JSON") << R"(token: "abc")"
                                  << R"(token: "abc")";
        // The scan must go past a NUL character and keep everything after it.
        QTest::newRow("text after a NUL") << QString(R"({"token":"abc"})") + QChar(0) + "rest"
                                          << QString(R"({"token":"***"})") + QChar(0) + "rest";
        // Non-ASCII text on either side of the credential is kept as written.
        QTest::newRow("non-ASCII around it") << R"({"name":"王","token":"令牌"})"
                                             << R"({"name":"王","token":"***"})";

        // A credential's whole value goes, once, whatever it holds.
        QTest::newRow("credential inside a credential") << R"({"token":{"token":{"token":"a"}},"n":1})"
                                                        << R"({"token":"***","n":1})";
        // After the whole credential object is skipped, scanning resumes at the next key, so
        // password is still found and masked.
        QTest::newRow("credential object, then another")
            << R"({"secret":{"token":"a","pin":"b"},"password":"c"})"
            << R"({"secret":"***","password":"***"})";
        // A "]" or "}" inside a string must not end the skipped value early. Here n's value "}"
        // survives intact after the masked array.
        QTest::newRow("credential array") << "{\"token\":[\"a\",{\"b\":[1,\"]\"]}],\"n\":\"}\"}"
                                          << "{\"token\":\"***\",\"n\":\"}\"}";
        // Exponent numbers and true/false are masked too. The space before Password's colon stays.
        QTest::newRow("number and literals") << R"({"token":-1.5e3,"secret":true,"Password" : false})"
                                             << R"({"token":"***","secret":"***","Password" : "***"})";

        // Text that is not JSON is masked as far as it has that shape.
        // Plain literals again: moc counts the brackets of raw strings.
        QTest::newRow("cut JSON") << "{\"token\":\"abc\""
                                  << "{\"token\":\"***\"";
        // When the text ends inside a credential value, the mask is written and the cut value is
        // dropped. No closing brackets are added.
        QTest::newRow("cut inside the credential") << "{\"n\":1,\"token\":{\"a\":[\"b"
                                                   << "{\"n\":1,\"token\":\"***\"";
        // The text ends inside the key, so no value was ever reached and nothing changes.
        QTest::newRow("cut inside a string") << "{\"token"
                                             << "{\"token";
        // A leading byte-order mark does not stop the JSON from being recognised.
        QTest::newRow("byte-order mark first") << QString(QChar(0xFEFF)) + R"({"method":"m","token":"abc"})"
                                               << QString(QChar(0xFEFF)) + R"({"method":"m","token":"***"})";
        // The HTML before the JSON and the word after it are kept; the JSON-shaped part between
        // them is masked.
        QTest::newRow("server text around JSON") << R"(<p>error</p> {"access":{"token":"abc"}} done)"
                                                 << R"(<p>error</p> {"access":{"token":"***"}} done)";

        // What the relay is asked to send.
        QTest::newRow("header values")
            << R"({"headers":{"Authorization":"Bearer a","proxy-authorization":"Basic b",)"
               R"("COOKIE":"sid=c","Accept":"text/json"}})"
            << R"({"headers":{"Authorization":"***","proxy-authorization":"***",)"
               R"("COOKIE":"***","Accept":"text/json"}})";
        // A string holding escaped JSON is decoded and masked inside. It is then written back so
        // that its backslashes match the input.
        QTest::newRow("JSON body in a string")
            << "{\"body\":\"{\\\"user\\\":\\\"u\\\",\\\"password\\\":\\\"p\\\"}\"}"
            << "{\"body\":\"{\\\"user\\\":\\\"u\\\",\\\"password\\\":\\\"***\\\"}\"}";
        // The inner key is escaped twice, once by the outer string and once as a unicode escape in
        // the inner object. Both escapes must be undone to recognise the name, and both are kept
        // in the output.
        QTest::newRow("escaped name in a body") << "{\"body\":\"{\\\"\\\\u0074oken\\\":\\\"t\\\"}\"}"
                                                << "{\"body\":\"{\\\"\\\\u0074oken\\\":\\\"***\\\"}\"}";
        // A form-encoded body inside a JSON string is masked pair by pair.
        QTest::newRow("form body in a string") << R"({"body":"password=p&user=u"})"
                                               << R"({"body":"password=***&user=u"})";
        // The userinfo is replaced whole, while the port and path stay. Credential query fields
        // are masked in any case, the empty x= is left alone, and the fragment stays.
        QTest::newRow("URL userinfo and query")
            << R"({"url":"https://user:pw@host:8443/a/b?room=1&Token=t1&x=&secret=s#top"})"
            << R"({"url":"https://***@host:8443/a/b?room=1&Token=***&x=&secret=***#top"})";
        // A query name written with a percent escape is still recognised. to=1 is not a credential
        // name.
        QTest::newRow("percent-encoded query name") << R"({"url":"http://host/?t%6Fken=t&to=1"})"
                                                    << R"({"url":"http://host/?t%6Fken=***&to=1"})";
        // An @ outside a URL, as in the mail value, is not userinfo.
        QTest::newRow("URL without credentials") << R"({"url":"http://host/p?room=1","mail":"a@b"})"
                                                 << R"({"url":"http://host/p?room=1","mail":"a@b"})";
        // A credential name with nothing after its separator is left alone, and no mask is
        // appended.
        QTest::newRow("text ends at a colon") << "password:"
                                              << "password:";
        // A URL ending right after its @ still has its userinfo masked.
        QTest::newRow("URL cut short") << "see http://u:p@"
                                       << "see http://***@";
        // The userinfo runs to the last @ before the host, so spaces, an escaped tab and an
        // earlier @ are all inside the mask.
        QTest::newRow("userinfo holding spaces, a tab and an @")
            << "{\"url\":\"http://user:SPC PW\\t@x y@host/p?room=1\"}"
            << "{\"url\":\"http://***@host/p?room=1\"}";
        // In free text, userinfo holding spaces and a quote is masked up to the @. The host and
        // path after it stay.
        QTest::newRow("userinfo with spaces in running text")
            << "[ERROR] Invalid URL: https://desk:p w \" q@host:8/a"
            << "[ERROR] Invalid URL: https://***@host:8/a";
        // Semicolons separate query fields as & does. The fragment is read as fields too, so
        // access_token there is masked while state is kept.
        QTest::newRow("query split at semicolons and fragment fields")
            << R"({"url":"http://h/p?a=1;Token=t;b=2#access_token=f&state=s"})"
            << R"({"url":"http://h/p?a=1;Token=***;b=2#access_token=***&state=s"})";
        // In running text the value ends at the next space, so the rest of the message after it
        // stays.
        QTest::newRow("URL in free text")
            << "[ERROR] Request Error: Error transferring http://u:p@127.0.0.1:8/x?password=a%20b - server "
               "replied: Not Found"
            << "[ERROR] Request Error: Error transferring http://***@127.0.0.1:8/x?password=*** - server "
               "replied: Not Found";

        // Credential names by their ending, whatever their case and separators.
        QTest::newRow("common credential names")
            << R"({"username":"u","pwd":"a","access_token":"b","refreshToken":"c","passwd":"d",)"
               R"("pin":"e","apiKey":"f","api_key":"g","session.id":"h","JSESSIONID":"i","pass_word":"j"})"
            << R"({"username":"u","pwd":"***","access_token":"***","refreshToken":"***","passwd":"***",)"
               R"("pin":"***","apiKey":"***","api_key":"***","session.id":"***","JSESSIONID":"***","pass_word":"***"})";
        // Prefixed or underscore-separated header names that end in a credential name count as
        // credentials; Accept does not.
        QTest::newRow("credential headers")
            << R"({"headers":{"X-Api-Key":"k","Set-Cookie":"s","Proxy_Authorization":"p","Accept":"a"}})"
            << R"({"headers":{"X-Api-Key":"***","Set-Cookie":"***","Proxy_Authorization":"***","Accept":"a"}})";
        // None of these is taken as a credential, although each contains a credential name.
        QTest::newRow("names that only resemble them")
            << R"({"pinCode":"1","spin":"2","tokenType":"3","secretary":"4","cookies":"5","xauthorization":"6"})"
            << R"({"pinCode":"1","spin":"2","tokenType":"3","secretary":"4","cookies":"5","xauthorization":"6"})";

        // Form-encoded text, wherever the log carries it.
        QTest::newRow("login form in a relayed body")
            << R"({"method":"otaRequest","api":{"body":"grant_type=password&username=u&password=p%26w&scope=x"}})"
            << R"({"method":"otaRequest","api":{"body":"grant_type=password&username=u&password=***&scope=x"}})";
        // Plain name=value pairs joined by & are masked even outside JSON.
        QTest::newRow("form answer") << "token=abc&expires_in=60"
                                     << "token=***&expires_in=60";
        // The value runs up to the next &, so the spaces, quote, = and ; inside it all go. The
        // hyphenated name still counts.
        QTest::newRow("value with spaces, quotes and =") << "user=u&pass-word=a \"b=c;d&z=1"
                                                         << "user=u&pass-word=***&z=1";
        // A field name written with a percent escape is still recognised.
        QTest::newRow("percent-encoded field name") << "pass%77ord=p&x=1"
                                                    << "pass%77ord=***&x=1";
        // The name with a percent-encoded separator is masked. The encoded values around it stay
        // exactly as written.
        QTest::newRow("percent-encoded separator, encoded text around")
            << "guest=%E5%BC%A0&to%2Dken=t&x=%E4%B8%89"
            << "guest=%E5%BC%A0&to%2Dken=***&x=%E4%B8%89";
        // Cookie pairs are separated by "; ". lang is kept and sessionid is masked.
        QTest::newRow("cookie pairs") << "Cookie: lang=zh; sessionid=s1"
                                      << "Cookie: lang=zh; sessionid=***";
        // Empty values have nothing to hide, so x= and pin= stay empty rather than becoming ***.
        QTest::newRow("form without credentials") << "grant_type=password&username=u&x=&pin="
                                                  << "grant_type=password&username=u&x=&pin=";
    }

    void masksCredentialValuesAndKeepsTheRestAsWritten()
    {
        QFETCH(QString, text);
        QFETCH(QString, logged);
        // maskCredentials must reproduce the expected text exactly.
        QCOMPARE(maskCredentials(text), logged);
    }

    // Each credential is replaced once, so the masked text is never longer than a fixed multiple
    // of the input, however deep the values nest.
    void deepAndLargeInputsStayLinear()
    {
        // 200000 levels is far deeper than realistic input and is used only to prove that nesting
        // does not cost extra.
        const int depth = 200000;
        // The outermost token's value is everything that follows it. Masking it once leaves a
        // single short line, and the inner keys are never masked separately.
        const QString deep = QString(R"({"token":)").repeated(depth) + "\"a\"" + QString("}").repeated(depth);
        QCOMPARE(maskCredentials(deep), QString(R"({"token":"***"})"));

        // This nesting is not a credential, so it must be walked bracket by bracket to reach the
        // inner token, and every bracket must be kept.
        const QString deepArray = R"({"a":)" + QString("[").repeated(depth) + R"({"token":"t"})" +
                                  QString("]").repeated(depth) + "}";
        const QString maskedArray = R"({"a":)" + QString("[").repeated(depth) + R"({"token":"***"})" +
                                    QString("]").repeated(depth) + "}";
        QCOMPARE(maskCredentials(deepArray), maskedArray);

        // Each item hides a three-deep credential; only the outermost one is masked.
        const int items = 2000;
        const QString item = R"({"a":{"token":{"token":{"token":"x"}}},"b":"t"},)";
        const QString maskedItem = R"({"a":{"token":"***"},"b":"t"},)";
        const QString many = "[" + item.repeated(items) + "1]";
        const QString masked = maskCredentials(many);
        // maskedItem is 30 characters, so the output must be exactly 30 × 2000 + 3 = 60003
        // characters. The 3 counts "[", "1" and "]".
        QCOMPARE(masked.size(), maskedItem.size() * items + 3);
        QCOMPARE(masked, "[" + maskedItem.repeated(items) + "1]");

        // Bodies nested in strings are decoded four levels deep; below that a string that might
        // hold a credential is masked whole.
        const auto inBody = [](QString json) {
            // Backslashes are doubled before quotes are escaped. In the other order, the
            // backslashes just added for the quotes would be doubled too, and the level would no
            // longer be a valid JSON string.
            return "{\"body\":\"" + json.replace("\\", "\\\\").replace("\"", "\\\"") + "\"}";
        };
        QString nested = R"({"token":"t"})";
        QString maskedNested = R"({"body":"***"})";
        // Eight levels of bodies are wrapped around the token.
        for (int level = 0; level < 8; ++level)
            nested = inBody(nested);
        // The expected text decodes four body levels. The fifth body string is masked whole,
        // because it might hold a credential.
        for (int level = 0; level < 4; ++level)
            maskedNested = inBody(maskedNested);
        QCOMPARE(maskCredentials(nested), maskedNested);

        // Fields, names and URLs without end: each character is looked at a bounded number of times.
        const int count = 200000;
        // 200000 equal signs form one value, and all of it becomes ***.
        QCOMPARE(maskCredentials("pin=" + QString("=").repeated(count)), QString("pin=***"));
        // 200000 short pairs are each masked in place.
        QCOMPARE(maskCredentials(QString("pin=1&").repeated(count)), QString("pin=***&").repeated(count));
        const QString separators = "t" + QString("_").repeated(count) + "x";
        // Runs of 200000 underscores between two letters hold no credential name, so the eight
        // copies come back unchanged.
        QCOMPARE(maskCredentials(separators.repeated(8)), separators.repeated(8));
        const QString urls = QString("a://b@").repeated(count);
        // URLs placed back to back are masked one by one. The last @ of the whole text is not
        // taken as the end of the first userinfo.
        QCOMPARE(maskCredentials(urls), QString("a://***@").repeated(count));
    }

    // The URL the page sent, logged when it is refused: nothing in it ends it early.
    void aUrlAsSentIsMaskedWhole_data()
    {
        // maskUrlCredentials gets a URL on its own. Unlike in free text, a space does not end it.
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("logged");
        // The space in the query value is inside the masked value, so x=1 after it survives.
        QTest::newRow("space in the query") << "http://h/a?password=a b&x=1"
                                            << "http://h/a?password=***&x=1";
        QTest::newRow("space in the userinfo") << "http://u:p q@h/a?x=1"
                                               << "http://***@h/a?x=1";
        // A space in the path with no credentials leaves the URL untouched.
        QTest::newRow("nothing to mask") << "http://h/a b?x=1"
                                         << "http://h/a b?x=1";
    }

    void aUrlAsSentIsMaskedWhole()
    {
        QFETCH(QString, url);
        QFETCH(QString, logged);
        // The URL must come back exactly as expected.
        QCOMPARE(maskUrlCredentials(url), logged);
    }
};

// The test runs with a QCoreApplication only; masking needs no widgets.
QTEST_GUILESS_MAIN(TestLogMask)
#include "tst_logmask.moc"
