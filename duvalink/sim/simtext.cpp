#include "simtext.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace duvasim {

std::string formatText(const char *pattern, ...)
{
    char text[1024];
    va_list arguments;
    va_start(arguments, pattern);
    std::vsnprintf(text, sizeof(text), pattern, arguments);
    va_end(arguments);
    return text;
}

bool replaceFile(const std::string &path, const std::string &text, FileSync sync)
{
    std::string temporary = path + ".XXXXXX";
    const int handle = mkstemp(&temporary[0]);
    if (handle < 0) {
        return false;
    }
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(handle, text.data() + written, text.size() - written);
        if (count <= 0) {
            break;
        }
        written += static_cast<size_t>(count);
    }
    const bool isWritten = written == text.size() && (sync == FileSync::REGENERABLE || ::fsync(handle) == 0);
    if (::close(handle) != 0 || !isWritten || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace duvasim
