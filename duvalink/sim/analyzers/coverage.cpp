/*
 * Turns the execution counts of the simulated CPU's instructions into coverage recordings and
 * writes those as reports. takeCounts drains the CPU's counters into the recordings; coverageLines
 * and readCoverageLine carry a recording to and from the lines of a saved document, and
 * mergeCoverage adds a saved recording to another. For a report, coverageExport copies the
 * document's options into a Settings, lets a Builder make a tree of statistics from images down to
 * lines, and passes the tree to the writer of the chosen format. A recording is tied to its
 * program by programIdentity, so counts are not laid over other code. Sources are read while a
 * writer runs, so an interrupt is known only after the text is made.
 */
#include "analyzers/coverage.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <functional>
#include <set>
#include <sstream>

#include "analyzers/documents.h"
#include "analyzers/exporttext.h"
#include "download.h"
#include "files/filereader.h"
#include "interrupt.h"
#include "target/cpu.h"
#include "target/disassembler.h"
#include "target/program.h"

namespace duvasim {

namespace {

using target::Function;
using target::Instruction;
using target::Program;

// coverageLines writes these keys and readCoverageLine matches them, so a changed key makes
// documents saved earlier lose their recording.
const char KEY_PROGRAM[] = "Program";
const char KEY_COUNT[] = "Count";

// The names are compared exactly, case included. coverageExport tests for the first four and
// treats what remains as GCOV, so a name added here also needs a branch there.
const char *const FORMATS[] = {"HTML", "Text", "XML", "CSV", "GCOV"};

// ---- options ---------------------------------------------------------------

const OptionNode *optionAt(const OptionNode &root, const std::string &path)
{
    // Follows a dotted path one level at a time and becomes null at the first level that is
    // missing. An empty path gives the root itself.
    const OptionNode *node = &root;
    std::stringstream levels(path);
    std::string level;
    while (node != nullptr && std::getline(levels, level, '.')) {
        const size_t bracket = level.find('[');
        // Without a bracket the position is npos and the whole level is the name. "Include[2]"
        // looks up the child "Include" and then takes its third item.
        node = node->child(level.substr(0, bracket));
        if (node != nullptr && bracket != std::string::npos) {
            // The number ends at the closing bracket. An index at or past the end of the list, or
            // a bracket on a node that is no list, gives null rather than a neighbour.
            const unsigned long index = std::strtoul(level.c_str() + bracket + 1, nullptr, 10);
            node = node->m_kind == OptionNode::LIST && index < node->m_children.size() ? &node->m_children[index]
                                                                                       : nullptr;
        }
    }
    return node;
}

std::string optionText(const OptionNode &root, const std::string &path)
{
    // A missing option and one that is a list or a group both give the empty text, so callers can
    // not tell them from an option that is set to nothing.
    const OptionNode *node = optionAt(root, path);
    return node != nullptr && node->m_kind == OptionNode::VALUE ? node->m_strValue : std::string();
}

bool optionBool(const OptionNode &root, const std::string &path)
{
    // Any text other than "1" counts as off, and so does a missing option.
    return optionText(root, path) == "1";
}

// One entry of the trigger's Coverage.Include list. The type decides how the name is read: a
// function, module, folder or image of the program, or for "Range" a pair of addresses.
struct Area {
    std::string m_strName;
    std::string m_strType;
};

// A snapshot of the options, so that the builder and the writers need not look up paths again. The
// initial values do not act as option defaults: settingsOf overwrites most of them, and
// m_isModules and m_isFunctions become false when their option is missing.
struct Settings {
    std::string m_strFormat;
    std::string m_strDocument;
    bool m_isModules = true;
    bool m_isModuleLines = false;
    bool m_isSources = false;
    bool m_isFunctions = true;
    bool m_isFunctionLines = false;
    bool m_isFunctionAsm = false;
    bool m_isAsm = false;
    bool m_isRanges = false;
    bool m_isAssembly = false;
    bool m_isRemoveUnreachable = false;
    std::vector<std::string> m_moduleFilters;
    std::vector<std::string> m_functionFilters;
    std::string m_strScope;
    std::vector<Area> m_areas;
    std::string m_strTestId;
    std::string m_strSoftware;
    std::string m_strHardware;
    std::string m_strDescription;
    std::string m_strComments;
};

Settings settingsOf(const Document &document)
{
    const OptionNode &options = document.m_options;
    const std::string P = "Coverage.Export.";
    Settings settings;
    settings.m_strFormat = optionText(options, P + "Format");
    // Without a '/' find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
    // name. "/work/run.cov" gives "run.cov".
    settings.m_strDocument = document.m_strPath.substr(document.m_strPath.find_last_of('/') + 1);
    settings.m_isModules = optionBool(options, P + "IncludeModules");
    settings.m_isModuleLines = optionBool(options, P + "IncludeModuleLines");
    settings.m_isSources = optionBool(options, P + "IncludeSources");
    settings.m_isFunctions = optionBool(options, P + "IncludeFunctions");
    settings.m_isFunctionLines = optionBool(options, P + "IncludeFunctionLines");
    settings.m_isFunctionAsm = optionBool(options, P + "IncludeFunctionAsm");
    settings.m_isAsm = optionBool(options, P + "IncludeAsm");
    settings.m_isRanges = optionBool(options, P + "IncludeRange");
    settings.m_moduleFilters = namePatterns(optionText(options, P + "FilterModules"));
    settings.m_functionFilters = namePatterns(optionText(options, P + "FilterFunctions"));
    settings.m_isRemoveUnreachable = optionBool(options, "Options.Coverage.RemoveNonReachableCode");
    settings.m_strTestId = optionText(options, "Info.TestID");
    settings.m_strSoftware = optionText(options, "Info.Software");
    settings.m_strHardware = optionText(options, "Info.Hardware");
    settings.m_strDescription = optionText(options, "Info.Description");
    settings.m_strComments = optionText(options, "Info.Comments");
    // Scope, assembly and areas belong to the active trigger. Without one the scope stays empty,
    // which inScope takes as the whole program, and no assembly is written.
    if (const OptionNode *trigger = activeTrigger(options)) {
        settings.m_strScope = optionText(*trigger, "Coverage.Scope");
        settings.m_isAssembly = optionBool(*trigger, "Coverage.Assembly");
        if (const OptionNode *include = optionAt(*trigger, "Coverage.Include")) {
            for (const OptionNode &item : include->m_children) {
                settings.m_areas.push_back({optionText(item, "Name"), optionText(item, "Type")});
            }
        }
    }
    return settings;
}

// ---- statistics --------------------------------------------------------------

struct Counters {
    uint64_t m_llLines = 0;
    uint64_t m_llLinesExecuted = 0;
    // Bytes are counted in whole instructions, so this is m_llItems times the instruction size.
    uint64_t m_llBytes = 0;
    uint64_t m_llBytesExecuted = 0;
    uint64_t m_llConditions = 0;
    // The next three are disjoint: a branch that went both ways counts in m_llConditionsBoth
    // alone. Of 5 conditions with 1 true, 1 false and 2 both, the remaining 1 never ran.
    uint64_t m_llConditionsTrue = 0;
    uint64_t m_llConditionsFalse = 0;
    uint64_t m_llConditionsBoth = 0;
    // countersOf leaves this at 0 and the callers fill it in, because its meaning changes with the
    // level: a function's entry count, the highest count on a line, the first instruction's count
    // of a range, and the sum of the parts above those.
    uint64_t m_llExecutionCount = 0;
    uint64_t m_llItems = 0;
    uint64_t m_llCalls = 0;
    uint64_t m_llCallsExecuted = 0;
};

// One source line of a module, with its instructions.
struct SourceLine {
    uint32_t m_dwLine = 0;
    std::vector<uint32_t> m_addresses;
};

// A node of the report tree. It keeps its instruction addresses and not just its counters, because
// a parent is counted anew from the addresses of its parts: adding up line counts would count a
// line twice when two functions share it.
struct Stat {
    // The values index ELEMENTS here and KIND_NAMES further down, so a kind must be added at the
    // same place in all three.
    enum EKind { IMAGES, IMAGE, FOLDER, MODULE, FUNCTION, LINE, RANGES, RANGE };
    static constexpr const char *ELEMENTS[] = {"images", "image", "folder", "module", "fn", "ln", "ranges", "r"};

