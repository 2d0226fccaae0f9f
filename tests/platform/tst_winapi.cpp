/*
 * Exercises the Windows-style loader and message functions from winapi.h on this ELF platform.
 * LoadLibrary variants, GetProcAddress and FreeLibrary must report failures through the per-thread
 * GetLastError with Windows codes. FormatMessageW must give the Windows text, followed for a load
 * failure by a parenthesised detail. Test libraries come from the ANSWER_DLL, HELPER_DLL,
 * USES_HELPER_DLL and IMPORTS_MISSING_DLL paths, and arrange builds each failing case inside one
 * temporary directory. dlopen with RTLD_NOLOAD checks, apart from FreeLibrary, whether a library
 * is still mapped.
 */
#include "winapi.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <thread>

namespace {

using IntFunction = int (*)();

QString systemMessage(DWORD code)
{
    wchar_t *buffer = nullptr;
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes FormatMessageW allocate the text and store its address
    // in buffer, hence the pointer to a pointer and the LocalFree. A length of 0 means no message,
    // and the empty QString returned then is what formatMessageRefusals expects.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    if (length == 0)
        return QString();
    const QString text = QString::fromWCharArray(buffer, static_cast<int>(length));
    LocalFree(buffer);
    return text;
}

bool copyFile(const QString &from, const QString &to)
{
    // The destination folder is created first because QFile::copy does not create it. An existing
    // destination makes the copy fail.
    QDir().mkpath(QFileInfo(to).absolutePath());
    return QFile::copy(from, to);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // True only when the file opens and every byte is written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A real library with one byte of its ELF header changed.
bool writePatchedAnswer(const QString &path, int offset, char value)
{
    QFile source(ANSWER_DLL);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = source.readAll();
    // Overwrites the single byte at offset; the rest of the library stays as built.
    bytes[offset] = value;
    return writeFile(path, bytes);
}

bool isMapped(const QString &path)
{
    // RTLD_NOLOAD gives a handle only for a library already loaded and never loads one; dlclose
    // returns the reference that handle took.
    void *probe = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (probe)
        dlclose(probe);
    return probe != nullptr;
}

int callExport(HMODULE module, const char *name)
{
    // -1 marks a missing export, distinct from the 42 the test exports return.
    const auto function = reinterpret_cast<IntFunction>(GetProcAddress(module, name));
    return function ? function() : -1;
}

} // namespace

class TestWinApi : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // Lays out the file a load-failure case needs and returns the path to load.
    QString arrange(const QString &setup)
    {
        // Each setup gets its own subfolder named after it, so cases never share files; the two
        // "missing" setups create nothing at the returned path.
        const QString base = dir.filePath(setup);
        QDir().mkpath(base);
        if (setup == "missing file")
            return base + "/Vendor.dll";
        if (setup == "missing directory")
            return base + "/nowhere/Vendor.dll";
        if (setup == "text file named .dll") {
            writeFile(base + "/Vendor.dll", "MZ this is not a library\n");
            return base + "/Vendor.dll";
        }
        if (setup == "empty file") {
            writeFile(base + "/Vendor.dll", QByteArray());
            return base + "/Vendor.dll";
        }
        if (setup == "library of the other word size") {
            // EI_CLASS is set to the class this process does not use, so the file is an ELF of the
            // wrong word size.
            writePatchedAnswer(base + "/Vendor.dll", EI_CLASS, sizeof(void *) == 8 ? ELFCLASS32 : ELFCLASS64);
            return base + "/Vendor.dll";
        }
        if (setup == "library for another machine") {
            // Only the first byte of e_machine is overwritten, with EM_SPARC.
            writePatchedAnswer(base + "/Vendor.dll", offsetof(ElfW(Ehdr), e_machine), EM_SPARC);
            return base + "/Vendor.dll";
        }
        if (setup == "directory named .dll") {
            QDir().mkpath(base + "/Vendor.dll");
            return base + "/Vendor.dll";
        }
        if (setup == "dependency missing") {
            // Helper.dll is not copied beside UsesHelper, so its dependency cannot be found.
            copyFile(USES_HELPER_DLL, base + "/UsesHelper.dll");
            return base + "/UsesHelper.dll";
        }
        if (setup == "import missing") {
            copyFile(IMPORTS_MISSING_DLL, base + "/ImportsMissing.dll");
            return base + "/ImportsMissing.dll";
        }
        // "bare name" and any setup not matched above fall through to this name.
        return "NoSuchVendorLibrary.dll"; // a bare name, searched for
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void loadFailuresCarryTheWindowsCode_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<uint>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("detail");
        const QString badImage = "The file is not a valid application image for this platform.";
        const QString noModule = "The specified module could not be found.";
        // Each row gives the code, the leading text and a piece the parenthesised detail must
        // contain. Missing paths give 126, files that are not loadable libraries 193, a directory
        // 5, and a missing import 127.
        QTest::newRow("missing file")
            << "missing file" << 126u << noModule << "cannot open shared object file";
        QTest::newRow("missing directory") << "missing directory" << 126u << noModule << "Vendor.dll";
        QTest::newRow("text file") << "text file named .dll" << 193u << badImage << "Vendor.dll";
        QTest::newRow("empty file") << "empty file" << 193u << badImage << "Vendor.dll";
        QTest::newRow("other word size") << "library of the other word size" << 193u << badImage << "ELF";
        QTest::newRow("other machine") << "library for another machine" << 193u << badImage << "Vendor.dll";
        QTest::newRow("directory") << "directory named .dll" << 5u << "Access is denied."
                                   << "Vendor.dll";
        QTest::newRow("dependency missing") << "dependency missing" << 126u << noModule << "Helper.dll";
        QTest::newRow("import missing")
            << "import missing" << 127u << "The specified procedure could not be found."
            << "not_defined_anywhere";
        QTest::newRow("bare name") << "bare name" << 126u << noModule << "NoSuchVendorLibrary.dll";
    }

