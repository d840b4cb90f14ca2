/*
 * Holds the profiler settings of a test and two lists of expected results, one for code areas and
 * one for data areas. Both lists store the same record class, and the area type given by the
 * caller selects the section. Data areas may carry a value besides their name, which is why there
 * are two searches: one for areas by name and one for data areas by name and value. Changes to the
 * lists pass a const check first or go through the base class's list assignment.
 */
#include "testspec/ctestanalyzerprofiler.h"

#include "core/iexception.h"
#include "testspec/ctestanalyzer.h"
#include "testspec/ctestspecification.h"

namespace velm {

namespace {

const char *const AREA_TYPE_ERROR = "Invalid profiler area type given as parameter!";

// Takes an int because an enum variable can hold a number outside its enumerators after a cast
// from a file or a caller's integer.
bool isAreaType(int areaType)
{
    return areaType == CTestAnalyzerProfiler::DATA_AREA ||
           areaType == CTestAnalyzerProfiler::CODE_AREA;
}

} // namespace

// In the order of EProfilerExportFormat, with nullptr as the end mark; a format added to one must
// be added at the same place in the other.
const char *const CTestAnalyzerProfiler::s_exportFormats[] = {
    "Text", "XML", "CSV", "Text1", "XMLBinaryTimeline", "BTF", nullptr};

const CTestBase::SClassTables &CTestAnalyzerProfiler::classTables()
{
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        static const struct {
            int id;
            const char *key;
            ETestObjType type;
        } sections[] = {{E_SECTION_IS_ACTIVE, "isActive", EYAMLBool},
                        {E_SECTION_IS_MEASURE_ALL_FUNCTIONS, "isMeasureAllFunctions", EYAMLBool},
                        {E_SECTION_EXPORT_FORMAT, "exportFormat", EYAMLEnum},
                        {E_SECTION_EXPORT_FILE, "exportFile", EYAMLScalar},
                        {E_SECTION_IS_EXPORT_ACTIVE_AREAS_ONLY, "isExportActiveOnly", EYAMLBool},
                        {E_SECTION_IS_PROFILE_AUX, "isProfileAUX", EYAMLBool},
                        {E_SECTION_IS_SAVE_HISTORY, "isSaveHistory", EYAMLBool},
                        {E_SECTION_CODE_AREAS, "codeAreas", ETestBaseList},
                        {E_SECTION_DATA_AREAS, "dataAreas", ETestBaseList}};
        for (const auto &s : sections) {
            tables.keys.emplace(s.id, CYAMLScalar(s.key));
            tables.types[s.id] = s.type;
        }
        // An unset format reads as XML, and the export is limited to active areas unless the file
        // says otherwise. The isActive and isMeasureAllFunctions flags get no default here.
        tables.defaults[E_SECTION_EXPORT_FORMAT] = EProfilerAsXML;
        tables.defaults[E_SECTION_IS_EXPORT_ACTIVE_AREAS_ONLY] = 1;
        tables.defaults[E_SECTION_IS_PROFILE_AUX] = 0;
        tables.defaults[E_SECTION_IS_SAVE_HISTORY] = 0;
        tables.enums[E_SECTION_EXPORT_FORMAT] = s_exportFormats;
    });
    return tables;
}

CTestAnalyzerProfiler::CTestAnalyzerProfiler(const CTestBaseSPtr &parent)
    : CTestBase(parent, classTables())
{
}

CTestBaseSPtr CTestAnalyzerProfiler::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestAnalyzerProfiler>(parent);
}

bool CTestAnalyzerProfiler::isMerged() const
{
    // The analyzer section is what the test specification merges, so the profiler reports that
    // section's state as its own.
    return isSectionMergedInParent(CTestSpecification::E_SECTION_ANALYZER);
}

CTestBaseSPtr CTestAnalyzerProfiler::createTestBase(int section, size_t) const
{
    // Code and data areas share one class, so the new record does not show which list it is for;
    // that follows from the list it is put in.
    if (section == E_SECTION_CODE_AREAS || section == E_SECTION_DATA_AREAS)
        return std::make_shared<CTestProfilerStatistics>(
            std::const_pointer_cast<CTestBase>(shared_from_this()));
    throw VELM_EXC(IllegalStateException,
                   "Can not create section in velm::CTestAnalyzerProfiler::createTestBase!")
        .addData("section", section);
}

CTestAnalyzerProfilerSPtr CTestAnalyzerProfiler::cast(const CTestBaseSPtr &testBase)
{
    if (!testBase)
        return CTestAnalyzerProfilerSPtr();
    CTestAnalyzerProfilerSPtr record = recordCast<CTestAnalyzerProfiler>(testBase);
    if (!record)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBase to CTestAnalyzerProfiler.");
    return record;
}

