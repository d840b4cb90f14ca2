// DuvalinkDebug2 (and so DuvalinkDebug) of a root object.
#pragma once

#include <string>
#include <vector>

#include "facet.h"
#include "target/program.h"

namespace duvasim {

struct Instance;
namespace target {
class Target;
}

// The next GetAddress answers this type, whatever the name's, as an IDE
// with other debug information (a 24-bit float, say) might.
void answerNextAddressTypeAs(const SType &type);

// Adds no data members of its own: the constants are static, and the private helpers receive the
// Instance or Target as an argument. State that must last from one call to the next has to live
// outside this class's own declarations.
class DebugFacet : public Facet<DuvalinkDebug2> {
public:
    // Operations of DuvalinkDebug2::Core.
    static constexpr DWORD CORE_LAUNCH = 1;
    static constexpr DWORD CORE_INFO = 2;
    static constexpr DWORD CORE_LAUNCH_PRIMARY_INDEXED = 3;

    // Instructions that a running CPU executes inside one library call, and
    // in slow run.
    static constexpr uint64_t SLICE = 1000000;
    // A thousandth of SLICE: 1,000,000 instructions take 1,000 library calls at this rate instead
    // of one, so a caller polling the CPU sees it advance in much finer steps.
    static constexpr uint64_t SLOW_SLICE = 1000;

    explicit DebugFacet(Session &session) : Facet<DuvalinkDebug2>(session) {}

    // The methods from here to StackUsage are marked override, so a signature that drifts from the
    // interface fails to compile instead of becoming an unrelated overload that calls through the
    // interface would miss.
    HRESULT GetInfo(CCPUInfo *cpuInfo) override;
    HRESULT GetAddress(DWORD flags, const char *expression, BYTE *memArea, ADDRESS_64 *address, DWORD *size,
                       SType *type) override;
    HRESULT GetSymbol(DWORD flags, BYTE memArea, ADDRESS_64 address, char *buffer, DWORD size) override;
    // Runs opposite to GetAddressSource: here the file name is a const input and the addresses
    // come back, there it is a caller's buffer with its size.
    HRESULT GetSourceAddress(DWORD flags, const char *fileName, DWORD line, ADDRESS_64 *addresses,
                             DWORD *count) override;
    HRESULT GetAddressSource(DWORD flags, ADDRESS_64 address, char *fileName, DWORD fileNameSize,
                             DWORD *line) override;
    HRESULT ReadMemory(DWORD accessFlags, BYTE memArea, ADDRESS_64 address, DWORD numMAUs, BYTE *data,
                       BYTE bytesPerMAU, BYTE *accessStatus) override;
    HRESULT WriteMemory(DWORD accessFlags, BYTE memArea, ADDRESS_64 address, DWORD numMAUs, const BYTE *data,
                        BYTE bytesPerMAU, BYTE *accessStatus) override;
    HRESULT ReadRegister(DWORD accessFlags, const char *name, SValue *value, SType *type) override;
    HRESULT WriteRegister(DWORD accessFlags, const char *name, const SValue *value, const SType *type) override;
    // The type is const here, so the caller says how the memory is to be interpreted; ReadRegister
    // instead takes a writable type next to the value.
    HRESULT ReadValue(DWORD accessFlags, BYTE memArea, ADDRESS_64 address, SValue *value,
                      const SType *type) override;
    HRESULT WriteValue(DWORD accessFlags, BYTE memArea, ADDRESS_64 address, const SValue *value,
                       const SType *type) override;
    HRESULT Evaluate(DWORD flags, const char *expression, char *result, DWORD resultSize, SValue *value,
                     SType *type) override;
    // The text is a writable buffer with a size, although value and type are const, so a string
    // literal can't be passed for it.
    HRESULT Modify(DWORD flags, const char *expression, char *text, DWORD textSize, const SValue *value,
                   const SType *type) override;
    HRESULT GetStatus(DWORD flags, SCPUStatus *status) override;
    HRESULT SetBreakpoint(DWORD flags, BYTE memArea, ADDRESS_64 address, const char *name,
                          DWORD lineOrValue) override;
    HRESULT RunControl(DWORD flags, BYTE memArea, ADDRESS_64 address) override;
    HRESULT GetInfo2(DWORD size, SDebugInfo2 *info) override;
    HRESULT BatchAccess(DWORD accessFlags, const SBatchAccessHeader *header, const SBatchAccessItem *items,
                        SBatchAccessItemResult *results) override;
    HRESULT WriteRunWaitRead(DWORD arg1, DWORD arg2, DWORD arg3, DWORD arg4) override;
    HRESULT Download(DWORD flags, char *fileName, DWORD fileNameSize, SDownloadConfig *config, char *options,
                     DWORD optionsSize) override;
    HRESULT Core(DWORD operation, DWORD index, char *buffer, DWORD size) override;
    // Takes the arguments of SetBreakpoint plus a count and a condition; both share
    // breakpointRequest, so a change there affects plain and conditional breakpoints alike.
    HRESULT SetBreakpointCond(DWORD flags, BYTE memArea, ADDRESS_64 address, const char *name,
                              DWORD lineOrValue, DWORD conditionCount, const char *condition) override;
    HRESULT CodeCacheOp(DWORD operation, ICodeCache *cache, DWORD memArea, DWORD param, const char *fileName,
                        const char *secondFileName) override;
    HRESULT StackUsage(DWORD operation, SStackUsage *usage) override;

private:
    // The attached instance's target after one slice of a running CPU.
    target::Target &advancedTarget(Instance &instance);
    // Has the arguments of RunControl plus the instance, which must therefore be found before this
    // is called.
    HRESULT runRequest(Instance &instance, DWORD flags, BYTE memArea, ADDRESS_64 address);
    HRESULT waitForStop(target::Target &target, DWORD flags);
    // Sets, clears, enables or disables breakpoints (SetBreakpoint and SetBreakpointCond).
    HRESULT breakpointRequest(DWORD flags, BYTE memArea, ADDRESS_64 address, const char *name, DWORD lineOrValue,
                              DWORD conditionCount, const char *condition);
    // Compiles the download files (one partition each) and loads the
    // program with or without its code.
    HRESULT downloadFiles(Instance &instance, const std::vector<std::string> &files, bool isCode);
};

}  // namespace duvasim
