// The small layer between the system and the operating system: clocks,
// sleeping, environment variables, error texts and path separators, in the
// form the rest of the code expects of a Windows host.
#pragma once

#include <cstdint>
#include <string>

#include "platform/wintypes.h"

namespace velm {
namespace platform {

// Milliseconds of the monotonic clock, truncated to 32 bits like the Windows
// tick counter (wraps after 49.7 days).
DWORD getTickCount();

// Milliseconds of the monotonic clock, not truncated.
uint64_t monotonicMs();

void sleepMs(DWORD milliseconds);

// True when text holds a NUL, which would end it early where the system
// takes it as a C string; such a text is never handed over. The layers above
// refuse it with an exception of the system's family.
bool holdsNul(const std::string &text);

// True and the value when the variable is set (possibly to an empty text).
// A name holding a NUL names no variable.
bool getEnv(const std::string &name, std::string &value);
// The value, or an empty text when the variable is not set.
std::string getEnv(const std::string &name);
// False, and nothing changed, when the system refuses the name or a text
// holds a NUL.
bool setEnv(const std::string &name, const std::string &value);
void unsetEnv(const std::string &name);

// The text of an errno value, as strerror gives it.
std::string errnoText(int errorNumber);

// The system's own text for an error code of the system: an errno value, or
// one of the Windows codes this layer reports for a POSIX condition (then
// the condition's text). False when the system has no text for the code.
bool systemErrorText(DWORD code, std::string &text);

// The text of the last failed call: errno's text, captured by the caller
// right after the failure.
std::string lastErrorText();

inline bool isPathSeparator(char c) { return c == '/' || c == '\\'; }

// The position of the last '/' or '\', or std::string::npos.
size_t lastSeparator(const std::string &path);

// The path with every '\' turned into '/', as it must be when a file is opened.
std::string toNativePath(const std::string &path);

// Absolute: starts with a separator, with a drive letter and a separator
// ("C:\"), or with two separators.
bool isAbsolutePath(const std::string &path);

// The native path of a file named name as the file system finds it while
// folder is current, without making it current (the current folder is the
// whole process's): a name that starts with a separator is kept, any other
// (a drive letter's too, which is no root here) is joined to folder.
std::string pathInFolder(const std::string &folder, const std::string &name);

// The folder Windows keeps its own files in; here the closest stand-in.
std::string windowsFolder();

}  // namespace platform
}  // namespace velm
