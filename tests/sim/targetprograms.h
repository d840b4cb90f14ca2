// Small C programs that leave their result in `long long r`, run on the
// simulated target and, for comparison, by the host's C compiler.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "target/cpu.h"
#include "target/program.h"

namespace duvasim {
namespace target {
namespace targetprograms {

// The value a program leaves in `r` when it runs on the simulated CPU.
inline long long runOnTarget(const std::string &source, std::string &error)
{
    std::vector<PartitionInput> partitions(1);
    partitions[0].m_strPath = "prog.c";
    partitions[0].m_sources.push_back(SourceText{"prog.c", source});
    CompileResult compiled = compile(partitions);
    if (!compiled.m_program) {
        error = compiled.m_diagnostics.empty() ? "no program" : compiled.m_diagnostics[0].toString();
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

// Whether the host's C compiler builds 32-bit programs (gcc-multilib).
inline bool hostHas32Bit()
{
    static const bool has = std::system("echo 'int main(void) { return 0; }' | cc -m32 -x c -o /dev/null - "
                                        "> /dev/null 2>&1") == 0;
    return has;
}

// The value the host's C compiler computes for the same program, when one is
// on PATH; as32Bit builds it as the target is built (-m32, freestanding),
// when the host can.
inline bool runOnHost(const std::string &source, long long &value, bool as32Bit = false)
{
    if (std::system("cc --version > /dev/null 2>&1") != 0 || (as32Bit && !hostHas32Bit())) {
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
    const std::string arch = as32Bit ? " -m32" : "";
    const std::string freestanding = as32Bit ? " -ffreestanding" : "";
    // Only the program's main is renamed; the harness keeps its own.
    std::string build = "cc -std=c99 -w -O0" + arch + freestanding + " -Dmain=velm_main -c -o " + dir + "/prog.o " +
                        dir + "/prog.c > " + dir + "/log 2>&1 && cc" + arch + " -o " + dir + "/prog " + dir +
                        "/harness.c " + dir + "/prog.o >> " + dir + "/log 2>&1 && " + dir + "/prog > " + dir + "/out";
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

}  // namespace targetprograms
}  // namespace target
}  // namespace duvasim
