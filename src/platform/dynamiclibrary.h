// A shared library loaded at run time (dlopen), closed when the object goes.
#pragma once

#include <string>

namespace velm {
namespace platform {

class DynamicLibrary {
public:
    static const char *const MSG_NUL_IN_PATH;

    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary &) = delete;
    DynamicLibrary &operator=(const DynamicLibrary &) = delete;

    // Loads the library; false with the loader's text in lastError() on
    // failure. A path holding a NUL is not handed to the loader, which would
    // load the file its first part names.
    bool open(const std::string &path);
    void close();
    bool isOpen() const { return m_handle != nullptr; }

    // The address of an export, or null.
    void *symbol(const char *name) const;

    const std::string &lastError() const { return m_strLastError; }

private:
    void *m_handle = nullptr;
    std::string m_strLastError;
};

}  // namespace platform
}  // namespace velm
