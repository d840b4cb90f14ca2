/*
 * Ties each part of the step to a YAML key and kind through one table, which the constructor hands
 * to CTestBase, so that the accessors address parts by section index alone. Lists and the map go
 * out as adapters bound to this record, while the next index is kept as plain text.
 */
#include "testspec/ctestevalassignstep.h"

#include "core/iexception.h"

namespace velm {

const CTestBase::SClassTables &CTestEvalAssignStep::classTables()
{
    // Built on the first call and shared by all steps; the language runs this initialisation once
    // even when threads construct steps at once.
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        tables.keys[E_SECTION_EXPECT] = CYAMLScalar("expect");
        tables.keys[E_SECTION_ASSIGN] = CYAMLScalar("assign");
        tables.keys[E_SECTION_SCRIPT_PARAMS] = CYAMLScalar("scriptParams");
        tables.keys[E_SECTION_NEXT_INDEX] = CYAMLScalar("next");
        tables.types[E_SECTION_EXPECT] = EYAMLSeqence;
        tables.types[E_SECTION_ASSIGN] = EYAMLMap;
        tables.types[E_SECTION_SCRIPT_PARAMS] = EYAMLSeqence;
        tables.types[E_SECTION_NEXT_INDEX] = EYAMLScalar;
    });
    return tables;
}

CTestEvalAssignStep::CTestEvalAssignStep(const CTestBaseSPtr &parent)
    : CTestBase(parent, classTables())
{
}

CTestEvalAssignStep::~CTestEvalAssignStep() = default;

CTestBaseSPtr CTestEvalAssignStep::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestEvalAssignStep>(parent);
}

CTestEvalAssignStepSPtr CTestEvalAssignStep::cast(const CTestBaseSPtr &testBase)
{
    // Null passes through as null; only a record of another class throws.
    if (!testBase)
        return CTestEvalAssignStepSPtr();
    CTestEvalAssignStepSPtr step = recordCast<CTestEvalAssignStep>(testBase);
    if (!step)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBase to CTestEvalAssignStep.");
    return step;
}

CSequenceAdapter CTestEvalAssignStep::getExpectedExpressions(bool isConst)
{
    // shared_from_this needs a step already owned by a shared_ptr, as createInstance makes it.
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
    // Stored as decimal text without a range check, so 3 becomes "3".
    setTagValue(E_SECTION_NEXT_INDEX, std::to_string(index));
}

} // namespace velm
