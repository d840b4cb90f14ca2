/*
 * Holds what a test says about one stubbed function and carries an older YAML layout over to the
 * present one. The sections func, assign and script are the old form; parsingEnd() turns those
 * that are set into stubbedFunc, retValName, scriptFunc and assignSteps, takes their comments
 * along and removes the old sections. The refuse methods reject a stub that mixes both forms: each
 * conversion calls its own one before it changes anything, and refuseAsWritten() runs all three on
 * the as-written view without converting.
 */
#include "testspec/cteststub.h"

#include "core/iexception.h"
#include "testspec/ctestevalassignstep.h"
#include "testspec/ctestspecification.h"

namespace velm {

namespace {

// The test specification's section of stubs; its merge state decides.
const int SPEC_SECTION_STUBS = CTestSpecification::E_SECTION_STUBS;

// Several of these words appear in error messages as well as in the section table, and the
// constants keep the two in step.
const char KEY_STUBBED_FUNC[] = "stubbedFunc";
const char KEY_RET_VAL_NAME[] = "retValName";
const char KEY_SCRIPT_FUNCTION[] = "scriptFunc";
const char KEY_ASSIGN_STEPS[] = "assignSteps";
const char KEY_FUNC[] = "func";
const char KEY_ASSIGN[] = "assign";
const char KEY_SCRIPT[] = "script";

// The start has to end in "convert tag ", so that the whole reads "convert tag script to
// scriptFunc for function name and tag assignSteps for script function parameters."
std::string oldAndNewScriptTags(const std::string &start)
{
    return start + KEY_SCRIPT + " to " + KEY_SCRIPT_FUNCTION +
           " for function name and tag " + KEY_ASSIGN_STEPS + " for script function parameters.";
}

} // namespace

const CTestBase::SClassTables &CTestStub::classTables()
{
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        struct {
            int id;
            const char *key;
            ETestObjType type;
        } const sections[] = {
            {E_SECTION_STUBBED_FUNC, KEY_STUBBED_FUNC, EYAMLScalar},
            {E_SECTION_IS_ACTIVE, "isActive", EYAMLBool},
            {E_SECTION_IS_CUSTOM_ACTIVATION, "isCustomActivation", EYAMLBool},
            {E_SECTION_PARAM_NAMES, "params", EYAMLSeqence},
            {E_SECTION_RET_VAL_NAME, KEY_RET_VAL_NAME, EYAMLScalar},
            {E_SECTION_SCRIPT_FUNCTION, KEY_SCRIPT_FUNCTION, EYAMLScalar},
            {E_SECTION_HIT_LIMITS, "hitLimits", ETestBase},
            {E_SECTION_LOG, "log", ETestBase},
            {E_SECTION_ASSIGN_STEPS, KEY_ASSIGN_STEPS, ETestBaseList},
            {E_SECTION_FUNC, KEY_FUNC, EYAMLSeqence},
            {E_SECTION_ASSIGN, KEY_ASSIGN, EYAMLMap},
            {E_SECTION_SCRIPT, KEY_SCRIPT, EYAMLSeqence},
        };
        for (const auto &s : sections) {
            tables.keys[s.id] = CYAMLScalar(s.key);
            tables.types[s.id] = s.type;
        }
        // A stub that does not mention isActive counts as active.
        tables.defaults[E_SECTION_IS_ACTIVE] = 1;
        // The old ids still need their keys and types above, because the conversions read them
        // like any other section.
        tables.deprecatedIds = {E_SECTION_FUNC, E_SECTION_ASSIGN, E_SECTION_SCRIPT};
    });
    return tables;
}

CTestStub::CTestStub(const CTestBaseSPtr &parent)
    : CTestBase(parent, classTables())
{
}

CTestStub::~CTestStub() = default;

CTestBaseSPtr CTestStub::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestStub>(parent);
}

void CTestStub::createInstance(CTestBaseSPtr &testBase, const CTestBaseSPtr &parent) const
{
    // An object that is already there is kept, and the parent is then ignored.
    if (!testBase)
        testBase = createInstance(parent);
}

bool CTestStub::isMerged() const
{
    return isSectionMergedInParent(SPEC_SECTION_STUBS);
}

CTestStubSPtr CTestStub::cast(const CTestBaseSPtr &testBase)
{
    if (!testBase)
        return CTestStubSPtr();
    CTestStubSPtr stub = recordCast<CTestStub>(testBase);
    if (!stub)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBase to CTestStub.");
    return stub;
}

CTestBaseSPtr CTestStub::createTestBase(int section, size_t) const
{
    CTestBaseSPtr self = std::const_pointer_cast<CTestBase>(shared_from_this());
    switch (section) {
    case E_SECTION_HIT_LIMITS:
        return std::make_shared<CTestMinMax>(self);
    case E_SECTION_LOG:
        return std::make_shared<CTestLog>(self);
    // The section is a list, but what is made here is a single element of it.
    case E_SECTION_ASSIGN_STEPS:
        return std::make_shared<CTestEvalAssignStep>(self);
    default:
        throw VELM_EXC(IllegalStateException, "Can not create section in stub!")
            .addData("section", section);
    }
}

