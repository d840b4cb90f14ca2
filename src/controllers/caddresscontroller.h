// Connects names, addresses and source lines of the program loaded in the
// IDE: the address of a function, variable, label or expression, the symbol
// at an address, the addresses of a source line, the line of an address, the
// memory area of code, and the line of a test point found by searching the
// source text near a function, in a file or at an address.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "controllers/clinedescription.h"
#include "controllers/clinelocation.h"
#include "controllers/cmemaddress.h"
#include "controllers/csymbolinfo.h"
#include "core/cfilereader.h"
#include "core/cutil.h"
#include "core/wrapperbase.h"
#include "duvalink.h"

class IBuffer;

namespace velm {

class CBoundedRegex;
class CAddressController;
typedef std::shared_ptr<CAddressController> CAddressControllerSPtr;

class CAddressController : public WrapperBase {
public:
    // Buffers handed to the IDE: a symbol's name, a file name, the addresses
    // of one source line; and the longest line read from the IDE's host.
    static const DWORD SYMBOL_BUFFER_SIZE = 512;
    static const DWORD FILE_NAME_BUFFER_SIZE = 260;
    static const DWORD MAX_LINE_ADDRESSES = 100;
    static const int MAX_SRC_LINE_LEN = 2000;

    static const char *const TEST_POINT_ID_PREFIX;
    static const char *const MSG_SYMBOL_NOT_FOUND_PREFIX;
    static const char *const MSG_SYMBOL_NOT_FOUND_SUFFIX;
    static const char *const MSG_GET_SYMBOL_INFO_FAILED;
    static const char *const MSG_INVALID_MATCHING_TYPE;
    static const char *const MSG_INVALID_RESOURCE_TYPE;
    static const char *const MSG_ID_AND_PATTERN;
    static const char *const MSG_NO_TEST_POINT_ID;
    static const char *const MSG_EMPTY_PATTERN;
    static const char *const MSG_INVALID_REG_EX;
    static const char *const MSG_UNEXPECTED_EOF;
    static const char *const MSG_LINE_NOT_FOUND;
    static const char *const MSG_CAN_NOT_OPEN;
    static const char *const MSG_UNSUPPORTED_LOCATION;
    static const char *const MSG_CAN_NOT_READ;
    static const char *const MSG_LINE_TOO_LONG;
    static const char *const MSG_ID_IN_CODE;
    static const char *const MSG_INVALID_CONTEXT;
    static const char *const MSG_INVALID_MATCH;
    static const char *const MSG_LINE_OUT_OF_RANGE;
    static const char *const MSG_AMBIGUOUS_FILE;

    explicit CAddressController(ConnectionMgrSPtr connectionMgr);
    virtual ~CAddressController();

    // Where the IDE finds the name or lvalue as the flags (EGetAddressFlags)
    // ask; IllegalArgumentException "Symbol '...' not found!" when it finds
    // nothing.
    CSymbolInfo getSymbolInfo(DWORD flags, const std::string &lValueExpression);
    CMemAddress getFunctionAddress(const std::string &functionName);
    CMemAddress getVariableAddress(const std::string &variableName);
    CMemAddress getLabelAddress(const std::string &labelName);
    CMemAddress getExpressionAddress(const std::string &expression);

    // The name of a symbol of the kinds (ESymbolFlags) at the address, in
    // the scope; empty when there is none.
    std::string getAnySymbolAtAddress(DWORD symbolTypes, BYTE memArea, ADDRESS_64 address,
                                      DuvalinkDebug::ESymbolFlags scope);
    std::string getSymbolAtAddress(DuvalinkDebug::ESymbolFlags symbolType, BYTE memArea, ADDRESS_64 address,
                                   DuvalinkDebug::ESymbolFlags scope = DuvalinkDebug::sScopeExact);
    // One name per address: its function, else its label, else "0x" and the
    // address; types tells which (sFunctions, sLabels, sConstants).
    void getFunctionNames(const AddressVector &addresses, StrVector &names, IntVector &types);

    // The code addresses of a source line; empty when the line has none.
    AddressVector getAddressOfSourceLine(const std::string &fileName, int line, bool isReportSize = false);
    // The file and line of an address; an empty name and 0 when no line holds it.
    CLineLocation getSourceLineAtAddress(ADDRESS_64 address, bool isExact, bool isAbsolutePath);
    CLineLocation getSourceLineAtAddress(ADDRESS_64 address);

    // The memory area that holds code, for the CPU family the IDE reports.
    int getCodeArea(bool isPhysical);

    static std::string getTestPointIdPrefix();

    // The file and line that the description names; testPointId is what
    // E_MATCH_TEST_POINT_ID searches for and names the location in errors.
    // A file of the program named otherwise than the IDE names it (relative
    // to the list file's folder, by its last folders and name, with "./" or
    // ".." parts or backslashes) is given and read by the IDE's name. A line
    // outside 1 .. 2147483647 (the line offset added) raises
    // IllegalArgumentException MSG_LINE_OUT_OF_RANGE naming the location.
    CLineLocation getSourceLocation(CLineDescriptionSPtr lineDescription, const std::string &testPointId);
    CLineLocation getSourceLocation(CLineDescriptionSPtr lineDescription);

    // The modules of the program that a source file name names, by their
    // paths as the IDE names them, each once: the module at an absolute
    // path, the modules whose path ends in a relative name's parts (a bare
    // name: the modules of that name), or the one at the name taken from a
    // list file's folder. modules, when given, receives every module of
    // the program. Both stay empty when the IDE lists no module (no program
    // loaded).
    StrVector modulesNamed(const std::string &fileName, StrVector *modules = nullptr);

private:
    int64_t findLine(const std::string &testPointId, const std::string &fileName, int64_t startLine,
                     const CLineDescription &lineDescription);
    // The IDE's name of the program's file that fileName names; fileName
    // itself when it is a bare name or a plain absolute path (the IDE finds
    // those), or names no file of the program. A name of several files of
    // the program is refused (ambiguousFileName).
    std::string programFileOf(const std::string &fileName);
    CLineLocation lineOf(const std::string &fileName, int64_t line, const CLineDescription &lineDescription,
                         const std::string &testPointId) const;
    void openSrc(CLineDescription::EFileLocation fileLocation, const std::string &fileName,
                 const std::string &testPointId);
    // The next line with its line break, if it has one; false at the end.
    bool readSrcLine(CLineDescription::EFileLocation fileLocation, std::string &line, int bufferSize,
                     const std::string &fileName, const std::string &testPointId);
    void closeSrcSource(CLineDescription::EFileLocation fileLocation);
    bool searchPatternInContext(const std::string &testPointId, CLineDescription::ESearchContext searchContext,
                                const std::string &text, CLineDescription::EMatchingType matchingType,
                                const std::string &pattern, const CBoundedRegex *regex);
    static bool matchLine(const std::string &testPointId, const std::string &text,
                          CLineDescription::EMatchingType matchingType, const std::string &pattern,
                          const CBoundedRegex *regex);

    CFileReader m_srcFile;
    // Read from m_srcFile, not yet given as lines from the start on.
    std::string m_srcPending;
    size_t m_srcPendingStart;
    IBuffer *m_srcBuffer;
    const char *m_srcReadPos;
    size_t m_srcBytesLeft;
    int m_srcLinesRead;
};

}  // namespace velm
