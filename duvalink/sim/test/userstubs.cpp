/*
 * Sends calls of user-stubbed functions elsewhere while the CPU is stopped on their first
 * instruction. The hooks added before a run cause that stop; redirectUserStub then finds the stub
 * by the PC, branches to the replacement or returns zero to the caller, and starts the CPU again.
 * A caller that gets true must treat the run as still going on.
 */
#include "userstubs.h"

#include <vector>

#include "../target/target.h"

namespace duvasim {
namespace test {

namespace {

// Matches by function name and address together, so each copy of a function is recognised. The
// first match wins.
const UserStub *stubAt(const UserStubs &stubs, const target::Program &program, uint32_t pc)
{
    for (const UserStub &stub : stubs) {
        if (program.findFunctionAt(stub.m_strFunction, pc) != nullptr) {
            return &stub;
        }
    }
    return nullptr;
}

// An empty replacement's result: zero in r0:r1, or a zeroed struct at the
// caller's hidden result pointer, whose address r0 then holds.
void returnZero(const target::Program &program, const target::Function &function, target::Target &target)
{
    target::Cpu &cpu = target.cpu();
    const target::TypeInfo &result = program.m_types[function.m_dwReturnType];
    uint32_t value = 0;
    if (result.m_eKind == target::tkStruct || result.m_eKind == target::tkUnion) {
        // The hidden pointer is read from the word at SP, which is still as the caller left it
        // because the function has not run.
        cpu.readWord(cpu.reg(target::REG_SP), value);
        const std::vector<uint8_t> zeros(result.m_dwSize, 0);
        target.memory().debugWrite(value, result.m_dwSize, zeros.data(), nullptr);
    }
    cpu.setReg(0, value);
    cpu.setReg(1, 0);
    // No frame exists yet: the return address is still in LR.
    target.branchTo(cpu.reg(target::REG_LR));
}

}  // namespace

void addUserStubHooks(const UserStubs &stubs, const target::Program &program,
                      std::vector<std::pair<uint32_t, bool>> &hooks)
{
    for (const UserStub &stub : stubs) {
        for (const target::Function *function : program.findFunctions(stub.m_strFunction)) {
            hooks.emplace_back(function->m_dwLow, false);
        }
    }
}

bool redirectUserStub(const UserStubs &stubs, target::Target &target)
{
    const target::Program *program = target.program();
    if (stubs.empty() || program == nullptr || target.isRunning()) {
        return false;
    }
    const UserStub *stub = stubAt(stubs, *program, target.cpu().pc());
    if (stub == nullptr) {
        return false;
    }
    // The copy at the PC, whose return type decides how a zero result is passed.
    const target::Function *function = program->findFunctionAt(stub->m_strFunction, target.cpu().pc());
    const target::Function *replacement =
        stub->m_strReplacement.empty() ? nullptr : program->findFunction(stub->m_strReplacement);
    // A replacement that the program does not contain is handled like an empty one.
    if (replacement != nullptr) {
        // No register is set here, so the replacement gets the arguments of the call and returns
        // to its caller.
        target.branchTo(replacement->m_dwLow);
    } else {
        returnZero(*program, *function, target);
    }
    target.start(target::Target::MODE_FREE);
    return true;
}

}  // namespace test
}  // namespace duvasim
