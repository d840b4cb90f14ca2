// The values of logged variables before and after a test, or at one hit of
// a stub or test point.
#pragma once

#include "testspec/ctestbase.h"

namespace velm {

class CLogResult;
typedef std::shared_ptr<CLogResult> CLogResultSPtr;

class CLogResult : public CTestBase {
public:
    enum ETestResultSections : int { E_SECTION_BEFORE_ASSIGN, E_SECTION_AFTER_ASSIGN };

    explicit CLogResult(const CTestBaseSPtr &parent);
    ~CLogResult() override;
    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    static CLogResultSPtr cast(const CTestBaseSPtr &testBase);

    // A new variable is appended to the key order; an existing one gets the
    // new value in its place.
    void add(const std::string &variable, const std::string &value, ETestResultSections section);
    void getLog(StrVector &variables, StrVector &values, ETestResultSections section);

    // The XML form writes each logged variable as a pair element.
    void serialize(const IEmitterSPtr &emitter) override;

private:
    static const SClassTables &classTables();
};

// Flags a stored, non-empty map section for the pair form of the XML
// emitter; the YAML form ignores the flag.
void setPairFormatOfMap(CTestBase &record, int section);

} // namespace velm
