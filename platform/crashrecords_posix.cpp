/*
 * Records a crash from a signal handler and an exit from an atexit callback. installCrashFilter
 * works out the two record paths, warms the unwinder and installs onCrash on an alternate stack.
 * When a fault arrives, onCrash lets one thread through, appends two lines to the log and rewrites
 * the dump section by section through SignalSafeWriter, which buffers into a fixed array and
 * formats numbers itself. The stack and memory-map sections read /proc/self/maps line by line
 * without allocating. writeExitRecord runs outside any handler, so it may use stdio and
 * std::string.
 */
#include "crashrecords.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <string>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#if !defined(__x86_64__)
#error "Crash records read the x86-64 signal context; add this architecture's registers."
#endif

namespace {

constexpr int crashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t pathCapacity = PATH_MAX + 32;
// The stack section copies at most 32 KiB above the stack pointer, which is 2048 dump lines of 16
// bytes.
constexpr std::size_t stackDumpLimit = 32 * 1024;
constexpr int backtraceDepth = 64;

// Worked out at installation, so the handler neither allocates nor asks anything that may lock.
char crashLogPath[pathCapacity];
char crashDumpPath[pathCapacity];
// Handed to sigaltstack and used through SA_ONSTACK, so the handler still has room to run when the
// installing thread has exhausted its own stack.
alignas(16) char alternateStack[64 * 1024];
// Clear until the first fault; only the thread whose test_and_set finds it clear writes records.
std::atomic_flag crashBeingRecorded = ATOMIC_FLAG_INIT;

struct RegisterName
{
    const char *name;
    int index;
};

// Gives the order and names of the [registers] lines; each index selects an entry of
// mcontext_t::gregs.
constexpr RegisterName registerNames[] = {
    {"rax", REG_RAX}, {"rbx", REG_RBX},       {"rcx", REG_RCX},    {"rdx", REG_RDX}, {"rsi", REG_RSI},
    {"rdi", REG_RDI}, {"rbp", REG_RBP},       {"rsp", REG_RSP},    {"r8", REG_R8},   {"r9", REG_R9},
    {"r10", REG_R10}, {"r11", REG_R11},       {"r12", REG_R12},    {"r13", REG_R13}, {"r14", REG_R14},
    {"r15", REG_R15}, {"rip", REG_RIP},       {"eflags", REG_EFL}, {"err", REG_ERR}, {"trapno", REG_TRAPNO},
    {"cr2", REG_CR2}, {"csgsfs", REG_CSGSFS},
};

const char *signalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

// Buffered output to a file descriptor with its own number formatting: printf may allocate.
class SignalSafeWriter
{
public:
    explicit SignalSafeWriter(int fd) : fd(fd) {}
    ~SignalSafeWriter() { flush(); }
    SignalSafeWriter(const SignalSafeWriter &) = delete;
    SignalSafeWriter &operator=(const SignalSafeWriter &) = delete;

    // The value must be zero-terminated, since its length comes from strlen.
    SignalSafeWriter &text(const char *value) { return bytes(value, std::strlen(value)); }

    // Copies in pieces that fit the free part of the buffer, flushing whenever it is full; for
    // example 3000 bytes into an empty buffer go out as one 2048-byte write, leaving 952 bytes
    // buffered.
    SignalSafeWriter &bytes(const char *data, std::size_t size)
    {
        while (size > 0) {
            if (used == sizeof buffer)
                flush();
            const std::size_t part = size < sizeof buffer - used ? size : sizeof buffer - used;
            std::memcpy(buffer + used, data, part);
            used += part;
            data += part;
            size -= part;
        }
        return *this;
    }

