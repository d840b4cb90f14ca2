/*
 * Holds the expected measurements of one profiler area: its name, an optional value, a hit range
 * and several time records. Older tests wrote minTime, maxTime and totalTime directly in the area,
 * and parsingEnd moves these into the netTime record, so later code meets only the new form.
 * Mixing old items with netTime is refused before anything is moved. Other methods build the
 * qualified area name and read or write the hit limits.
 */
#include "testspec/ctestprofilerstatistics.h"

#include <cctype>

#include "core/cutil.h"
#include "core/iexception.h"
#include "testspec/ctesttreenode.h"
#include "yaml/cyamlutil.h"

namespace velm {

namespace {

const char *const MIN_MAX_INDEX_ERROR = "Invalid index for profiler min/max sequence!";

} // namespace

const CTestBase::SClassTables &CTestProfilerStatistics::classTables()
{
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        static const struct {
            int id;
            const char *key;
            ETestObjType type;
        } sections[] = {{E_SECTION_AREA_NAME, "name", EYAMLScalar},
                        {E_SECTION_AREA_VALUE, "value", EYAMLScalar},
                        {E_SECTION_NET_TIME, "netTime", ETestBase},
                        {E_SECTION_GROSS_TIME, "grossTime", ETestBase},
                        {E_SECTION_CALL_TIME, "callTime", ETestBase},
                        {E_SECTION_PERIOD_TIME, "periodTime", ETestBase},
                        {E_SECTION_OUTSIDE_TIME, "outsideTime", ETestBase},
                        {E_SECTION_HITS, "hits", EYAMLSeqence},
                        {E_SECTION_MIN_AREA_TIME, "minTime", EYAMLSeqence},
                        {E_SECTION_MAX_AREA_TIME, "maxTime", EYAMLSeqence},
                        {E_SECTION_TOTAL_AREA_TIME, "totalTime", EYAMLSeqence}};
        for (const auto &s : sections) {
            tables.keys.emplace(s.id, CYAMLScalar(s.key));
            tables.types[s.id] = s.type;
        }
        // The old items keep their key and type above, so that they can still be read, and are
        // marked here as deprecated.
        tables.deprecatedIds.insert(E_SECTION_MIN_AREA_TIME);
        tables.deprecatedIds.insert(E_SECTION_MAX_AREA_TIME);
        tables.deprecatedIds.insert(E_SECTION_TOTAL_AREA_TIME);
    });
    return tables;
}

CTestProfilerStatistics::CTestProfilerStatistics(const CTestBaseSPtr &parent)
    : CTestBase(parent, classTables())
{
}

CTestProfilerStatistics::~CTestProfilerStatistics() = default;

CTestBaseSPtr CTestProfilerStatistics::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestProfilerStatistics>(parent);
}

CTestProfilerStatisticsSPtr CTestProfilerStatistics::cast(const CTestBaseSPtr &testBase)
{
    if (!testBase)
        return CTestProfilerStatisticsSPtr();
    CTestProfilerStatisticsSPtr record = recordCast<CTestProfilerStatistics>(testBase);
    if (!record)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBase to CTestProfilerStatistic.");
    return record;
}

// The range test relies on the time sections having consecutive ids from net to outside time. An
// id placed between them would also get a CTestProfilerTime.
CTestBaseSPtr CTestProfilerStatistics::createTestBase(int section, size_t) const
{
    if (section >= E_SECTION_NET_TIME && section <= E_SECTION_OUTSIDE_TIME)
        return std::make_shared<CTestProfilerTime>(
            std::const_pointer_cast<CTestBase>(shared_from_this()));
    throw VELM_EXC(IllegalStateException, "Can not create section in CTestProfilerStatistics!")
        .addData("section", section);
}

// A value made only of blanks counts as not set.
bool CTestProfilerStatistics::isAreaValueSet()
{
    return !CUtil::trim(getAreaValue()).empty();
}

// Only the first character after trimming decides: "12", "-3" and "+x" count as numbers, "abc" and
// ".5" do not.
bool CTestProfilerStatistics::isAreaValueNumber()
{
    std::string value = CUtil::trim(getAreaValue());
    // std::isdigit is undefined for negative arguments, which a plain char beyond ASCII can be;
    // hence the cast.
    return !value.empty() &&
           (std::isdigit(static_cast<unsigned char>(value[0])) || value[0] == '-' || value[0] == '+');
}

CTestProfilerTimeSPtr CTestProfilerStatistics::getTime(EProfilerStatisticsSectionId section,
                                                       bool isConst)
{
    return CTestProfilerTime::cast(getTestBase(section, isConst));
}

// An index beyond the written limits, or a negative one, gives an empty string and no error. With
// hits written as [5], index 0 gives "5" and index 1 gives "".
std::string CTestProfilerStatistics::getHits(int index)
{
    // Held here: a const read of an unset section makes a value nobody
    // else keeps.
    CYAMLObjectSPtr value = getYAMLObj(E_SECTION_HITS, true);
    const CYAMLSequence &limits = value->getSequence();
    if (index < 0 || index >= limits.size())
        return std::string();
    return limits.at(index).getValue();
}

