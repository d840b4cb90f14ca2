/*
 * Answers questions about a compiled program by searching the tables that Program holds, and turns
 * diagnostics into text and counts. Lookups by address use binary search and so need m_functions
 * and m_lines in address order, while lookups by name scan a table and take the first match.
 * Pointers that come back point into the Program's own vectors, so they hold only while that
 * Program lives and those vectors stay unchanged. lineAt builds on functionAt, because a line row
 * counts only within the function that holds the address.
 */
#include "program.h"

#include <algorithm>

#include "preprocessor.h"

namespace duvasim {
namespace target {

namespace {

// Counts the storage reserved, not the elements in use. Heap memory that the elements own
// themselves is not in it, so debugInfoBytes adds that separately.
template <typename T>
size_t vectorBytes(const std::vector<T> &items)
{
    return items.capacity() * sizeof(T);
}

size_t variableBytes(const Variable &variable)
{
    return variable.m_strName.capacity();
}

}  // namespace

// The search finds the first function that starts after the address, so the one before it is the
// only candidate. With functions at [0x10000, 0x10040) and [0x10080, 0x100C0), the address 0x10050
// picks the first and then fails its m_dwHigh test, because it lies in the gap.
const Function *Program::functionAt(uint32_t address) const
{
    auto it = std::upper_bound(m_functions.begin(), m_functions.end(), address,
                               [](uint32_t value, const Function &function) { return value < function.m_dwLow; });
    // Covers an empty table and an address below the first function. Stepping back from begin()
    // would be undefined.
    if (it == m_functions.begin()) {
        return nullptr;
    }
    --it;
    return address < it->m_dwHigh ? &*it : nullptr;
}

const Function *Program::findFunction(const std::string &name) const
{
    for (const Function &function : m_functions) {
        if (function.m_strName == name) {
            return &function;
        }
    }
    return nullptr;
}

std::vector<const Function *> Program::findFunctions(const std::string &name) const
{
    std::vector<const Function *> found;
    for (const Function &function : m_functions) {
        if (function.m_strName == name) {
            found.push_back(&function);
        }
    }
    return found;
}

// Needs no scan by name: functionAt gives the function around the address, and an address in its
// middle is refused because it is not m_dwLow.
const Function *Program::findFunctionAt(const std::string &name, uint32_t address) const
{
    const Function *function = functionAt(address);
    return function != nullptr && function->m_dwLow == address && function->m_strName == name ? function : nullptr;
}

const Variable *Program::findGlobal(const std::string &name) const
{
    for (const Variable &variable : m_globals) {
        if (variable.m_strName == name) {
            return &variable;
        }
    }
    return nullptr;
}

// Of several rows at the same address, upper_bound followed by the step back gives the last one.
const LineEntry *Program::lineAt(uint32_t address) const
{
    auto it = std::upper_bound(m_lines.begin(), m_lines.end(), address,
                               [](uint32_t value, const LineEntry &entry) { return value < entry.m_dwAddress; });
    if (it == m_lines.begin()) {
        return nullptr;
    }
    --it;
    // Rows end at the function that holds them: past a function's end no row applies.
    const Function *function = functionAt(address);
    // The row found may belong to an earlier function when the function at this address has no row
    // of its own yet at or below it. Such a row starts before m_dwLow and must not lend its line
    // to this code.
    if (function == nullptr || it->m_dwAddress < function->m_dwLow) {
        return nullptr;
    }
    return &*it;
}

// The result is in ascending order only because m_lines is sorted. Rows that are not statement
// starts are left out, so a breakpoint does not land in the middle of a line's code.
std::vector<uint32_t> Program::addressesOfLine(uint32_t module, uint32_t line) const
{
    std::vector<uint32_t> addresses;
    for (const LineEntry &entry : m_lines) {
        if (entry.m_dwModule == module && entry.m_dwLine == line && entry.m_bStatement) {
            addresses.push_back(entry.m_dwAddress);
        }
    }
    return addresses;
}

// A full path wins over a bare file name. With modules "a.c" and "src/a.c", the name "a.c" is the
// full path of the first and finds it, without being ambiguous. With "lib/a.c" and "src/a.c" the
// second loop meets two paths, and the answer is -1.
int Program::findModule(const std::string &fileName, std::vector<std::string> *namesakes) const
{
    // Modules are named so when they are made.
    const std::string wanted = normalizedPath(fileName);
    for (size_t i = 0; i < m_modules.size(); ++i) {
        if (m_modules[i].fullPath() == wanted) {
            return static_cast<int>(i);
        }
    }
    int found = -1;
    std::vector<std::string> paths;
    for (size_t i = 0; i < m_modules.size(); ++i) {
        if (m_modules[i].m_strName != wanted) {
            continue;
        }
        // A header that several partitions include is one file.
        const std::string path = m_modules[i].fullPath();
        if (std::find(paths.begin(), paths.end(), path) == paths.end()) {
            paths.push_back(path);
        }
        // Modules that share one path are not ambiguous, and the first of them stands for all.
        if (found < 0) {
            found = static_cast<int>(i);
        }
    }
    if (paths.size() > 1) {
        // The list is written only in the ambiguous case. A caller that wants to tell this from a
        // name not found should pass an empty vector and look whether it was filled.
        if (namesakes != nullptr) {
            *namesakes = paths;
        }
        return -1;
    }
    return found;
}

std::string ambiguousModuleText(const std::string &fileName, const std::vector<std::string> &paths)
{
    std::string listed;
    for (const std::string &path : paths) {
        listed += (listed.empty() ? "" : ", ") + path;
    }
    return "The file name '" + fileName + "' names several modules: " + listed + ". Name the module by its path.";
}

// Typedefs are searched before the C spellings, so a typedef wins where both tables have the name.
// The result indexes m_types in either case.
int Program::findType(const std::string &name) const
{
    for (const Typedef &type : m_typedefs) {
        if (type.m_strName == name) {
            return static_cast<int>(type.m_dwType);
        }
    }
    for (size_t i = 0; i < m_types.size(); ++i) {
        if (m_types[i].m_strName == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Adds the tables themselves first, then the strings and inner vectors that their elements own.
// The code and data images are not debug information and are left out.
size_t Program::debugInfoBytes() const
{
    size_t bytes = vectorBytes(m_types) + vectorBytes(m_typedefs) + vectorBytes(m_globals) +
                   vectorBytes(m_functions) + vectorBytes(m_lines) + vectorBytes(m_macros) +
                   vectorBytes(m_modules) + vectorBytes(m_partitions);
    for (const TypeInfo &type : m_types) {
        bytes += type.m_strName.capacity() + type.m_strTag.capacity() + vectorBytes(type.m_members) +
                 vectorBytes(type.m_enumerators) + vectorBytes(type.m_params);
        for (const Member &member : type.m_members) {
            bytes += member.m_strName.capacity();
        }
        for (const Enumerator &enumerator : type.m_enumerators) {
            bytes += enumerator.m_strName.capacity();
        }
    }
    for (const Variable &variable : m_globals) {
        bytes += variableBytes(variable);
    }
    for (const Function &function : m_functions) {
        bytes += function.m_strName.capacity() + vectorBytes(function.m_params) + vectorBytes(function.m_locals) +
                 vectorBytes(function.m_callees);
        for (const Variable &variable : function.m_params) {
            bytes += variableBytes(variable);
        }
        for (const Variable &variable : function.m_locals) {
            bytes += variableBytes(variable);
        }
    }
    for (const Typedef &type : m_typedefs) {
        bytes += type.m_strName.capacity();
    }
    for (const Macro &macro : m_macros) {
        bytes += macro.m_strName.capacity() + macro.m_strValue.capacity();
    }
    for (const Module &module : m_modules) {
        bytes += module.m_strPath.capacity() + module.m_strName.capacity();
    }
    for (const Partition &partition : m_partitions) {
        bytes += partition.m_strPath.capacity() + partition.m_strName.capacity() + vectorBytes(partition.m_modules);
    }
    return bytes;
}

std::string Diagnostic::toString() const
{
    return m_strFile + ":" + std::to_string(m_dwLine) + ":" + std::to_string(m_dwColumn) + ": " +
           (m_eSeverity == sevWarning ? "warning: " : "") + m_strMessage;
}

// Scans the list at each call, so the count follows any later change to m_diagnostics.
size_t CompileResult::count(Diagnostic::ESeverity severity) const
{
    size_t found = 0;
    for (const Diagnostic &diagnostic : m_diagnostics) {
        if (diagnostic.m_eSeverity == severity) {
            ++found;
        }
    }
    return found;
}

}  // namespace target
}  // namespace duvasim
