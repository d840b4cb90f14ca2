// Reads and changes the options of the IDE's build manager, by scope (a
// build target or a source file of the project) and option name. Scripts get
// it from CProjectController::options.
#pragma once

#include <memory>
#include <string>

#include "core/wrapperbase.h"
#include "platform/wintypes.h"

namespace velm {

class CBuildOptions : public WrapperBase {
public:
    // The IDE's buffer for a value read by get.
    static constexpr DWORD VALUE_BUFFER_SIZE = 4100;
    // Entry indexes fit into the low 16 bits of the option flags.
    static constexpr DWORD MAX_INDEX = 0xFFFF;

    static const char *const MSG_INDEX_OUT_OF_BOUNDS;
    static const char *const MSG_INDEX_OUT_OF_RANGE;
    static const char *const TXT_BAD_ID;
    static const char *const TXT_FILE_NOT_FOUND;
    static const char *const TXT_NOT_AVAILABLE;
    static const char *const TXT_ERROR;
    static const char *const TXT_FAILED;

    explicit CBuildOptions(ConnectionMgrSPtr connectionMgr);
    ~CBuildOptions() override;

    // The option's value (a list's entries joined by the IDE).
    std::string get(const std::string &scope, const std::string &option);
    // Entry index of a list option; past the end IllegalStateException, an
    // index above MAX_INDEX IndexOutOfBoundsException.
    std::string get(DWORD index, const std::string &scope, const std::string &option);
    void set(const std::string &scope, const std::string &option, const std::string &value);
    void add(const std::string &scope, const std::string &option, const std::string &value);
    void move(const std::string &scope, const std::string &option, const std::string &value);
    void remove(const std::string &scope, const std::string &option);

    // IOException for a failed request of method: a text chosen by the code,
    // then the code's text.
    [[noreturn]] void throwException(const std::string &method, HRESULT result) const;

private:
    // Sends value with its terminator; a failure throws for method.
    void change(DWORD flags, const std::string &scope, const std::string &option, const std::string &value,
                const char *method);
};

}  // namespace velm
