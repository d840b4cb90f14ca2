/*
 * Builds trees of typed, optionally evaluated values from the IDE's expression types, reads and
 * writes SFRs, and copies disassembly lines and register data into records. evaluateComposite
 * starts a tree; getExpressionType queries one expression, appends its node to the parent's list
 * and calls itself for members and array elements, passing the new node's child list down. Null
 * texts become empty strings, and fixed buffers are read within their size. Failures surface as
 * exceptions, except that a failed SFR read, once the version query has succeeded, comes back as a
 * text value.
 */
#include <algorithm>
#include <cstring>

#include "controllers/cdatacontroller2.h"
#include "core/ctextcrossing.h"
#include "core/iexception.h"

namespace velm {

// The zero in m_value is only a placeholder. m_isValueSet stays false, so getValue() refuses to
// hand it out as if it had been evaluated.
CDataComposite::CDataComposite(const CVariable &variable)
    : m_variable(variable), m_value(0, static_cast<int64_t>(0)), m_isValueSet(false)
{
}

CDataComposite::CDataComposite(const CVariable &variable, const CValueType &value)
    : m_variable(variable), m_value(value), m_isValueSet(true)
{
}

// Throws for a node built without a value, which is what evaluateComposite() produces when
// isEvaluate is false. The exception carries the qualified name, so the caller can tell which node
// of the tree was asked.
CValueType CDataComposite::getValue() const
{
    if (!m_isValueSet) {
        IllegalStateException e = VELM_EXC(IllegalStateException,
                                           "Value is not set. Check parameter 'isEvaluate' in call to "
                                           "evaluateComposite().");
        e.addData("compositeQName", m_variable.getQualifiedName());
        throw e;
    }
    return m_value;
}

SDisassemblyLine::SDisassemblyLine(solvane::IDisassemblyLine *line)
{
    // A null line is accepted and assigns nothing.
    if (line == nullptr) {
        return;
    }
    address = line->Address();
    // Each text is checked for null before it is assigned, and a null one is stored as an empty
    // string.
    opCode = line->OpCode() != nullptr ? line->OpCode() : "";
    opCodeArgs = line->OpCodeArgs() != nullptr ? line->OpCodeArgs() : "";
    fileName = line->FileName() != nullptr ? line->FileName() : "";
    lineNumber = line->LineNumber();
    functionName = line->FunctionName() != nullptr ? line->FunctionName() : "";
    functionOffset = line->FunctionOffset();
    branchTarget = line->BranchTarget();
    length = line->Length();
    isBranch = line->IsBranch();
    isCall = line->IsCall();
    isConditional = line->IsConditional();
    isIndirect = line->IsIndirect();
}

namespace {

const char METHOD_GET_EXPRESSION_TYPE[] = "velm::CDataController2::getExpressionType";
const char METHOD_READ_SFR[] = "velm::CDataController2::readSFR";
const char METHOD_WRITE_SFR[] = "velm::CDataController2::writeSFR";
const char METHOD_GET_REGISTER_INFO[] = "velm::CDataController2::getRegisterInfo";
const char MSG_NO_CORVANE_VERSION[] = "F. readSFR() failed (can not get Corvane version)!";
const char MSG_REGISTER_OUT_OF_RANGE[] =
    "Method 'velm::CDataController2::getRegisterInfo' failed! Register index is out of range.";
const char MSG_NO_EXPRESSION_TYPE[] = "The IDE knows no type of the expression: ";
const char MSG_TOO_DEEP[] = "The composite value nests deeper than the limit of levels: ";

// Deeper trees come only from a faulty or hostile answer; the limit keeps
// the builder's recursion off the end of the stack.
const int MAX_COMPOSITE_LEVELS = 64;
// Serves both as the size of the local buffers and as the capacity told to the IDE, so the two
// cannot drift apart.
const DWORD SFR_ERROR_TEXT_SIZE = 1000;
// The IDE whose SFRValue has no error text.
const BYTE IDE_MAJOR_WITHOUT_ERROR_TEXT = 9;
const BYTE IDE_MINOR_WITHOUT_ERROR_TEXT = 9;

// Gives the type object of one builder step back on every path.
class ExpressionTypeHolder {
public:
    explicit ExpressionTypeHolder(solvane::IExpressionType *type) : m_pType(type) {}
    ~ExpressionTypeHolder()
    {
        if (m_pType != nullptr) {
            m_pType->Release();
        }
    }
    // Copying is forbidden because two holders of one pointer would release it twice.
    ExpressionTypeHolder(const ExpressionTypeHolder &) = delete;
    ExpressionTypeHolder &operator=(const ExpressionTypeHolder &) = delete;

private:
    solvane::IExpressionType *m_pType;
};

std::string textOf(const char *text)
{
    return text != nullptr ? text : std::string();
}

// A text of the IDE in a fixed buffer, read no further than the buffer.
std::string boundedText(const char *buffer, size_t size)
{
    // The size is tested before the character is read. A buffer of 1000 bytes without a terminator
    // therefore yields 1000 characters and no read at index 1000.
    size_t length = 0;
    while (length < size && buffer[length] != '\0') {
        ++length;
    }
    return std::string(buffer, length);
}

}  // namespace

// The root is depth 1. getExpressionType either appends a node for the expression or throws, so
// front() has an element to return.
CDataCompositeSPtr CDataController2::evaluateComposite(DuvalinkDebug::EAccessFlags accessFlags,
                                                       const std::string &expression, bool isEvaluate,
                                                       int maxArrayElements)
{
    VectorDataComposite composites;
    getExpressionType(accessFlags, expression, isEvaluate, maxArrayElements, composites, 1);
    return composites.front();
}

// Appends one node to parent and fills that node's children depth first. An exception at any level
// abandons the whole tree, since evaluateComposite() then never returns its local list.
void CDataController2::getExpressionType(DuvalinkDebug::EAccessFlags accessFlags, const std::string &expression,
                                         bool isEvaluate, int maxArrayElements, VectorDataComposite &parent,
                                         int depth)
{
    // Level 64 is still built; a call with depth 65 throws before the IDE is asked.
    if (depth > MAX_COMPOSITE_LEVELS) {
        IllegalStateException e = VELM_EXC(IllegalStateException, MSG_TOO_DEEP + std::to_string(MAX_COMPOSITE_LEVELS));
        e.addData("expression", expression);
        throw e;
    }
    const DWORD flags = 0;
    solvane::IExpressionType *type = nullptr;
    const HRESULT result =
        _getDuvalinkEclipse()->GetExpressionType(flags, VELM_C_STRING(expression, "expression"), &type);
    // S_FALSE is let through here and ends in the IllegalArgumentException below, so an unknown
    // type is reported differently from a failed call.
    if (result != S_OK && result != S_FALSE) {
        StrStrMap params;
        params["flags"] = std::to_string(flags);
        params["expression"] = expression;
        throwException(result, "", &params, __FILE__, __LINE__, METHOD_GET_EXPRESSION_TYPE);
    }
    // With S_FALSE the IDE handed out no object: type is not read.
    const ExpressionTypeHolder holder(result == S_OK ? type : nullptr);
    solvane::IVariable *expressionVariable = result == S_OK && type != nullptr ? type->Expression() : nullptr;
    if (expressionVariable == nullptr) {
        IllegalArgumentException e = VELM_EXC(IllegalArgumentException, MSG_NO_EXPRESSION_TYPE + expression);
        e.addData("expression", expression);
        throw e;
    }
    solvane::IVariable &variable = *expressionVariable;
    // The texts are copied into the record here, so the node does not depend on the type object
    // after its release.
    const CVariable record(textOf(variable.Name()), textOf(variable.QualifiedName()), textOf(variable.TypeName()),
                           variable.ArrayDimension(), variable.Size(), variable.Type(), textOf(variable.Scope()),
                           variable.Address());
    const CDataCompositeSPtr composite = isEvaluate
                                             ? std::make_shared<CDataComposite>(record, evaluate(accessFlags, expression))
                                             : std::make_shared<CDataComposite>(record);
    // The node goes into the parent before its children are read, which keeps siblings in the
    // order they were visited. The shared pointer keeps the node in place even if the parent's
    // vector reallocates.
    parent.push_back(composite);
    if (solvane::IVariables *members = type->Children()) {
        const int count = members->size();
        for (int i = 0; i < count; ++i) {
            solvane::IVariable *member = members->at(i);
            if (member != nullptr) {
                // Members are looked up afresh by their qualified name, so each one gets its own
                // type object and, if wanted, its own evaluation.
                getExpressionType(accessFlags, textOf(member->QualifiedName()), isEvaluate, maxArrayElements,
                                  composite->children(), depth + 1);
            }
        }
    }
    if (record.getArrayDimension() != 0) {
        // A negative maximum, taken as unsigned, means every element.
        const uint64_t limit = static_cast<uint64_t>(static_cast<int64_t>(maxArrayElements));
        // With dimension 10 and a maximum of 3, elements [0] to [2] are read; a maximum of 0 reads
        // none. A maximum of -1 becomes the largest 64-bit number, so the dimension of 10 wins.
        // The limit applies to each array separately, not to the tree as a whole.
        const uint64_t count = std::min<uint64_t>(record.getArrayDimension(), limit);
        for (uint64_t i = 0; i < count; ++i) {
            getExpressionType(accessFlags, record.getName() + "[" + std::to_string(i) + "]", isEvaluate,
                              maxArrayElements, composite->children(), depth + 1);
        }
    }
}

// Returns the value with the given type, or the IDE's error text as a value if the read itself
// fails. Only a failed version query throws, so callers have to look at the kind of value they
// got.
CValueType CDataController2::readSFR(DWORD sfrHandle, const SType &type)
{
    SIDEInfo info;
    std::memset(&info, 0, sizeof(info));
    info.m_dwFlags = SIDEInfo::fiVersion;
    const HRESULT versionResult = _getDuvalinkIDE3()->GetInfo(sizeof(info), &info);
    if (versionResult != S_OK) {
        StrStrMap params;
        params["SFRHandle"] = std::to_string(sfrHandle);
        throwException(versionResult, MSG_NO_CORVANE_VERSION, &params, __FILE__, __LINE__, METHOD_READ_SFR);
    }
    SValue value;
    std::memset(&value, 0, sizeof(value));
    char errorText[SFR_ERROR_TEXT_SIZE];
    // Terminated up front, so the text is empty if the IDE writes none, as in the short call below
    // that passes no buffer.
    errorText[0] = '\0';
    solvane::DuvalinkEclipse *eclipse = _getDuvalinkEclipse();
    HRESULT result = S_OK;
    // Both numbers have to match: 9.9 takes the short call, while 9.8 and 9.10 ask for the error
    // text.
    if (info.m_byMajor == IDE_MAJOR_WITHOUT_ERROR_TEXT && info.m_byMinor == IDE_MINOR_WITHOUT_ERROR_TEXT) {
        result = eclipse->SFRValue(solvane::DuvalinkEclipse::svRead, sfrHandle, &value);
    } else {
        result = eclipse->SFRValue(solvane::DuvalinkEclipse::svRead | solvane::DuvalinkEclipse::svErrorInfo,
                                   sfrHandle, &value, errorText, SFR_ERROR_TEXT_SIZE);
    }
    if (result != S_OK) {
        return CValueType(boundedText(errorText, SFR_ERROR_TEXT_SIZE));
    }
    return CValueType(type, value);
}

CValueType CDataController2::writeSFR(DWORD flags, DWORD sfrHandle, const CValueType &value)
{
    // The write and error-text bits are added to whatever the caller passes. The combined flags
    // are also what the exception reports.
    const DWORD sentFlags = flags | solvane::DuvalinkEclipse::svWrite | solvane::DuvalinkEclipse::svErrorInfo;
    // The IDE is given a pointer to this local, so the caller's const value is not passed for
    // writing. The result is built from the local as the call left it, with the caller's type.
    SValue raw = value.getValue();
    char errorText[SFR_ERROR_TEXT_SIZE];
    errorText[0] = '\0';
    const HRESULT result =
        _getDuvalinkEclipse()->SFRValue(sentFlags, sfrHandle, &raw, errorText, SFR_ERROR_TEXT_SIZE);
    if (result != S_OK) {
        StrStrMap params;
        params["flags"] = std::to_string(sentFlags);
        params["dwHandle"] = std::to_string(sfrHandle);
        throwException(result, "", &params, __FILE__, __LINE__, METHOD_WRITE_SFR);
    }
    return CValueType(value.getType(), raw);
}

CRegisterInfo CDataController2::getRegisterInfo(int registerIdx)
{
    solvane::SRegisterInfo info;
    std::memset(&info, 0, sizeof(info));
    const HRESULT result = _getDuvalinkEclipse()->GetRegisterInfo(0, registerIdx, &info);
    // A bad index gets its own message and exception data; other failures take the general route
    // below.
    if (result == E_INVALIDARG) {
        IOException e = VELM_EXC(IOException, MSG_REGISTER_OUT_OF_RANGE);
        e.addData("registerIdx", std::to_string(registerIdx));
        e.addData("error", resultCode2str(E_INVALIDARG));
        throw e;
    }
    if (result != S_OK) {
        StrStrMap params;
        params["registerIdx"] = std::to_string(registerIdx);
        throwException(result, "", &params, __FILE__, __LINE__, METHOD_GET_REGISTER_INFO);
    }
    // The name is read within its array, then copied by way of a temporary string that lives until
    // the end of this statement.
    return CRegisterInfo(boundedText(info.m_szRegName, sizeof(info.m_szRegName)).c_str(), info.m_Type);
}

}  // namespace velm
