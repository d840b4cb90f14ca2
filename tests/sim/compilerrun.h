// Runs a C program on the simulated target and, for comparison, with a C
// compiler of the host. Every program leaves its result in `long long r`.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <unistd.h>

#include "target/cpu.h"
#include "target/program.h"

namespace compilerrun {

// The host's compiler as the older tables use it (the host's own layout),
// and gcc for a 32-bit target, which this target's results equal.
constexpr const char *HOST_CC = "cc -std=c99";
constexpr const char *GCC_M32 = "gcc -m32 -std=c11";
// C99 as the target's __STDC_VERSION__ says, without the library's builtins,
// for the tables of macros and of the target's own library.
constexpr const char *GCC_M32_C99 = "gcc -m32 -std=c99 -ffreestanding";

// The value a program of the partitions given leaves in `r` when it runs on
// the simulated CPU.
inline long long runPartitionsOnTarget(const std::vector<duvasim::target::PartitionInput> &partitions,
                                       std::string &error)
{
    using namespace duvasim::target;
    CompileResult compiled = compile(partitions);
    if (!compiled.m_program) {
        error = compiled.m_diagnostics.empty() ? "no program" : compiled.m_diagnostics.back().toString();
        return 0;
    }
    Memory memory;
    Cpu cpu(memory);
    cpu.load(*compiled.m_program);
    Cpu::EStop stop = cpu.run(50000000);
    if (stop != Cpu::STOP_HALT) {
        error = "stopped with " + std::to_string(stop) + ": " + cpu.fault().m_strText;
        return 0;
    }
    const Variable *r = compiled.m_program->findGlobal("r");
    uint32_t low = 0;
    uint32_t high = 0;
    if (r == nullptr || !cpu.readWord(r->m_dwAddress, low) || !cpu.readWord(r->m_dwAddress + 4, high)) {
        error = "no result";
        return 0;
    }
    return static_cast<long long>(static_cast<uint64_t>(high) << 32 | low);
}

// The value a program leaves in `r` when it runs on the simulated CPU.
inline long long runOnTarget(const std::string &source, std::string &error)
{
    std::vector<duvasim::target::PartitionInput> partitions(1);
    partitions[0].m_strPath = "prog.c";
    partitions[0].m_sources.push_back(duvasim::target::SourceText{"prog.c", source});
    return runPartitionsOnTarget(partitions, error);
}

// Whether a compiler command builds and runs programs here (gcc -m32 needs
// the 32-bit libraries).
inline bool hostCompilerWorks(const std::string &compiler)
{
    char folder[] = "/tmp/velm_cc_XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        return false;
    }
    const std::string dir = folder;
    std::ofstream(dir + "/probe.c") << "int main(void) { return 0; }\n";
    const bool works = std::system((compiler + " -o " + dir + "/probe " + dir + "/probe.c > /dev/null 2>&1 && " + dir +
                                    "/probe").c_str()) == 0;
    std::system(("rm -rf " + dir).c_str());
    return works;
}

// The value the host's compiler computes for the same program, when that
// compiler works here.
inline bool runOnHost(const std::string &source, long long &value, const std::string &compiler)
{
    if (!hostCompilerWorks(compiler)) {
        return false;
    }
    char folder[] = "/tmp/velm_cc_XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        return false;
    }
    std::string dir = folder;
    std::ofstream(dir + "/prog.c") << source;
    std::ofstream(dir + "/harness.c") << "#include <stdio.h>\nextern long long r;\nint velm_main(void);\n"
                                         "int main(void) { velm_main(); printf(\"%lld\\n\", r); return 0; }\n";
    // Only the program's main is renamed; the harness keeps its own.
    std::string build = compiler + " -w -O0 -Dmain=velm_main -c -o " + dir + "/prog.o " + dir + "/prog.c > " + dir +
                        "/log 2>&1 && " + compiler + " -o " + dir + "/prog " + dir + "/harness.c " + dir +
                        "/prog.o >> " + dir + "/log 2>&1 && " + dir + "/prog > " + dir + "/out";
    bool ok = std::system(build.c_str()) == 0;
    if (ok) {
        std::ifstream out(dir + "/out");
        ok = static_cast<bool>(out >> value);
    }
    if (!ok) {
        std::ifstream log(dir + "/log");
        std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        ADD_FAILURE() << "the host's C compiler did not run the program:\n" << text;
    }
    std::system(("rm -rf " + dir).c_str());
    return ok;
}

// A file of a program of several: sources (*.c) in the order of the
// partition, and headers, all in one folder.
struct ProgramFile {
    std::string m_strName;
    std::string m_strText;
};

inline bool isSource(const ProgramFile &file)
{
    return file.m_strName.size() > 2 && file.m_strName.compare(file.m_strName.size() - 2, 2, ".c") == 0;
}

// The files written into a new folder; its path (empty when none could be made).
inline std::string writeProgram(const std::vector<ProgramFile> &files)
{
    char folder[] = "/tmp/velm_cc_XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        return std::string();
    }
    for (const ProgramFile &file : files) {
        std::ofstream(std::string(folder) + "/" + file.m_strName) << file.m_strText;
    }
    return folder;
}

