// Stack frames and stack usage: the plug-in interface's call-stack objects.
// The call-stack object is a plug-in root (VELM_PLUGIN_ROOT in symbols.i);
// its frames and their lists keep it alive.
VELM_PLUGIN_ITEM(solvane::IStackFrame)
VELM_PLUGIN_ITEM(solvane::IVector<solvane::IStackFrame>)

namespace solvane {

class IStackFrame {
public:
    DWORD Address();
    BYTE MemoryArea();
    const char *FileName();
    DWORD LineNumber();
    const char *FunctionName();
    IVector<IVariable> *Variables();
    IVector<IVariable> *Arguments();
    IFunction *Function();
    int Partition();
};

%template(IVectorStackFrames) IVector<IStackFrame>;

class IStackFrameInfo {
public:
    // Innermost frame first.
    IVector<IStackFrame> *StackFrames();
};

}  // namespace solvane
