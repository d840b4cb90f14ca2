#include "core/ctextcrossing.h"

#include <cstring>

#include "core/iexception.h"

namespace velm {

const char *const CTextCrossing::MSG_NUL_IN_TEXT =
    "A text passed to the connection library or the system must not hold a NUL character!";
// As the binding says it for a path parameter.
const char *const CTextCrossing::MSG_NUL_IN_PATH = "A path must not hold a NUL character!";

const char *CTextCrossing::cString(const std::string &text, const char *message, const char *parameter,
                                   const char *file, int line, const char *prettyFunction)
{
    if (std::memchr(text.data(), '\0', text.size()) == nullptr) {
        return text.c_str();
    }
    // The caller's name is made only here: the check runs at every call.
    const char *method = qualifiedMethodName(prettyFunction);
    throw IllegalArgumentException(message, file, line, method)
        .addData("function", method)
        .addData("parameter", parameter)
        .addData("text", visible(text));
}

std::string CTextCrossing::visible(const std::string &text)
{
    std::string result;
    result.reserve(text.size() + 2);
    for (char c : text) {
        if (c == '\0') {
            result += "\\0";
        } else {
            result += c;
        }
    }
    return result;
}

}  // namespace velm
