/*
 * Checks Translation::load. Loading the program's translation folder must make Qt's own standard
 * buttons and the program's strings appear in Chinese. Loading from a folder with no files must
 * report failure and leave English. Destroying the Translation object must restore English. Button
 * labels are compared with their mnemonic & markers removed.
 */
#include "translation.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString buttonText(QMessageBox &box, QMessageBox::StandardButton which)
{
    // Dropping & makes the check ignore mnemonic markers. The Chinese Yes and No keep their (Y)
    // and (N) suffixes.
    return box.button(which)->text().remove(QLatin1Char('&'));
}

} // namespace

class TestTranslation : public QObject
{
    Q_OBJECT

private slots:
    void standardButtonsSpeakTheProgramsLanguage_data()
    {
        QTest::addColumn<bool>("withProgramTranslation");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QStringList>("buttons"); // OK, Yes, No, Close
        QTest::addColumn<QString>("stop");
        QTest::newRow("Chinese") << true << true << QStringList{"确定", "是(Y)", "否(N)", "关闭"} << "停止";
        QTest::newRow("no translation file")
            << false << false << QStringList{"OK", "Yes", "No", "Close"} << "Stop";
    }

    void standardButtonsSpeakTheProgramsLanguage()
    {
        QFETCH(bool, withProgramTranslation);
        QFETCH(bool, loaded);
        QFETCH(QStringList, buttons);
        QFETCH(QString, stop);
        QTemporaryDir empty;
        // The translations folder beside the test binary holds the files. The empty temporary
        // folder gives load nothing to find.
        const QString folder =
            withProgramTranslation ? QCoreApplication::applicationDirPath() + "/translations" : empty.path();

        Translation translation;
        QCOMPARE(translation.load(folder), loaded);

        QMessageBox box;
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Yes | QMessageBox::No | QMessageBox::Close);
        QCOMPARE((QStringList{buttonText(box, QMessageBox::Ok), buttonText(box, QMessageBox::Yes),
                              buttonText(box, QMessageBox::No), buttonText(box, QMessageBox::Close)}),
                 buttons);
        // The Downloader context checks one of the program's own strings, not only Qt's.
        QCOMPARE(QCoreApplication::translate("Downloader", "Stop"), stop);
    }

    void unloadingRestoresEnglish()
    {
        {
            Translation translation;
            QVERIFY(translation.load(QCoreApplication::applicationDirPath() + "/translations"));
        }
        // QPlatformTheme is the context Qt uses for standard buttons. OK reading in English again
        // after the Translation's scope ends shows that its translators were removed.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), QString("OK"));
    }
};

QTEST_MAIN(TestTranslation)
#include "tst_translation.moc"
