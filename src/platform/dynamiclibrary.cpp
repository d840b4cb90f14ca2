/*
 * Holds at most one dlopen handle: open drops the old library before it tries the new path, so
 * after a failed open nothing is loaded.
 */
#include "platform/dynamiclibrary.h"

#include <dlfcn.h>

#include "platform/platform.h"

namespace velm {
namespace platform {

DynamicLibrary::~DynamicLibrary()
{
    close();
}

const char *const DynamicLibrary::MSG_NUL_IN_PATH = "A path must not hold a NUL character!";

bool DynamicLibrary::open(const std::string &path)
{
    close();
    if (holdsNul(path)) {
        m_strLastError = MSG_NUL_IN_PATH;
        return false;
    }
    // RTLD_LOCAL keeps two loads of the same file name from sharing symbols.
    m_handle = dlopen(toNativePath(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_handle == nullptr) {
        // Reading dlerror also clears it, so it is called once and its text copied.
        const char *text = dlerror();
        m_strLastError = text != nullptr ? text : "unknown error";
        return false;
    }
    m_strLastError.clear();
    return true;
}

void DynamicLibrary::close()
{
    if (m_handle != nullptr) {
        dlclose(m_handle);
        m_handle = nullptr;
    }
}

void *DynamicLibrary::symbol(const char *name) const
{
    // glibc's dlsym takes a null handle as RTLD_DEFAULT and would search the whole process.
    return m_handle != nullptr ? dlsym(m_handle, name) : nullptr;
}

}  // namespace platform
}  // namespace velm
