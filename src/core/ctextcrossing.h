// The one way a text becomes the NUL-terminated C string that the connection
// library or the operating system takes. A NUL inside the text would end it
// there, and the call would act on a shorter name ("a.txt\0.bak" on a.txt)
// and report success; such a text is refused here instead, before anything
// is handed over.
#pragma once

#include <string>

namespace velm {

class CTextCrossing {
public:
    static const char *const MSG_NUL_IN_TEXT;
    static const char *const MSG_NUL_IN_PATH;

    // text.c_str(); a text that holds a NUL throws IllegalArgumentException
    // (message) from the caller's site instead, with the data items
    // "function" (the caller), "parameter" and "text" (NULs written "\0").
    // Used through VELM_C_STRING and VELM_C_PATH.
    static const char *cString(const std::string &text, const char *message, const char *parameter, const char *file,
                               int line, const char *prettyFunction);

    // The text with every NUL written as "\0", so that a message shows all
    // of it.
    static std::string visible(const std::string &text);
};

}  // namespace velm

// A text for the connection library or a system call, named as the caller
// names the parameter.
#define VELM_C_STRING(text, parameter)                                                                              \
    ::velm::CTextCrossing::cString((text), ::velm::CTextCrossing::MSG_NUL_IN_TEXT, (parameter), __FILE__, __LINE__, \
                                   __PRETTY_FUNCTION__)
// The same for a path.
#define VELM_C_PATH(path, parameter)                                                                                \
    ::velm::CTextCrossing::cString((path), ::velm::CTextCrossing::MSG_NUL_IN_PATH, (parameter), __FILE__, __LINE__, \
                                   __PRETTY_FUNCTION__)
