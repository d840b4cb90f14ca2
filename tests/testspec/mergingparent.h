// A stand-in for the test specification as the parent of a section record:
// it answers as a test specification that took the chosen sections from a
// base.
#pragma once

#include <set>

#include "testspec/ctestbase.h"

namespace velm {
namespace testrec {

class CMergingParent : public CTestBase {
public:
    explicit CMergingParent(std::set<int> mergedSections, bool isSpecification = true)
        : CTestBase(CTestBaseSPtr(), classTables()),
          m_mergedSections(std::move(mergedSections)), m_isSpecification(isSpecification)
    {
    }
    CTestBaseSPtr createInstance(const CTestBaseSPtr &) const override
    {
        return std::make_shared<CMergingParent>(m_mergedSections, m_isSpecification);
    }
    bool isTestSpecification() override { return m_isSpecification; }
    bool isSectionMergedInParent(int section) const override
    {
        return m_mergedSections.count(section) != 0;
    }

private:
    std::set<int> m_mergedSections;
    bool m_isSpecification;

    static const SClassTables &classTables()
    {
        static const SClassTables tables;
        return tables;
    }
};

} // namespace testrec
} // namespace velm
