// The IDE's TULV script service: each call runs one function of the service,
// named by its number, with up to four strings and six integers, and keeps
// the text the IDE answers as the last output.
#pragma once

#include <string>

#include "core/wrapperbase.h"

namespace velm {

class CTULVScript : public WrapperBase {
public:
    // The longest string a request field holds, without its terminator.
    static constexpr size_t MAX_STRING_LENGTH = 255;

    explicit CTULVScript(ConnectionMgrSPtr connectionMgr);

    // The function's result. A warning or failure message of the IDE is
    // not thrown: it becomes the last output text, with the call's own
    // text after " / ". Strings longer than MAX_STRING_LENGTH are refused
    // before the call (IllegalArgumentException).
    int service(int functionId, const std::string &param1, const std::string &param2, const std::string &param3,
                const std::string &param4, int val1, int val2, int val3, int val4, int val5, int val6);

    std::string getLastOutputText() const { return m_strLastOutputText; }

private:
    std::string m_strLastOutputText;
};

}  // namespace velm