void CTestStub::getParamNames(StrVector &names)
{
    getYAMLObj(E_SECTION_PARAM_NAMES, true)->getSequence().getStrVector(names);
}

CTestMinMaxSPtr CTestStub::getHitLimits(bool isConst)
{
    return CTestMinMax::cast(getTestBase(E_SECTION_HIT_LIMITS, isConst));
}

CTestLogSPtr CTestStub::getLogConfig(bool isConst)
{
    return CTestLog::cast(getTestBase(E_SECTION_LOG, isConst));
}

// A stub written wholly in the new form passes through unchanged, since each conversion returns at
// once when its old section is not set.
void CTestStub::parsingEnd()
{
    // The order matters: old assignments make the step that old script
    // parameters then join.
    convertOldFunc();
    convertOldAssign();
    convertOldScript();
}

// An old list becomes a plain scalar key, so its first element no longer has a place for its own
// comments. They are joined to those of the old key and put on the new one. For example, "# a " on
// the key and " # b" on the element give "# a # b", as the key's trailing blanks are trimmed
// first.
void CTestStub::moveNameComments(int newSection, int oldSection, const CYAMLObjectSPtr &element0)
{
    std::string newLine = getComment(oldSection, KEY, NEW_LINE_COMMENT);
    std::string endOfLine = getComment(oldSection, KEY, END_OF_LINE_COMMENT);
    if (element0) {
        newLine += element0->getNewLineComment();
        if (!element0->getEndOfLineComment().empty())
            endOfLine = CUtil::trimRight(endOfLine) + element0->getEndOfLineComment();
    }
    setComment(newSection, KEY, NEW_LINE_COMMENT, newLine);
    setComment(newSection, KEY, END_OF_LINE_COMMENT, endOfLine);
    // Both texts were read before this point; clearing them keeps the old key from holding a
    // second copy.
    setComment(oldSection, KEY, NEW_LINE_COMMENT, std::string());
    setComment(oldSection, KEY, END_OF_LINE_COMMENT, std::string());
}

void CTestStub::refuseAsWritten()
{
    refuseOldAndNewFunc(E_AS_WRITTEN);
    refuseOldAssignBesideSteps(E_AS_WRITTEN);
    refuseOldAndNewScript(E_AS_WRITTEN);
}

void CTestStub::refuseOldAndNewFunc(EReadView view)
{
    if (!holdsKey(E_SECTION_FUNC, view))
        return;
    // The old func list carries the function name and the return value name together, so either
    // new tag is enough to clash with it.
    if (holdsKey(E_SECTION_STUBBED_FUNC, view) || holdsKey(E_SECTION_RET_VAL_NAME, view))
        throw VELM_EXC(IllegalArgumentException,
                       "Invalid stub specification! Both new and old format tags found in stub!")
            .addData("func(old)", getTagValue(E_SECTION_FUNC))
            .addData("stubbedFunc(new)", getTagValue(E_SECTION_STUBBED_FUNC))
            .addData("retValName(new)", getTagValue(E_SECTION_RET_VAL_NAME));
}

void CTestStub::refuseOldAssignBesideSteps(EReadView view)
{
    // An assignSteps section without any step does not clash; the old assignments can still become
    // its first step.
    if (holdsKey(E_SECTION_ASSIGN, view) && getAssignmentSteps(true)->size() > 0)
        VELM_THROW(IllegalStateException,
                   std::string("Section is already defined in this test specification: ") + KEY_ASSIGN);
}

void CTestStub::refuseOldAndNewScript(EReadView view)
{
    if (!holdsKey(E_SECTION_SCRIPT, view))
        return;
    const CYAMLObjectVector &elements =
        getYAMLObj(E_SECTION_SCRIPT, true)->getSequence().getElements();
    // With fewer than two elements there is no parameter list, so nothing has to go into a step
    // and existing steps may stay.
    if (elements.size() < 2)
        return;
    const CYAMLSequence &params = elements[1]->getSequence();
    CTestBaseListSPtr steps = getAssignmentSteps(true);
    // With two or more steps there is no single one that the parameters could join. This throws
    // even when the old parameter list is empty.
    if (steps->size() > 1)
        VELM_THROW(IllegalArgumentException,
                   oldAndNewScriptTags("It is not allowed to use old and new tags together. "
                                       "Please convert tag "));
    // One step is fine as long as it has no script parameters of its own: script: [f, [a]] beside
    // a step that holds just assignments passes, and the parameters can join that step.
    if (!params.isEmpty() && steps->size() == 1 &&
        !steps->get(0)->isSectionEmpty(CTestEvalAssignStep::E_SECTION_SCRIPT_PARAMS))
        VELM_THROW(IllegalArgumentException,
                   oldAndNewScriptTags("Do not use old and new tags together. "
                                       "Please convert tag "));
}

