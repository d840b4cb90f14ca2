/*
 * Keeps the low and high limits of profiler times as texts in YAML sequences, one sequence for
 * each statistic, and turns such a text into nanoseconds. setTime writes through setMinMax, which
 * tidies the sequence after each change, and getTime reads a limit back by its position. Neither
 * of them looks at the text itself: a malformed time is stored as given and is refused when a2d
 * converts it.
 */
#include "testspec/ctestprofilertime.h"

#include <cstdlib>

#include "core/cutil.h"
#include "core/iexception.h"

namespace velm {

namespace {

const char *const MIN_MAX_INDEX_ERROR = "Invalid index for profiler min/max sequence!";
const char *const INVALID_TIME_VALUE =
    "Invalid time value! Use a number with an optional unit ns, us, ms or s.";

// Digits with an optional sign, point and exponent, and nothing after them:
// a unit the reader does not know ("5 MS", "1 min") must not pass as a
// number of nanoseconds.
bool isCompleteDecimalNumber(const std::string &text)
{
    // strtod alone would also take "inf", "nan", "0x10" and leading blanks, so these are kept out
    // by their characters first.
    if (text.find_first_not_of("0123456789+-.eE") != std::string::npos)
        return false;
    char *end = nullptr;
    std::strtod(text.c_str(), &end);
    // The characters may be right and the order wrong: for "1-2" strtod stops at the '-', one
    // character in, and the text is refused.
    return end == text.c_str() + text.size();
}

} // namespace

// Works in two steps: the write, then the tidying. On an empty sequence, "9" at index 1 gives ["",
// "9"]; writing "" at index 1 afterwards gives ["", ""], which is cut to [""] and then cleared.
void setMinMax(CYAMLSequence &sequence, const std::string &value, int index)
{
    if (index == 0) {
        if (sequence.size() > 0)
            sequence.setValue(0, value);
        else if (!value.empty())
            sequence.add(CYAMLScalar(value));
    } else if (index == 1) {
        if (sequence.size() > 1) {
            sequence.setValue(1, value);
        } else if (!value.empty()) {
            // The empty placeholder holds position 0; without it the high limit would land there
            // and read as the low one.
            if (sequence.size() == 0)
                sequence.add(CYAMLScalar(""));
            sequence.add(CYAMLScalar(value));
        }
    } else {
        throw VELM_EXC(IllegalArgumentException, MIN_MAX_INDEX_ERROR).addData("index", index);
    }
    // This cut must come before the next test, because it can leave the single empty element which
    // that test clears.
    if (sequence.size() > 1 && sequence.at(1).getValue().empty())
        sequence.resize(1);
    if (sequence.size() == 1 && sequence.at(0).getValue().empty())
        sequence.clear();
}

const CTestBase::SClassTables &CTestProfilerTime::classTables()
{
    // Built on the first call and shared by every record of this class afterwards.
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        static const struct {
            int id;
            const char *key;
        } sections[] = {{E_SECTION_MIN_TIME, "min"},           {E_SECTION_MIN_START_TIME, "minStart"},
                        {E_SECTION_MIN_END_TIME, "minEnd"},    {E_SECTION_MAX_TIME, "max"},
                        {E_SECTION_MAX_START_TIME, "maxStart"}, {E_SECTION_MAX_END_TIME, "maxEnd"},
                        {E_SECTION_TOTAL_TIME, "total"},       {E_SECTION_AVERAGE_TIME, "average"}};
        for (const auto &s : sections) {
            tables.keys.emplace(s.id, CYAMLScalar(s.key));
            tables.types[s.id] = EYAMLSeqence;
        }
    });
    return tables;
}

CTestProfilerTime::CTestProfilerTime(const CTestBaseSPtr &parent)
    : CTestBase(parent, classTables())
{
}

CTestProfilerTime::~CTestProfilerTime() = default;

CTestBaseSPtr CTestProfilerTime::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestProfilerTime>(parent);
}

CTestProfilerTimeSPtr CTestProfilerTime::cast(const CTestBaseSPtr &testBase)
{
    if (!testBase)
        return CTestProfilerTimeSPtr();
    // A null pointer has been passed through as null above, so a null result here means a record
    // of another type.
    CTestProfilerTimeSPtr record = recordCast<CTestProfilerTime>(testBase);
    if (!record)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBase to CTestProfilerTime.");
    return record;
}

std::string CTestProfilerTime::getTime(EProfilerTimeSectionId section, int index)
{
    // Held here: a const read of an unset section makes a value nobody
    // else keeps.
    CYAMLObjectSPtr value = getYAMLObj(section, true);
    const CYAMLSequence &limits = value->getSequence();
    // Unlike setTime, a bad index is no error here: it reads as empty, the same as a limit that
    // was not given.
    if (index < 0 || index >= limits.size())
        return std::string();
    return limits.at(index).getValue();
}

void CTestProfilerTime::setTime(EProfilerTimeSectionId section, const std::string &value, int index)
{
    checkConst();
    // Refused before the section is made, so that a failed call changes
    // nothing.
    if (index != 0 && index != 1)
        throw VELM_EXC(IllegalArgumentException, MIN_MAX_INDEX_ERROR).addData("index", index);
    setMinMax(getYAMLObj(section, false)->getSequence(), value, index);
}

// Takes the text apart from the outside in: blanks, underscores, unit, number. "1_500 us" becomes
// "1500 us", then "1500" with the multiplier 1e3, and gives 1500000.
double CTestProfilerTime::a2d(const std::string &text)
{
    std::string number = CUtil::trim(text);
    if (number.empty())
        VELM_THROW(IllegalArgumentException, "Can not convert empty string to integer!");
    // Leading underscores have to be caught before the grouping is removed, since "_5" and "-_5"
    // would then look like "5" and "-5".
    if (number[0] == '_')
        VELM_THROW(IllegalArgumentException,
                   "Can not convert string starting with underscore to integer!");
    if (number.size() >= 2 && (number[0] == '-' || number[0] == '+') && number[1] == '_')
        VELM_THROW(IllegalArgumentException,
                   "Can not convert string number starting with underscore to integer!");
    number = CUtil::replace(number, "_", "");
    // "s" must stay last: the other units end with it too, so "5ms" would match "s" first and
    // leave "5m" as the number.
    static const struct {
        const char *unit;
        double multiplier;
    } units[] = {{"ns", 1.0}, {"us", 1e3}, {"ms", 1e6}, {"s", 1e9}};
    double multiplier = 1.0;
    for (const auto &u : units) {
        if (CUtil::endsWith(number, u.unit)) {
            number = CUtil::trim(number.substr(0, number.size() - std::string(u.unit).size()));
            multiplier = u.multiplier;
            break;
        }
    }
    const double value = CUtil::a2d(number);
    // The exception carries the text as the caller gave it, with its unit and underscores, not the
    // stripped number.
    if (!isCompleteDecimalNumber(number))
        throw VELM_EXC(IllegalArgumentException, INVALID_TIME_VALUE).addData("value", text);
    return value * multiplier;
}

} // namespace velm
