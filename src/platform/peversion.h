// Reads the version resource of a Windows executable (PE file) without the
// Windows version API, in the three steps that API takes: find the resource
// and its size, read it, and look up its fixed file information.
#pragma once

#include <vector>

#include "platform/ifilebytes.h"
#include "platform/wintypes.h"

namespace velm {
namespace platform {

// The fixed part of a version resource (VS_FIXEDFILEINFO), 52 bytes.
struct FixedFileInfo {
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

static_assert(sizeof(FixedFileInfo) == 52, "VS_FIXEDFILEINFO is 52 bytes");

constexpr DWORD FIXED_FILE_INFO_SIGNATURE = 0xFEEF04BD;

// The size in bytes of the file's version resource; 0 when the file cannot be
// read, is no PE file, has no version resource or a malformed resource tree.
DWORD getFileVersionInfoSize(IFileBytes &file);

// Reads the file's version resource into data; false when it cannot be read
// whole from inside the file.
bool getFileVersionInfo(IFileBytes &file, std::vector<BYTE> &data);

// The fixed file information at the root of a version resource; false when
// the resource holds none or a damaged one.
bool queryFixedFileInfo(const std::vector<BYTE> &data, FixedFileInfo &info);

}  // namespace platform
}  // namespace velm
