#include "testspec/ctestevalassignstep.h"

#include "core/iexception.h"

namespace velm {

CTestBase::KeyMap CTestEvalAssignStep::s_keys;
CTestBase::TypeMap CTestEvalAssignStep::s_types;
CTestBase::DefaultMap CTestEvalAssignStep::s_defaults;
CTestBase::EnumMap CTestEvalAssignStep::s_enums;

CTestEvalAssignStep::CTestEvalAssignStep(const CTestBaseSPtr &parent)
    : CTestBase(parent, s_keys, s_types, s_defaults, s_enums)
{
    if (!s_keys.empty())
        return;
    s_keys[E_SECTION_EXPECT] = CYAMLScalar("expect");
    s_keys[E_SECTION_ASSIGN] = CYAMLScalar("assign");
    s_keys[E_SECTION_SCRIPT_PARAMS] = CYAMLScalar("scriptParams");
    s_keys[E_SECTION_NEXT_INDEX] = CYAMLScalar("next");
    s_types[E_SECTION_EXPECT] = EYAMLSeqence;
    s_types[E_SECTION_ASSIGN] = EYAMLMap;
    s_types[E_SECTION_SCRIPT_PARAMS] = EYAMLSeqence;
    s_types[E_SECTION_NEXT_INDEX] = EYAMLScalar;
    setTagsConst();
}

CTestEvalAssignStep::~CTestEvalAssignStep() = default;

CTestBaseSPtr CTestEvalAssignStep::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestEvalAssignStep>(parent);
}

CTestEvalAssignStepSPtr CTestEvalAssignStep::cast(const CTestBaseSPtr &testBase)
{
    if (!testBase)
        return CTestEvalAssignStepSPtr();
    CTestEvalAssignStepSPtr step = recordCast<CTestEvalAssignStep>(testBase);
    if (!step)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBase to CTestEvalAssignStep.");
    return step;
}

CSequenceAdapter CTestEvalAssignStep::getExpectedExpressions(bool isConst)
{
    return CSequenceAdapter(shared_from_this(), E_SECTION_EXPECT, isConst);
}

CMapAdapter CTestEvalAssignStep::getAssignments(bool isConst)
{
    return CMapAdapter(shared_from_this(), E_SECTION_ASSIGN, isConst);
}

CSequenceAdapter CTestEvalAssignStep::getScriptParams(bool isConst)
{
    return CSequenceAdapter(shared_from_this(), E_SECTION_SCRIPT_PARAMS, isConst);
}

std::string CTestEvalAssignStep::getStepIdx()
{
    return getTagValue(E_SECTION_NEXT_INDEX);
}

void CTestEvalAssignStep::setStepIdx(int index)
{
    setTagValue(E_SECTION_NEXT_INDEX, std::to_string(index));
}

} // namespace velm
