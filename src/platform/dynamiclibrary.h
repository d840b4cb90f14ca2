// A shared library loaded at run time (dlopen), closed when the object goes.
#pragma once

#include <string>

namespace velm {
namespace platform {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary &) = delete;
    DynamicLibrary &operator=(const DynamicLibrary &) = delete;

    // Loads the library; false with the loader's text in lastError() on failure.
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