// Stricter than getHits: only index 0 or 1 is accepted, anything else throws.
void CTestProfilerStatistics::setHits(const std::string &value, int index)
{
    checkConst();
    // Refused before the section is made, so that a failed call changes
    // nothing.
    if (index != 0 && index != 1)
        throw VELM_EXC(IllegalArgumentException, MIN_MAX_INDEX_ERROR).addData("index", index);
    setMinMax(getYAMLObj(E_SECTION_HITS, false)->getSequence(), value, index);
}

// The part after ",," names the download file. With default "app.elf", "main" becomes
// "main,,app.elf", while "main,,lib.elf" already has its file and is returned unchanged. An empty
// name gives ",,app.elf".
std::string CTestProfilerStatistics::getQualifiedAreaName(const std::string &defaultDownloadFile)
{
    std::string name = getAreaName();
    if (name.size() >= 2 && name.find(",,") != std::string::npos)
        return name;
    return name + ",," + defaultDownloadFile;
}

// Adds the value after a "%": area "state" with value "3" and file "app.elf" gives
// "state,,app.elf%3". Without a value the result is the same as for a plain area.
std::string CTestProfilerStatistics::getQualifiedAreaNameForStateVar(
    const std::string &defaultDownloadFile)
{
    std::string qualified = getQualifiedAreaName(defaultDownloadFile);
    if (!isAreaValueSet())
        return qualified;
    return qualified + "%" + getAreaValue();
}

void CTestProfilerStatistics::moveDeprecatedSection(
    int oldSection, const CTestProfilerTimeSPtr &net,
    CTestProfilerTime::EProfilerTimeSectionId newSection)
{
    // Leaving early also keeps the non-const access below from making an empty section in the net
    // record.
    if (isSectionEmpty(oldSection))
        return;
    // Comments are taken over while the old section still exists; removeValue at the end drops it.
    net->copyCommentsFromSection(newSection, oldSection, shared_from_this());
    // Both pointers are held for the whole method, because the references to the sequences below
    // point into these objects.
    CYAMLObjectSPtr oldValue = getYAMLObj(oldSection, true);
    CYAMLObjectSPtr newValue = net->getYAMLObj(newSection, false);
    const CYAMLSequence &oldLimits = oldValue->getSequence();
    CYAMLSequence &newLimits = newValue->getSequence();
    newLimits.clear();
    newLimits.setStyle(oldLimits.getStyle()); // written back as it was written
    // Elements are copied, so the new section does not share them with the old one.
    for (const CYAMLObjectSPtr &element : oldLimits.getElements())
        newLimits.add(CYAMLUtil::cto2cyo(element->copy()));
    removeValue(oldSection);
}

bool CTestProfilerStatistics::hasOldTimes() const
{
    return !isSectionEmpty(E_SECTION_MIN_AREA_TIME) || !isSectionEmpty(E_SECTION_MAX_AREA_TIME) ||
           !isSectionEmpty(E_SECTION_TOTAL_AREA_TIME);
}

// Runs the check alone, without converting anything.
void CTestProfilerStatistics::refuseAsWritten()
{
    refuseOldAndNewTimes();
}

// Only netTime conflicts with the old items, as it is where they are moved to; grossTime or
// callTime may stand beside them. The error names the test by its id, or "/" if there is no
// container or it is a group.
void CTestProfilerStatistics::refuseOldAndNewTimes()
{
    if (!hasOldTimes() || isSectionEmpty(E_SECTION_NET_TIME))
        return;
    CTestTreeNodeSPtr container = getContainerTestNode();
    std::string testId = container && !container->isGroup() ? container->getId() : "/";
    throw VELM_EXC(IllegalStateException,
                   "It is not allowed to mix deprecated profiler statistics items (minTime, "
                   "maxTime, or totalTime) with new items (netTime). Please remove one of the "
                   "items from test specification.")
        .addData("testSpec", testId);
}

// Converts the old form once the record is read. A record without old items is left as it is, so
// no netTime appears in it.
void CTestProfilerStatistics::parsingEnd()
{
    if (!hasOldTimes())
        return;
    // Has to precede the first move: once minTime sits in netTime while maxTime is still in its
    // old place, a valid old record would look like a mixed one.
    refuseOldAndNewTimes();
    // Non-const access, because the moved limits must end up in a netTime record that belongs to
    // this area.
    CTestProfilerTimeSPtr net = getTime(E_SECTION_NET_TIME, false);
    moveDeprecatedSection(E_SECTION_MIN_AREA_TIME, net, CTestProfilerTime::E_SECTION_MIN_TIME);
    moveDeprecatedSection(E_SECTION_MAX_AREA_TIME, net, CTestProfilerTime::E_SECTION_MAX_TIME);
    moveDeprecatedSection(E_SECTION_TOTAL_AREA_TIME, net, CTestProfilerTime::E_SECTION_TOTAL_TIME);
}

} // namespace velm
