/*
 * Checks FreeDLL, which takes a module handle by reference. A loaded handle is freed, set to null
 * and reported with a debug and an info line. A null handle only draws a warning.
 */
#include "freedll.h"
#include "logfile.h"

#include <QtTest>

class TestFreeDLL : public QObject
{
    Q_OBJECT
private slots:
    // The log is cleared before each test, so each compares only its own lines.
    void init() { LogFile::clear(); }

    void releasesALoadedLibraryAndClearsTheHandle()
    {
        HMODULE handle = LoadLibraryA(PRORFL_INCOMPLETE);
        QVERIFY(handle);
        const QString number = QString::number(reinterpret_cast<quintptr>(handle));

        FreeDLL(handle);

        QCOMPARE(handle, HMODULE(nullptr));
        QCOMPARE(LogFile::messages(),
                 (QStringList{"[DEBUG] FreeDLL called: hDll_=" + number, "[INFO] FreeDLL: DLL released."}));
    }

    void aHandleThatIsNotSetIsOnlyReported()
    {
        HMODULE handle = nullptr;
        FreeDLL(handle);
        QCOMPARE(LogFile::messages(),
                 QStringList{"[WARNING] FreeDLL: Attempt to release DLL when hDll_ is null."});
    }
};

QTEST_GUILESS_MAIN(TestFreeDLL)
#include "tst_freedll.moc"
