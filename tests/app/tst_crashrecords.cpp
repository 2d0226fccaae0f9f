/*
 * Runs a copy of the crash probe in a fresh directory and checks the crash log, the crash dump and
 * the exit log it leaves. ProbeDirectory copies the probe, makes a tmp folder and runs it with
 * TMPDIR set. The helpers split the dump into sections and parse its registers and memory map, so
 * each value can be checked against another. The fault address is compared with rip and must lie
 * in an executable mapping; the this pointer is compared with rdi and with what the probe printed;
 * the stack dump is compared with rsp.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

struct ProbeRun
{
    // Stays false when the 30-second wait ran out; the other fields are read either way.
    bool finished = false;
    QProcess::ExitStatus status = QProcess::NormalExit;
    int exitCode = -1;
    QByteArray output;
};

// A copy of the crash probe in a directory of its own, which is where its records go.
class ProbeDirectory
{
public:
    // valid is true only if both the probe copy and its tmp folder were made. Every test checks it
    // before running.
    ProbeDirectory() { valid = QFile::copy(CRASH_PROBE, probePath()) && QDir(directory.path()).mkdir("tmp"); }

    bool valid = false;

    QString path(const QString &name) const { return directory.filePath(name); }
    QString probePath() const { return path("crashprobe"); }
    QString temporaryPath() const { return path("tmp"); }

    ProbeRun run(const QString &how, const QString &temporary) const
    {
        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Only TMPDIR is changed from the test's own environment; the exit record is looked for
        // under that folder.
        environment.insert("TMPDIR", temporary);
        probe.setProcessEnvironment(environment);
        probe.start(probePath(), {how});
        ProbeRun result;
        // Generous: this only stops a hanging handler from hanging the suite.
        result.finished = probe.waitForFinished(30000);
        result.status = probe.exitStatus();
        result.exitCode = probe.exitCode();
        result.output = probe.readAllStandardOutput();
        // The probe is killed only after a timed-out wait. What was read before that is still
        // returned.
        if (!result.finished)
            probe.kill();
        return result;
    }
    ProbeRun run(const QString &how) const { return run(how, temporaryPath()); }

private:
    QTemporaryDir directory;
};

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

quint64 hexValue(const QString &text)
{
    bool ok = false;
    // An optional "0x" prefix is skipped. For example, "0x1A" gives 26, and text that is not hex
    // gives 0.
    const quint64 value = text.mid(text.startsWith("0x") ? 2 : 0).toULongLong(&ok, 16);
    return ok ? value : 0;
}

// The dump's lines by section; the lines before the first section are under "".
QMap<QString, QStringList> dumpSections(const QByteArray &dump)
{
    QMap<QString, QStringList> sections;
    QString current;
    // Blank lines are dropped. A bracketed line such as "[registers]" only switches the current
    // section and is not stored itself.
    for (const QString &line : QString::fromUtf8(dump).split('\n', Qt::SkipEmptyParts)) {
        if (line.startsWith('[') && line.endsWith(']'))
            current = line.mid(1, line.size() - 2);
        else
            sections[current] << line;
    }
    return sections;
}

struct Mapping
{
    quint64 from = 0;
    quint64 to = 0;
    QString permissions;
    QString file;
};

// The range is half-open, from inclusive and to exclusive. The pointer returned points into the
// list and is valid only while that list lives.
const Mapping *mappingOf(const QList<Mapping> &mappings, quint64 address)
{
    for (const Mapping &mapping : mappings) {
        if (address >= mapping.from && address < mapping.to)
            return &mapping;
    }
    return nullptr;
}

QList<Mapping> parseMemoryMap(const QStringList &lines)
{
    // Expects an address range in lowercase hex, permissions and three more fields, then an
    // optional path that is empty for anonymous mappings. Lines of another shape are skipped.
    static const QRegularExpression entry("^([0-9a-f]+)-([0-9a-f]+) (\\S+) \\S+ \\S+ \\S+\\s*(.*)$");
    QList<Mapping> mappings;
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = entry.match(line);
        if (match.hasMatch())
            mappings.append({hexValue(match.captured(1)), hexValue(match.captured(2)), match.captured(3),
                             match.captured(4)});
    }
    return mappings;
}

// Two lines of an earlier crash. The tests require them unchanged at the start of the log, which
// shows that a new crash appends.
const char earlierCrash[] = "Exception at 0x00000000DEADBEEF\nPossible this pointer: 0x0000000000C0FFEE\n";

} // namespace

class TestCrashRecords : public QObject
{
    Q_OBJECT

private slots:
    void crashAddsAnEntryAndAFreshDump_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<bool>("inProbeCode"); // faults in the probe's own member function

        // abort and raise fault inside library code rather than in the probe's member functions,
        // so the mapping's file is not compared for those two rows.
        QTest::newRow("null-pointer write") << "null-write" << SIGSEGV << true;
        QTest::newRow("null-pointer write in a second thread") << "null-write-in-thread" << SIGSEGV << true;
        QTest::newRow("abort") << "abort" << SIGABRT << false;
        QTest::newRow("illegal instruction") << "illegal-instruction" << SIGILL << true;
        QTest::newRow("bus error raised") << "raise-bus-error" << SIGBUS << false;
        QTest::newRow("division by zero") << "divide-by-zero" << SIGFPE << true;
    }

    void crashAddsAnEntryAndAFreshDump()
    {
        QFETCH(QString, how);
        QFETCH(int, signalNumber);
        QFETCH(bool, inProbeCode);
        const ProbeDirectory probe;
        QVERIFY(probe.valid);
        {
            QFile log(probe.path("hostara_crash.log"));
            QVERIFY(log.open(QIODevice::WriteOnly) && log.write(earlierCrash) > 0);
            QFile staleDump(probe.path("hostara_crash.dmp"));
            // A 1 MiB dump of 'S' bytes. Finding no "SSSS" afterwards shows the dump was replaced,
            // not appended to or partly overwritten.
            QVERIFY(staleDump.open(QIODevice::WriteOnly) && staleDump.write(QByteArray(1 << 20, 'S')) > 0);
        }

        const ProbeRun run = probe.run(how);

        QVERIFY2(run.finished, "the crashed process must end by itself");
        QCOMPARE(run.status, QProcess::CrashExit);
        // For a crash exit, QProcess reports the ending signal's number as the exit code.
        QCOMPARE(run.exitCode, signalNumber);

        const QStringList log = QString::fromLatin1(readFile(probe.path("hostara_crash.log"))).split('\n');
        // Five items: the two earlier lines, the new exception and this-pointer lines, and the
        // empty string after the last break.
        QCOMPARE(log.size(), 5);
        QCOMPARE(log.mid(0, 2).join('\n') + '\n', QString(earlierCrash));
        const QRegularExpression exceptionLine("^Exception at 0x([0-9A-F]{16})$");
        const QRegularExpression thisLine("^Possible this pointer: 0x([0-9A-F]{16})$");
        QVERIFY2(exceptionLine.match(log[2]).hasMatch(), qPrintable(log[2]));
        QVERIFY2(thisLine.match(log[3]).hasMatch(), qPrintable(log[3]));
        QCOMPARE(log[4], QString());
        const quint64 faultAddress = hexValue(exceptionLine.match(log[2]).captured(1));
        const quint64 thisPointer = hexValue(thisLine.match(log[3]).captured(1));

        const QByteArray dump = readFile(probe.path("hostara_crash.dmp"));
        QVERIFY2(!dump.contains("SSSS"), "the dump replaces the earlier one");
        const QMap<QString, QStringList> sections = dumpSections(dump);
        QCOMPARE(sections.value("").value(0), QString("hostara crash dump"));
        QVERIFY2(sections.value("").value(1).startsWith(QString("signal %1 ").arg(signalNumber)),
                 qPrintable(sections.value("").value(1)));

        QMap<QString, quint64> registers;
        for (const QString &line : sections.value("registers"))
            registers.insert(line.section(' ', 0, 0), hexValue(line.section(' ', 1, 1)));
        // The logged fault address must equal rip in the dump, and the logged this pointer must
        // equal rdi.
        QCOMPARE(registers.value("rip"), faultAddress);
        QCOMPARE(registers.value("rdi"), thisPointer);
        QVERIFY(registers.contains("rsp"));

        const QList<Mapping> mappings = parseMemoryMap(sections.value("memory map"));
        const Mapping *code = mappingOf(mappings, faultAddress);
        QVERIFY2(code && code->permissions.contains('x'), "the fault address lies in executable code");
        if (inProbeCode)
            QCOMPARE(code->file, probe.probePath());
        // In the null-write rows the probe printed the Room's address before faulting; the logged
        // this pointer must be that address.
        if (how.startsWith("null-write")) {
            const QRegularExpression printed("^this (0x[0-9a-f]+)$", QRegularExpression::MultilineOption);
            QCOMPARE(thisPointer, hexValue(printed.match(QString::fromLatin1(run.output)).captured(1)));
        }

        const QStringList stack = sections.value("stack");
        const QRegularExpression stackHeader("^from 0x([0-9A-F]{16}), (\\d+) bytes$");
        const QRegularExpressionMatch header = stackHeader.match(stack.value(0));
        QVERIFY2(header.hasMatch(), qPrintable(stack.value(0)));
        const quint64 stackPointer = hexValue(header.captured(1));
        const int stackBytes = header.captured(2).toInt();
        QCOMPARE(stackPointer, registers.value("rsp"));
        QVERIFY(stackBytes > 0);
        // Each stack line after the header covers 16 bytes, rounded up. For example, 100 bytes
        // give (100 + 15) / 16 = 7 lines.
        QCOMPARE(stack.size() - 1, (stackBytes + 15) / 16);
        // arg gives lowercase digits padded to 16. toUpper then raises the prefix as well, so the
        // replace turns "0X" back into "0x".
        QVERIFY2(stack.value(1).startsWith(
                     QString("0x%1: ").arg(stackPointer, 16, 16, QChar('0')).toUpper().replace("0X", "0x")),
                 qPrintable(stack.value(1)));
        const Mapping *stackMapping = mappingOf(mappings, stackPointer);
        // The dumped stack must lie in a mapping that is readable and writable.
        QVERIFY(stackMapping && stackMapping->permissions.startsWith("rw"));

        QVERIFY(!sections.value("backtrace").isEmpty());
        // Checked in the probe's tmp folder; a process ended by a signal must leave no exit
        // record.
        QVERIFY2(!QFile::exists(probe.temporaryPath() + "/hostara_exit.log"), "a crash is no normal end");
    }

    // The handler cannot run on the exhausted stack; it has one of its own.
    void stackOverflowIsRecorded()
    {
        const ProbeDirectory probe;
        QVERIFY(probe.valid);

        const ProbeRun run = probe.run("overflow-stack");

        QVERIFY2(run.finished, "the crashed process must end by itself");
        QCOMPARE(run.status, QProcess::CrashExit);
        QCOMPARE(run.exitCode, SIGSEGV);
        const QStringList log = QString::fromLatin1(readFile(probe.path("hostara_crash.log"))).split('\n');
        // No earlier log was made here, so there are three items: the two new lines and the
        // trailing empty string.
        QCOMPARE(log.size(), 3);
        QVERIFY2(log[0].startsWith("Exception at 0x"), qPrintable(log[0]));
        const QMap<QString, QStringList> sections = dumpSections(readFile(probe.path("hostara_crash.dmp")));
        // 11 is SIGSEGV's number on Linux.
        QVERIFY(sections.value("").value(1).startsWith("signal 11 SIGSEGV"));
        QVERIFY(sections.contains("stack"));
        QVERIFY(!parseMemoryMap(sections.value("memory map")).isEmpty());
    }

    void unwritableRecordsLeaveNoFilesAndTheProcessStillEnds()
    {
        const ProbeDirectory probe;
        QVERIFY(probe.valid);
        // Directories where the records go stop even root from writing them.
        QVERIFY(QDir(probe.path("")).mkdir("hostara_crash.log"));
        QVERIFY(QDir(probe.path("")).mkdir("hostara_crash.dmp"));

        const ProbeRun run = probe.run("null-write");

        QVERIFY2(run.finished, "the crashed process must end by itself");
        QCOMPARE(run.status, QProcess::CrashExit);
        QCOMPARE(run.exitCode, SIGSEGV);
        // Sorted by name. Besides the probe and tmp, only the two blocking directories remain, and
        // all three must still be empty.
        const QStringList expected = {"crashprobe", "hostara_crash.dmp", "hostara_crash.log", "tmp"};
        QCOMPARE(QDir(probe.path("")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
                 expected);
        for (const char *name : {"hostara_crash.dmp", "hostara_crash.log", "tmp"})
            QVERIFY(QDir(probe.path(name)).isEmpty());
    }

    void normalEndAppendsAnExitLine_data()
    {
        QTest::addColumn<QString>("suffix");
        // With or without a trailing slash on TMPDIR, the record must land in the same file.
        QTest::newRow("temporary directory") << "";
        QTest::newRow("with a trailing slash") << "/";
    }

    void normalEndAppendsAnExitLine()
    {
        QFETCH(QString, suffix);
        const ProbeDirectory probe;
        QVERIFY(probe.valid);
        const qint64 before = QDateTime::currentSecsSinceEpoch();

        // Two runs, so the second must append to the first's line rather than replace it.
        for (int run = 0; run < 2; ++run) {
            const ProbeRun ended = probe.run("exit", probe.temporaryPath() + suffix);
            QVERIFY(ended.finished);
            QCOMPARE(ended.status, QProcess::NormalExit);
            QCOMPARE(ended.exitCode, 0);
        }

        const qint64 after = QDateTime::currentSecsSinceEpoch();
        const QStringList lines =
            QString::fromLatin1(readFile(probe.temporaryPath() + "/hostara_exit.log")).split('\n');
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[2], QString());
        const QRegularExpression exitLine("^Exit at (\\d+)$");
        for (const QString &line : lines.mid(0, 2)) {
            const QRegularExpressionMatch match = exitLine.match(line);
            QVERIFY2(match.hasMatch(), qPrintable(line));
            const qint64 seconds = match.captured(1).toLongLong();
            // Each line holds seconds since the epoch, taken between the clock reads before and
            // after the runs.
            QVERIFY(seconds >= before && seconds <= after);
        }
        // A normal end must write no crash log.
        QVERIFY(!QFile::exists(probe.path("hostara_crash.log")));
    }

    void missingTemporaryDirectoryDoesNotDisturbTheEnd()
    {
        const ProbeDirectory probe;
        QVERIFY(probe.valid);
        // TMPDIR names a folder that does not exist. The probe must still end normally and must
        // not create it.
        const ProbeRun ended = probe.run("exit", probe.path("gone"));
        QVERIFY(ended.finished);
        QCOMPARE(ended.status, QProcess::NormalExit);
        QCOMPARE(ended.exitCode, 0);
        QVERIFY(!QFile::exists(probe.path("gone")));
    }
};

QTEST_GUILESS_MAIN(TestCrashRecords)

#include "tst_crashrecords.moc"
