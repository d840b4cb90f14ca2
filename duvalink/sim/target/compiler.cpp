#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <new>

#include "codegen.h"
#include "lexer.h"
#include "parser.h"
#include "program.h"

namespace duvasim {
namespace target {

namespace {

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
void checkDefinitions(const Unit &unit)
{
    for (const Unit::Use &use : unit.m_uses) {
        if (!use.m_pSymbol->m_bDefined) {
            throw CompileError{use.m_dwModule, use.m_dwLine, use.m_dwColumn,
                               "undefined reference to '" + use.m_pSymbol->m_strName + "'"};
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
    diagnostic.m_strMessage = message;
    return diagnostic;
}

// Reads every source into the unit and the program's modules, partitions
// and macros; links and generates code when isLinked. Throws CompileError.
void translate(Unit &unit, Program &program, const std::vector<PartitionInput> &partitions, bool isLinked)
{
    for (const PartitionInput &partition : partitions) {
        Partition debugPartition;
        splitPath(partition.m_strPath, debugPartition.m_strPath, debugPartition.m_strName);
        uint32_t partitionIndex = static_cast<uint32_t>(program.m_partitions.size());
        for (const SourceText &source : partition.m_sources) {
            uint32_t module = static_cast<uint32_t>(program.m_modules.size());
            Module debugModule;
            splitPath(source.m_strPath, debugModule.m_strPath, debugModule.m_strName);
            debugModule.m_dwPartition = partitionIndex;
            program.m_modules.push_back(debugModule);
            debugPartition.m_modules.push_back(module);
            LexResult lexed = lex(source.m_strText, module);
            for (const MacroDefinition &macro : lexed.m_macros) {
                program.m_macros.push_back(Macro{macro.m_strName, macro.m_strValue, module, macro.m_dwLine});
            }
            parseModule(unit, lexed.m_tokens, module);
        }
        program.m_partitions.push_back(debugPartition);
    }
    if (!isLinked) {
        return;
    }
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

CompileResult run(const std::vector<PartitionInput> &partitions, const Layout &layout, bool isLinked)
{
    CompileResult result;
    auto program = std::make_shared<Program>();
    program->m_layout = layout;
    std::unique_ptr<Diagnostic> error;
    std::vector<CompileWarning> warnings;
    try {
        Unit unit(program->m_types);
        try {
            translate(unit, *program, partitions, isLinked);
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

CompileResult compile(const std::vector<PartitionInput> &partitions, const Layout &layout)
{
    return run(partitions, layout, true);
}

CompileResult checkSources(const std::vector<PartitionInput> &partitions)
{
    return run(partitions, Layout(), false);
}

}  // namespace target
}  // namespace duvasim
