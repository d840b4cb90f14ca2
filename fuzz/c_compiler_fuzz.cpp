// Feeds arbitrary text to the simulated target's C compiler as one or two
// source files (a NUL byte splits them) and checks what the compiler
// promises: a program or exactly one diagnostic, never both; a program's
// code decodes to valid instructions only, and its functions and line table
// are sorted and lie inside the code.
#include "target/program.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace duvasim::target;

namespace {

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<PartitionInput> partitions(1);
    partitions[0].m_strPath = "fuzz.lst";
    size_t split = text.find('\0');
    partitions[0].m_sources.push_back(SourceText{"a.c", text.substr(0, split)});
    if (split != std::string::npos) {
        partitions[0].m_sources.push_back(SourceText{"b.c", text.substr(split + 1)});
    }
    CompileResult result = compile(partitions);
    for (const auto &diagnostic : result.m_diagnostics) {
        check(diagnostic.m_dwColumn >= 1 || diagnostic.m_dwLine == 0);
    }
    if (!result.m_program) {
        check(result.count(Diagnostic::sevError) == 1);
        check(result.m_diagnostics.back().m_eSeverity == Diagnostic::sevError);
        return 0;
    }
    check(result.count(Diagnostic::sevError) == 0);
    const Program &program = *result.m_program;
    check(program.m_code.size() % INSTRUCTION_SIZE == 0);
    for (size_t i = 0; i < program.m_code.size(); i += INSTRUCTION_SIZE) {
        check(decode(&program.m_code[i]).m_byOp != opINVALID);
    }
    uint32_t codeEnd = program.m_layout.m_dwCodeBase + static_cast<uint32_t>(program.m_code.size());
    uint32_t previous = program.m_layout.m_dwCodeBase;
    for (const Function &function : program.m_functions) {
        check(function.m_dwLow >= previous && function.m_dwLow < function.m_dwHigh && function.m_dwHigh <= codeEnd);
        check(program.functionAt(function.m_dwLow) == &function);
        previous = function.m_dwHigh;
    }
    for (size_t i = 1; i < program.m_lines.size(); ++i) {
        check(program.m_lines[i - 1].m_dwAddress < program.m_lines[i].m_dwAddress);
    }
    check(program.m_data.size() <= program.m_layout.m_dwDataSize);
    return 0;
}
