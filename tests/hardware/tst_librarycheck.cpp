/*
 * Checks checkLibrary, which reports for a driver library whether its file is present, whether it
 * loads, which expected exports are missing, and an error text. The rows install nothing, a text
 * file, an incomplete simulator or a complete one. A second test uses dlopen with RTLD_NOLOAD to
 * see that the check drops the mapping it took and leaves a mapping held elsewhere in place.
 */
#include "librarycheck.h"
#include "pluginlibrary.h"
#include "prorflapi.h"

#include <QDir>
#include <QtTest>

#include <dlfcn.h>

namespace {

// The directory, the file name, and the full list of exports the check expects.
const DriverLibrary library{"/lock/check", "/proRFL.dll", exportList(ProRflApi::exportNames)};
const QString place = QStringLiteral("lock/check/proRFL.dll");

// Whether the process has the library mapped, without taking a reference that would keep it.
bool isMapped(const QString &path)
{
    // With RTLD_NOLOAD, dlopen returns a handle only if the library is already mapped, and adds a
    // reference that dlclose drops again at once.
    void *handle = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

} // namespace

class TestLibraryCheck : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The directory must exist for the text-file row; removing the file gives each row a clean
        // start.
        QVERIFY(QDir().mkpath(PluginLibrary::path(QStringLiteral("lock/check"))));
        PluginLibrary::remove(place);
    }

    void checksPresenceLoadingAndExports_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<bool>("present");
        QTest::addColumn<bool>("loadable");
        QTest::addColumn<QStringList>("missingExports");
        QTest::addColumn<QString>("error");
        // A missing file fails both presence and loading. Error texts are matched by substring,
        // and an empty expectation demands no error at all.
        QTest::newRow("missing") << QByteArray() << false << false << QStringList()
                                 << "The specified module could not be found.";
        QTest::newRow("not a library") << QByteArray("text") << true << false << QStringList()
                                       << "The file is not a valid application image";
        // The incomplete simulator loads but lacks one export, which is named with no error text.
        QTest::newRow("without an export") << QByteArray(PRORFL_INCOMPLETE) << true << true
                                           << QStringList{"GetGuestETimeByCardDataStr"} << QString();
        QTest::newRow("complete") << QByteArray(PRORFL_SIMULATOR) << true << true << QStringList()
                                  << QString();
    }

    void checksPresenceLoadingAndExports()
    {
        QFETCH(QByteArray, source);
        QFETCH(bool, present);
        QFETCH(bool, loadable);
        QFETCH(QStringList, missingExports);
        QFETCH(QString, error);
        if (source == "text") {
            QFile file(PluginLibrary::path(place));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a library\n");
        } else if (!source.isEmpty()) {
            QVERIFY(PluginLibrary::install(source.constData(), place));
        }

        const LibraryCheck check = checkLibrary(library);

        QCOMPARE(check.present, present);
        QCOMPARE(check.loadable, loadable);
        QCOMPARE(check.missingExports, missingExports);
        if (error.isEmpty())
            QVERIFY2(check.error.isEmpty(), qPrintable(check.error));
        else
            QVERIFY2(check.error.contains(error), qPrintable(check.error));
    }

    // The check's own reference goes again; one a driver holds keeps the library where it is.
    void releasesOnlyItsOwnReference()
    {
        QVERIFY(PluginLibrary::install(PRORFL_INCOMPLETE, place));
        const QString path = PluginLibrary::path(place);

        // With no other holder, the library is no longer mapped once the check returns.
        QVERIFY(checkLibrary(library).loadable);
        QVERIFY(!isMapped(path));

        // While this handle is held, the check loads and frees only its own reference. The mapping
        // stays, and the held handle still resolves exports until FreeLibrary drops the last
        // reference.
        const HMODULE held = LoadLibraryA(path.toLocal8Bit().constData());
        QVERIFY(held);
        QVERIFY(checkLibrary(library).loadable);
        QVERIFY(isMapped(path));
        QVERIFY(GetProcAddress(held, "GetDLLVersion"));
        FreeLibrary(held);
        QVERIFY(!isMapped(path));
    }
};

QTEST_GUILESS_MAIN(TestLibraryCheck)
#include "tst_librarycheck.moc"
