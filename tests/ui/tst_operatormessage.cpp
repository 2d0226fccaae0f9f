/*
 * Tests the Recorder, which, while it exists, captures each operator message box as a Message
 * instead of showing it and answers questions from a queue. Answers come from that queue first,
 * then from the default the caller gives. An inner Recorder takes over until it is destroyed, and
 * the outer one then receives the messages again. Without a Recorder a real modal box appears, and
 * it shows the arrow pointer over a wait cursor and restores the wait afterwards.
 */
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
        information("提示", "请放卡");

        QCOMPARE(recorder.messages().size(), 3);
        // A box titled as an error is an error box, whichever call made it.
        QCOMPARE(recorder.messages()[0].kind, Kind::Critical);
        QCOMPARE(recorder.messages()[0].title, QString("错误"));
        QCOMPARE(recorder.messages()[0].text, QString("DLL 文件不存在: x"));
        // A plain message box carries only an Ok button.
        QCOMPARE(recorder.messages()[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(recorder.messages()[1].kind, Kind::Critical);
        QCOMPARE(recorder.messages()[2].kind, Kind::Information);
    }

    void answersQuestionsWithQueuedAnswersThenTheDefault()
    {
        Recorder recorder;
        recorder.answerNext(QMessageBox::No);
        const auto buttons = QMessageBox::Yes | QMessageBox::No;

        // The queued No wins over the Yes default.
        QCOMPARE(ask(Kind::Question, "Updater", "Install?", buttons, QMessageBox::Yes), QMessageBox::No);
        // The queue is empty after one answer, so the default comes back.
        QCOMPARE(ask(Kind::Question, "Updater", "Install?", buttons, QMessageBox::Yes), QMessageBox::Yes);
        // Without a default and with an empty queue, this Ok|Cancel question is answered Ok.
        QCOMPARE(ask(Kind::Question, "Updater", "Install?", QMessageBox::Ok | QMessageBox::Cancel),
                 QMessageBox::Ok);
    }

    void recordsInformativeTextAndFormatOfFullMessages()
    {
        Recorder recorder;
        recorder.answerNext(QMessageBox::Cancel);
        const Message question{Kind::Question,      QString(),
                               "<h3>Install?</h3>", QMessageBox::Ok | QMessageBox::Cancel,
                               "Click \"OK\"",      Qt::RichText};

        // The queued Cancel is returned instead of the Ok default.
        QCOMPARE(ask(question, QMessageBox::Ok), QMessageBox::Cancel);
        QCOMPARE(recorder.messages().size(), 1);
        QCOMPARE(recorder.messages()[0].informativeText, QString("Click \"OK\""));
        QCOMPARE(recorder.messages()[0].textFormat, Qt::RichText);
        QCOMPARE(recorder.messages()[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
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
        // Only what came after the inner recorder ended reaches the outer one.
        QCOMPARE(outer.messages().size(), 1);
        QCOMPARE(outer.messages()[0].text, QString("outer"));
    }

    // The wait cursor of a slow call gives way to the pointer while a box waits for the operator.
    void aBoxInAWaitShowsThePointerAndTheWaitComesBack()
    {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        Qt::CursorShape duringBox = Qt::BlankCursor;
        // With no recorder present a real box opens, and this zero-timeout timer runs inside its
        // modal loop to read the cursor and close it.
        QTimer::singleShot(0, [&duringBox] {
            QWidget *box = QApplication::activeModalWidget();
            QVERIFY(box);
            duringBox = QGuiApplication::overrideCursor()->shape();
            box->close();
        });
        information("提示", "Place the card on the encoder.");
        const Qt::CursorShape after = QGuiApplication::overrideCursor()->shape();
        QGuiApplication::restoreOverrideCursor();

        QCOMPARE(duringBox, Qt::ArrowCursor);
        QCOMPARE(after, Qt::WaitCursor);
        // A single restore empties the cursor stack, so the box left behind exactly the override
        // it found.
        QVERIFY(!QGuiApplication::overrideCursor());
    }
};

QTEST_MAIN(TestOperatorMessage)
#include "tst_operatormessage.moc"
