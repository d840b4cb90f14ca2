// The target's data: memory in minimal addressable units (MAUs) with an
// access status per unit, batches of timed accesses, the memory-access
// capabilities, memory areas, endianness and CPU of the target, typed
// values at addresses, expressions evaluated and assigned in the scope of
// where the target stopped, and registers by name.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "controllers/ccodestore.h"
#include "controllers/cfunction.h"
#include "controllers/cmemoryaccess.h"
#include "controllers/cstackframe.h"
#include "controllers/cstackusage.h"
#include "controllers/cmodule.h"
#include "controllers/csystemmemoryareas.h"
#include "controllers/ctype.h"
#include "controllers/ctypedef.h"
#include "controllers/cvaluetype.h"
#include "controllers/cvariable.h"
#include "core/cutil.h"
#include "core/wrapperbase.h"
#include "duvalink.h"

namespace velm {

class CDataController : public WrapperBase {
public:
    // The size of the text buffer of evaluate and modify.
    static const DWORD TEXT_BUFFER_SIZE = 512;

    // Partition arguments of the symbol lists besides an index of getPartitions.
    static const int PARTITION_DEFAULT = -1;
    static const int PARTITION_CURRENT = -2;

    enum ESymbolsType : int { estFunctions = 0, estGlobalVariables = 1, estModules = 2 };

    explicit CDataController(ConnectionMgrSPtr connectionMgr);
    virtual ~CDataController();

    // aNumMAUs * bytesPerMAU data bytes followed by one status byte per MAU.
    std::vector<BYTE> readMemory(DuvalinkDebug::EAccessFlags accessFlags, BYTE memArea, ADDRESS_64 aAddress,
                                 ADDRESS_64 aNumMAUs, BYTE bytesPerMAU);
    // The status byte of each MAU written.
    std::vector<BYTE> writeMemory(DuvalinkDebug::EAccessFlags accessFlags, BYTE memArea, ADDRESS_64 aAddress,
                                  ADDRESS_64 aNumMAUs, BYTE bytesPerMAU, std::vector<BYTE> &buff);
    void writeMemoryNAI(DuvalinkDebug::EAccessFlags accessFlags, BYTE memArea, ADDRESS_64 aAddress,
                        ADDRESS_64 aNumMAUs, BYTE bytesPerMAU, std::vector<BYTE> &buff);
    // The header's item count must match items; results is sized to the items.
    bool batchAccess(DWORD accessFlags, const SBatchAccessHeader *header, const std::vector<SBatchAccessItem> &items,
                     std::vector<SBatchAccessItemResult> &results);

    CMemoryAccess canAccessMemory();
    CSystemMemoryAreas getSystemMemoryAreas();
    int getDefaultEndian();
    CCPUInfo getCPUInfo();
    int getMemoryAreaBytesPerMAU(int memArea);

    static std::vector<BYTE> byteArrayToVector(BYTE *array, size_t size);
    static void vectorToByteArray(std::vector<BYTE> &vec, BYTE *array, size_t arraySize);
    static BYTE getByte(BYTE *array, int index);
    static void setByte(BYTE *array, int index, BYTE value);

    CValueType readValue(DuvalinkDebug::EAccessFlags accessFlags, BYTE memArea, ADDRESS_64 aAddress, const SType &type);
    void writeValue(DuvalinkDebug::EAccessFlags accessFlags, BYTE memArea, ADDRESS_64 aAddress,
                    const CValueType &value);
    void writeValue(DuvalinkDebug::EAccessFlags accessFlags, bool isNoRefresh, BYTE memArea, ADDRESS_64 aAddress,
                    const CValueType &value);

    CValueType evaluate(DuvalinkDebug::EAccessFlags accessFlags, DuvalinkDebug::EEvaluate evaluateFlags,
                        const std::string &expression);
    CValueType evaluate(DuvalinkDebug::EAccessFlags accessFlags, const std::string &expression);
    std::string modify(DuvalinkDebug::EAccessFlags accessFlags, DuvalinkDebug::EEvaluate evaluateFlags,
                       const std::string &expression, const std::string &value);
    std::string modify(DuvalinkDebug::EAccessFlags accessFlags, DuvalinkDebug::EEvaluate evaluateFlags,
                       const std::string &expression, const CValueType &value);
    std::string modify(DuvalinkDebug::EAccessFlags accessFlags, const std::string &expression,
                       const std::string &value);
    std::string modify(DuvalinkDebug::EAccessFlags accessFlags, const std::string &expression,
                       const CValueType &value);

    CValueType readRegister(DuvalinkDebug::EAccessFlags accessFlags, const std::string &registerName);
    void writeRegister(DuvalinkDebug::EAccessFlags accessFlags, const std::string &registerName,
                       const CValueType &value);

