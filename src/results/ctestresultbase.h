// What a test result and a group result share: the error predicates, the
// exception text, the result comment and the errors and output of the
// script functions, kept per script function.
#pragma once

#include <memory>
#include <string>

#include "testspec/ctestbase.h"

namespace velm {

class CTestResultBase;
typedef std::shared_ptr<CTestResultBase> CTestResultBaseSPtr;

class CTestResultBase : public CTestBase {
public:
    // The script functions whose errors and output a result keeps; the keys
    // of its script error and script output maps.
    static const std::string SE_INIT_SEQ;
    static const std::string SE_INIT_TARGET;
    static const std::string SE_INIT_FUNC;
    static const std::string SE_END_FUNC;
    static const std::string SE_RESTORE_TARGET;
    static const std::string SE_STUB;
    static const std::string SE_TEST_POINT;
    static const std::string SE_FILTER;
    static const std::string SE_GROUP_INIT_FUNC;
    static const std::string SE_GROUP_END_FUNC;

    ~CTestResultBase() override;

    virtual bool isError() = 0;
    virtual bool isException() = 0;
    virtual std::string getExceptionString() = 0;
    virtual std::string getResultComment() = 0;
    virtual bool isScriptError(const std::string &scriptSection) = 0;
    virtual bool isScriptError() = 0;
    virtual bool isStackUsageError() = 0;
    virtual std::string getScriptError(const std::string &scriptSection) = 0;
    virtual std::string getScriptOutput(const std::string &scriptSection) = 0;
    virtual void appendScriptError(const std::string &scriptSection, const std::string &text) = 0;
    virtual void appendScriptOutput(const std::string &scriptSection, const std::string &text) = 0;

protected:
    CTestResultBase(const CTestBaseSPtr &parent, const SClassTables &tables);

    // The script output and script errors as a YAML block sequence, the
    // form both kinds of result show the user.
    std::string scriptResultsText(int outputSection, int errorSection);
};

} // namespace velm
