/*
 * Emulates a small set of Win32 library-loading, error and message calls on POSIX, on top of
 * dlopen, dlsym and dlclose. The LoadLibrary entry points convert the file name and pass it to
 * load, which may first map dependencies found beside the library and then turns a dlopen failure
 * into a Windows error code. Every failure goes through fail, which records a per-thread code
 * together with the loader's own text. GetLastError returns that code, and FormatMessageW appends
 * the text when asked about the same code. GetProcAddress refuses symbols that dlsym finds only in
 * one of the module's dependencies.
 */
#include "winapi.h"

#include <QFile>
#include <QString>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Per thread, as on Windows, so a thread sees only the failures of its own calls.
thread_local DWORD lastError = ERROR_SUCCESS;
// The loader's own account of the failure that set lastError, for FormatMessageW.
thread_local std::string lastDetail;

// The code and detail are always set together, so lastDetail never describes an older code; an
// empty detail makes FormatMessageW add nothing.
void fail(DWORD code, std::string detail)
{
    lastError = code;
    lastDetail = std::move(detail);
}

std::string dlerrorText()
{
    // dlerror hands out the pending message and clears it, so a second call here returns an empty
    // string.
    const char *text = dlerror();
    return text ? std::string(text) : std::string();
}

// Only separators change, e.g. "libs\\dep.dll" becomes "libs/dep.dll"; drive letters are left as
// they are.
std::string toPosixPath(const char *fileName)
{
    std::string path(fileName);
    for (char &c : path) {
        if (c == '\\')
            c = '/';
    }
    return path;
}

bool readElfIdentity(const std::string &path, ElfW(Ehdr) & header)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A file shorter than an ELF header counts as unreadable.
    const ssize_t got = ::read(fd, &header, sizeof header);
    ::close(fd);
    return got == static_cast<ssize_t>(sizeof header);
}

// A library this process can map has the class, byte order and machine of the process itself.
bool isNativeImage(const std::string &path)
{
    static ElfW(Ehdr) self;
    // Read once per process; if the process's own image cannot be read, every library counts as
    // not native.
    static const bool haveSelf = readElfIdentity("/proc/self/exe", self);
    ElfW(Ehdr) header;
    if (!haveSelf || !readElfIdentity(path, header))
        return false;
    return std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
           header.e_ident[EI_CLASS] == self.e_ident[EI_CLASS] &&
           header.e_ident[EI_DATA] == self.e_ident[EI_DATA] && header.e_machine == self.e_machine &&
           header.e_type == ET_DYN;
}

// dlopen reports every failure alike; Windows callers tell a missing file, a file that is no
// library for this machine and a library whose own imports fail apart by the code.
DWORD classifyLoadFailure(const std::string &path, const std::string &detail)
{
    // A bare name is searched for by dlopen itself, so there is no file here to inspect.
    if (path.find('/') == std::string::npos)
        return ERROR_MOD_NOT_FOUND; // searched for by name, as Windows does for a bare name
    // A library file that is not there is a module not found to Windows's loader, not a
    // missing file: the operator sees the same code on every desk.
    struct stat info;
    // Any stat failure other than EACCES, such as ENOENT, is reported as a module not found.
    if (::stat(path.c_str(), &info) != 0)
        return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_MOD_NOT_FOUND;
    if (S_ISDIR(info.st_mode) || ::access(path.c_str(), R_OK) != 0)
        return ERROR_ACCESS_DENIED;
    if (!isNativeImage(path))
        return ERROR_BAD_EXE_FORMAT;
    // Reached only for a readable, native library file, so the failure lies in its imports.
    if (detail.find("undefined symbol") != std::string::npos)
        return ERROR_PROC_NOT_FOUND; // an imported function is missing, as Windows reports it
    return ERROR_MOD_NOT_FOUND;
}

// The dependency that dlopen named as not found, e.g. "dep.dll: cannot open shared object file".
std::string missingDependency(const std::string &detail)
{
    const std::string marker = ": cannot open shared object file";
    const std::size_t end = detail.find(marker);
    if (end == std::string::npos)
        return std::string();
    // For "libx.so: dep.dll: cannot open shared object file", the ": " before end is the one after
    // "libx.so", so begin lands on "dep.dll"; end == 0 keeps end - 1 from wrapping.
    const std::size_t separator = end == 0 ? std::string::npos : detail.rfind(": ", end - 1);
    const std::size_t begin = separator == std::string::npos ? 0 : separator + 2;
    return detail.substr(begin, end - begin);
}