void CTestStub::convertOldFunc()
{
    if (!isSectionSet(E_SECTION_FUNC))
        return;
    refuseOldAndNewFunc(E_AS_READ);

    // As an example, func: [f, r] becomes stubbedFunc f and retValName r, while func: [f] leaves
    // retValName unset. An empty list sets neither, yet the old section is still removed.
    const CYAMLObjectVector &elements = getYAMLObj(E_SECTION_FUNC, true)->getSequence().getElements();
    CYAMLObjectSPtr element0 = elements.empty() ? CYAMLObjectSPtr() : elements[0];
    if (element0) {
        setTagValue(E_SECTION_STUBBED_FUNC, element0->getValue());
        // The new value takes over the source position of the old one; the type test keeps
        // getScalar() away from an element of another kind.
        if (element0->getTestObjType() == EYAMLScalar)
            getYAMLObj(E_SECTION_STUBBED_FUNC, false)->getScalar().takeSourcePosition(element0->getScalar());
    }
    if (elements.size() > 1) {
        const CYAMLObjectSPtr &element1 = elements[1];
        setTagValue(E_SECTION_RET_VAL_NAME, element1->getValue());
        setComment(E_SECTION_RET_VAL_NAME, KEY, NEW_LINE_COMMENT, element1->getNewLineComment());
        setComment(E_SECTION_RET_VAL_NAME, KEY, END_OF_LINE_COMMENT,
                   element1->getEndOfLineComment());
    }
    moveNameComments(E_SECTION_STUBBED_FUNC, E_SECTION_FUNC, element0);
    // This comes last because elements refers into the section that is removed here.
    removeValue(E_SECTION_FUNC);
}

void CTestStub::convertOldAssign()
{
    if (!isSectionSet(E_SECTION_ASSIGN))
        return;
    refuseOldAssignBesideSteps(E_AS_READ);

    // The comments are copied to the new key first and blanked on the old one afterwards; the
    // other way round they would be lost.
    copyCommentsFromSection(E_SECTION_ASSIGN_STEPS, E_SECTION_ASSIGN, shared_from_this());
    setComment(E_SECTION_ASSIGN, KEY, NEW_LINE_COMMENT, std::string());
    setComment(E_SECTION_ASSIGN, KEY, END_OF_LINE_COMMENT, std::string());

    // The whole old map moves into one step, so assign: {x: 1} becomes a single assignSteps entry
    // whose assign is {x: 1}. The check above made sure that no other step exists.
    auto step = std::make_shared<CTestEvalAssignStep>(shared_from_this());
    step->getYAMLObj(CTestEvalAssignStep::E_SECTION_ASSIGN, false)
        ->assign(*getYAMLObj(E_SECTION_ASSIGN, true));
    setSectionValue(E_SECTION_ASSIGN_STEPS, step);
    removeValue(E_SECTION_ASSIGN);
}

void CTestStub::convertOldScript()
{
    if (!isSectionSet(E_SECTION_SCRIPT))
        return;
    refuseOldAndNewScript(E_AS_READ);
    const CYAMLObjectVector &elements =
        getYAMLObj(E_SECTION_SCRIPT, true)->getSequence().getElements();
    // script: [f, [a, b]] gives scriptFunc f and a step with the parameters a and b. An empty
    // parameter list creates no step.
    CYAMLObjectSPtr element0 = elements.empty() ? CYAMLObjectSPtr() : elements[0];
    if (element0)
        setTagValue(E_SECTION_SCRIPT_FUNCTION, element0->getValue());

    if (elements.size() > 1) {
        const CYAMLSequence &params = elements[1]->getSequence();
        if (!params.isEmpty()) {
            // At most one step is there, without script parameters.
            CTestBaseListSPtr steps = getAssignmentSteps(true);
            CTestBaseSPtr step;
            // An existing step may be the one convertOldAssign() has just made, so old assignments
            // and old parameters end up together in it.
            if (steps->size() == 1) {
                step = steps->get(0);
            } else {
                step = std::make_shared<CTestEvalAssignStep>(shared_from_this());
                setSectionValue(E_SECTION_ASSIGN_STEPS, step);
            }
            step->getYAMLObj(CTestEvalAssignStep::E_SECTION_SCRIPT_PARAMS, false)->assign(params);
        }
    }
    moveNameComments(E_SECTION_SCRIPT_FUNCTION, E_SECTION_SCRIPT, element0);
    // elements and params refer into this section, so it may go only after the parameters have
    // been assigned to the step.
    removeValue(E_SECTION_SCRIPT);
}

} // namespace velm