    EKind m_eKind = IMAGES;
    std::string m_strName;
    std::string m_strId;
    std::string m_strAbsPath;
    std::string m_strRelPath;
    std::string m_strText;
    uint32_t m_dwLine = 0;
    Counters m_counters;
    std::vector<uint32_t> m_addresses;
    std::vector<SourceLine> m_sourceLines;  // a module's src block, a line's own row
    // Decides whether the XML gets a src block. It is separate from the list because a module
    // without any line still gets an empty block.
    bool m_hasSourceLines = false;
    // Decides whether the XML lists m_addresses as disassembly below the counters.
    bool m_hasAsm = false;
    std::vector<Stat> m_children;
};

// Computes the statistics and answers the writers' questions about single addresses and source
// lines. It keeps references to the program, the recording and the settings, so these must outlive
// it; only the workspace is copied.
class Builder {
public:
    Builder(const Program &program, const CoverageRecording &recording, const Settings &settings,
            const std::string &workspace)
        : m_program(program), m_recording(recording), m_settings(settings), m_strWorkspace(workspace)
    {
    }

    // Fails, with error set, only for a range area that is badly written. The root must be a fresh
    // Stat, since the images are appended to it.
    bool build(Stat &root, std::string &error);

    // What ran at an address.
    SlotCount countAt(uint32_t address) const
    {
        // takeCounts stores no slot for an instruction without counts, so an absent address is the
        // normal sign of code that did not run.
        const auto found = m_recording.m_slots.find(address);
        return found != m_recording.m_slots.end() ? found->second : SlotCount();
    }
    Instruction instructionAt(uint32_t address) const
    {
        // The address must lie within the program's code, because the offset is used unchecked.
        // Callers take addresses from a function's bounds or from ranges cut to the code.
        const uint32_t offset = address - m_program.m_layout.m_dwCodeBase;
        return target::decode(&m_program.m_code[offset]);
    }
    bool isConditional(uint32_t address) const
    {
        // These two operations are what the report calls conditions; the true and false counts are
        // looked at for no other instruction.
        const uint8_t op = instructionAt(address).m_byOp;
        return op == target::opBZ || op == target::opBNZ;
    }
    bool isCall(uint32_t address) const
    {
        const uint8_t op = instructionAt(address).m_byOp;
        return op == target::opCALL || op == target::opCALLR;
    }
    // The source line that holds an address: its module and line, 0 for none.
    std::pair<uint32_t, uint32_t> lineOf(uint32_t address) const
    {
        const target::LineEntry *row = m_program.lineAt(address);
        return row != nullptr ? std::make_pair(row->m_dwModule, row->m_dwLine) : std::make_pair(0u, 0u);
    }
    std::string marker(const std::vector<uint32_t> &addresses) const;
    std::string instructionMarker(uint32_t address) const;
    std::string sourceText(uint32_t module, uint32_t line) const;
    uint32_t sourceLineCount(uint32_t module) const;
    // Whether Ctrl-C ended the read of a source: the export is then not written.
    bool isInterrupted() const { return m_isInterrupted; }
    const Settings &settings() const { return m_settings; }
    const Program &program() const { return m_program; }

private:
    bool inScope(const Function &function) const;
    std::vector<uint32_t> codeOf(const Function &function) const;
    Counters countersOf(const std::vector<uint32_t> &addresses) const;
    void fillLines(Stat &stat, uint32_t module) const;
    std::string qualifiedName(const Function &function) const;
    bool addRanges(Stat &image, std::string &error) const;

