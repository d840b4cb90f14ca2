#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <tuple>

#include "codegen.h"
#include "parser.h"
#include "preprocessor.h"
#include "program.h"
#include "sourcefile.h"

namespace duvasim {
namespace target {

namespace {

// Whatever a message quotes of the source, it stays readable: the texts it
// quotes are cut already, and this bounds the messages that quote a name
// whole.
constexpr size_t MAX_MESSAGE_BYTES = 1000;

// Splits a path into its folder (with the trailing separator) and file name.
void splitPath(const std::string &path, std::string &folder, std::string &name)
{
    size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) {
        folder.clear();
        name = path;
    } else {
        folder = path.substr(0, slash + 1);
        name = path.substr(slash + 1);
    }
}

// Reports the first use of a function or variable that no source defines.
// A use where the name is weak needs no definition (the name's address is 0).
void checkDefinitions(const Unit &unit)
{
    for (const Unit::Use &use : unit.m_uses) {
        if (!use.m_pSymbol->m_bDefined && !use.m_bWeak) {
            const bool isInlineOnly = unit.m_inlineOnly.count(use.m_pSymbol) != 0;
            throw CompileError{use.m_dwModule, use.m_dwLine, use.m_dwColumn,
                               undefinedReference(use.m_pSymbol->m_strName) +
                                   (isInlineOnly ? " (an inline definition is no external definition: declare it "
                                                   "'extern inline' in one source, as C99 asks)"
                                                 : "")};
        }
    }
}

Diagnostic diagnosticOf(const Program &program, const std::vector<PartitionInput> &partitions, uint32_t module,
                        uint32_t line, uint32_t column, const std::string &message)
{
    Diagnostic diagnostic;
    diagnostic.m_strFile = module < program.m_modules.size()
                               ? program.m_modules[module].fullPath()
                               : (partitions.empty() ? std::string() : partitions.front().m_strPath);
    diagnostic.m_dwLine = line;
    diagnostic.m_dwColumn = column;
    diagnostic.m_strMessage = clipped(message, MAX_MESSAGE_BYTES);
    return diagnostic;
}

// Thrown where a compile sees its stop request set.
struct Interrupted {
};

void throwIfStopped(const volatile std::sig_atomic_t *stopRequest)
{
    if (stopRequest != nullptr && *stopRequest != 0) {
        throw Interrupted();
    }
}

// Compiles the library functions that the program uses and defines nowhere
// into a module of their own without folder, in the partition of their first
// use, as a linker takes them from a library. The functions left out leave
// their lines blank, so that each function keeps its lines.
void linkLibrary(Unit &unit, Program &program)
{
    std::set<std::string> missing;
    uint32_t partition = 0;
    for (const Unit::Use &use : unit.m_uses) {
        if (!use.m_pSymbol->m_bDefined && use.m_pSymbol->m_eKind == Symbol::kFunction && !use.m_bWeak) {
            if (missing.empty()) {
                partition = program.m_modules[use.m_dwModule].m_dwPartition;
            }
            missing.insert(use.m_pSymbol->m_strName);
        }
    }
    std::string text = "typedef unsigned int size_t;\n";
    bool isUsed = false;
    for (const LibraryFunction &function : libraryFunctions()) {
        const std::string body = function.m_pszText;
        if (missing.count(function.m_pszName) != 0) {
            text += body;
            isUsed = true;
        } else {
            text += std::string(static_cast<size_t>(std::count(body.begin(), body.end(), '\n')), '\n');
        }
    }
    if (!isUsed) {
        return;
    }
    const uint32_t module = static_cast<uint32_t>(program.m_modules.size());
    Module library;
    library.m_strName = LIBRARY_MODULE;
    library.m_dwPartition = partition;
    program.m_modules.push_back(library);
    program.m_partitions[partition].m_modules.push_back(module);
    parseModule(unit, lex(text, module).m_tokens);
}

// Reads the headers of one partition from disk and keeps their modules: one
// per header file, in the partition of the sources that include it. The
// build's defines and include folders are those of the source being read.
class PartitionHeaders : public IncludeHost {
public:
    PartitionHeaders(Program &program, uint32_t partition, const std::vector<std::string> &includeFolders,
                     const volatile std::sig_atomic_t *stopRequest)
        : m_program(program), m_dwPartition(partition), m_includeFolders(includeFolders), m_pStopRequest(stopRequest)
    {
        const Partition &owner = program.m_partitions[partition];
        m_strProgramFolder = owner.m_strPath;
        for (uint32_t module : owner.m_modules) {
            m_modules[normalizedPath(program.m_modules[module].fullPath())] = module;
        }
    }

