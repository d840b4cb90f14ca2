// A recording as tests name the calls refused in it: the comment that gives
// a refusal cut to the refusal's description, without the throw site and the
// data lines of the message, which tests check elsewhere.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace velm {
namespace testsupport {

const char REFUSED_NOTE[] = "Refused when recorded: ";
// The start of that comment in a Python recording.
inline const std::string REFUSED_NOTE_LINE = std::string("# ") + REFUSED_NOTE;

// The lines of a Python recording ("# " comments) or of a Java one ("// ").
inline std::vector<std::string> withRefusalDescriptions(const std::vector<std::string> &lines,
                                                        const std::string &commentPrefix = "# ")
{
    std::vector<std::string> result;
    bool isInNote = false;
    for (const std::string &line : lines) {
        const size_t code = line.find_first_not_of(' ');
        const std::string text = code == std::string::npos ? std::string() : line.substr(code);
        if (text.compare(0, commentPrefix.size() + sizeof(REFUSED_NOTE) - 1, commentPrefix + REFUSED_NOTE) == 0) {
            const size_t site = line.rfind("  [");
            result.push_back(site != std::string::npos && line.back() == ']' ? line.substr(0, site) : line);
            isInNote = true;
        } else if (isInNote && text.compare(0, commentPrefix.size() + 2, commentPrefix + "  ") == 0) {
            continue;
        } else {
            isInNote = false;
            result.push_back(line);
        }
    }
    return result;
}

// The same for a whole text of lines, each ended by a line break.
inline std::string withRefusalDescriptions(const std::string &text, const std::string &commentPrefix = "# ")
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    std::string result;
    for (const std::string &kept : withRefusalDescriptions(lines, commentPrefix)) {
        result += kept + "\n";
    }
    return result;
}

}  // namespace testsupport
}  // namespace velm