    // The call stack as the IDE reports it, innermost frame first; the
    // functions in the frames carry no call lists.
    void getStackFrames(bool isActiveFrameOnly, bool isAbsPaths, StackFrameVector &stackFrames);
    // The IDE's stack-usage measurement: the area and pattern go to the IDE's
    // options, seedStack fills the free stack with the pattern, and
    // getStackUsage reads how much of the area lost it.
    CStackUsage getStackUsage();
    void seedStack();
    // Two empty texts (or two zero addresses) switch the measurement off.
    // The text form commits the option group; the address form does not.
    void configureStackUsage(const std::string &start, const std::string &end, unsigned char pattern);
    void configureStackUsage(ADDRESS_64 start, ADDRESS_64 end, unsigned char pattern = 0xCC);

    // The program's symbols of one partition, in the IDE's order. Each list
    // is cleared first, so it is empty after a failure.
    void getVariables(int partition, VariableVector &variables);
    void getLabels(int partition, VariableVector &labels);
    void getFunctions(int partition, FunctionVector &functions);
    void getModules(int partition, ModuleVector &modules);
    void getTypes(int partition, TypeVector &types);
    void getTypedefs(int partition, TypedefVector &typedefs);
    // One name and one value per macro, at equal indices.
    void getMacros(int partition, StrVector &names, StrVector &values);
    // Functions as scope::name, global variables by name, modules as path and name.
    void getSymbols(ESymbolsType symbolsType, StrVector &symbols, int partition = PARTITION_DEFAULT);
    // The download files of the application; an index is a partition argument.
    void getPartitions(StrVector &paths, StrVector &names);

    // ---- code store (cdatacontroller_codestore.cpp) ----
    // Code stores filled on the target's side. Each returns a new store
    // independent of the controller; each but csCreate records its name.
    CCodeStoreSPtr csCreate();
    // The code (and with isWithData the initial data) that a download of
    // fileName loads; an empty name stands for the download list.
    CCodeStoreSPtr csGetDownloaded(BYTE memArea, const std::string &fileName, bool isWithData);
    // The ranges of the given store, read from target memory.
    CCodeStoreSPtr csReadMemory(BYTE memArea, const CCodeStoreSPtr &ranges);
    // The ranges where code memory differs from the code of fileName (with
    // secondFileName: of both files downloaded together), memory's bytes.
    CCodeStoreSPtr csVerifyDownloaded(BYTE memArea, const std::string &fileName,
                                      const std::string &secondFileName = std::string());
    // The ranges of first and second that differ (isDif), are missing in
    // first (isNotIn1) or in second (isNotIn2), or are equal (isEqual).
    CCodeStoreSPtr csDif(const CCodeStoreSPtr &first, const CCodeStoreSPtr &second, bool isDif = true,
                         bool isNotIn1 = true, bool isNotIn2 = true, bool isEqual = false);
    // DuvalinkDebug2::CodeCacheOp on the store's cache: true for S_OK,
    // false for S_FALSE (the store ended up empty).
    bool CodeCacheOp(DWORD operation, CCodeStore *store, DWORD memArea, DWORD param, const char *fileName,
                     const char *secondFileName);

    // ---- flash (cdatacontroller_flash.cpp) ----
    // The debug port's flash service: -1 for the whole flash, else what the
    // IDE takes as the argument (a sector). Not recorded. IOException when
    // the IDE answers a failure or reports the operation undone.
    void eraseFlash(int argument = -1);
    void secureFlash(int argument = -1);
    void unsecureFlash(int argument = -1);

    // ---- JTAG and on-chip-debug port (cdatacontroller_jtag.cpp) ----
    // One scan of numBits bits: TDI bytes in (none: zeros are shifted), the
    // TDO bytes out when isTDOWanted (tdo is left alone otherwise).
    void jtagScan(DWORD scanFlags, DWORD numBits, const std::vector<BYTE> &tdi, bool isTDOWanted,
                  std::vector<BYTE> &tdo);
    void readOCDRegister(DWORD registerNumber, DWORD dwNumBits, std::vector<BYTE> &data);
    void writeOCDRegister(DWORD registerNumber, DWORD dwNumBits, const std::vector<BYTE> &data);
    void setJtagLine(DWORD line, BYTE state);
    void setOcdPortTristate(bool isTristate);

private:
    // The flash service's answer to one request.
    HRESULT flashService(DWORD operation, int argument, DebugService_Flash::SFlash_OUT &answer);
    void checkRange(const char *method, ADDRESS_64 aAddress, ADDRESS_64 aNumMAUs, BYTE bytesPerMAU) const;
    void write(const char *method, DuvalinkDebug::EAccessFlags accessFlags, BYTE memArea, ADDRESS_64 aAddress,
               ADDRESS_64 aNumMAUs, BYTE bytesPerMAU, std::vector<BYTE> &buff, BYTE *status);
    SDebugInfo2 info2(const char *method, DWORD selector);
    [[noreturn]] void memoryFailure(HRESULT result, const char *prefix, const char *method,
                                    DuvalinkDebug::EAccessFlags accessFlags, BYTE memArea, ADDRESS_64 aAddress,
                                    ADDRESS_64 aNumMAUs, BYTE bytesPerMAU) const;
    [[noreturn]] void registerFailure(HRESULT result, const char *prefix, const char *method,
                                      DuvalinkDebug::EAccessFlags accessFlags, const std::string &registerName) const;
};

typedef std::shared_ptr<CDataController> CDataControllerSPtr;

}  // namespace velm
