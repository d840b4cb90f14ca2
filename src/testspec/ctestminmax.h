// The allowed range of the number of hits of a stub or test point.
#pragma once

#include "testspec/ctestbase.h"

namespace velm {

class CTestMinMax;
typedef std::shared_ptr<CTestMinMax> CTestMinMaxSPtr;

class CTestMinMax : public CTestBase {
public:
    enum EMinMaxSectionIds : int { E_SECTION_MIN, E_SECTION_MAX };

    explicit CTestMinMax(const CTestBaseSPtr &parent = CTestBaseSPtr());
    ~CTestMinMax() override;

    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    // Stores a new empty record in testBase only when it holds none.
    void createInstance(CTestBaseSPtr &testBase, const CTestBaseSPtr &parent) const;
    bool isMerged() const override;
    static CTestMinMaxSPtr cast(const CTestBaseSPtr &testBase);

    // The limits are kept as the text written; an empty text means
    // no lower / no upper limit.
    int getMin();
    int getMax();
    void setMin(int value);
    void setMax(int value);

private:
    int getLimit(int section, int emptyValue);
    static const SClassTables &classTables();
};

} // namespace velm