struct Opened
{
    void *handle = nullptr;
    std::string detail;
};

// dlopen has no per-call search directory, so a dependency found beside the library is mapped
// first by its full path; the loader then matches the library's import by that module's name.
Opened openWithOwnDirectory(const std::string &path, int depth)
{
    Opened result;
    result.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!result.handle)
        result.detail = dlerrorText();

    // Keeps the trailing slash, so directory + dependency is a full path beside the library.
    const std::string directory = path.substr(0, path.rfind('/') + 1);
    std::vector<void *> dependencies;
    // Each retry adds one to depth and each nested call starts at depth + 1, so retries and
    // recursion together stop at 16.
    while (!result.handle && depth < 16) {
        const std::string dependency = missingDependency(result.detail);
        // The search stops when the message names no dependency, names a path, or the named file
        // is not beside the library.
        if (dependency.empty() || dependency.find('/') != std::string::npos ||
            ::access((directory + dependency).c_str(), F_OK) != 0)
            break;
        const Opened loaded = openWithOwnDirectory(directory + dependency, depth + 1);
        if (!loaded.handle) {
            // The dependency's own failure text replaces the library's, so the caller sees the
            // deeper cause.
            result.detail = loaded.detail;
            break;
        }
        dependencies.push_back(loaded.handle);
        result.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!result.handle)
            result.detail = dlerrorText();
        ++depth;
    }
    // Once loaded, the library holds its dependencies itself.
    for (void *dependency : dependencies)
        dlclose(dependency);
    return result;
}

HMODULE load(const std::string &path, DWORD flags)
{
    // Only LOAD_WITH_ALTERED_SEARCH_PATH with a path searches the library's own directory; every
    // other call is a plain dlopen.
    const Opened opened = (flags & LOAD_WITH_ALTERED_SEARCH_PATH) && path.find('/') != std::string::npos
                              ? openWithOwnDirectory(path, 0)
                              : Opened{dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL), std::string()};
    if (opened.handle)
        return static_cast<HMODULE>(opened.handle);
    // A plain dlopen leaves the detail empty, so the message is fetched here.
    const std::string detail = opened.detail.empty() ? dlerrorText() : opened.detail;
    fail(classifyLoadFailure(path, detail), detail);
    return nullptr;
}

// GetProcAddress on Windows sees only the module's own exports, dlsym also its dependencies'.
bool isDefinedIn(void *handle, void *symbol)
{
    struct link_map *moduleMap = nullptr;
    struct link_map *symbolMap = nullptr;
    Dl_info info;
    // dladdr1 with RTLD_DL_LINKMAP yields the link map of the object that holds the address; the
    // symbol counts only if that is the module's own map.
    if (dlinfo(handle, RTLD_DI_LINKMAP, &moduleMap) != 0 ||
        dladdr1(symbol, &info, reinterpret_cast<void **>(&symbolMap), RTLD_DL_LINKMAP) == 0)
        return false;
    return moduleMap == symbolMap;
}

// Unlisted codes give nullptr, which FormatMessageW reports as ERROR_MR_MID_NOT_FOUND.
const char *systemText(DWORD code)
{
    switch (code) {
    case ERROR_SUCCESS:
        return "The operation completed successfully.";
    case ERROR_FILE_NOT_FOUND:
        return "The system cannot find the file specified.";
    case ERROR_ACCESS_DENIED:
        return "Access is denied.";
    case ERROR_INVALID_HANDLE:
        return "The handle is invalid.";
    case ERROR_NOT_ENOUGH_MEMORY:
        return "Not enough memory resources are available to process this command.";
    case ERROR_INVALID_PARAMETER:
        return "The parameter is incorrect.";
    case ERROR_INSUFFICIENT_BUFFER:
        return "The data area passed to a system call is too small.";
    case ERROR_MOD_NOT_FOUND:
        return "The specified module could not be found.";
    case ERROR_PROC_NOT_FOUND:
        return "The specified procedure could not be found.";
    case ERROR_BAD_EXE_FORMAT:
        return "The file is not a valid application image for this platform.";
    case ERROR_MR_MID_NOT_FOUND:
        return "The system cannot find message text for the message number.";
    default:
        return nullptr;
    }
}

} // namespace

