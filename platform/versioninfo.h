// The Windows version-resource queries, answered here from the version compiled into the
// executable (versionresource.cpp). An executable built without it has no version resource.
#pragma once

#include "winapi.h"

#ifndef _WIN32

#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813u
#define VS_FFI_SIGNATURE 0xFEEF04BDu
#define HIWORD(value) (static_cast<DWORD>(value) >> 16 & 0xFFFFu)
#define LOWORD(value) (static_cast<DWORD>(value) & 0xFFFFu)

struct VS_FIXEDFILEINFO
{
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};

// Only the running executable carries a resource; any other file answers as one without.
DWORD GetFileVersionInfoSizeW(const wchar_t *fileName, DWORD *handle);
BOOL GetFileVersionInfoW(const wchar_t *fileName, DWORD handle, DWORD length, void *data);
// The root block "\\" yields the VS_FIXEDFILEINFO.
BOOL VerQueryValueW(const void *block, const wchar_t *subBlock, void **buffer, unsigned *length);

#endif