    // Upper-case and zero-padded to the given width, as the pointer conversion prints on Windows.
    SignalSafeWriter &hex(std::uint64_t value, int digits = 16)
    {
        char digitsText[16];
        // Fills from the last digit backwards, taking the low nibble each time, so hex(0x1A3, 2)
        // writes "A3": bits beyond the requested width are dropped.
        for (int i = digits - 1; i >= 0; --i, value >>= 4)
            digitsText[i] = "0123456789ABCDEF"[value & 0xF];
        return bytes(digitsText, static_cast<std::size_t>(digits));
    }

    SignalSafeWriter &decimal(long long value)
    {
        char reversed[24];
        int length = 0;
        const bool negative = value < 0;
        // Negating in unsigned arithmetic keeps the smallest long long in range. For -305 the
        // magnitude is 305, the reversed digits are "503", and the minus sign goes out before they
        // are read back as "305".
        unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value) : value;
        do {
            reversed[length++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude > 0);
        if (negative)
            text("-");
        while (length > 0)
            bytes(&reversed[--length], 1);
        return *this;
    }

    void flush()
    {
        std::size_t done = 0;
        while (done < used) {
            const ssize_t written = ::write(fd, buffer + done, used - done);
            // A write interrupted before writing anything is retried; a failure or a zero-byte
            // write abandons the rest of the buffer, and the caller never learns of it.
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                break;
            done += static_cast<std::size_t>(written);
        }
        // Reset even after a failed write, so later text is buffered afresh instead of piling onto
        // bytes that could not be written.
        used = 0;
    }

private:
    int fd;
    char buffer[2048];
    std::size_t used = 0;
};

// Calls `onLine(line, length)` for each line of a /proc file, reading it in pieces.
template <typename OnLine> void forEachLine(const char *path, OnLine onLine)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    // Characters past the 512th of a line are dropped, and text after the last newline is never
    // passed to onLine.
    char line[512];
    std::size_t length = 0;
    char chunk[1024];
    ssize_t count;
    // An interrupted read is retried; end of file or any other error ends the loop.
    while ((count = ::read(fd, chunk, sizeof chunk)) > 0 || (count < 0 && errno == EINTR)) {
        for (ssize_t i = 0; i < count; ++i) {
            if (chunk[i] == '\n') {
                onLine(line, length);
                length = 0;
            } else if (length < sizeof line) {
                line[length++] = chunk[i];
            }
        }
    }
    ::close(fd);
}

// Reads lower-case hex digits, the form /proc/self/maps uses, and leaves the cursor on the first
// other character.
std::uint64_t parseHex(const char *&cursor, const char *end)
{
    std::uint64_t value = 0;
    for (; cursor < end; ++cursor) {
        const char c = *cursor;
        if (c >= '0' && c <= '9')
            value = value * 16 + static_cast<std::uint64_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            value = value * 16 + static_cast<std::uint64_t>(c - 'a' + 10);
        else
            break;
    }
    return value;
}

// The end of the readable mapping holding `address`, or 0 when none does (a blown stack).
std::uint64_t mappingEnd(std::uint64_t address)
{
    std::uint64_t end = 0;
    forEachLine("/proc/self/maps", [&](const char *line, std::size_t length) {
        const char *cursor = line;
        const char *lineEnd = line + length;
        const std::uint64_t from = parseHex(cursor, lineEnd);
        // A line is used only when a dash follows its first number, as in "from-to perms ..."; any
        // other line is skipped.
        if (cursor == lineEnd || *cursor++ != '-')
            return;
        const std::uint64_t to = parseHex(cursor, lineEnd);
        // After the second number the cursor sits on the space, so cursor[1] is the first
        // permission letter.
        const bool readable = cursor + 1 < lineEnd && cursor[1] == 'r';
        // When several lines match, the last one sets end.
        if (readable && address >= from && address < to)
            end = to;
    });
    return end;
}

void writeRegisters(SignalSafeWriter &out, const mcontext_t &machine)
{
    out.text("[registers]\n");
    for (const RegisterName &entry : registerNames)
        out.text(entry.name)
            .text(" 0x")
            .hex(static_cast<std::uint64_t>(machine.gregs[entry.index]))
            .text("\n");
}