void CTestAnalyzerProfiler::setExportFormat(EProfilerExportFormat format)
{
    checkConst();
    enum2Str(E_SECTION_EXPORT_FORMAT, format); // rejects values outside the enumeration
    setEnumTagValue(E_SECTION_EXPORT_FORMAT, format);
}

CTestBaseListSPtr CTestAnalyzerProfiler::getAreas(EAreaType areaType, bool isConst)
{
    // Without this check the choice below would treat an unknown type as a data area, because it
    // tests for CODE_AREA alone.
    if (!isAreaType(areaType))
        throw VELM_EXC(IllegalArgumentException, AREA_TYPE_ERROR)
            .addData("areaType", static_cast<int>(areaType));
    return getTestBaseList(areaType == CODE_AREA ? E_SECTION_CODE_AREAS : E_SECTION_DATA_AREAS,
                           isConst);
}

void CTestAnalyzerProfiler::setAreas(int section, const CTestBaseListSPtr &areas)
{
    checkConst();
    // Checked before the list is requested as writable, so a null argument leaves the record
    // untouched.
    if (!areas)
        VELM_THROW(IllegalArgumentException, "A list of areas is required, but the pointer is empty!");
    CTestBaseListSPtr list = getTestBaseList(section, false);
    list->assign(areas);
    // Must follow assign(): the areas now in the list may have belonged to another profiler, and
    // their parent has to be this one.
    list->setParentToElements(shared_from_this());
}

void CTestAnalyzerProfiler::assignCodeAreas(const CTestAnalyzerProfilerSPtr &other)
{
    // Only the code areas are taken over; the data areas need their own call to assignDataAreas().
    assignListSection(E_SECTION_CODE_AREAS, other);
}

void CTestAnalyzerProfiler::assignDataAreas(const CTestAnalyzerProfilerSPtr &other)
{
    assignListSection(E_SECTION_DATA_AREAS, other);
}

int CTestAnalyzerProfiler::findArea(EAreaType areaType, const std::string &areaName)
{
    if (!isAreaType(areaType))
        throw VELM_EXC(IllegalArgumentException, AREA_TYPE_ERROR)
            .addData("areaType", static_cast<int>(areaType));
    CTestBaseListSPtr areas = getAreas(areaType, true);
    for (int i = 0; i < areas->size(); ++i) {
        CTestProfilerStatisticsSPtr area = CTestProfilerStatistics::cast(areas->get(i));
        // A data area with a value is a separate entry from the plain area of that name. If
        // position 0 holds "state" with value "1" and position 1 holds "state" without a value,
        // this search for "state" returns 1, and the search with name and value "1" returns 0.
        // Code areas are compared by name alone.
        if (areaType == DATA_AREA && area->isAreaValueSet())
            continue;
        if (area->getAreaName() == areaName)
            return i;
    }
    return -1;
}

int CTestAnalyzerProfiler::findArea(const std::string &areaName, const std::string &areaValue)
{
    CTestBaseListSPtr areas = getAreas(DATA_AREA, true);
    for (int i = 0; i < areas->size(); ++i) {
        CTestProfilerStatisticsSPtr area = CTestProfilerStatistics::cast(areas->get(i));
        // The value counts only when it is set, so an empty areaValue does not match an area that
        // has no value at all.
        if (area->isAreaValueSet() && area->getAreaName() == areaName &&
            area->getAreaValue() == areaValue)
            return i;
    }
    return -1;
}

CTestProfilerStatisticsSPtr CTestAnalyzerProfiler::getArea(EAreaType areaType, int index)
{
    CTestBaseListSPtr areas = getAreas(areaType, true);
    // Negative positions are refused here, unlike in swapAreas(). The exception is
    // IndexOutOfBoundsException, whereas the coverage part throws IllegalArgumentException for a
    // bad index.
    if (index < 0 || index >= areas->size())
        throw VELM_EXC(IndexOutOfBoundsException, "Invalid index for profiler code areas!")
            .addData("index", index)
            .addData("size", areas->size());
    return CTestProfilerStatistics::cast(areas->get(index));
}

void CTestAnalyzerProfiler::swapAreas(EAreaType areaType, int first, int second)
{
    checkConst();
    CTestBaseListSPtr areas = getAreas(areaType, false);
    // Both pointers are taken while the list is still complete, and they keep the areas alive
    // between removal and insertion.
    CTestBaseSPtr firstArea = areas->get(first);
    CTestBaseSPtr secondArea = areas->get(second);
    // Positions counted from the end are fixed now: insertion would take
    // them as "append".
    if (first < 0)
        first += areas->size();
    // In a list of four, -1 becomes 3 and -4 becomes 0.
    if (second < 0)
        second += areas->size();
    // The first place is refilled before the second is touched, so the second index still points
    // at the right area, whichever of the two is larger. Equal positions leave the order
    // unchanged.
    areas->remove(first);
    areas->add(first, secondArea);
    areas->remove(second);
    areas->add(second, firstArea);
}

} // namespace velm
