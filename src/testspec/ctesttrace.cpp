/*
 * Describes the nine sections of an old trace record and checks its open mode. fillTraceTables
 * fills the key, type, default and enum tables; classTables runs it once for this class, and
 * derived classes pass tables of their own through the protected constructor. parsingEnd and
 * refuseAsWritten both go through refuseBadOpenMode, so the two refuse exactly the same open
 * modes.
 */
#include "testspec/ctesttrace.h"

#include "core/iexception.h"
#include "testspec/ctestspecification.h"

namespace velm {

namespace {

// The analyzer section of the test specification; its merge state decides.
const int SPEC_SECTION_ANALYZER = CTestSpecification::E_SECTION_ANALYZER;

} // namespace

// A text's position is its enum number, so the order must follow RUN_MODE_OFF, RUN_MODE_START and
// RUN_MODE_RESUME. The nullptr marks the end of the list and has to stay last.
const char *const CTestTrace::s_runModes[] = {"off", "start", "resume", nullptr};
// The default in fillTraceTables points into this list by position: Text 0, CSV 1, Binary 2, XML
// 3. Inserting a format before XML would silently change that default.
const char *const CTestTrace::s_exportFormats[] = {"Text", "CSV", "Binary", "XML", nullptr};

const CTestBase::SClassTables &CTestTrace::classTables()
{
    // A function-local static is built on the first call, and every later record of this class
    // shares the same tables.
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        fillTraceTables(tables);
    });
    return tables;
}

CTestTrace::CTestTrace(const CTestBaseSPtr &parent)
    : CTestBase(parent, classTables())
{
}

CTestTrace::CTestTrace(const CTestBaseSPtr &parent, const SClassTables &tables)
    : CTestBase(parent, tables)
{
}

CTestTrace::~CTestTrace() = default;

void CTestTrace::fillTraceTables(SClassTables &tables)
{
    // One row keeps id, key and type of a section together; a new section id needs a row here to
    // get its key and type.
    struct {
        int id;
        const char *key;
        ETestObjType type;
    } const sections[] = {
        {SECTION_RUN_MODE, "runMode", EYAMLEnum},
        {SECTION_DOCUMENT, "document", EYAMLScalar},
        {SECTION_OPEN_MODE, "openMode", EYAMLScalar},
        {SECTION_TRIGGER, "trigger", EYAMLScalar},
        {SECTION_IS_SLOW_RUN, "isSlowRun", EYAMLBool},
        {SECTION_IS_SAVE_AFTER_TEST, "isSaveAfterTest", EYAMLBool},
        {SECTION_IS_CLOSE_AFTER_TEST, "isCloseAfterTest", EYAMLBool},
        {SECTION_EXPORT_FORMAT, "exportFormat", EYAMLEnum},
        {SECTION_EXPORT_FILE, "exportFile", EYAMLScalar},
    };
    for (const auto &s : sections) {
        tables.keys[s.id] = CYAMLScalar(s.key);
        tables.types[s.id] = s.type;
    }
    tables.defaults[SECTION_RUN_MODE] = RUN_MODE_OFF;
    tables.defaults[SECTION_EXPORT_FORMAT] = 3; // "XML"
    tables.enums[SECTION_RUN_MODE] = s_runModes;
    tables.enums[SECTION_EXPORT_FORMAT] = s_exportFormats;
}

CTestBaseSPtr CTestTrace::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestTrace>(parent);
}

bool CTestTrace::isMerged() const
{
    return isSectionMergedInParent(SPEC_SECTION_ANALYZER);
}

void CTestTrace::parsingEnd()
{
    refuseBadOpenMode();
}

void CTestTrace::refuseAsWritten()
{
    refuseBadOpenMode();
}

void CTestTrace::refuseBadOpenMode()
{
    verifyOpenMode(getTagValue(SECTION_OPEN_MODE));
}

CTestTraceSPtr CTestTrace::cast(const CTestBaseSPtr &testBase)
{
    if (!testBase)
        return CTestTraceSPtr();
    // A record of another type raises an exception, so an empty result can only mean that the
    // input was empty.
    CTestTraceSPtr trace = recordCast<CTestTrace>(testBase);
    if (!trace)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBase to CTestTrace.");
    return trace;
}

void CTestTrace::verifyOpenMode(const std::string &openMode)
{
    // The comparison is exact: "W" or "rw" is refused just like any unknown text.
    if (openMode.empty() || openMode == "u" || openMode == "r" || openMode == "w" || openMode == "a")
        return;
    throw VELM_EXC(ParserException, "Invalid open mode for analyzer document. Should be 'u', 'w', or 'a'.")
        .addData("openMode", openMode);
}

} // namespace velm
