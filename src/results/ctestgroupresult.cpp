#include "results/ctestgroupresult.h"

#include "core/iexception.h"

namespace velm {

const char *const TAG_GROUP_ID = "id";
const char *const TAG_GROUP_DESCRIPTION = "desc";

namespace {

[[noreturn]] void notYet()
{
    throw VELM_EXC(FeatureNotImplementedException, "Group results are not available yet!");
}

} // namespace

CTestBase::KeyMap CTestGrpFuncStat::s_keys;
CTestBase::TypeMap CTestGrpFuncStat::s_types;
CTestBase::DefaultMap CTestGrpFuncStat::s_defaults;
CTestBase::EnumMap CTestGrpFuncStat::s_enums;

CTestGrpFuncStat::CTestGrpFuncStat() : CTestGrpFuncStat(CTestBaseSPtr()) {}

CTestGrpFuncStat::CTestGrpFuncStat(const CTestBaseSPtr &parent)
    : CTestBase(parent, s_keys, s_types, s_defaults, s_enums), m_passed(0), m_failed(0), m_error(0)
{
    init();
}

CTestGrpFuncStat::~CTestGrpFuncStat() = default;

void CTestGrpFuncStat::init() {}

CTestGrpFuncStatSPtr CTestGrpFuncStat::cast(const CTestBaseSPtr &testBase)
{
    return std::dynamic_pointer_cast<CTestGrpFuncStat>(testBase);
}

CTestBaseSPtr CTestGrpFuncStat::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestGrpFuncStat>(parent);
}

int64_t CTestGrpFuncStat::getCoverage(ESectionFuncTestStats) { notYet(); }
void CTestGrpFuncStat::setCoverage(const CCoverageStatistic2 &) { notYet(); }

CTestBase::KeyMap CTestGroupResult::s_keys;
CTestBase::TypeMap CTestGroupResult::s_types;
CTestBase::DefaultMap CTestGroupResult::s_defaults;
CTestBase::EnumMap CTestGroupResult::s_enums;

CTestGroupResult::CTestGroupResult() : CTestGroupResult(CTestBaseSPtr()) {}

CTestGroupResult::CTestGroupResult(const CTestBaseSPtr &parent)
    : CTestResultBase(parent, s_keys, s_types, s_defaults, s_enums), m_isChildGroupError(false)
{
    init();
}

CTestGroupResult::CTestGroupResult(const CTestBaseSPtr &parent, const std::string &exceptionText)
    : CTestGroupResult(parent)
{
    (void)exceptionText;
}

CTestGroupResult::~CTestGroupResult() = default;

void CTestGroupResult::init() {}

CTestGroupResultSPtr CTestGroupResult::cast(const CTestBaseSPtr &testBase)
{
    return std::dynamic_pointer_cast<CTestGroupResult>(testBase);
}

CTestBaseSPtr CTestGroupResult::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestGroupResult>(parent);
}

CTestBaseSPtr CTestGroupResult::createTestBase(int, size_t) const { notYet(); }
bool CTestGroupResult::isError() { return false; }
bool CTestGroupResult::isScriptError(const std::string &) { return false; }
bool CTestGroupResult::isScriptError() { return false; }
std::string CTestGroupResult::getScriptError(const std::string &) { return std::string(); }
std::string CTestGroupResult::getScriptOutput(const std::string &) { return std::string(); }
void CTestGroupResult::appendScriptError(const std::string &, const std::string &) { notYet(); }
void CTestGroupResult::appendScriptOutput(const std::string &, const std::string &) { notYet(); }
int CTestGroupResult::getIntValue(EGroupResultSection) { return 0; }
bool CTestGroupResult::isErrorInChildTestCases() { return false; }
CTestCoverageResultSPtr CTestGroupResult::getCoverageResultForAllCode(bool) { notYet(); }
CTestCoverageResultSPtr CTestGroupResult::getCoverageResultForTestedCode(bool) { notYet(); }
CStackUsageResultSPtr CTestGroupResult::getStackUsageResult(bool) { notYet(); }
CTestBaseListSPtr CTestGroupResult::getFunctionStatList(bool) { notYet(); }
std::string CTestGroupResult::getFailedSections() { return std::string(); }
std::string CTestGroupResult::toUIString() { return std::string(); }
void CTestGroupResult::addTestResult(const CTestSpecificationSPtr &, const CTestResultSPtr &) { notYet(); }
void CTestGroupResult::finalizeResults(const CTestFilterControllerSPtr &, const CTestGroupSPtr &,
                                       const CTestHostVarsSPtr &, const CCoverageController2SPtr &,
                                       const std::string &)
{
    notYet();
}
bool CTestGroupResult::hasResults() { return false; }
void CTestGroupResult::serializeReport(const IEmitterSPtr &) { notYet(); }
void CTestGroupResult::incSection(EGroupResultSection) {}
CTestGrpFuncStatSPtr CTestGroupResult::funcStat(const std::string &) { notYet(); }
void CTestGroupResult::setCoverage(const StrVector &, const CTestGroupSPtr &, const CTestHostVarsSPtr &,
                                   const CCoverageController2SPtr &)
{
    notYet();
}
void CTestGroupResult::clearTempData() {}

} // namespace velm