// The value a program of several files leaves in `r` on the simulated CPU.
inline long long runFilesOnTarget(const std::vector<ProgramFile> &files, std::string &error)
{
    const std::string dir = writeProgram(files);
    std::vector<duvasim::target::PartitionInput> partitions(1);
    partitions[0].m_strPath = dir + "/app.lst";
    for (const ProgramFile &file : files) {
        if (isSource(file)) {
            partitions[0].m_sources.push_back(duvasim::target::SourceText{dir + "/" + file.m_strName, file.m_strText});
        }
    }
    const long long value = dir.empty() ? 0 : runPartitionsOnTarget(partitions, error);
    if (dir.empty()) {
        error = "no folder for the program";
    }
    std::system(("rm -rf " + dir).c_str());
    return value;
}

// The value the host's compiler computes for a program of several files,
// each source compiled on its own and the objects linked in their order.
inline bool runFilesOnHost(const std::vector<ProgramFile> &files, long long &value, const std::string &compiler)
{
    if (!hostCompilerWorks(compiler)) {
        return false;
    }
    const std::string dir = writeProgram(files);
    if (dir.empty()) {
        return false;
    }
    std::ofstream(dir + "/harness.c") << "#include <stdio.h>\nextern long long r;\nint velm_main(void);\n"
                                         "int main(void) { velm_main(); printf(\"%lld\\n\", r); return 0; }\n";
    std::string build;
    std::string objects;
    for (const ProgramFile &file : files) {
        if (isSource(file)) {
            build += compiler + " -w -O0 -Dmain=velm_main -c -o " + dir + "/" + file.m_strName + ".o " + dir + "/" +
                     file.m_strName + " >> " + dir + "/log 2>&1 && ";
            objects += " " + dir + "/" + file.m_strName + ".o";
        }
    }
    build += compiler + " -o " + dir + "/prog " + dir + "/harness.c" + objects + " >> " + dir + "/log 2>&1 && " +
             dir + "/prog > " + dir + "/out";
    bool ok = std::system(build.c_str()) == 0;
    if (ok) {
        std::ifstream out(dir + "/out");
        ok = static_cast<bool>(out >> value);
    }
    if (!ok) {
        std::ifstream log(dir + "/log");
        std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        ADD_FAILURE() << "the host's C compiler did not run the program:\n" << text;
    }
    std::system(("rm -rf " + dir).c_str());
    return ok;
}

// A program of several files leaves the expected value on the target and,
// where gcc -m32 runs here, what gcc and its linker give.
inline void expectFilesAsGcc(const std::vector<ProgramFile> &files, long long expected,
                             const std::string &gcc = GCC_M32_C99)
{
    std::string error;
    const long long value = runFilesOnTarget(files, error);
    ASSERT_EQ("", error);
    EXPECT_EQ(expected, value);
    long long host = 0;
    if (runFilesOnHost(files, host, gcc)) {
        EXPECT_EQ(host, value) << "gcc -m32 disagrees";
    }
}

// One program of a feature's table: its result as gcc -m32 computes it.
struct GccCase {
    const char *m_pszName;
    const char *m_pszSource;
    long long m_llExpected;
};

// The program's result on the target equals the expected value and, where
// gcc -m32 runs here, what the program gives built by that command.
inline void expectAsGcc(const std::string &source, long long expected, const std::string &gcc = GCC_M32)
{
    std::string error;
    const long long value = runOnTarget(source, error);
    ASSERT_EQ("", error);
    EXPECT_EQ(expected, value);
    long long host = 0;
    if (runOnHost(source, host, gcc)) {
        EXPECT_EQ(host, value) << "gcc -m32 disagrees";
    }
}

inline void expectAsGcc(const GccCase &c)
{
    expectAsGcc(c.m_pszSource, c.m_llExpected);
}

inline std::string caseName(const testing::TestParamInfo<GccCase> &info)
{
    return info.param.m_pszName;
}

// The first error of a program that does not compile, as file:line:column: text.
inline std::string compileError(const std::string &source)
{
    using namespace duvasim::target;
    std::vector<PartitionInput> partitions(1);
    partitions[0].m_strPath = "prog.c";
    partitions[0].m_sources.push_back(SourceText{"prog.c", source});
    CompileResult compiled = compile(partitions);
    if (compiled.m_program) {
        return "compiled";
    }
    return compiled.m_diagnostics.empty() ? "no diagnostic" : compiled.m_diagnostics.back().toString();
}

// The diagnostics of a program, as toString gives them, in order.
inline std::vector<std::string> diagnosticsOf(const std::string &source)
{
    using namespace duvasim::target;
    std::vector<PartitionInput> partitions(1);
    partitions[0].m_strPath = "prog.c";
    partitions[0].m_sources.push_back(SourceText{"prog.c", source});
    std::vector<std::string> texts;
    for (const Diagnostic &diagnostic : compile(partitions).m_diagnostics) {
        texts.push_back(diagnostic.toString());
    }
    return texts;
}

}  // namespace compilerrun
