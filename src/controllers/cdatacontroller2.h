// The data controller extended with the IDE-plugin interface: expression
// types and composite values, peripheral registers, register descriptions,
// disassembly, the program's global symbols, the application's partitions
// and the call stack. Objects that the plug-in hands out belong to the
// caller, who gives them back with release.
#pragma once

#include <memory>
#include <string>

#include "controllers/cdatacomposite.h"
#include "controllers/cdatacontroller.h"
#include "controllers/cregisterinfo.h"
#include "controllers/sdisassemblyline.h"
#include "duvalink.h"

namespace velm {

class CDataController2 : public CDataController {
public:
    explicit CDataController2(ConnectionMgrSPtr connectionMgr);
    virtual ~CDataController2();

    // Null when the expression has no type (S_FALSE).
    solvane::IExpressionType *getExpressionType(DWORD flags, const std::string &expression);
    CDataCompositeSPtr evaluateComposite(DuvalinkDebug::EAccessFlags accessFlags, const std::string &expression,
                                         bool isEvaluate, int maxArrayElements);
    // Null when the IDE has no register description (S_FALSE).
    solvane::ICPUSFR *getCPUSFRs(DWORD flags);
    // A failing read gives an error value; it does not throw.
    CValueType readSFR(DWORD sfrHandle, const SType &type);
    CValueType writeSFR(DWORD flags, DWORD sfrHandle, const CValueType &value);
    solvane::IConfiguration *getConfiguration(DWORD flags);
    solvane::IDisassemblyBlock *getDisassembly(DWORD flags, const std::string &fileName, int lineNumber,
                                               int numLines);
    solvane::IDisassemblyBlock *getDisassembly(DWORD flags, BYTE memArea, ADDRESS_64 startAddress,
                                               ADDRESS_64 numMAUs);
    solvane::IGlobals *getGlobals(DWORD flags, DWORD partition);
    CRegisterInfo getRegisterInfo(int registerIdx);
    solvane::IStackFrameInfo *getStackFrameInfo(bool isActiveFrameOnly, bool isAbsPaths);
    void setStackFrameContext(DWORD flags, DWORD context);
    solvane::SInfo getTargetInfo();

    void release(solvane::IStackFrameInfo *object);
    void release(solvane::IExpressionType *object);
    void release(solvane::IDisassemblyBlock *object);
    void release(solvane::IGlobals *object);
    void release(solvane::IConfiguration *object);
    void release(solvane::ICPUSFR *object);

private:
    // One node of evaluateComposite and, below it, its members and elements.
    void getExpressionType(DuvalinkDebug::EAccessFlags accessFlags, const std::string &expression, bool isEvaluate,
                           int maxArrayElements, VectorDataComposite &parent, int depth);
};

typedef std::shared_ptr<CDataController2> CDataController2SPtr;

}  // namespace velm
