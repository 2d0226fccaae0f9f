#include "logmask.h"

#include <QtTest>

class TestLogMask : public QObject
{
    Q_OBJECT
private slots:
    void masksCredentialValuesAndKeepsTheRestAsWritten_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logged");
        QTest::newRow("no credentials") << R"({"method":"x", "cardInfo":{"roomNo":"101"}})"
                                        << R"({"method":"x", "cardInfo":{"roomNo":"101"}})";
        QTest::newRow("nested, any case") << R"({"cardInfo":{"ClientSecret":"s3","PASSWORD":"p w"},"k":1})"
                                          << R"({"cardInfo":{"ClientSecret":"***","PASSWORD":"***"},"k":1})";
        QTest::newRow("layout kept") << "{\n  \"token\" :  \"abc\" ,\n  \"a\": [1, 2]\n}"
                                     << "{\n  \"token\" :  \"***\" ,\n  \"a\": [1, 2]\n}";
        // Plain literals: raw strings with backslashes confuse moc.
        QTest::newRow("escaped quote inside the secret") << "{\"secret\":\"a\\\"b\",\"n\":\"\\\"token\\\"\"}"
                                                         << "{\"secret\":\"***\",\"n\":\"\\\"token\\\"\"}";
        QTest::newRow("non-string values") << R"({"token":{"a":[1,{"b":2}]},"password":12.5,"secret":null})"
                                           << R"({"token":"***","password":"***","secret":"***"})";
        QTest::newRow("inside arrays") << R"([{"token":"t"},[{"password":"p"}]])"
                                       << R"([{"token":"***"},[{"password":"***"}]])";
        QTest::newRow("escaped key name") << "{\"pass\\u0077ord\":\"p\"}"
                                          << "{\"pass\\u0077ord\":\"***\"}";
        QTest::newRow("name only as a value") << R"({"field":"password"})"
                                              << R"({"field":"password"})";
        QTest::newRow("similar names stay") << R"({"tokens":"t","passwordHint":"h"})"
                                            << R"({"tokens":"t","passwordHint":"h"})";
        QTest::newRow("not JSON") << R"(token: "abc")"
                                  << R"(token: "abc")";
        QTest::newRow("cut JSON") << R"({"token":"abc")"
                                  << R"({"token":"abc")";
        QTest::newRow("text after a NUL") << QString(R"({"token":"abc"})") + QChar(0) + "rest"
                                          << QString(R"({"token":"***"})") + QChar(0) + "rest";
        QTest::newRow("non-ASCII around it") << R"({"name":"王","token":"令牌"})"
                                             << R"({"name":"王","token":"***"})";
    }

    void masksCredentialValuesAndKeepsTheRestAsWritten()
    {
        QFETCH(QString, text);
        QFETCH(QString, logged);
        QCOMPARE(maskCredentials(text), logged);
    }
};

QTEST_GUILESS_MAIN(TestLogMask)
#include "tst_logmask.moc"
