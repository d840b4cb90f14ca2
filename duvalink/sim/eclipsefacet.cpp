/*
 * Puts one gate in front of the operations of the IDE-plugin interface and forwards them to free
 * functions in the eclipse namespace. A method takes the library lock, hands the operation's name
 * and its arguments to the session's enter, and calls the worker only when enter returns true.
 * Otherwise the result that enter was given goes straight back to the caller and the worker never
 * runs. The methods keep no state of their own and do not look at their arguments, so null
 * pointers and odd ranges reach the worker as they came.
 */
#include "eclipsefacet.h"
#include "librarylock.h"

#include "eclipse/globals.h"
#include "eclipse/plugindata.h"
#include "eclipse/remotefiles.h"
#include "eclipse/stackframes.h"
#include "session.h"

namespace duvasim {

HRESULT EclipseFacet::GetExpressionType(DWORD flags, const char *expression, solvane::IExpressionType **type)
{
    // The lock is the first local, so it is released last, after the return expression with the
    // worker's call has been evaluated. It needs its name: an unnamed temporary would be gone at
    // the semicolon, before the session is touched.
    const LibraryLock lock;
    // Starts as success, so enter must set it whenever it returns false; otherwise the caller
    // would read S_OK although the worker was never called.
    HRESULT result = S_OK;
    if (!m_session.enter("DuvalinkEclipse::GetExpressionType", Args().hex(flags).str(expression).ptr(type), true,
                         result)) {
        return result;
    }
    return eclipse::getExpressionType(m_session, flags, expression, type);
}

HRESULT EclipseFacet::GetCPUSFR(DWORD flags, solvane::ICPUSFR **sfrs)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!m_session.enter("DuvalinkEclipse::GetCPUSFR", Args().hex(flags).ptr(sfrs), true, result)) {
        return result;
    }
    return eclipse::getCPUSFR(m_session, flags, sfrs);
}

// The short form shares its worker with the longer overload and passes a null buffer of size 0 for
// the error text. The worker must therefore accept that pair as "no text wanted".
HRESULT EclipseFacet::SFRValue(DWORD flags, DWORD handle, SValue *value)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!m_session.enter("DuvalinkEclipse::SFRValue", Args().hex(flags).num(handle).ptr(value), true, result)) {
        return result;
    }
    return eclipse::sfrValue(m_session, flags, handle, value, nullptr, 0);
}

HRESULT EclipseFacet::SFRValue(DWORD flags, DWORD handle, SValue *value, char *errorText, DWORD errorTextSize)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    // Both overloads give the same operation name, so only the arguments tell them apart: five
    // here, three in the short form.
    if (!m_session.enter("DuvalinkEclipse::SFRValue",
                         Args().hex(flags).num(handle).ptr(value).ptr(errorText).num(errorTextSize), true, result)) {
        return result;
    }
    return eclipse::sfrValue(m_session, flags, handle, value, errorText, errorTextSize);
}

HRESULT EclipseFacet::GetConfiguration(DWORD flags, solvane::IConfiguration **configuration)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!m_session.enter("DuvalinkEclipse::GetConfiguration", Args().hex(flags).ptr(configuration), true,
                         result)) {
        return result;
    }
    return eclipse::getConfiguration(m_session, flags, configuration);
}

HRESULT EclipseFacet::GetDisassemblySrc(DWORD flags, const char *fileName, int lineNumber, int numLines,
                                        solvane::IDisassemblyBlock **block)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!m_session.enter("DuvalinkEclipse::GetDisassemblySrc",
                         Args().hex(flags).str(fileName).num(lineNumber).num(numLines).ptr(block), true, result)) {
        return result;
    }
    // lineNumber and numLines are both int, so swapping them here would still compile; keep the
    // order of the worker's parameters.
    return eclipse::getDisassemblySrc(m_session, flags, fileName, lineNumber, numLines, block);
}

HRESULT EclipseFacet::GetDisassemblyAdr(DWORD flags, BYTE memArea, ADDRESS_64 startAddress, ADDRESS_64 numMAUs,
                                        solvane::IDisassemblyBlock **block)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!m_session.enter("DuvalinkEclipse::GetDisassemblyAdr",
                         Args().hex(flags).num(memArea).hex(startAddress).hex(numMAUs).ptr(block), true, result)) {
        return result;
    }
    // The same holds for startAddress and numMAUs, which share the type ADDRESS_64: a start and a
    // count, not a start and an end.
    return eclipse::getDisassemblyAdr(m_session, flags, memArea, startAddress, numMAUs, block);
}

HRESULT EclipseFacet::GetGlobals(DWORD flags, DWORD partition, solvane::IGlobals **globals)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!m_session.enter("DuvalinkEclipse::GetGlobals", Args().hex(flags).num(partition).ptr(globals), true,
                         result)) {
        return result;
    }
    return eclipse::getGlobals(m_session, flags, partition, globals);
}

HRESULT EclipseFacet::GetRegisterInfo(DWORD flags, int registerIndex, solvane::SRegisterInfo *info)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!m_session.enter("DuvalinkEclipse::GetRegisterInfo", Args().hex(flags).num(registerIndex).ptr(info), true,
                         result)) {
        return result;
    }
    return eclipse::getRegisterInfo(m_session, flags, registerIndex, info);
}

HRESULT EclipseFacet::GetStackFrameInfo(DWORD flags, solvane::IStackFrameInfo **info)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!m_session.enter("DuvalinkEclipse::GetStackFrameInfo", Args().hex(flags).ptr(info), true, result)) {
        return result;
    }
    return eclipse::getStackFrameInfo(m_session, flags, info);
}

// The one operation here that takes no pointer, so the HRESULT is all the caller learns from it.
HRESULT EclipseFacet::SetStackFrameContext(DWORD flags, DWORD context)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!m_session.enter("DuvalinkEclipse::SetStackFrameContext", Args().hex(flags).num(context), true, result)) {
        return result;
    }
    return eclipse::setStackFrameContext(m_session, flags, context);
}

HRESULT EclipseFacet::GetInfo(DWORD flags, solvane::SInfo *info)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!m_session.enter("DuvalinkEclipse::GetInfo", Args().hex(flags).ptr(info), true, result)) {
        return result;
    }
    return eclipse::getInfo(m_session, flags, info);
}

// Unlike its neighbours this has no flags: the first argument is the operation code, noted with
// num where the others note their flags with hex.
HRESULT EclipseFacet::RemoteFileOperation(DWORD operation, const char *path, DWORD *param1, DWORD *param2,
                                          IBuffer *buffer)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!m_session.enter("DuvalinkEclipse::RemoteFileOperation",
                         Args().num(operation).str(path).ptr(param1).ptr(param2).ptr(buffer), true, result)) {
        return result;
    }
    return eclipse::remoteFileOperation(m_session, operation, path, param1, param2, buffer);
}

}  // namespace duvasim
