/*
 * Table-driven checks of contentDispositionFileName, which turns a raw Content-Disposition header
 * into the file name it carries, or an empty string when it carries none. fileName_data builds one
 * row per header form and fileName passes each row's header to the function and compares the
 * result with the row's expected name.
 */
#include "contentdisposition.h"

#include <QtTest>

class TestContentDisposition : public QObject
{
    Q_OBJECT
private slots:
    // Each row pairs a raw header with the name expected back: plain tokens, quoted strings, the
    // extended filename* form with its charset, fallbacks when that form cannot be decoded, and
    // malformed input.
    void fileName_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QString>("name");

        QTest::newRow("token") << QByteArray("attachment; filename=setup_2.exe") << "setup_2.exe";
        QTest::newRow("quoted") << QByteArray("attachment; filename=\"setup.exe\"") << "setup.exe";
        QTest::newRow("quoted, with a space and a semicolon")
            << QByteArray("attachment; filename=\"setup 1.0; final.exe\"") << "setup 1.0; final.exe";
        QTest::newRow("quoted, with escapes")
            << QByteArray("attachment; filename=\"a\\\"b\\\\c.exe\"") << "a\"b\\c.exe";
        QTest::newRow("token followed by another parameter")
            << QByteArray("attachment; filename=setup.exe; size=10") << "setup.exe";
        QTest::newRow("parameter names in any case")
            << QByteArray("attachment; FileName=\"Setup.exe\"") << "Setup.exe";
        QTest::newRow("space around the equals sign")
            << QByteArray("attachment; filename = \"setup.exe\"") << "setup.exe";
        // filename* is preferred over filename whichever of the two comes first, as this row and
        // the next show.
        QTest::newRow("extended name preferred")
            << QByteArray("attachment; filename=\"setup.exe\"; filename*=UTF-8''%E5%AE%89%E8%A3%85.exe")
            << QString::fromUtf8("安装.exe");
        QTest::newRow("extended name first")
            << QByteArray("attachment; filename*=utf-8'zh'%E5%AE%89%E8%A3%85.exe; filename=setup.exe")
            << QString::fromUtf8("安装.exe");
        QTest::newRow("extended name in ISO-8859-1")
            << QByteArray("attachment; filename*=ISO-8859-1''caf%E9.exe") << QString::fromUtf8("café.exe");
        // A charset other than UTF-8 or ISO-8859-1, or bytes that are not valid UTF-8 under a
        // UTF-8 label, make filename* give way to the plain filename rather than yield a garbled
        // name.
        QTest::newRow("extended name in an unknown charset falls back")
            << QByteArray("attachment; filename*=KOI8-R''%C1.exe; filename=setup.exe") << "setup.exe";
        QTest::newRow("extended name that is not UTF-8 falls back")
            << QByteArray("attachment; filename*=UTF-8''%E9.exe; filename=setup.exe") << "setup.exe";
        // Percent escapes are decoded in the plain name too, so %20 becomes a space.
        QTest::newRow("percent escapes in the plain name")
            << QByteArray("attachment; filename=setup%203.exe") << "setup 3.exe";
        QTest::newRow("plain name in raw UTF-8")
            << QByteArray("attachment; filename=\"\xE5\xAE\x89\xE8\xA3\x85.exe\"")
            << QString::fromUtf8("安装.exe");
        // Raw bytes that are not valid UTF-8 are read as ISO-8859-1, so the byte 0xE9 becomes é.
        QTest::newRow("plain name in ISO-8859-1")
            << QByteArray("attachment; filename=\"caf\xE9.exe\"") << QString::fromUtf8("café.exe");
        // Path parts are kept here; the Downloader tests show the name being cut down to a file in
        // the download folder.
        QTest::newRow("a path stays as given")
            << QByteArray("attachment; filename=\"../x.exe\"") << "../x.exe";
        QTest::newRow("no file name") << QByteArray("inline") << "";
        // Only the whole parameter name counts, so xfilename gives no name.
        QTest::newRow("a lookalike parameter") << QByteArray("attachment; xfilename=setup.exe") << "";
        // A quote that never closes still yields the rest of the header as the name.
        QTest::newRow("an unterminated quote")
            << QByteArray("attachment; filename=\"setup.exe") << "setup.exe";
        QTest::newRow("parameter without value") << QByteArray("attachment; filename") << "";
    }

    void fileName()
    {
        QFETCH(QByteArray, header);
        QFETCH(QString, name);
        QCOMPARE(contentDispositionFileName(header), name);
    }
};

QTEST_APPLESS_MAIN(TestContentDisposition)
#include "tst_contentdisposition.moc"
