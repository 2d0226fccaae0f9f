#include "operatormessage.h"

#include <QtTest>

using namespace OperatorMessage;

class TestOperatorMessage : public QObject
{
    Q_OBJECT
private slots:
    void recordsBoxesWithTitleTextAndKind()
    {
        Recorder recorder;
        information("错误", "DLL 文件不存在: x");
        critical("致命错误", "boom");

        QCOMPARE(recorder.messages().size(), 2);
        QCOMPARE(recorder.messages()[0].kind, Kind::Information);
        QCOMPARE(recorder.messages()[0].title, QString("错误"));
        QCOMPARE(recorder.messages()[0].text, QString("DLL 文件不存在: x"));
        QCOMPARE(recorder.messages()[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(recorder.messages()[1].kind, Kind::Critical);
    }

    void answersQuestionsWithQueuedAnswersThenTheDefault()
    {
        Recorder recorder;
        recorder.answerNext(QMessageBox::No);
        const auto buttons = QMessageBox::Yes | QMessageBox::No;

        QCOMPARE(ask(Kind::Question, "Updater", "Install?", buttons, QMessageBox::Yes), QMessageBox::No);
        QCOMPARE(ask(Kind::Question, "Updater", "Install?", buttons, QMessageBox::Yes), QMessageBox::Yes);
        QCOMPARE(ask(Kind::Question, "Updater", "Install?", QMessageBox::Ok | QMessageBox::Cancel),
                 QMessageBox::Ok);
    }

    void nestedRecordersRestoreTheOuterOne()
    {
        Recorder outer;
        {
            Recorder inner;
            warning("提示", "inner");
            QCOMPARE(inner.messages().size(), 1);
        }
        warning("提示", "outer");
        QCOMPARE(outer.messages().size(), 1);
        QCOMPARE(outer.messages()[0].text, QString("outer"));
    }
};

QTEST_MAIN(TestOperatorMessage)
#include "tst_operatormessage.moc"