// Copies raw memory of another frame on purpose, redzones included: not for AddressSanitizer to check.
__attribute__((no_sanitize("address"))) void writeStack(SignalSafeWriter &out, std::uint64_t stackPointer)
{
    const std::uint64_t end = mappingEnd(stackPointer);
    // The dump runs from the stack pointer to the end of its mapping, capped at stackDumpLimit. A
    // pointer 0x2000 below the end gives 8192 bytes in 512 lines; with no readable mapping the
    // size is 0 and only the header line is written.
    const std::uint64_t size =
        end > stackPointer ? (end - stackPointer < stackDumpLimit ? end - stackPointer : stackDumpLimit) : 0;
    out.text("[stack]\nfrom 0x")
        .hex(stackPointer)
        .text(", ")
        .decimal(static_cast<long long>(size))
        .text(" bytes\n");
    const auto *bytes = reinterpret_cast<const unsigned char *>(stackPointer);
    for (std::uint64_t offset = 0; offset < size; offset += 16) {
        out.text("0x").hex(stackPointer + offset).text(":");
        // The last line may hold fewer than 16 bytes when size is not a multiple of 16.
        for (std::uint64_t i = offset; i < offset + 16 && i < size; ++i)
            out.text(" ").hex(bytes[i], 2);
        out.text("\n");
    }
}

void writeBacktrace(SignalSafeWriter &out, int fd)
{
    void *frames[backtraceDepth];
    const int depth = ::backtrace(frames, backtraceDepth);
    out.text("[backtrace]\n");
    // backtrace_symbols_fd writes straight to the descriptor, so the buffered header must reach
    // the file first to keep the sections in order.
    out.flush();
    ::backtrace_symbols_fd(frames, depth, fd);
}

void writeMemoryMap(SignalSafeWriter &out)
{
    out.text("[memory map]\n");
    forEachLine("/proc/self/maps",
                [&](const char *line, std::size_t length) { out.bytes(line, length).text("\n"); });
}

