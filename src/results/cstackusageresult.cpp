/*
 * Holds four stack figures as text sections of a test record and judges from them whether the
 * application exceeded its limit. setValues() turns the numbers into decimal text, and getNumber()
 * turns the text back, giving -1 for an empty section. isError() relies on that -1 to recognise a
 * record without a limit.
 */
#include "results/cstackusageresult.h"

#include "core/iexception.h"

namespace velm {

const CTestBase::SClassTables &CStackUsageResult::classTables()
{
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        const struct {
            int section;
            const char *key;
        } sections[] = {{E_SECTION_USAGE_BEFORE_TEST, "usageBeforeTest"},
                        {E_SECTION_PROBANTA_USAGE, "probantaUsage"},
                        {E_SECTION_APPLICATION_USAGE, "applicationUsage"},
                        {E_SECTION_MAX_EXPECTED_SIZE, "maxLimit"}};
        for (const auto &s : sections) {
            tables.keys[s.section] = CYAMLScalar(s.key);
            tables.types[s.section] = EYAMLScalar;
        }
    });
    return tables;
}

CStackUsageResult::CStackUsageResult() : CStackUsageResult(CTestBaseSPtr()) {}

CStackUsageResult::CStackUsageResult(const CTestBaseSPtr &parent)
    : CTestBase(parent, classTables())
{
}

CStackUsageResult::~CStackUsageResult() = default;

CTestBaseSPtr CStackUsageResult::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CStackUsageResult>(parent);
}

CStackUsageResultSPtr CStackUsageResult::cast(const CTestBaseSPtr &testBase)
{
    // A null record gives a null result; only a record of another type throws.
    if (!testBase)
        return CStackUsageResultSPtr();
    CStackUsageResultSPtr result = recordCast<CStackUsageResult>(testBase);
    if (!result)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBase to CStackUsageResult.");
    return result;
}

void CStackUsageResult::setValues(ADDRESS_64, ADDRESS_64 maxLimit, ADDRESS_64 usageBeforeTest,
                                  ADDRESS_64 probantaUsage, ADDRESS_64 applicationUsage)
{
    // An absent maximum is stored as empty text, not as 4294967295, so getNumber() later yields -1
    // and isError() stays false.
    setTagValue(E_SECTION_MAX_EXPECTED_SIZE,
                maxLimit == NO_MAXIMUM ? std::string() : std::to_string(maxLimit));
    setTagValue(E_SECTION_USAGE_BEFORE_TEST, std::to_string(usageBeforeTest));
    setTagValue(E_SECTION_PROBANTA_USAGE, std::to_string(probantaUsage));
    setTagValue(E_SECTION_APPLICATION_USAGE, std::to_string(applicationUsage));
}

bool CStackUsageResult::isError()
{
    const int maxLimit = getMaxExpectedSize();
    if (maxLimit == -1)
        return false;
    // Reaching the limit is no error: with a maximum of 512, a usage of 512 passes and 513 does
    // not. An empty usage reads as -1 and so stays below a limit of 0 or more.
    return getApplicationUsage() > maxLimit;
}

int CStackUsageResult::getNumber(int section)
{
    const std::string text = getTagValue(section);
    if (text.empty())
        return -1;
    return static_cast<int>(CUtil::a2l(text));
}

} // namespace velm
