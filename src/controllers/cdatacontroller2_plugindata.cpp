#include "controllers/cdatacontroller2.h"

#include "core/iexception.h"

namespace velm {

CDataComposite::CDataComposite(const CVariable &variable)
    : m_variable(variable), m_value(0, static_cast<int64_t>(0)), m_isValueSet(false)
{
}

CDataComposite::CDataComposite(const CVariable &variable, const CValueType &value)
    : m_variable(variable), m_value(value), m_isValueSet(true)
{
}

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
    if (line == nullptr) {
        return;
    }
    address = line->Address();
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

CDataCompositeSPtr CDataController2::evaluateComposite(DuvalinkDebug::EAccessFlags, const std::string &, bool, int)
{
    VELM_THROW(FeatureNotImplementedException, "TODO");
}

void CDataController2::getExpressionType(DuvalinkDebug::EAccessFlags, const std::string &, bool, int,
                                         VectorDataComposite &, int)
{
    VELM_THROW(FeatureNotImplementedException, "TODO");
}

CValueType CDataController2::readSFR(DWORD, const SType &)
{
    VELM_THROW(FeatureNotImplementedException, "TODO");
}

CValueType CDataController2::writeSFR(DWORD, DWORD, const CValueType &)
{
    VELM_THROW(FeatureNotImplementedException, "TODO");
}

CRegisterInfo CDataController2::getRegisterInfo(int)
{
    VELM_THROW(FeatureNotImplementedException, "TODO");
}

}  // namespace velm
