// The utilities of CYAMLUtil that fill records; they live with the records
// because the YAML layer does not know them.
#include "yaml/cyamlutil.h"

#include "testspec/ctestbase.h"
#include "testspec/ctestbasereceivers.h"

namespace velm {

void CYAMLUtil::parseTestBase(const std::string &yaml, CTestBaseSPtr testBase)
{
    CTestBase::requireRecord(testBase, "testBase");
    parseYAMLString(std::make_shared<CTestBaseReceiver>(ITestParserEventReceiverSPtr(), testBase),
                    yaml);
}

void CYAMLUtil::parseTestBaseList(const std::string &yaml, CTestBaseSPtr &testBase, int section)
{
    CTestBase::requireRecord(testBase, "testBase");
    testBase->setSectionValue(section, CTestObjectSPtr());
    parseYAMLString(std::make_shared<CTestBaseListReceiver>(ITestParserEventReceiverSPtr(),
                                                            testBase, section),
                    yaml);
}

void CYAMLUtil::strVector2Sequence(CTestBaseSPtr &testBase, int section, const StrVector &texts)
{
    CTestBase::requireRecord(testBase, "testBase");
    CYAMLSequence &sequence = testBase->getYAMLObj(section, false)->getSequence();
    sequence.resize(0);
    for (const std::string &text : texts)
        sequence.setValue(-1, text);
}

} // namespace velm
