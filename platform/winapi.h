// The Windows library-loader calls the drivers are written against. Windows answers them itself;
// elsewhere winapi_posix.cpp answers over dlopen with the same names, error codes and ownership
// rules, so a driver reads the same on every platform.
//
// Notes for callers on this platform:
// - Paths may use "\" or "/"; "\" is taken as a separator.
// - wchar_t is 32 bits here. Pass wide paths as QString::toStdWString().c_str(), which is UTF-16
//   on Windows and UTF-32 here; never reinterpret QString::utf16() as a wchar_t pointer.
// - GetLastError() is per thread. After a failed load or look-up, FormatMessageW for that code
//   appends the loader's own detail (the dlerror text) to the system text. The text carries no
//   trailing line break.
// - LOAD_WITH_ALTERED_SEARCH_PATH: a dependency that the loader cannot find is looked for in the
//   library's own directory and loaded from there, as Windows does under this flag. Without the
//   flag only the library's RPATH and the system's search order apply (the simulators carry
//   RPATH $ORIGIN, so their own dependencies resolve from their directory either way).
#pragma once

#ifdef _WIN32
#include <windows.h>
#else

#include <cstdarg>
#include <cstdint>

#define WINAPI

using DWORD = std::uint32_t;
using BOOL = int;
using HANDLE = void *;
using HLOCAL = void *;
using LPWSTR = wchar_t *;
using HMODULE = struct HostaraModule *;
// void (*)() converts to any function pointer type without a cast-function-type warning.
using FARPROC = void (*)();

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008u

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100u
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200u
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000u
#define LANG_NEUTRAL 0x00u
#define SUBLANG_DEFAULT 0x01u
#define MAKELANGID(primary, sub) ((static_cast<DWORD>(sub) << 10) | static_cast<DWORD>(primary))

#define ERROR_SUCCESS 0u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_INSUFFICIENT_BUFFER 122u
#define ERROR_MOD_NOT_FOUND 126u
#define ERROR_PROC_NOT_FOUND 127u
#define ERROR_BAD_EXE_FORMAT 193u
#define ERROR_MR_MID_NOT_FOUND 317u

HMODULE LoadLibraryA(const char *fileName);
HMODULE LoadLibraryExA(const char *fileName, HANDLE file, DWORD flags);
HMODULE LoadLibraryExW(const wchar_t *fileName, HANDLE file, DWORD flags);
FARPROC GetProcAddress(HMODULE module, const char *procName);
BOOL FreeLibrary(HMODULE module);

DWORD GetLastError();
void SetLastError(DWORD code);

// With FORMAT_MESSAGE_ALLOCATE_BUFFER, buffer is really a wchar_t ** that receives a text to be
// released with LocalFree; otherwise the text is copied into buffer, size wide characters long.
DWORD FormatMessageW(DWORD flags, const void *source, DWORD messageId, DWORD languageId, LPWSTR buffer,
                     DWORD size, va_list *arguments);
HLOCAL LocalFree(HLOCAL memory);

// A copy allocated with malloc, released with free.
char *_strdup(const char *text);

#endif
