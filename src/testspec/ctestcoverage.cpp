/*
 * Reads the older coverage section and rewrites it into newer terms. The tables extend those of
 * the trace base class, the receiver fills the sections by them, and createTestBase supplies the
 * elements of the statistics list. When the record ends, parsingEnd replaces old names and values
 * and empties the sections that are no longer used.
 */
#include "testspec/ctestcoverage.h"

#include "core/iexception.h"
#include "testspec/ctestcoveragestatistics.h"

namespace velm {

namespace {

const char EXPORT_FORMAT_XML[] = "XML";
const char EXPORT_FORMAT_XML2[] = "XML2";
const char OPEN_MODE_APPEND[] = "a";

} // namespace

// The order counts, because the default is given as an index: HTML is 0, Text 1, CSV 2 and XML 3,
// so an entry put before XML would shift the default. XML2 stays listed as a value of old files,
// which parsingEnd turns into XML. The null marks the end.
const char *const CTestCoverage::s_exportFormats[] = {
    "HTML", "Text", "CSV", EXPORT_FORMAT_XML, "Review (HTML)", "Review (Text)", EXPORT_FORMAT_XML2,
    nullptr};

const CTestBase::SClassTables &CTestCoverage::classTables()
{
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        fillTraceTables(tables);
        struct {
            int id;
            const char *key;
            ETestObjType type;
        } const sections[] = {
            {SECTION_IS_ASSEMBLER_INFO, "isAssemblerInfo", EYAMLBool},
            {SECTION_FORMAT_VARIANT, "formatVariant", EYAMLScalar},
            {SECTION_IS_LAUNCH_VIEWER, "isLaunchViewer", EYAMLBool},
            {SECTION_IS_EXPORT_MODULE_LINES, "isExportModuleLines", EYAMLBool},
            {SECTION_IS_EXPORT_SOURCES, "isExportSources", EYAMLBool},
            {SECTION_IS_EXPORT_FUNCTION_LINES, "isExportFunctionLines", EYAMLBool},
            {SECTION_IS_EXPORT_ASM, "isExportAsm", EYAMLBool},
            {SECTION_IS_EXPORT_RANGES, "isExportRanges", EYAMLBool},
            {SECTION_EXPORT_FUNCTIONS_FILTER, "exportFunctionsFilter", EYAMLScalar},
            {SECTION_EXPORT_MODULES_FILTER, "exportModulesFilter", EYAMLScalar},
            {SECTION_STATISTICS, "statistics", ETestBaseList},
            {SECTION_RANGESET, "rangeset", EYAMLScalar},
            {SECTION_IS_DECISION_COVERAGE, "isDecisionCoverage", EYAMLBool},
            {SECTION_BITMAP_FILE, "bitmapFile", EYAMLScalar},
        };
        for (const auto &s : sections) {
            tables.keys[s.id] = CYAMLScalar(s.key);
            tables.types[s.id] = s.type;
        }
        // The export format has no row in the list above; only its names and its default are set
        // here.
        tables.enums[SECTION_EXPORT_FORMAT] = s_exportFormats;
        tables.defaults[SECTION_EXPORT_FORMAT] = 3; // "XML"
    });
    return tables;
}

CTestCoverage::CTestCoverage(const CTestBaseSPtr &parent)
    : CTestTrace(parent, classTables())
{
}

CTestCoverage::~CTestCoverage() = default;

CTestBaseSPtr CTestCoverage::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestCoverage>(parent);
}

CTestCoverageSPtr CTestCoverage::cast(const CTestBaseSPtr &testBase)
{
    if (!testBase)
        return CTestCoverageSPtr();
    CTestCoverageSPtr coverage = recordCast<CTestCoverage>(testBase);
    if (!coverage)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBase to CTestCoverage.");
    return coverage;
}

// The method is const, so shared_from_this gives a pointer to const, and the cast is needed to
// pass this record as a parent. The record must already be owned by a shared_ptr. The line is not
// used, and a section other than the statistics raises.
CTestBaseSPtr CTestCoverage::createTestBase(int section, size_t) const
{
    if (section == SECTION_STATISTICS)
        return std::make_shared<CTestCoverageStatistics>(
            std::const_pointer_cast<CTestBase>(shared_from_this()));
    throw VELM_EXC(IllegalStateException, std::string("Can not create section in ") + VELM_FUNC + "!")
        .addData("section", section);
}

void CTestCoverage::parsingEnd()
{
    std::string rangeset = getTagValue(SECTION_RANGESET);
    std::string trigger = getTagValue(SECTION_TRIGGER);
    // The old name counts only when the new one is absent: a rangeset "f" with no trigger becomes
    // trigger "f", while a trigger that was given wins.
    if (!rangeset.empty() && trigger.empty()) {
        setTagValue(SECTION_TRIGGER, rangeset);
        setComment(SECTION_TRIGGER, KEY, NEW_LINE_COMMENT,
                   getComment(SECTION_RANGESET, KEY, NEW_LINE_COMMENT));
        setComment(SECTION_TRIGGER, VALUE, END_OF_LINE_COMMENT,
                   getComment(SECTION_RANGESET, VALUE, END_OF_LINE_COMMENT));
        // The comments moved with the value; left behind they would keep the
        // old key in the file.
        setComment(SECTION_RANGESET, KEY, NEW_LINE_COMMENT, std::string());
        setComment(SECTION_RANGESET, VALUE, END_OF_LINE_COMMENT, std::string());
    }
    // Must come after the move above, which still reads the comments of this section; from here on
    // the value lives in the trigger alone.
    setTagValue(SECTION_RANGESET, std::string());

    if (getTagValue(SECTION_EXPORT_FORMAT) == EXPORT_FORMAT_XML2)
        setTagValue(SECTION_EXPORT_FORMAT, EXPORT_FORMAT_XML);
    setTagValue(SECTION_BITMAP_FILE, std::string());
    setTagValue(SECTION_IS_DECISION_COVERAGE, std::string());

    // Checks the open mode as it was read, before the resume case below overwrites it.
    refuseBadOpenMode();
    if (getEnumTagValue(SECTION_RUN_MODE) == RUN_MODE_RESUME) {
        // Resuming an old recording is starting one that appends.
        setEnumTagValue(SECTION_RUN_MODE, RUN_MODE_START);
        // Replaces whatever open mode was read, since a plain start would not by itself say that
        // the old recording is to be kept.
        setTagValue(SECTION_OPEN_MODE, OPEN_MODE_APPEND);
    }
}

} // namespace velm
