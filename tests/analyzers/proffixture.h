// What the profiler controller tests share: the coverage tests' document
// fixture, and the option calls the controllers sent, read from the
// simulator's journal in a compact form that shows each value's form.
#pragma once

#include <string>

#include "covfixture.h"

namespace velm {
namespace test {

class ProfilerTest : public CoverageTest {
protected:
    // The option writes and list changes sent since the journal was last
    // read, one line each in the order sent: "path = text" for a text or
    // bool, "path = #number" for a number, "add list" and "remove list[i]"
    // (i -1 empties the list). Reads are left out.
    std::string optionCalls()
    {
        static const std::string OPTION = "DuvalinkIDE3::Option(";
        static const std::string PATH = ", \"\", \"";
        static const std::string TEXT_VALUE = "\", {in=\"";
        static const std::string NULL_VALUE = "\", {in=NULL";
        static const std::string NUMBER = ", int=";
        const std::string lines = sent("DuvalinkIDE3::Option");
        std::string calls;
        size_t start = 0;
        while (start < lines.size()) {
            const size_t end = lines.find('\n', start);
            const std::string line = lines.substr(start, end == std::string::npos ? std::string::npos : end - start);
            start = end == std::string::npos ? lines.size() : end + 1;
            if (line.compare(0, OPTION.size(), OPTION) != 0) {
                continue;
            }
            const std::string flags = line.substr(OPTION.size(), line.find(',') - OPTION.size());
            const size_t path = line.find(PATH) + PATH.size();
            const bool hasText = line.rfind(TEXT_VALUE) != std::string::npos;
            const size_t pathEnd = hasText ? line.rfind(TEXT_VALUE) : line.rfind(NULL_VALUE);
            const std::string url = line.substr(path, pathEnd - path);
            const size_t numberStart = line.rfind(NUMBER) + NUMBER.size();
            const std::string number = line.substr(numberStart, line.find(',', numberStart) - numberStart);
            if (flags == "0xF1") {
                const size_t value = pathEnd + TEXT_VALUE.size();
                calls += url + " = " + line.substr(value, line.rfind(NUMBER) - 1 - value) + "\n";
            } else if (flags == "0xF2") {
                calls += url + " = #" + number + "\n";
            } else if (flags == "0x10000F0") {
                calls += "add " + url + "\n";
            } else if (flags == "0x20000F0") {
                calls += "remove " + url + "[" + std::to_string(static_cast<int>(std::stoul(number))) + "]\n";
            }
        }
        return calls;
    }
};

}  // namespace test
}  // namespace velm