void writeCrashLog(const mcontext_t &machine)
{
    // O_APPEND keeps earlier crash lines, while the dump below is truncated and so holds only the
    // latest crash.
    const int fd = ::open(crashLogPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    {
        // The inner block ends the writer before close, so its destructor flushes to a descriptor
        // that is still open.
        SignalSafeWriter out(fd);
        out.text("Exception at 0x").hex(static_cast<std::uint64_t>(machine.gregs[REG_RIP])).text("\n");
        out.text("Possible this pointer: 0x")
            .hex(static_cast<std::uint64_t>(machine.gregs[REG_RDI]))
            .text("\n");
    }
    ::close(fd);
}

void writeCrashDump(int signalNumber, const siginfo_t &info, const mcontext_t &machine)
{
    const int fd = ::open(crashDumpPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    {
        SignalSafeWriter out(fd);
        out.text("hostara crash dump\n");
        out.text("signal ").decimal(signalNumber).text(" ").text(signalName(signalNumber));
        out.text(" code ").decimal(info.si_code);
        out.text(" address 0x").hex(reinterpret_cast<std::uintptr_t>(info.si_addr)).text("\n");
        // SYS_gettid gives the kernel's thread id rather than a pthread handle.
        out.text("process ").decimal(::getpid()).text(" thread ").decimal(::syscall(SYS_gettid)).text("\n");
        writeRegisters(out, machine);
        // Only RSP is needed: writeStack finds the extent of the stack from the memory map.
        writeStack(out, static_cast<std::uint64_t>(machine.gregs[REG_RSP]));
        writeBacktrace(out, fd);
        writeMemoryMap(out);
    }
    ::close(fd);
}

// Ends the process by the signal that brought it here, with the default action (and core file).
[[noreturn]] void endBySignal(int signalNumber)
{
    struct sigaction defaultAction = {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    ::sigaction(signalNumber, &defaultAction, nullptr);
    // The caught signal may still be blocked in this thread; unblocking it lets raise deliver it
    // under the default action set just above.
    sigset_t pending;
    sigemptyset(&pending);
    sigaddset(&pending, signalNumber);
    ::pthread_sigmask(SIG_UNBLOCK, &pending, nullptr);
    ::raise(signalNumber);
    ::_exit(128 + signalNumber); // only if the signal's default action was somehow not fatal
}

void onCrash(int signalNumber, siginfo_t *info, void *context)
{
    if (crashBeingRecorded.test_and_set()) {
        // Another thread crashed first and is writing the records; it ends the process.
        for (;;)
            ::pause();
    }
    const mcontext_t &machine = static_cast<ucontext_t *>(context)->uc_mcontext;
    // An empty log path means findRecordPaths could not place the files, so both records are
    // skipped and the process still ends by its signal.
    if (crashLogPath[0] != '\0') {
        writeCrashLog(machine);
        writeCrashDump(signalNumber, *info, machine);
    }
    endBySignal(signalNumber);
}

bool joinBesideExecutable(char *target, const char *executablePath, std::size_t directoryLength,
                          const char *fileName)
{
    const std::size_t nameLength = std::strlen(fileName);
    // The sum counts the slash and the terminating zero; a name that would not fit fails rather
    // than being truncated.
    if (directoryLength + 1 + nameLength + 1 > pathCapacity)
        return false;
    std::memcpy(target, executablePath, directoryLength);
    target[directoryLength] = '/';
    std::memcpy(target + directoryLength + 1, fileName, nameLength + 1);
    return true;
}

void findRecordPaths()
{
    char executable[pathCapacity];
    // readlink does not terminate its result, so one byte is kept back for the zero written below.
    const ssize_t length = ::readlink("/proc/self/exe", executable, sizeof executable - 1);
    if (length <= 0)
        return;
    executable[length] = '\0';
    const char *lastSlash = std::strrchr(executable, '/');
    if (!lastSlash)
        return;
    const std::size_t directoryLength = static_cast<std::size_t>(lastSlash - executable);
    // If either name does not fit, the log path is emptied, which makes the handler skip both
    // records.
    if (!joinBesideExecutable(crashLogPath, executable, directoryLength, "hostara_crash.log") ||
        !joinBesideExecutable(crashDumpPath, executable, directoryLength, "hostara_crash.dmp"))
        crashLogPath[0] = '\0';
}

} // namespace

void installCrashFilter()
{
    // Paths come before the handler is installed; a fault in between would find an empty log path
    // and write nothing.
    findRecordPaths();

    // The first backtrace loads the unwinder, which allocates; that must not happen in the handler.
    void *frame[1];
    ::backtrace(frame, 1);

    // Only the calling thread gets this stack; other threads run the handler on their own stacks.
    stack_t stack = {};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action = {};
    action.sa_sigaction = onCrash;
    sigemptyset(&action.sa_mask);
    // Reset to the default on entry: a fault inside the handler itself then ends the process.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    // Every crash signal gets the same action, replacing whatever handler it had before.
    for (const int signalNumber : crashSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

void writeExitRecord()
{
    const char *temporary = std::getenv("TMPDIR");
    std::string path = temporary && *temporary ? temporary : "/tmp";
    // Trailing slashes are trimmed but a lone "/" is kept, so TMPDIR "/var/tmp/" gives
    // "/var/tmp/hostara_exit.log" and TMPDIR "/" gives "//hostara_exit.log".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    path += "/hostara_exit.log";
    // Append mode keeps earlier records; a file that cannot be opened leaves no record and reports
    // nothing.
    FILE *file = std::fopen(path.c_str(), "a");
    if (!file)
        return;
    std::fprintf(file, "Exit at %lld\n", static_cast<long long>(std::time(nullptr)));
    std::fclose(file);
}
