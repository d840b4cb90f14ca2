/*
 * Extends the trace settings with profiler flags and two lists of expected area statistics, one
 * for code and one for data. classTables first takes over the shared trace sections and then adds
 * its own, so one set of tables serves both classes. getAreas maps an area type to its list, and
 * createTestBase makes the elements of either list.
 */
#include "testspec/ctestprofiler.h"

#include "core/iexception.h"
#include "testspec/ctestprofilerstatistics.h"

namespace velm {

// The export format is identified by its position here, and the default in classTables is the
// number 2. A word inserted before "CSV" would shift it and make the default mean another format,
// so additions belong just before the nullptr.
const char *const CTestProfiler::s_exportFormats[] = {"Text", "XML", "CSV", "Text1", "Binary",
                                                      nullptr};

const CTestBase::SClassTables &CTestProfiler::classTables()
{
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        // Must come first: the entries set below, such as the export format's words and default,
        // then have the last word over the shared ones.
        fillTraceTables(tables);
        struct {
            int id;
            const char *key;
            ETestObjType type;
        } const sections[] = {
            {SECTION_IS_PROFILE_AUX, "isProfileAUX", EYAMLBool},
            {SECTION_IS_SAVE_HISTORY, "isSaveHistory", EYAMLBool},
            {SECTION_IS_EXPORT_ACTIVE_ONLY, "isExportActiveOnly", EYAMLBool},
            {SECTION_CODE_AREAS, "codeAreas", ETestBaseList},
            {SECTION_DATA_AREAS, "dataAreas", ETestBaseList},
        };
        for (const auto &s : sections) {
            tables.keys[s.id] = CYAMLScalar(s.key);
            tables.types[s.id] = s.type;
        }
        tables.defaults[SECTION_IS_EXPORT_ACTIVE_ONLY] = 1;
        // The export format id is not one of those declared in CTestProfiler; only its words and
        // default are set here.
        tables.enums[SECTION_EXPORT_FORMAT] = s_exportFormats;
        tables.defaults[SECTION_EXPORT_FORMAT] = 2; // "CSV"
    });
    return tables;
}

CTestProfiler::CTestProfiler(const CTestBaseSPtr &parent)
    : CTestTrace(parent, classTables())
{
}

CTestProfiler::~CTestProfiler() = default;

CTestBaseSPtr CTestProfiler::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestProfiler>(parent);
}

CTestProfilerSPtr CTestProfiler::cast(const CTestBaseSPtr &testBase)
{
    if (!testBase)
        return CTestProfilerSPtr();
    CTestProfilerSPtr profiler = recordCast<CTestProfiler>(testBase);
    if (!profiler)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBase to CTestProfiler.");
    return profiler;
}

// Code and data areas use the same record class, so the section alone does not show in the
// element; the parent is this record. Any other section throws.
CTestBaseSPtr CTestProfiler::createTestBase(int section, size_t) const
{
    if (section == SECTION_CODE_AREAS || section == SECTION_DATA_AREAS)
        return std::make_shared<CTestProfilerStatistics>(
            std::const_pointer_cast<CTestBase>(shared_from_this()));
    throw VELM_EXC(IllegalStateException, std::string("Can not create section in ") + VELM_FUNC + "!")
        .addData("section", section);
}

// Area types and section ids run in opposite order: AREA_DATA is 0 and AREA_CODE is 1, while the
// code section has id 12 and the data section id 13. The mapping is therefore spelled out and not
// computed. An unknown type throws.
CTestBaseListSPtr CTestProfiler::getAreas(int areaType, bool isConst)
{
    switch (areaType) {
    case AREA_CODE:
        return getTestBaseList(SECTION_CODE_AREAS, isConst);
    case AREA_DATA:
        return getTestBaseList(SECTION_DATA_AREAS, isConst);
    default:
        throw VELM_EXC(IllegalArgumentException, "Invalid profiler area type given as parameter!")
            .addData("areaType", areaType);
    }
}

} // namespace velm