    const Program &m_program;
    const CoverageRecording &m_recording;
    const Settings &m_settings;
    std::string m_strWorkspace;
    // The split lines of each source asked for so far. It is mutable because const queries fill it
    // on demand, and a source that could not be read stays here as an empty list, so it is not
    // tried again.
    mutable std::map<uint32_t, std::vector<std::string>> m_sources;
    // Once set it stays set, so an interrupt during one source is not hidden by the next one that
    // reads well.
    mutable bool m_isInterrupted = false;
};

std::string hexAddress(uint32_t address)
{
    // Eight digits with leading zeros, so 256 gives "0x00000100"; with the terminator that takes
    // 11 of the 16 characters.
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", address);
    return text;
}

std::string Builder::instructionMarker(uint32_t address) const
{
    const SlotCount count = countAt(address);
    // The first character tells the class: "0" for a plain instruction, followed by e (ran) or n
    // (did not), and "1" for a conditional branch.
    if (!isConditional(address)) {
        return count.m_llCount != 0 ? "0e" : "0n";
    }
    if (count.m_llTrue != 0 && count.m_llFalse != 0) {
        return "1b";
    }
    // Here at most one direction was taken: a branch with 3 true and 0 false gives "1t", the
    // reverse "1nt", and one that never ran "1n".
    return count.m_llTrue != 0 ? "1t" : count.m_llFalse != 0 ? "1nt" : "1n";
}

std::string Builder::marker(const std::vector<uint32_t> &addresses) const
{
    // A set, so that equal results of several branches count once. Two branches that are both "1t"
    // leave one entry and the line is "1t"; one "1t" and one "1b" leave two entries and the line
    // is mixed, "1m".
    std::set<std::string> conditions;
    size_t executed = 0;
    for (uint32_t address : addresses) {
        executed += countAt(address).m_llCount != 0 ? 1 : 0;
        if (isConditional(address)) {
            conditions.insert(instructionMarker(address));
        }
    }
    if (conditions.size() > 1) {
        return "1m";
    }
    // A line with a branch shows the branch's result and ignores how many of its plain
    // instructions ran.
    if (conditions.size() == 1) {
        return *conditions.begin();
    }
    // This test must come before the comparison below: with no addresses, 0 executed equals 0 in
    // total and would read as fully executed.
    if (addresses.empty()) {
        return "e";
    }
    // With 4 instructions, 4 executed give "0e", 0 give "0n" and anything between gives "0m".
    return executed == addresses.size() ? "0e" : executed == 0 ? "0n" : "0m";
}

bool namesModule(const Area &area, const target::Module &module)
{
    // A module area may give the bare name or the full path. The bare name matches every module
    // that bears it, in whatever folder.
    if (area.m_strType == "Module") {
        return area.m_strName == module.m_strName || area.m_strName == module.fullPath();
    }
    // The last character of the module's path is dropped so that a folder area matches with or
    // without its final separator: both "/work/src" and "/work/src/" name the folder of a module
    // whose path is "/work/src/".
    std::string folder = module.m_strPath;
    if (!folder.empty()) {
        folder.pop_back();
    }
    return area.m_strType == "Folder" && (area.m_strName == folder || area.m_strName == module.m_strPath);
}

bool namesImage(const Area &area, const target::Partition &partition)
{
    return area.m_strType == "Image" &&
           (area.m_strName == partition.m_strName || area.m_strName == partition.m_strPath + partition.m_strName);
}

// A function belongs to an area that names it, its module, its module's folder or its image. A
// "Range" area matches none of these, so ranges bring no function into a custom scope.
bool includes(const Program &program, const Area &area, const Function &function)
{
    const target::Module &module = program.m_modules[function.m_dwModule];
    return (area.m_strType == "Function" &&
            namesSymbol(program, area.m_strName, function.m_strName, function.m_dwModule)) ||
           namesModule(area, module) || namesImage(area, program.m_partitions[module.m_dwPartition]);
}

// Whether an area of a custom scope names something of the program; ranges
// are numbers, checked when they are exported.
bool namesSomething(const Program &program, const Area &area)
{
    // Goes through includes so that the check and the later selection use the same rule for names.
    // The other two area kinds do the same with their own test.
    if (area.m_strType == "Function") {
        return std::any_of(program.m_functions.begin(), program.m_functions.end(),
                           [&](const Function &function) { return includes(program, area, function); });
    }
    if (area.m_strType == "Module" || area.m_strType == "Folder") {
        return std::any_of(program.m_modules.begin(), program.m_modules.end(),
                           [&](const target::Module &module) { return namesModule(area, module); });
    }
    if (area.m_strType == "Image") {
        return std::any_of(program.m_partitions.begin(), program.m_partitions.end(),
                           [&](const target::Partition &partition) { return namesImage(area, partition); });
    }
    return true;
}

bool Builder::inScope(const Function &function) const
{
    // Any scope but "Custom" takes every function. A custom scope without areas takes none, since
    // any_of over an empty list is false.
    if (m_settings.m_strScope != "Custom") {
        return true;
    }
    return std::any_of(m_settings.m_areas.begin(), m_settings.m_areas.end(),
                       [&](const Area &area) { return includes(m_program, area, function); });
}

// The function's instructions in address order; without those that no path
// from its entry reaches when unreachable code is removed.
std::vector<uint32_t> Builder::codeOf(const Function &function) const
{
    std::vector<uint32_t> code;
    const uint32_t size = target::INSTRUCTION_SIZE;
    if (!m_settings.m_isRemoveUnreachable) {
        // m_dwHigh is the first address after the function.
        for (uint32_t address = function.m_dwLow; address < function.m_dwHigh; address += size) {
            code.push_back(address);
        }
        return code;
    }
    // One flag for each instruction of the function, indexed by its distance from the entry in
    // instructions: the third instruction has index 2.
    std::vector<bool> isReached((function.m_dwHigh - function.m_dwLow) / size, false);
    // Addresses still to be followed, starting at the entry. Each may be pushed several times, but
    // the flags let it through once, which ends the walk on loops.
    std::vector<uint32_t> pending = {function.m_dwLow};
    while (!pending.empty()) {
        const uint32_t address = pending.back();
        pending.pop_back();
        // The bounds must be tested before the flag is read, as a jump may leave the function and
        // the last instruction may push the address after it. It also covers a function without
        // instructions, where the list of flags is empty.
        if (address < function.m_dwLow || address >= function.m_dwHigh || isReached[(address - function.m_dwLow) / size]) {
            continue;
        }
        isReached[(address - function.m_dwLow) / size] = true;
        const Instruction instruction = instructionAt(address);
        const target::DisassembledInstruction flow = target::disassemble(instruction, nullptr);
        // Nothing runs after a halt, so no successor is pushed.
        if (instruction.m_byOp == target::opHALT) {
            continue;
        }
        // The next instruction is reached after a plain instruction, after a call, which returns
        // to it, and after a conditional branch that is not taken. An unconditional jump does not
        // push it.
        if (!flow.m_isBranch || flow.m_isCall || flow.m_isConditional) {
            pending.push_back(address + size);
        }
        // The target of a call is the callee's code and is not followed. An indirect branch does
        // not tell its target, so it adds no path.
        if (flow.m_isBranch && !flow.m_isCall && !flow.m_isIndirect) {
            pending.push_back(flow.m_dwBranchTarget);
        }
    }
    // The walk visits addresses in the order of a stack; reading the flags from the start gives
    // them back in address order.
    for (size_t i = 0; i < isReached.size(); ++i) {
        if (isReached[i]) {
            code.push_back(function.m_dwLow + static_cast<uint32_t>(i) * size);
        }
    }
    return code;
}

Counters Builder::countersOf(const std::vector<uint32_t> &addresses) const
{
    Counters counters;
    std::set<std::pair<uint32_t, uint32_t>> lines;
    std::set<std::pair<uint32_t, uint32_t>> executedLines;
    for (uint32_t address : addresses) {
        const SlotCount count = countAt(address);
        const bool isExecuted = count.m_llCount != 0;
        const std::pair<uint32_t, uint32_t> line = lineOf(address);
        // Code without a source line still counts in items, bytes, conditions and calls, but not
        // in the lines.
        if (line.second != 0) {
            lines.insert(line);
            // One executed instruction is enough to make its line executed.
            if (isExecuted) {
                executedLines.insert(line);
            }
        }
        ++counters.m_llItems;
        counters.m_llBytes += target::INSTRUCTION_SIZE;
        counters.m_llBytesExecuted += isExecuted ? target::INSTRUCTION_SIZE : 0;
        if (isConditional(address)) {
            ++counters.m_llConditions;
            if (count.m_llTrue != 0 && count.m_llFalse != 0) {
                ++counters.m_llConditionsBoth;
            } else if (count.m_llTrue != 0) {
                ++counters.m_llConditionsTrue;
            } else if (count.m_llFalse != 0) {
                ++counters.m_llConditionsFalse;
            }
        }
        if (isCall(address)) {
            ++counters.m_llCalls;
            counters.m_llCallsExecuted += isExecuted ? 1 : 0;
        }
    }
    counters.m_llLines = lines.size();
    counters.m_llLinesExecuted = executedLines.size();
    return counters;
}

uint32_t Builder::sourceLineCount(uint32_t module) const
{
    sourceText(module, 0);
    return static_cast<uint32_t>(m_sources[module].size());
}

std::string Builder::sourceText(uint32_t module, uint32_t line) const
{
    auto found = m_sources.find(module);
    if (found == m_sources.end()) {
        std::vector<std::string> lines;
        // A source that is not read shows no lines, as one that is not there.
        std::string text;
        // Only an interrupt is kept from the result. After any other failure the text is split as
        // it stands, and the report goes on without failing.
        const ReadResult read =
            readFile(downloadPath(m_program.m_modules[module].fullPath(), m_strWorkspace), MAX_TEXT_FILE_BYTES, text);
        m_isInterrupted = m_isInterrupted || read.m_eFault == ReadFault::INTERRUPTED;
        std::istringstream in(text);
        std::string each;
        while (std::getline(in, each)) {
            // Removes the carriage return of files with CRLF line ends, which would otherwise land
            // in the middle of the reports' lines.
            if (!each.empty() && each.back() == '\r') {
                each.pop_back();
            }
            lines.push_back(each);
        }
        // Stored even when nothing was read; found is set to the new entry for the return below.
        found = m_sources.emplace(module, std::move(lines)).first;
    }
    return line >= 1 && line <= found->second.size() ? found->second[line - 1] : std::string();
}

// The source lines of the statistic's instructions that lie in the module,
// by line number.
void Builder::fillLines(Stat &stat, uint32_t module) const
{
    // The map orders the rows by line number, although the code of a line may be scattered. Within
    // a row the addresses keep the order of the statistic.
    std::map<uint32_t, std::vector<uint32_t>> byLine;
    for (uint32_t address : stat.m_addresses) {
        const std::pair<uint32_t, uint32_t> line = lineOf(address);
        // Drops instructions whose line lies in another module, because a row holds a line number
        // alone and would mix up equal numbers of two sources.
        if (line.second != 0 && line.first == module) {
            byLine[line.second].push_back(address);
        }
    }
    for (auto &each : byLine) {
        stat.m_sourceLines.push_back({each.first, std::move(each.second)});
    }
}

std::string Builder::qualifiedName(const Function &function) const
{
    const uint32_t partition = m_program.m_modules[function.m_dwModule].m_dwPartition;
    // The name gets a qualifier only where the bare one would be ambiguous, which a pass over all
    // functions finds out.
    bool isInOtherModule = false;
    bool isInOtherPartition = false;
    for (const Function &other : m_program.m_functions) {
        // Compares addresses to skip the function itself, so the argument must be a reference into
        // m_functions and not a copy.
        if (&other == &function || other.m_strName != function.m_strName) {
            continue;
        }
        const uint32_t otherPartition = m_program.m_modules[other.m_dwModule].m_dwPartition;
        isInOtherPartition = isInOtherPartition || otherPartition != partition;
        // A namesake in the same module sets neither flag. Both then get the same name, by which
        // build recognises them as copies of one function.
        isInOtherModule = isInOtherModule || (otherPartition == partition && other.m_dwModule != function.m_dwModule);
    }
    std::string name = function.m_strName;
    // With "init" in a.c and b.c of one image, the first becomes "a.c"#init, the module's name in
    // double quotes.
    if (isInOtherModule) {
        name = "\"" + m_program.m_modules[function.m_dwModule].m_strName + "\"#" + name;
    }
    // Put after the name, so both qualifiers can appear together: "a.c"#init,,app.axf.
    if (isInOtherPartition) {
        name += ",," + m_program.m_partitions[partition].m_strName;
    }
    return name;
}

bool Builder::addRanges(Stat &image, std::string &error) const
{
    Stat ranges;
    ranges.m_eKind = Stat::RANGES;
    ranges.m_strName = "ranges";
    ranges.m_strId = image.m_strId + ".r";
    const uint32_t codeBase = m_program.m_layout.m_dwCodeBase;
    const uint32_t codeEnd = codeBase + static_cast<uint32_t>(m_program.m_code.size());
    for (const Area &area : m_settings.m_areas) {
        if (area.m_strType != "Range") {
            continue;
        }
        unsigned low = 0;
        unsigned high = 0;
        char end = 0;
        // Exactly two conversions must succeed. The extra %c catches trailing text: "0x100-0x1FFz"
        // converts three values and is refused. %x takes the numbers with or without 0x.
        if (std::sscanf(area.m_strName.c_str(), "%x-%x%c", &low, &high, &end) != 2 || low > high) {
            error = "The range area '" + area.m_strName + "' is not written as 0xLOW-0xHIGH.";
            return false;
        }
        Stat range;
        range.m_eKind = Stat::RANGE;
        range.m_strName = area.m_strName;
        // The list's size before the push is the range's own index, so the first range of image
        // "i0" has the id "i0.r0".
        range.m_strId = ranges.m_strId + std::to_string(ranges.m_children.size());
        // The part of the range outside the code is cut off, which keeps instructionAt within the
        // code. The high address itself is not included. A range wholly outside the code stays in
        // the report with zero counters.
        for (uint32_t address = std::max<uint32_t>(low, codeBase); address < high && address < codeEnd;
             address += target::INSTRUCTION_SIZE) {
            if ((address - codeBase) % target::INSTRUCTION_SIZE == 0) {
                range.m_addresses.push_back(address);
            }
        }
        range.m_counters = countersOf(range.m_addresses);
        // A range counts as executed as often as its first instruction; front() needs the test for
        // an empty range.
        range.m_counters.m_llExecutionCount = range.m_addresses.empty() ? 0 : countAt(range.m_addresses.front()).m_llCount;
        range.m_hasAsm = m_settings.m_isAssembly && m_settings.m_isAsm;
        ranges.m_addresses.insert(ranges.m_addresses.end(), range.m_addresses.begin(), range.m_addresses.end());
        ranges.m_children.push_back(std::move(range));
    }
    if (!ranges.m_children.empty()) {
        // Ranges may overlap. Sorting brings equal addresses together for unique, so that a shared
        // instruction counts once in the totals of the list.
        std::sort(ranges.m_addresses.begin(), ranges.m_addresses.end());
        ranges.m_addresses.erase(std::unique(ranges.m_addresses.begin(), ranges.m_addresses.end()),
                                 ranges.m_addresses.end());
        ranges.m_counters = countersOf(ranges.m_addresses);
        // Unlike the other totals, the executions are the plain sum over the ranges, so
        // overlapping ranges each add theirs.
        for (const Stat &range : ranges.m_children) {
            ranges.m_counters.m_llExecutionCount += range.m_counters.m_llExecutionCount;
        }
        image.m_children.push_back(std::move(ranges));
    }
    return true;
}

bool Builder::build(Stat &root, std::string &error)
{
    // The tree is filled from below: functions are counted first, then each module, folder, image
    // and at last the root gathers the addresses of its parts and is counted from them. Execution
    // counts travel upwards separately as sums.
    root.m_eKind = Stat::IMAGES;
    root.m_strName = m_settings.m_strDocument;
    root.m_strId = "i";
    const bool isAsm = m_settings.m_isAssembly;
    for (size_t p = 0; p < m_program.m_partitions.size(); ++p) {
        const target::Partition &partition = m_program.m_partitions[p];
        Stat image;
        image.m_eKind = Stat::IMAGE;
        image.m_strName = partition.m_strName;
        image.m_strAbsPath = partition.m_strPath + partition.m_strName;
        image.m_strRelPath = partition.m_strName;
        // Ids are the positions on the way down: root "i", first image "i0", its first folder
        // "i0.0", that folder's third module "i0.0.2".
        image.m_strId = root.m_strId + std::to_string(p);
        // Maps a folder's name to its index in image.m_children. An index stays right when that
        // vector grows, while a pointer would not.
        std::map<std::string, size_t> folders;
        for (uint32_t m : partition.m_modules) {
            const target::Module &source = m_program.m_modules[m];
            if (!passesPatterns(m_settings.m_moduleFilters, source.m_strName)) {
                continue;
            }
            Stat module;
            module.m_eKind = Stat::MODULE;
            module.m_strName = source.m_strName;
            module.m_strAbsPath = source.fullPath();
            module.m_strRelPath = source.m_strName;
            bool hasFunction = false;
            // A header's static inline function has a copy in each source
            // that includes it: its statistic takes every copy.
            std::vector<Stat> functions;
            std::map<std::string, size_t> copies;
            for (const Function &function : m_program.m_functions) {
                // A function left out here is missing from the totals of every level above too,
                // not just from the listing.
                if (function.m_dwModule != m || !inScope(function) ||
                    !passesPatterns(m_settings.m_functionFilters, function.m_strName)) {
                    continue;
                }
                hasFunction = true;
                const std::string name = qualifiedName(function);
                const std::vector<uint32_t> code = codeOf(function);
                // Copies are recognised by their qualified name. A further copy adds its code and
                // its entry count to the first: entry counts of 2 and 3 give one function with 5
                // executions.
                const auto copy = copies.find(name);
                if (copy != copies.end()) {
                    Stat &first = functions[copy->second];
                    first.m_addresses.insert(first.m_addresses.end(), code.begin(), code.end());
                    first.m_counters.m_llExecutionCount += countAt(function.m_dwLow).m_llCount;
                    continue;
                }
                // Must come before the push_back, while the size is still the index the new
                // statistic will get.
                copies.emplace(name, functions.size());
                Stat fn;
                fn.m_eKind = Stat::FUNCTION;
                fn.m_strName = name;
                fn.m_addresses = code;
                fn.m_counters.m_llExecutionCount = countAt(function.m_dwLow).m_llCount;
                functions.push_back(std::move(fn));
            }
            for (Stat &fn : functions) {
                // countersOf returns a new record with 0 executions, so the sum is saved before
                // and put back after. The same three steps recur at each level above.
                const uint64_t executions = fn.m_counters.m_llExecutionCount;
                fn.m_counters = countersOf(fn.m_addresses);
                fn.m_counters.m_llExecutionCount = executions;
                fn.m_hasAsm = isAsm && m_settings.m_isFunctionAsm;
                if (m_settings.m_isFunctionLines) {
                    // A carrier for fillLines only: the rows become children of the function,
                    // while its own m_sourceLines stays empty.
                    Stat lines;
                    lines.m_addresses = fn.m_addresses;
                    fillLines(lines, m);
                    for (SourceLine &row : lines.m_sourceLines) {
                        Stat line;
                        line.m_eKind = Stat::LINE;
                        line.m_strName = std::to_string(row.m_dwLine);
                        line.m_dwLine = row.m_dwLine;
                        line.m_addresses = row.m_addresses;
                        line.m_counters = countersOf(line.m_addresses);
                        // A line's executions are the highest count among its instructions, not
                        // their sum: counts of 10, 10 and 3 give 10.
                        for (uint32_t address : line.m_addresses) {
                            line.m_counters.m_llExecutionCount =
                                std::max(line.m_counters.m_llExecutionCount, countAt(address).m_llCount);
                        }
                        // The line gets its own row so that sourceBlock can write it like a
                        // module's.
                        line.m_sourceLines.push_back(row);
                        line.m_hasSourceLines = true;
                        fn.m_children.push_back(std::move(line));
                    }
                }
                // Has to happen before fn is moved from below. It does not depend on
                // m_isFunctions: hiding the functions leaves the module's totals unchanged.
                module.m_addresses.insert(module.m_addresses.end(), fn.m_addresses.begin(), fn.m_addresses.end());
                module.m_counters.m_llExecutionCount += fn.m_counters.m_llExecutionCount;
                if (m_settings.m_isFunctions) {
                    module.m_children.push_back(std::move(fn));
                }
            }
            // In a custom scope a module without a chosen function is dropped. Otherwise it stays
            // with zero counters, so that its lack of code can be seen.
            if (!hasFunction && m_settings.m_strScope == "Custom") {
                continue;
            }
            const uint64_t executions = module.m_counters.m_llExecutionCount;
            module.m_counters = countersOf(module.m_addresses);
            module.m_counters.m_llExecutionCount = executions;
            module.m_hasAsm = isAsm && m_settings.m_isAsm;
            if (m_settings.m_isModuleLines) {
                fillLines(module, m);
                module.m_hasSourceLines = true;
            }
            std::string folderName = source.m_strPath;
            // Removes the last character of the path for display but keeps a path of one
            // character, so the root folder "/" does not become an empty name.
            if (!folderName.empty() && folderName.size() > 1) {
                folderName.pop_back();
            }
            auto folder = folders.find(folderName);
            if (folder == folders.end()) {
                Stat made;
                made.m_eKind = Stat::FOLDER;
                made.m_strName = folderName;
                made.m_strAbsPath = source.m_strPath;
                // The size before the push is the new folder's index, used both for its id and for
                // the map entry.
                made.m_strId = image.m_strId + "." + std::to_string(image.m_children.size());
                folder = folders.emplace(folderName, image.m_children.size()).first;
                image.m_children.push_back(std::move(made));
            }
            // The reference holds only within this pass, since adding a folder for a later module
            // may move the vector's elements.
            Stat &into = image.m_children[folder->second];
            // Done before the module is moved and whether or not modules are listed, so folder
            // totals do not depend on m_isModules.
            into.m_addresses.insert(into.m_addresses.end(), module.m_addresses.begin(), module.m_addresses.end());
            into.m_counters.m_llExecutionCount += module.m_counters.m_llExecutionCount;
            if (m_settings.m_isModules) {
                // Ids can be given only now that the module's place in its folder is known; those
                // of its functions and lines are built on it.
                module.m_strId = into.m_strId + "." + std::to_string(into.m_children.size());
                for (size_t f = 0; f < module.m_children.size(); ++f) {
                    Stat &fn = module.m_children[f];
                    fn.m_strId = module.m_strId + "." + std::to_string(f);
                    for (size_t l = 0; l < fn.m_children.size(); ++l) {
                        fn.m_children[l].m_strId = fn.m_strId + "." + std::to_string(l);
                    }
                }
                into.m_children.push_back(std::move(module));
            }
        }
        for (Stat &folder : image.m_children) {
            const uint64_t executions = folder.m_counters.m_llExecutionCount;
            folder.m_counters = countersOf(folder.m_addresses);
            folder.m_counters.m_llExecutionCount = executions;
            image.m_addresses.insert(image.m_addresses.end(), folder.m_addresses.begin(), folder.m_addresses.end());
            image.m_counters.m_llExecutionCount += executions;
        }
        const uint64_t executions = image.m_counters.m_llExecutionCount;
        image.m_counters = countersOf(image.m_addresses);
        image.m_counters.m_llExecutionCount = executions;
        // The ranges hang below the first image only. They are added after its folders were
        // gathered and its counters made, so they are not taken for a folder and do not count
        // their code a second time.
        if (p == 0 && m_settings.m_isRanges && !addRanges(image, error)) {
            return false;
        }
        root.m_addresses.insert(root.m_addresses.end(), image.m_addresses.begin(), image.m_addresses.end());
        root.m_counters.m_llExecutionCount += executions;
        root.m_children.push_back(std::move(image));
    }
    const uint64_t executions = root.m_counters.m_llExecutionCount;
    root.m_counters = countersOf(root.m_addresses);
    root.m_counters.m_llExecutionCount = executions;
    return true;
}

// ---- writers ------------------------------------------------------------------

class XmlWriter {
public:
    // Appends to a string that the caller owns and goes on using; both references must outlive the
    // writer.
    XmlWriter(const Builder &builder, std::string &out) : m_builder(builder), m_out(out) {}