    // A header is looked for in every include folder: the search feels the
    // stop request at each place it looks.
    bool read(const std::string &path, std::string &text, std::string &problem) override
    {
        throwIfStopped(m_pStopRequest);
        return readSourceFile(path, text, problem);
    }

    uint32_t moduleOf(const std::string &folder, const std::string &name, bool isBuiltin) override
    {
        const std::string key = isBuiltin ? "<" + name + ">" : folder + name;
        const auto known = m_modules.find(key);
        if (known != m_modules.end()) {
            return known->second;
        }
        const uint32_t module = static_cast<uint32_t>(m_program.m_modules.size());
        Module header;
        header.m_strPath = folder;
        header.m_strName = name;
        header.m_dwPartition = m_dwPartition;
        m_program.m_modules.push_back(header);
        m_program.m_partitions[m_dwPartition].m_modules.push_back(module);
        m_modules[key] = module;
        return module;
    }

    std::string programFolder() const override { return m_strProgramFolder; }

    // The partition's folders, then the source's own.
    size_t includeFolderCount() const override
    {
        return m_includeFolders.size() + (m_pSource != nullptr ? m_pSource->m_includeFolders.size() : 0);
    }
    const std::string &includeFolder(size_t index) const override
    {
        return index < m_includeFolders.size() ? m_includeFolders[index]
                                                : m_pSource->m_includeFolders[index - m_includeFolders.size()];
    }

    std::vector<std::string> defines() const override
    {
        return m_pSource != nullptr ? m_pSource->m_defines : std::vector<std::string>();
    }

    void checkStop() override { throwIfStopped(m_pStopRequest); }

