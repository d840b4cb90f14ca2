/*
 * Describes a record that pairs a function with its replacement and an active flag. classTables
 * gives the base class the keys, types and default of the three sections, and the base class keeps
 * their values. The merge state comes from the parent's section of user stubs, not from the stub
 * itself.
 */
#include "testspec/ctestuserstub.h"

#include "core/iexception.h"
#include "testspec/ctestspecification.h"

namespace velm {

namespace {

// The test specification's section of user stubs; its merge state decides.
const int SPEC_SECTION_USER_STUBS = CTestSpecification::E_SECTION_USER_STUBS;

} // namespace

const CTestBase::SClassTables &CTestUserStub::classTables()
{
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        tables.keys[E_SECTION_STUBBED_FUNC_NAME] = CYAMLScalar("func");
        tables.keys[E_SECTION_IS_ACTIVE] = CYAMLScalar("isActive");
        tables.keys[E_SECTION_REPLACEMENT_FUNC_NAME] = CYAMLScalar("replacementFunc");
        tables.types[E_SECTION_STUBBED_FUNC_NAME] = EYAMLScalar;
        tables.types[E_SECTION_IS_ACTIVE] = EYAMLBool;
        tables.types[E_SECTION_REPLACEMENT_FUNC_NAME] = EYAMLScalar;
        // Makes a stub without an isActive entry active by class default, although isActive()
        // still reports E_DEFAULT for it.
        tables.defaults[E_SECTION_IS_ACTIVE] = 1;
    });
    return tables;
}

CTestUserStub::CTestUserStub(const CTestBaseSPtr &parent)
    : CTestBase(parent, classTables())
{
}

CTestUserStub::~CTestUserStub() = default;

CTestBaseSPtr CTestUserStub::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestUserStub>(parent);
}

bool CTestUserStub::isMerged() const
{
    return isSectionMergedInParent(SPEC_SECTION_USER_STUBS);
}

CTestUserStubSPtr CTestUserStub::cast(const CTestBaseSPtr &testBase)
{
    if (!testBase)
        return CTestUserStubSPtr();
    // An empty input has already returned, so an empty result here means a record of another type.
    CTestUserStubSPtr stub = recordCast<CTestUserStub>(testBase);
    if (!stub)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBase to CTestUserStubSPtr.");
    return stub;
}

void CTestUserStub::setActive(ETristate isActive)
{
    switch (isActive) {
    case E_TRUE:
        setTagValue(E_SECTION_IS_ACTIVE, "1");
        break;
    case E_FALSE:
        setTagValue(E_SECTION_IS_ACTIVE, "0");
        break;
    case E_DEFAULT:
        // Clears the entry's text rather than writing "1", so that the class default decides again
        // instead of a fixed choice.
        setTagValue(E_SECTION_IS_ACTIVE, std::string());
        break;
    // Any value besides the three above, such as a number cast to ETristate, ends here before
    // anything is written.
    default:
        throw VELM_EXC(IllegalArgumentException, "Unknown enum value for section isActive in user stub!")
            .addData("value", static_cast<int>(isActive));
    }
}

} // namespace velm