HMODULE LoadLibraryA(const char *fileName)
{
    return LoadLibraryExA(fileName, nullptr, 0);
}

HMODULE LoadLibraryExA(const char *fileName, HANDLE file, DWORD flags)
{
    // A file handle, which Windows reserves, is rejected like a null name.
    if (!fileName || file) {
        fail(ERROR_INVALID_PARAMETER, std::string());
        return nullptr;
    }
    return load(toPosixPath(fileName), flags);
}

HMODULE LoadLibraryExW(const wchar_t *fileName, HANDLE file, DWORD flags)
{
    if (!fileName || file) {
        fail(ERROR_INVALID_PARAMETER, std::string());
        return nullptr;
    }
    // The wide name is turned into the local file-name encoding before the separators are
    // converted.
    const QByteArray path = QFile::encodeName(QString::fromWCharArray(fileName));
    return load(toPosixPath(path.constData()), flags);
}

FARPROC GetProcAddress(HMODULE module, const char *procName)
{
    if (!module) {
        fail(ERROR_INVALID_HANDLE, std::string());
        return nullptr;
    }
    // Values up to 0xFFFF are ordinals, not pointers to names, as on Windows.
    if (reinterpret_cast<std::uintptr_t>(procName) <= 0xFFFF) {
        fail(ERROR_PROC_NOT_FOUND, "look-up by ordinal is not supported");
        return nullptr;
    }
    // Clears any stale message, so a null dlsym reports its own failure.
    dlerror();
    void *symbol = dlsym(module, procName);
    if (!symbol) {
        fail(ERROR_PROC_NOT_FOUND, dlerrorText());
        return nullptr;
    }
    if (!isDefinedIn(module, symbol)) {
        fail(ERROR_PROC_NOT_FOUND, std::string(procName) + ": exported only by a dependency of the module");
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module)
{
    if (!module) {
        fail(ERROR_INVALID_HANDLE, std::string());
        return FALSE;
    }
    if (dlclose(module) != 0) {
        fail(ERROR_INVALID_HANDLE, dlerrorText());
        return FALSE;
    }
    return TRUE;
}

DWORD GetLastError()
{
    return lastError;
}

void SetLastError(DWORD code)
{
    // Also clears the detail of the previous failure.
    fail(code, std::string());
}

DWORD FormatMessageW(DWORD flags, const void *, DWORD messageId, DWORD, LPWSTR buffer, DWORD size, va_list *)
{
    // Only system messages are supported; source, language and inserts are ignored.
    if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || !buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const char *text = systemText(messageId);
    if (!text) {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    QString message = QString::fromLatin1(text);
    // The detail belongs only to the current last error, e.g. a failed load's
    // ERROR_BAD_EXE_FORMAT, and is not added to any other code.
    if (messageId == lastError && !lastDetail.empty())
        message += " (" + QString::fromLocal8Bit(lastDetail.c_str()) + ")";
    const std::wstring wide = message.toStdWString();
    const std::size_t length = wide.size();

    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        // With this flag, buffer is really a wchar_t ** receiving a malloc'd copy, which LocalFree
        // releases with free.
        auto *copy = static_cast<wchar_t *>(std::malloc((length + 1) * sizeof(wchar_t)));
        if (!copy) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        std::memcpy(copy, wide.c_str(), (length + 1) * sizeof(wchar_t));
        *reinterpret_cast<wchar_t **>(buffer) = copy;
    } else {
        // size counts wide characters including the terminator: a 20-character message needs at
        // least 21; the return value leaves the terminator out.
        if (size < length + 1) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        std::memcpy(buffer, wide.c_str(), (length + 1) * sizeof(wchar_t));
    }
    return static_cast<DWORD>(length);
}

HLOCAL LocalFree(HLOCAL memory)
{
    std::free(memory);
    return nullptr;
}

// A null text sets EINVAL; the copy is released with free.
char *_strdup(const char *text)
{
    if (!text) {
        errno = EINVAL;
        return nullptr;
    }
    const std::size_t size = std::strlen(text) + 1;
    auto *copy = static_cast<char *>(std::malloc(size));
    if (copy)
        std::memcpy(copy, text, size);
    return copy;
}