    void element(int depth, const char *name, const std::string &text)
    {
        // Two spaces for each level. The text is escaped but the element name is not, so names
        // must be plain literals.
        m_out.append(static_cast<size_t>(depth) * 2, ' ');
        m_out += std::string("<") + name + ">" + xmlEscaped(text) + "</" + name + ">\n";
    }
    void open(int depth, const char *name)
    {
        m_out.append(static_cast<size_t>(depth) * 2, ' ');
        m_out += std::string("<") + name + ">\n";
    }
    void close(int depth, const char *name)
    {
        m_out.append(static_cast<size_t>(depth) * 2, ' ');
        m_out += std::string("</") + name + ">\n";
    }
    void counters(int depth, const Counters &c)
    {
        // The array fixes the order of the elements in the report.
        const std::pair<const char *, uint64_t> values[] = {
            {"l", c.m_llLines},           {"lx", c.m_llLinesExecuted},  {"b", c.m_llBytes},
            {"bx", c.m_llBytesExecuted},  {"cn", c.m_llConditions},      {"cn1", c.m_llConditionsTrue},
            {"cn0", c.m_llConditionsFalse}, {"cn01", c.m_llConditionsBoth}, {"ec", c.m_llExecutionCount},
            {"e", c.m_llItems},           {"cl", c.m_llCalls},           {"clx", c.m_llCallsExecuted}};
        for (const auto &value : values) {
            element(depth, value.first, std::to_string(value.second));
        }
    }
    void asmBlock(int depth, const std::vector<uint32_t> &addresses)
    {
        const Program &program = m_builder.program();
        open(depth, "asm");
        for (uint32_t address : addresses) {
            const std::pair<uint32_t, uint32_t> line = m_builder.lineOf(address);
            open(depth + 1, "ln");
            element(depth + 2, "y", "a");
            element(depth + 2, "m", m_builder.instructionMarker(address));
            element(depth + 2, "a", hexAddress(address));
            element(depth + 2, "t", target::disassemble(program, address, target::symNames));
            element(depth + 2, "n", std::to_string(line.second));
            element(depth + 2, "mn", line.second != 0 ? program.m_modules[line.first].m_strName : std::string());
            close(depth + 1, "ln");
        }
        close(depth, "asm");
    }
    void sourceBlock(int depth, const Stat &stat, uint32_t module)
    {
        const Settings &settings = m_builder.settings();
        open(depth, "src");
        for (const SourceLine &row : stat.m_sourceLines) {
            open(depth + 1, "l");
            element(depth + 2, "id", stat.m_strId + ".l" + std::to_string(row.m_dwLine));
            element(depth + 2, "n", std::to_string(row.m_dwLine));
            if (settings.m_isSources) {
                element(depth + 2, "s", m_builder.sourceText(module, row.m_dwLine));
            }
            element(depth + 2, "m", m_builder.marker(row.m_addresses));
            // Either assembly option brings the instructions below their line, but only when the
            // trigger has assembly enabled.
            if (settings.m_isAssembly && (settings.m_isAsm || settings.m_isFunctionAsm)) {
                for (uint32_t address : row.m_addresses) {
                    open(depth + 2, "al");
                    element(depth + 3, "a", hexAddress(address));
                    element(depth + 3, "s", target::disassemble(m_builder.program(), address, target::symNames));
                    element(depth + 3, "m", m_builder.instructionMarker(address));
                    close(depth + 2, "al");
                }
            }
            close(depth + 1, "l");
        }
        close(depth, "src");
    }
    // Writes a node and then its children recursively. The module index is handed down because
    // rows and lines need it to find their source text.
    void stat(int depth, const Stat &stat, uint32_t module)
    {
        const char *name = Stat::ELEMENTS[stat.m_eKind];
        open(depth, name);
        element(depth + 1, "name", stat.m_strName);
        element(depth + 1, "id", stat.m_strId);
        if (stat.m_eKind == Stat::IMAGE || stat.m_eKind == Stat::FOLDER || stat.m_eKind == Stat::MODULE) {
            element(depth + 1, "abs_path", stat.m_strAbsPath);
        }
        if (stat.m_eKind == Stat::IMAGE || stat.m_eKind == Stat::MODULE) {
            element(depth + 1, "rel_path", stat.m_strRelPath);
        }
        if (stat.m_eKind == Stat::LINE) {
            element(depth + 1, "sn", std::to_string(stat.m_dwLine));
            if (m_builder.settings().m_isSources) {
                element(depth + 1, "text", m_builder.sourceText(module, stat.m_dwLine));
            }
        }
        counters(depth + 1, stat.m_counters);
        if (stat.m_hasSourceLines) {
            sourceBlock(depth + 1, stat, module);
        }
        if (stat.m_hasAsm) {
            asmBlock(depth + 1, stat.m_addresses);
        }
        for (const Stat &child : stat.m_children) {
            uint32_t childModule = module;
            // A Stat does not hold the index of its module, so it is looked up by the full path
            // that build stored.
            if (child.m_eKind == Stat::MODULE) {
                childModule = static_cast<uint32_t>(m_builder.program().findModule(child.m_strAbsPath));
            }
            // The parameter stat hides the method of that name, hence this->.
            this->stat(depth + 1, child, childModule);
        }
        close(depth, name);
    }

private:
    const Builder &m_builder;
    std::string &m_out;
};

std::string xmlExport(const Builder &builder, const Stat &root)
{
    const Settings &settings = builder.settings();
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<coverage>\n";
    // The writer appends to out itself, so the heading above and the closing tag below end up in
    // the same text.
    XmlWriter writer(builder, out);
    writer.open(1, "info");
    writer.element(2, "name", settings.m_strDocument);
    writer.element(2, "id", settings.m_strTestId);
    writer.element(2, "date", localTimeText("%Y-%m-%d"));
    writer.element(2, "time", localTimeText("%H:%M:%S"));
    writer.element(2, "software", settings.m_strSoftware);
    writer.element(2, "hardware", settings.m_strHardware);
    writer.element(2, "description", settings.m_strDescription);
    writer.element(2, "comment", settings.m_strComments);
    writer.close(1, "info");
    // Module 0 is just a starting value: nodes above a module have no source rows, and each module
    // sets its own index on the way down.
    writer.stat(1, root, 0);
    out += "</coverage>\n";
    return out;
}

// Indexed by Stat::EKind like Stat::ELEMENTS, but with the words that the text, CSV and HTML
// reports show.
const char *const KIND_NAMES[] = {"images", "image", "folder", "module", "function", "line", "ranges", "range"};

std::string countersText(const Counters &c)
{
    char text[256];
    std::snprintf(text, sizeof(text),
                  "lines %" PRIu64 "/%" PRIu64 ", bytes %" PRIu64 "/%" PRIu64 ", conditions %" PRIu64
                  " (true %" PRIu64 ", false %" PRIu64 ", both %" PRIu64 "), executions %" PRIu64
                  ", items %" PRIu64 ", calls %" PRIu64 "/%" PRIu64,
                  c.m_llLinesExecuted, c.m_llLines, c.m_llBytesExecuted, c.m_llBytes, c.m_llConditions,
                  c.m_llConditionsTrue, c.m_llConditionsFalse, c.m_llConditionsBoth, c.m_llExecutionCount,
                  c.m_llItems, c.m_llCallsExecuted, c.m_llCalls);
    return text;
}

std::vector<std::string> countersFields(const Counters &c)
{
    // The order must match the columns of TABLE_HEADER after area and path; CSV and HTML print the
    // fields without naming them.
    return {std::to_string(c.m_llLines),           std::to_string(c.m_llLinesExecuted),
            std::to_string(c.m_llBytes),           std::to_string(c.m_llBytesExecuted),
            std::to_string(c.m_llConditions),      std::to_string(c.m_llConditionsTrue),
            std::to_string(c.m_llConditionsFalse), std::to_string(c.m_llConditionsBoth),
            std::to_string(c.m_llExecutionCount),  std::to_string(c.m_llItems),
            std::to_string(c.m_llCalls),           std::to_string(c.m_llCallsExecuted)};
}

// CSV writes this as it stands and HTML splits it at the commas, so a column name can not hold a
// comma.
const char TABLE_HEADER[] =
    "area,path,lines,linesExecuted,bytes,bytesExecuted,conditions,conditionsTrue,conditionsFalse,conditionsBoth,"
    "executionCount,items,calls,callsExecuted";

// Every statistic in document order with its path of names. A folder's name
// is empty for modules named without one and begins with '/' when it is
// absolute: either way it adds no separator of its own.
void walk(const Stat &stat, const std::string &parent,
          const std::function<void(const Stat &, const std::string &, int)> &visit, int depth = 0)
{
    // Leading slashes are removed before one is added: below "/run.cov/app.axf" the folder
    // "/work/src" gives "/run.cov/app.axf/work/src". A name that is empty or only slashes leaves
    // the parent's path as it is.
    const size_t own = stat.m_strName.find_first_not_of('/');
    const std::string path = own == std::string::npos ? parent : parent + "/" + stat.m_strName.substr(own);
    visit(stat, path, depth);
    for (const Stat &child : stat.m_children) {
        walk(child, path, visit, depth + 1);
    }
}

std::string csvField(const std::string &text)
{
    // Fields are quoted only where they must be, and quotes inside are doubled: a"b,c becomes
    // "a""b,c" with the outer quotes.
    if (text.find_first_of(",\"\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

std::string textExport(const Stat &root)
{
    std::string out;
    walk(root, std::string(), [&out](const Stat &stat, const std::string &, int depth) {
        // The indent stands for the path, so a node shows just its own name.
        out.append(static_cast<size_t>(depth) * 2, ' ');
        out += std::string(KIND_NAMES[stat.m_eKind]) + " " + stat.m_strName + ": " + countersText(stat.m_counters) + "\n";
    });
    return out;
}

std::string csvExport(const Stat &root)
{
    std::string out = std::string(TABLE_HEADER) + "\n";
    walk(root, std::string(), [&out](const Stat &stat, const std::string &path, int) {
        out += std::string(KIND_NAMES[stat.m_eKind]) + "," + csvField(path);
        for (const std::string &field : countersFields(stat.m_counters)) {
            out += "," + field;
        }
        out += "\n";
    });
    return out;
}

std::string htmlExport(const Stat &root, const Settings &settings)
{
    std::string out = "<!DOCTYPE html>\n<html>\n<head><title>Coverage of " + xmlEscaped(settings.m_strDocument) +
                      "</title></head>\n<body>\n<table>\n<tr>";
    std::stringstream header(TABLE_HEADER);
    std::string column;
    while (std::getline(header, column, ',')) {
        out += "<th>" + column + "</th>";
    }
    out += "</tr>\n";
    walk(root, std::string(), [&out](const Stat &stat, const std::string &path, int) {
        // Only the path needs escaping; the kind comes from a fixed list and the fields are
        // digits.
        out += std::string("<tr><td>") + KIND_NAMES[stat.m_eKind] + "</td><td>" + xmlEscaped(path) + "</td>";
        for (const std::string &field : countersFields(stat.m_counters)) {
            out += "<td>" + field + "</td>";
        }
        out += "</tr>\n";
    });
    out += "</table>\n</body>\n</html>\n";
    return out;
}

// gcov's layout: per module, every source line with its execution count,
// "#####" for a line with code that never ran and "-" for one without code.
std::string gcovExport(const Builder &builder, const Stat &root)
{
    std::string out;
    const Program &program = builder.program();
    walk(root, std::string(), [&](const Stat &stat, const std::string &, int) {
        // Only module nodes carry what this layout needs, so with the modules left out of the tree
        // the text is empty.
        if (stat.m_eKind != Stat::MODULE) {
            return;
        }
        const int module = program.findModule(stat.m_strAbsPath);
        std::map<uint32_t, uint64_t> counts;
        for (uint32_t address : stat.m_addresses) {
            const std::pair<uint32_t, uint32_t> line = builder.lineOf(address);
            if (line.second != 0 && static_cast<int>(line.first) == module) {
                // The lookup creates the entry with 0, so a line whose code never ran is present
                // with 0 and differs from a line without code, which is absent.
                uint64_t &count = counts[line.second];
                count = std::max(count, builder.countAt(address).m_llCount);
            }
        }
        char text[64];
        std::snprintf(text, sizeof(text), "%9s:%5u:", "-", 0u);
        out += text + std::string("Source:") + stat.m_strAbsPath + "\n";
        // The larger of the last line with code and the length of the source: the counts still
        // appear, with empty text, when the source is missing or shorter.
        const uint32_t last = std::max(counts.empty() ? 0 : counts.rbegin()->first,
                                       builder.sourceLineCount(static_cast<uint32_t>(module)));
        for (uint32_t line = 1; line <= last; ++line) {
            const std::string source = builder.sourceText(static_cast<uint32_t>(module), line);
            const auto found = counts.find(line);
            const std::string count = found == counts.end() ? "-"
                                      : found->second == 0  ? "#####"
                                                            : std::to_string(found->second);
            std::snprintf(text, sizeof(text), "%9s:%5u:", count.c_str(), line);
            out += text + source + "\n";
        }
    });
    return out;
}

std::string hex64(uint64_t value)
{
    char text[24];
    // Zeros in front keep the width at 16 digits, so identities of programs of the same size have
    // the same length.
    std::snprintf(text, sizeof(text), "%016" PRIx64, value);
    return text;
}

}  // namespace

std::string programIdentity(const Program &program)
{
    // FNV-1a over the code: the same download gives the same text.
    uint64_t hash = 14695981039346656037ull;
    // The product is meant to wrap at 64 bits, which unsigned arithmetic does. Only the code bytes
    // go in: a program that differs just in names or line tables has the same identity.
    for (const uint8_t byte : program.m_code) {
        hash = (hash ^ byte) * 1099511628211ull;
    }
    return hex64(hash) + "-" + std::to_string(program.m_code.size());
}

void takeCounts(target::Cpu &cpu, const Program *program, const std::vector<CoverageRecording *> &into)
{
    const std::vector<uint64_t> &counts = cpu.counts();
    // With no counters there is nothing to add and nothing to clear, and the recordings do not
    // receive a program identity.
    if (counts.empty()) {
        return;
    }
    const std::vector<uint64_t> &trueCounts = cpu.trueCounts();
    const std::vector<uint64_t> &falseCounts = cpu.falseCounts();
    const std::string identity = program != nullptr ? programIdentity(*program) : std::string();
    // The CPU may hold counters for more slots than the program has code; those after its end are
    // left out. Without a program all of them are taken.
    const size_t slots = program != nullptr ? std::min(counts.size(), program->m_code.size() / target::INSTRUCTION_SIZE)
                                            : counts.size();
    for (CoverageRecording *recording : into) {
        // A recording keeps the first identity it gets, so counts taken in several steps stay
        // under one program.
        if (recording->m_strProgram.empty()) {
            recording->m_strProgram = identity;
        }
        for (size_t slot = 0; slot < slots; ++slot) {
            // Leaves out slots without counts, which keeps the recording and its saved text small;
            // countAt gives the default for them.
            if (counts[slot] == 0 && trueCounts[slot] == 0 && falseCounts[slot] == 0) {
                continue;
            }
            SlotCount &count =
                recording->m_slots[target::Memory::CODE_BASE + static_cast<uint32_t>(slot) * target::INSTRUCTION_SIZE];
            // Added rather than assigned, since a recording gathers the counts of several calls.
            count.m_llCount += counts[slot];
            count.m_llTrue += trueCounts[slot];
            count.m_llFalse += falseCounts[slot];
        }
    }
    // Clearing comes after all recordings were served, and each gets the full counts. Without it
    // the next call would add the same executions again. When into is empty the counts are simply
    // discarded.
    cpu.clearCounts();
}

// The trigger must be active and have coverage switched on; a document without an active trigger
// records none.
bool isCoverageTrigger(const Document &document)
{
    const OptionNode *trigger = activeTrigger(document.m_options);
    return trigger != nullptr && optionText(*trigger, "EnableCoverage") == "1";
}

bool checkCoverageAreas(const Document &document, const Program *program, std::string &error)
{
    const Settings settings = settingsOf(document);
    // Names can be checked only against a loaded program, and areas matter only in a custom scope;
    // in other cases there is nothing to object to.
    if (program == nullptr || settings.m_strScope != "Custom") {
        return true;
    }
    for (const Area &area : settings.m_areas) {
        if (!namesSomething(*program, area)) {
            std::string type = area.m_strType;
            // The character goes through unsigned char because tolower is undefined for negative
            // values, which a plain char may have.
            std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
            error = "The coverage " + type + " area names nothing of the downloaded program: '" + area.m_strName + "'.";
            return false;
        }
    }
    return true;
}

std::string coverageLines(const CoverageRecording &recording)
{
    // A document without a recording gets no lines at all, not even the program's.
    if (recording.empty()) {
        return std::string();
    }
    // The program has to come first, because readCoverageLine refuses a count that arrives before
    // it.
    std::string text = std::string(KEY_PROGRAM) + "=" + recording.m_strProgram + "\n";
    for (const auto &slot : recording.m_slots) {
        // Address, executions, true and false: a branch at 0x100 that ran 5 times and was taken 3
        // times is "Count=0x00000100,5,3,2".
        text += std::string(KEY_COUNT) + "=" + hexAddress(slot.first) + "," + std::to_string(slot.second.m_llCount) +
                "," + std::to_string(slot.second.m_llTrue) + "," + std::to_string(slot.second.m_llFalse) + "\n";
    }
    return text;
}

bool readCoverageLine(const std::string &key, const std::string &value, CoverageRecording &recording, bool &isKnown,
                      std::string &error)
{
    // For a foreign key the result is true with isKnown false, so the caller can tell a line that
    // is not coverage's from one that is wrong.
    isKnown = key == KEY_PROGRAM || key == KEY_COUNT;
    if (key == KEY_PROGRAM) {
        if (value.empty()) {
            error = "the program's identity is empty";
            return false;
        }
        recording.m_strProgram = value;
        return true;
    }
    if (key != KEY_COUNT) {
        return true;
    }
    unsigned address = 0;
    unsigned long long count = 0;
    unsigned long long trueCount = 0;
    unsigned long long falseCount = 0;
    char end = 0;
    // Four conversions exactly: fewer means a missing number, and a fifth means text after the
    // last one.
    if (std::sscanf(value.c_str(), "0x%x,%llu,%llu,%llu%c", &address, &count, &trueCount, &falseCount, &end) != 4 ||
        recording.m_strProgram.empty()) {
        error = "a count is an address and three numbers after the program, '" + value + "' is not";
        return false;
    }
    SlotCount &slot = recording.m_slots[address];
    // Adds up, so an address that occurs on two lines gets the sum of both.
    slot.m_llCount += count;
    slot.m_llTrue += trueCount;
    slot.m_llFalse += falseCount;
    return true;
}

bool mergeCoverage(CoverageRecording &into, const std::string &savedText, const std::string &loadedProgram,
                   std::string &error)
{
    // The saved text is read into a document of its own, and all checks come before the first
    // change, so a failed merge leaves into as it was.
    Document saved;
    if (!readDocument(savedText, saved, error)) {
        return false;
    }
    if (saved.m_coverage.empty()) {
        error = "The document holds no coverage recording.";
        return false;
    }
    // Counts already in the target decide which program is expected; an empty target is measured
    // against the loaded program. With neither known, any recording is accepted.
    const std::string &expected = !into.empty() ? into.m_strProgram : loadedProgram;
    if (!expected.empty() && expected != saved.m_coverage.m_strProgram) {
        error = "The coverage was recorded on another program.";
        return false;
    }
    // Gives an empty target the identity of the counts it receives; for one that had counts the
    // value is the same already.
    into.m_strProgram = saved.m_coverage.m_strProgram;
    for (const auto &slot : saved.m_coverage.m_slots) {
        SlotCount &count = into.m_slots[slot.first];
        count.m_llCount += slot.second.m_llCount;
        count.m_llTrue += slot.second.m_llTrue;
        count.m_llFalse += slot.second.m_llFalse;
    }
    return true;
}

bool isCoverageFormat(const std::string &format)
{
    return std::find(std::begin(FORMATS), std::end(FORMATS), format) != std::end(FORMATS);
}

bool coverageExport(const Document &document, const Program &program, const std::string &workspace,
                    std::string &text, std::string &error)
{
    // Must stay alive as long as the builder, which holds a reference to it.
    const Settings settings = settingsOf(document);
    if (!isCoverageFormat(settings.m_strFormat)) {
        error = "Unknown coverage export format: '" + settings.m_strFormat + "'.";
        return false;
    }
    // An empty recording belongs to no program and is let through: the report then shows the code
    // as never executed.
    if (!document.m_coverage.empty() && document.m_coverage.m_strProgram != programIdentity(program)) {
        error = "The coverage was recorded on another program than the one downloaded.";
        return false;
    }
    Builder builder(program, document.m_coverage, settings, workspace);
    Stat root;
    // On this failure, as on those above, text is left untouched and error tells the reason.
    if (!builder.build(root, error)) {
        return false;
    }
    if (settings.m_strFormat == "XML") {
        text = xmlExport(builder, root);
    } else if (settings.m_strFormat == "Text") {
        text = "Coverage of " + settings.m_strDocument + "\n" + textExport(root);
    } else if (settings.m_strFormat == "CSV") {
        text = csvExport(root);
    } else if (settings.m_strFormat == "HTML") {
        text = htmlExport(root, settings);
    } else {
        text = gcovExport(builder, root);
    }
    // Can be asked only here, because the writers load the sources. The finished text may lack
    // source lines after an interrupt, so it is thrown away rather than passed on.
    if (builder.isInterrupted()) {
        text.clear();
        error = MSG_INTERRUPTED;
        return false;
    }
    return true;
}

}  // namespace duvasim
