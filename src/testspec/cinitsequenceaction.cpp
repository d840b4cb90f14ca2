/*
 * Stores one init step as a YAML record with a core id, an action and a sequence of parameters.
 * The tables from classTables() tell the base class how to read these sections, and the action is
 * kept as an enum whose names are listed here. getActionName() goes back from the stored index to
 * the name.
 */
#include "testspec/cinitsequenceaction.h"

#include "core/iexception.h"

namespace velm {

namespace {

// Must keep the order of EInitAction, as the value is the index: EIAReset is 2 and gives "reset".
const char *const ACTION_NAMES[] = {"connectToCore",      "download",           "reset",
                                    "run",                "delAllBreakpoints",  "callTargetFunction",
                                    "callScriptFunction", "loadSymbolsOnly",    "waitUntilStopped",
                                    nullptr};

} // namespace

const CTestBase::SClassTables &CInitSequenceAction::classTables()
{
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        tables.keys[E_INIT_SEQ_CORE_ID] = CYAMLScalar("coreId");
        tables.keys[E_INIT_SEQ_ACTION] = CYAMLScalar("action");
        tables.keys[E_INIT_SEQ_PARAMS] = CYAMLScalar("params");
        tables.types[E_INIT_SEQ_CORE_ID] = EYAMLScalar;
        tables.types[E_INIT_SEQ_ACTION] = EYAMLEnum;
        tables.types[E_INIT_SEQ_PARAMS] = EYAMLSeqence;
        // Only the action has a default; core id and parameters have none.
        tables.defaults[E_INIT_SEQ_ACTION] = EIAReset;
        tables.enums[E_INIT_SEQ_ACTION] = ACTION_NAMES;
    });
    return tables;
}

CInitSequenceAction::CInitSequenceAction(const CTestBaseSPtr &parent)
    : CTestBase(parent, classTables())
{
}

CTestBaseSPtr CInitSequenceAction::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CInitSequenceAction>(parent);
}

CInitSequenceActionSPtr CInitSequenceAction::cast(const CTestBaseSPtr &testBase)
{
    if (!testBase)
        return CInitSequenceActionSPtr();
    CInitSequenceActionSPtr record = recordCast<CInitSequenceAction>(testBase);
    if (!record)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBase to CInitSequence.");
    return record;
}

void CInitSequenceAction::setAction(EInitAction action)
{
    // Runs before the write, so a throw here leaves the action unchanged.
    checkConst();
    setEnumTagValue(E_INIT_SEQ_ACTION, action);
}

std::string CInitSequenceAction::getActionName()
{
    StrVector names;
    getEnumValues(E_INIT_SEQ_ACTION, names);
    const int index = getEnumTagValue(E_INIT_SEQ_ACTION);
    // With the nine names above, 0 to 8 pass. Checking the sign first keeps a negative index from
    // becoming a huge size_t below.
    if (index < 0 || index >= static_cast<int>(names.size()))
        throw VELM_EXC(IndexOutOfBoundsException, "Init action index is out of range!")
            .addData("className", getClassName())
            .addData("index", index)
            .addData("size", static_cast<int>(names.size()));
    return names[static_cast<size_t>(index)];
}

} // namespace velm
