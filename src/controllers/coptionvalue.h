// The holder of one option request: the record that DuvalinkIDE3::Option
// exchanges with the IDE, the input text it points at and the output
// buffer the IDE writes into.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "duvalink.h"
#include "platform/wintypes.h"

namespace velm {

class COptionValue {
public:
    // The output buffer every holder starts with.
    static constexpr DWORD INITIAL_BUFFER_SIZE = 512;

    COptionValue();
    explicit COptionValue(const std::string &value);
    explicit COptionValue(DWORD value);
    explicit COptionValue(double value);
    // Copies point at their own text and buffer.
    COptionValue(const COptionValue &other);
    COptionValue &operator=(const COptionValue &other);
    ~COptionValue();

    void initOutBuffer();
    // The output buffer becomes size bytes (at least 1), starting with a 0.
    void allocOutputBuffer(DWORD size);
    char *getOutputBuffer();
    SOptionValue &getOptionValue() { return m_optionValue; }
    const SOptionValue &getOptionValue() const { return m_optionValue; }
    void setSeparators(char pathSep = 0, char valueSep = 0, char optionSep = 0);

private:
    struct FreeBuffer {
        void operator()(char *buffer) const noexcept { std::free(buffer); }
    };
    using Buffer = std::unique_ptr<char[], FreeBuffer>;

    // Zeroed memory the system hands out untouched: a large buffer costs
    // only the pages the IDE writes, whatever size a caller asks for.
    static Buffer zeroedBuffer(size_t size);
    void clearRecord();
    void pointAtStorage();

    SOptionValue m_optionValue;
    std::string m_strValue;
    bool m_hasValueText;
    Buffer m_outputBuffer;
    DWORD m_outputSize = 0;
};

}  // namespace velm
