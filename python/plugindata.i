// Plug-in data: expression types, the peripheral-register tree,
// register descriptions and disassembly. The expression type, the SFR tree
// and the disassembly block are plug-in roots (VELM_PLUGIN_ROOT in
// symbols.i); their lists and items keep them alive.
VELM_PLUGIN_ITEM(solvane::IDisassemblyLine)
VELM_PLUGIN_ITEM(solvane::ISFR)
VELM_PLUGIN_ITEM(solvane::ISFRValueMap)
VELM_PLUGIN_ITEM(solvane::IVector<solvane::IDisassemblyLine>)
VELM_PLUGIN_ITEM(solvane::IVector<solvane::ISFR>)
VELM_PLUGIN_ITEM(solvane::IVector<solvane::ISFRValueMap>)

namespace solvane {

struct SInfo {
    DWORD m_dwNumRegisters;
};

VELM_FIELD_KEEPS_OUTER(SType, m_Type)
struct SRegisterInfo {
    char m_szRegName[16];
    SType m_Type;
};

class IExpressionType {
public:
    IVariable *Expression();
    IVector<IVariable> *Children();
};

class IDisassemblyLine {
public:
    ADDRESS_64 Address();
    const char *OpCode();
    const char *OpCodeArgs();
    const char *FileName();
    DWORD LineNumber();
    const char *FunctionName();
    ADDRESS_64 FunctionOffset();
    bool IsBranch();
    bool IsCall();
    bool IsIndirect();
    bool IsConditional();
    BYTE Length();
    ADDRESS_64 BranchTarget();
};
%template(IVectorDisassemblyLines) IVector<IDisassemblyLine>;

class IDisassemblyBlock {
public:
    IVector<IDisassemblyLine> *Lines();
};

class ISFRValueMap {
public:
    const char *String();
    DWORD Value();
    const char *Description();
};
%template(IVectorValueMap) IVector<ISFRValueMap>;

class ISFR;
%template(IVectorSFRs) IVector<ISFR>;

class ISFR {
public:
    enum EProperties { pRead = 1, pWrite = 2, pSubReg = 4, pFloat = 16 };
    DWORD Handle();
    bool HasValue();
    const char *Name();
    DWORD BitSize();
    DWORD Properties();
    IVector<ISFRValueMap> *ValueMaps();
    IVector<ISFR> *SFRs();
    const char *Description();
    ADDRESS_64 Address();
    DWORD BitOffset();
};

class ICPUSFR {
public:
    const char *CPUName();
    IVector<ISFR> *SFRs();
    const char *Property(const char *name);
};

}  // namespace solvane
