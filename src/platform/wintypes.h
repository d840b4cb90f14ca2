// Fixed-width stand-ins for the Windows types the system's interfaces are
// written in. `long` is never used for a 32-bit value: it is 64 bits here.
#pragma once

#include <cstdint>

typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef uint8_t BYTE;
typedef int32_t HRESULT;
typedef int32_t BOOL;
typedef uint32_t ADDRESS_64;   // a 32-bit target address despite its name
typedef uint64_t QWORD;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

// The buffer size Windows uses for a path.
constexpr int MAX_PATH = 260;

// Windows error codes that callers test for; the platform layer reports them
// for the matching POSIX conditions.
constexpr DWORD ERROR_BROKEN_PIPE = 109;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_ENVVAR_NOT_FOUND = 203;