    void loadFailuresCarryTheWindowsCode()
    {
        QFETCH(QString, setup);
        QFETCH(uint, code);
        QFETCH(QString, text);
        QFETCH(QString, detail);
        const QString path = arrange(setup);
        // Clearing first ensures the code compared below comes from this load.
        SetLastError(ERROR_SUCCESS);

        QCOMPARE(LoadLibraryA(path.toLocal8Bit().constData()), nullptr);

        QCOMPARE(GetLastError(), DWORD(code));
        const QString message = systemMessage(GetLastError());
        // The message is the Windows text, then " (" and the detail, with no trailing newline.
        QVERIFY2(message.startsWith(text + " ("), qPrintable(message));
        QVERIFY2(message.contains(detail), qPrintable(message));
        QVERIFY2(!message.endsWith('\n'), qPrintable(message));
    }

    void goodLibraryLoadsByAnyPathForm_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("loader");
        QTest::addColumn<bool>("backslashes");
        // The same library must load through LoadLibraryA, LoadLibraryExA with no flags and
        // LoadLibraryExW. It must load with forward or back slashes and, through the wide call,
        // from a folder whose name has non-ASCII characters and a space.
        QTest::newRow("forward slashes") << "lock/vendor"
                                         << "A" << false;
        QTest::newRow("backslashes") << "lock/vendor-bs"
                                     << "A" << true;
        QTest::newRow("extended, no flags") << "lock/vendor-ex"
                                            << "ExA" << true;
        QTest::newRow("wide, non-ASCII folder") << QString::fromUtf8("lock/门锁 编码器") << "ExW" << false;
        QTest::newRow("wide, backslashes") << "lock/vendor-w"
                                           << "ExW" << true;
    }

    void goodLibraryLoadsByAnyPathForm()
    {
        QFETCH(QString, folder);
        QFETCH(QString, loader);
        QFETCH(bool, backslashes);
        QString path = dir.filePath(folder) + "/Answer.dll";
        QVERIFY(copyFile(ANSWER_DLL, path));
        // Only the separators change; the copy was made under the forward-slash path.
        if (backslashes)
            path.replace('/', '\\');

        HMODULE module = nullptr;
        if (loader == "A")
            module = LoadLibraryA(path.toLocal8Bit().constData());
        else if (loader == "ExA")
            module = LoadLibraryExA(path.toLocal8Bit().constData(), nullptr, 0);
        else
            module = LoadLibraryExW(path.toStdWString().c_str(), nullptr, 0);

        QVERIFY2(module, qPrintable(systemMessage(GetLastError())));
        // answer returns 42 only when the library really was loaded.
        QCOMPARE(callExport(module, "answer"), 42);
        QVERIFY(FreeLibrary(module));
    }

    void lookUpFailures_data()
    {
        QTest::addColumn<QString>("library");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("detail");
        // The second row looks up a symbol that lives in Helper through the UsesHelper handle and
        // expects "dependency" in the detail; an empty name must fail too.
        QTest::newRow("export the library lacks") << "Answer" << QByteArray("CardErase") << "CardErase";
        QTest::newRow("export of a vendor dependency")
            << "UsesHelper" << QByteArray("helper_value") << "dependency";
        QTest::newRow("empty name") << "Answer" << QByteArray("") << "";
    }

    void lookUpFailures()
    {
        QFETCH(QString, library);
        QFETCH(QByteArray, name);
        QFETCH(QString, detail);
        const QString folder = dir.filePath("lookup");
        QDir().mkpath(folder);
        // The copies are unchecked, so later rows reuse the files the first row placed.
        QFile::copy(ANSWER_DLL, folder + "/Answer.dll");
        QFile::copy(HELPER_DLL, folder + "/Helper.dll");
        QFile::copy(USES_HELPER_DLL, folder + "/UsesHelper.dll");
        // LOAD_WITH_ALTERED_SEARCH_PATH lets UsesHelper find Helper in the same folder.
        HMODULE module = LoadLibraryExA((folder + "/" + library + ".dll").toLocal8Bit().constData(), nullptr,
                                        LOAD_WITH_ALTERED_SEARCH_PATH);
        QVERIFY2(module, qPrintable(systemMessage(GetLastError())));

        QVERIFY(!GetProcAddress(module, name.constData()));
        QCOMPARE(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
        const QString message = systemMessage(GetLastError());
        QVERIFY2(message.startsWith("The specified procedure could not be found."), qPrintable(message));
        QVERIFY2(message.contains(detail), qPrintable(message));
        QVERIFY(FreeLibrary(module));
    }

    void lookUpByOrdinalIsRefused()
    {
        HMODULE module = LoadLibraryA(ANSWER_DLL);
        QVERIFY(module);
        // A name pointer below 0x10000 is how Windows passes an ordinal; here such a lookup must
        // fail with ERROR_PROC_NOT_FOUND.
        QVERIFY(!GetProcAddress(module, reinterpret_cast<const char *>(std::uintptr_t{1})));
        QCOMPARE(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
        QVERIFY(FreeLibrary(module));
    }

    void nullHandlesAreInvalid()
    {
        // Each call is preceded by clearing, so the code seen is set by that call. A null handle
        // gives ERROR_INVALID_HANDLE to both lookup and free, and a null path gives
        // ERROR_INVALID_PARAMETER to load.
        SetLastError(ERROR_SUCCESS);
        QVERIFY(!GetProcAddress(nullptr, "answer"));
        QCOMPARE(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
        SetLastError(ERROR_SUCCESS);
        QCOMPARE(FreeLibrary(nullptr), FALSE);
        QCOMPARE(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
        SetLastError(ERROR_SUCCESS);
        QCOMPARE(LoadLibraryA(nullptr), nullptr);
        QCOMPARE(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    }

    void alteredSearchPathFindsDependenciesBesideTheLibrary()
    {
        const QString folder = dir.filePath("lock/with-helper");
        QVERIFY(copyFile(USES_HELPER_DLL, folder + "/UsesHelper.dll"));
        QVERIFY(copyFile(HELPER_DLL, folder + "/Helper.dll"));
        const QString path = QString(folder + "/UsesHelper.dll").replace('/', '\\');

        // Without the flag, Helper beside the library is not searched, so the load fails with
        // ERROR_MOD_NOT_FOUND.
        QCOMPARE(LoadLibraryA(path.toLocal8Bit().constData()), nullptr);
        QCOMPARE(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));

        HMODULE module = LoadLibraryExW(path.toStdWString().c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        QVERIFY2(module, qPrintable(systemMessage(GetLastError())));
        QCOMPARE(callExport(module, "uses_helper"), 42);
        QVERIFY(FreeLibrary(module));
        QVERIFY(!isMapped(folder + "/Helper.dll")); // the dependency went with the library
    }

    void loadingTwiceGivesTheSameHandleAndCountsReferences()
    {
        const QString path = dir.filePath("lock/twice") + "/Answer.dll";
        QVERIFY(copyFile(ANSWER_DLL, path));
        const QByteArray windowsPath = QString(path).replace('/', '\\').toLocal8Bit();

        // Two loads share one handle and count twice: the first FreeLibrary leaves the library
        // mapped and callable, and only the second unmaps it.
        HMODULE first = LoadLibraryA(windowsPath.constData());
        HMODULE second = LoadLibraryA(windowsPath.constData());
        QVERIFY(first);
        QCOMPARE(second, first);

        QVERIFY(FreeLibrary(first));
        QVERIFY(isMapped(path));
        QCOMPARE(callExport(second, "answer"), 42);
        QVERIFY(FreeLibrary(second));
        QVERIFY(!isMapped(path));
    }

    void lastErrorBelongsToTheThread()
    {
        const QString missing = dir.filePath("missing.dll");
        // arrange is reused here to get a text file the loader rejects with ERROR_BAD_EXE_FORMAT.
        const QString text = arrange("text file named .dll");
        QCOMPARE(LoadLibraryA(missing.toLocal8Bit().constData()), nullptr);
        QCOMPARE(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));

        // seenAtStart begins at a value other than ERROR_SUCCESS, so the check below shows the
        // thread really read ERROR_SUCCESS.
        DWORD seenAtStart = 99;
        DWORD seenAfterFailure = 0;
        QString threadMessage;
        std::thread other([&] {
            seenAtStart = GetLastError();
            LoadLibraryA(text.toLocal8Bit().constData());
            seenAfterFailure = GetLastError();
            // The thread formats code 126 while its own last failure was 193, and the expected
            // text has no detail. Afterwards, the main thread's own 126 still carries missing.dll.
            threadMessage = systemMessage(ERROR_MOD_NOT_FOUND);
        });
        other.join();

        QCOMPARE(seenAtStart, DWORD(ERROR_SUCCESS));
        QCOMPARE(seenAfterFailure, DWORD(ERROR_BAD_EXE_FORMAT));
        QCOMPARE(threadMessage, QString("The specified module could not be found.")); // no detail of ours
        QCOMPARE(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
        QVERIFY(systemMessage(GetLastError()).contains("missing.dll"));
    }

    void formatMessageTexts_data()
    {
        // Codes set by hand must format to exactly these texts with no detail; code 0 has a text
        // as well.
        QTest::addColumn<uint>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("file not found") << 2u << "The system cannot find the file specified.";
        QTest::newRow("module not found") << 126u << "The specified module could not be found.";
        QTest::newRow("procedure not found") << 127u << "The specified procedure could not be found.";
        QTest::newRow("bad image") << 193u << "The file is not a valid application image for this platform.";
        QTest::newRow("success") << 0u << "The operation completed successfully.";
    }

    void formatMessageTexts()
    {
        QFETCH(uint, code);
        QFETCH(QString, text);
        // A failed load comes first, so a loader detail exists that the hand-set code below must
        // not pick up.
        QCOMPARE(LoadLibraryA("/nonexistent/Vendor.dll"), nullptr);
        SetLastError(code); // a code set by hand carries no loader detail

        QCOMPARE(systemMessage(code), text);

        wchar_t exact[128];
        // With a caller buffer, the size counts the terminating NUL. For code 2 the text has 42
        // characters, so a size of 43 returns 42, while a size of 42 returns 0 with
        // ERROR_INSUFFICIENT_BUFFER.
        QCOMPARE(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, 0, exact, DWORD(text.size() + 1),
                                nullptr),
                 DWORD(text.size()));
        QCOMPARE(QString::fromWCharArray(exact), text);
        QCOMPARE(
            FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, 0, exact, DWORD(text.size()), nullptr),
            DWORD(0));
        QCOMPARE(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    }

    void formatMessageRefusals()
    {
        // 4242 has no system message and is reported as ERROR_MR_MID_NOT_FOUND. Flags naming no
        // message source give ERROR_INVALID_PARAMETER.
        QCOMPARE(systemMessage(4242), QString());
        QCOMPARE(GetLastError(), DWORD(ERROR_MR_MID_NOT_FOUND));
        wchar_t buffer[64];
        QCOMPARE(FormatMessageW(0, nullptr, 2, 0, buffer, 64, nullptr), DWORD(0));
        QCOMPARE(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    }

    void strdupCopiesWithMalloc()
    {
        const char original[] = "{\"lockNo\":\"0101\"}";
        // _strdup must return a separate copy that std::free can release, and null input must give
        // null.
        char *copy = _strdup(original);
        QVERIFY(copy);
        QVERIFY(copy != original);
        QCOMPARE(QByteArray(copy), QByteArray(original));
        std::free(copy); // released the way callers release driver texts
        QCOMPARE(_strdup(nullptr), nullptr);
    }
};

QTEST_GUILESS_MAIN(TestWinApi)
#include "tst_winapi.moc"