    void setSource(const SourceText &source) { m_pSource = &source; }

private:
    Program &m_program;
    uint32_t m_dwPartition;
    std::string m_strProgramFolder;
    const std::vector<std::string> &m_includeFolders;
    const volatile std::sig_atomic_t *m_pStopRequest;
    const SourceText *m_pSource = nullptr;
    std::map<std::string, uint32_t> m_modules;  // by normalized path, built-in headers as "<name>"
};

// Reads every source (with its headers) into the unit and the program's
// modules, partitions and macros; links and generates code when isLinked.
// Throws CompileError.
void translate(Unit &unit, Program &program, const std::vector<PartitionInput> &partitions, bool isLinked,
               const volatile std::sig_atomic_t *stopRequest)
{
    // A header included by several files has its macros once.
    std::set<std::tuple<uint32_t, uint32_t, std::string>> macroPlaces;
    for (const PartitionInput &partition : partitions) {
        const uint32_t partitionIndex = static_cast<uint32_t>(program.m_partitions.size());
        program.m_partitions.emplace_back();
        splitPath(partition.m_strPath, program.m_partitions.back().m_strPath, program.m_partitions.back().m_strName);
        // The sources come first among the partition's modules, its headers after them.
        const uint32_t firstModule = static_cast<uint32_t>(program.m_modules.size());
        for (const SourceText &source : partition.m_sources) {
            // Named without "." or ".." parts however the list spells it, as
            // its headers and __FILE__ are.
            Module debugModule;
            splitPath(normalizedPath(source.m_strPath), debugModule.m_strPath, debugModule.m_strName);
            debugModule.m_dwPartition = partitionIndex;
            program.m_partitions.back().m_modules.push_back(static_cast<uint32_t>(program.m_modules.size()));
            program.m_modules.push_back(debugModule);
        }
        PartitionHeaders headers(program, partitionIndex, partition.m_includeFolders, stopRequest);
        for (size_t i = 0; i < partition.m_sources.size(); ++i) {
            throwIfStopped(stopRequest);
            const SourceText &source = partition.m_sources[i];
            headers.setSource(source);
            LexResult lexed = preprocess(source.m_strText, source.m_strPath, firstModule + static_cast<uint32_t>(i),
                                         &headers);
            for (const MacroDefinition &macro : lexed.m_macros) {
                if (macroPlaces.emplace(macro.m_dwModule, macro.m_dwLine, macro.m_strName).second) {
                    program.m_macros.push_back(Macro{macro.m_strName, macro.m_strValue, macro.m_dwModule,
                                                     macro.m_dwLine});
                }
            }
            unit.m_warnings.insert(unit.m_warnings.end(), lexed.m_warnings.begin(), lexed.m_warnings.end());
            parseModule(unit, lexed.m_tokens);
        }
    }
    if (!isLinked) {
        return;
    }
    throwIfStopped(stopRequest);
    linkDefinitions(unit);
    linkLibrary(unit, program);
    checkDefinitions(unit);
    generate(unit, program);
    program.m_typedefs = unit.m_typedefs;
    for (const GlobalDef &global : unit.m_globals) {
        if (global.m_pSymbol == nullptr) {
            continue;  // string literals have no name
        }
        Variable variable;
        variable.m_strName = global.m_strName;
        variable.m_dwType = global.m_pSymbol->m_dwType;
        variable.m_eStorage = static_cast<EStorage>(global.m_pSymbol->m_byStorage);
        variable.m_dwAddress = global.m_dwAddress;
        variable.m_dwModule = global.m_dwModule;
        variable.m_dwLine = global.m_dwLine;
        program.m_globals.push_back(variable);
    }
}

CompileResult run(const std::vector<PartitionInput> &partitions, const Layout &layout, bool isLinked,
                  const volatile std::sig_atomic_t *stopRequest)
{
    CompileResult result;
    auto program = std::make_shared<Program>();
    program->m_layout = layout;
    std::unique_ptr<Diagnostic> error;
    std::vector<CompileWarning> warnings;
    try {
        Unit unit(program->m_types);
        try {
            translate(unit, *program, partitions, isLinked, stopRequest);
        } catch (...) {
            warnings.swap(unit.m_warnings);
            throw;
        }
        warnings.swap(unit.m_warnings);
    } catch (const CompileError &failure) {
        error.reset(new Diagnostic(diagnosticOf(*program, partitions, failure.m_dwModule, failure.m_dwLine,
                                                failure.m_dwColumn, failure.m_strMessage)));
    } catch (const std::bad_alloc &) {
        error.reset(new Diagnostic(diagnosticOf(*program, partitions, UINT32_MAX, 1, 1,
                                                "out of memory while compiling")));
    } catch (const Interrupted &) {
        result.m_isInterrupted = true;
        return result;
    }
    for (const CompileWarning &warning : warnings) {
        result.m_diagnostics.push_back(diagnosticOf(*program, partitions, warning.m_dwModule, warning.m_dwLine,
                                                    warning.m_dwColumn, warning.m_strMessage));
        result.m_diagnostics.back().m_eSeverity = Diagnostic::sevWarning;
    }
    if (error != nullptr) {
        result.m_diagnostics.push_back(*error);
    } else if (isLinked) {
        result.m_program = program;
    }
    return result;
}

}  // namespace

CompileResult compile(const std::vector<PartitionInput> &partitions, const Layout &layout,
                      const volatile std::sig_atomic_t *stopRequest)
{
    return run(partitions, layout, true, stopRequest);
}

CompileResult checkSources(const std::vector<PartitionInput> &partitions,
                           const volatile std::sig_atomic_t *stopRequest)
{
    return run(partitions, Layout(), false, stopRequest);
}

}  // namespace target
}  // namespace duvasim
