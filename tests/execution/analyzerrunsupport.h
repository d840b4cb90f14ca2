// What the runner's analyzer steps asked of the simulated IDE, read from its
// journal in a compact form: the actions on one document and the option
// texts written below a path.
#pragma once

#include <sstream>
#include <string>

#include "duvalink.h"

namespace velm {
namespace test {

// The document actions on the document named file, one word each, in order
// and separated by blanks ("open", "start", "start1", "resume", "stop",
// "export", "save", "closeDiscard", ...); status queries are left out.
inline std::string documentActions(const std::string &journal, const std::string &file)
{
    static const std::string CALL = "DuvalinkIDE::Document(";
    const std::string name = ", \"" + file + "\",";
    std::istringstream lines(journal);
    std::string line;
    std::string actions;
    while (std::getline(lines, line)) {
        if (line.compare(0, CALL.size(), CALL) != 0 || line.find(name) == std::string::npos) {
            continue;
        }
        const DWORD flags = static_cast<DWORD>(std::stoul(line.substr(CALL.size()), nullptr, 16));
        std::string action;
        switch (flags & DuvalinkIDE::ffActionMask) {
        case DuvalinkIDE::ffSave: action = "save"; break;
        case DuvalinkIDE::ffCloseDiscard: action = "closeDiscard"; break;
        case DuvalinkIDE::ffClose: action = "close"; break;
        case DuvalinkIDE::ffOpen:
        case DuvalinkIDE::ffOpenOrNew:
        case DuvalinkIDE::ffNew: action = "open"; break;
        default: break;
        }
        switch (flags & DuvalinkIDE::daMask) {
        case DuvalinkIDE::daStatus: continue;
        case DuvalinkIDE::daStart: action += action.empty() ? "start" : "+start"; break;
        case DuvalinkIDE::daStart1: action += action.empty() ? "start1" : "+start1"; break;
        case DuvalinkIDE::daResume: action += action.empty() ? "resume" : "+resume"; break;
        case DuvalinkIDE::daStop: action += action.empty() ? "stop" : "+stop"; break;
        case DuvalinkIDE::daExport:
        case DuvalinkIDE::daExportV: action += action.empty() ? "export" : "+export"; break;
        case DuvalinkIDE::daAbort: action += action.empty() ? "abort" : "+abort"; break;
        case DuvalinkIDE::daReset: action += action.empty() ? "reset" : "+reset"; break;
        default: break;
        }
        if (!action.empty()) {
            actions += (actions.empty() ? "" : " ") + action;
        }
    }
    return actions;
}

// The text options written below prefix, one "path = value" line each with
// the path after the prefix, in the order sent.
inline std::string optionWrites(const std::string &journal, const std::string &prefix)
{
    const std::string write = "DuvalinkIDE3::Option(0xF1, \"\", \"" + prefix;
    static const std::string VALUE = "\", {in=\"";
    static const std::string VALUE_END = "\", int=";
    std::istringstream lines(journal);
    std::string line;
    std::string writes;
    while (std::getline(lines, line)) {
        if (line.compare(0, write.size(), write) != 0) {
            continue;
        }
        const size_t value = line.rfind(VALUE);
        const size_t valueEnd = line.rfind(VALUE_END);
        if (value == std::string::npos || valueEnd == std::string::npos || valueEnd < value) {
            continue;
        }
        writes += line.substr(write.size(), value - write.size()) + " = " +
                  line.substr(value + VALUE.size(), valueEnd - value - VALUE.size()) + "\n";
    }
    return writes;
}

}  // namespace test
}  // namespace velm
