// The top-level "trace" section of older test files: analyzer document
// settings and the trace export. Kept only so that old files load; the
// test specification converts it into its analyzer section.
#pragma once

#include "testspec/ctestbase.h"

namespace velm {

class CTestTrace;
typedef std::shared_ptr<CTestTrace> CTestTraceSPtr;

class CTestTrace : public CTestBase {
public:
    explicit CTestTrace(const CTestBaseSPtr &parent);
    ~CTestTrace() override;

    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    bool isMerged() const override;
    void parsingEnd() override;
    static CTestTraceSPtr cast(const CTestBaseSPtr &testBase);

    // Accepts the empty text and "u", "r", "w", "a"; anything else fails
    // the load of the file.
    static void verifyOpenMode(const std::string &openMode);

    // Section ids shared by the three old analyzer sections.
    enum : int {
        SECTION_RUN_MODE,
        SECTION_DOCUMENT,
        SECTION_OPEN_MODE,
        SECTION_TRIGGER,
        SECTION_IS_SLOW_RUN,
        SECTION_IS_SAVE_AFTER_TEST,
        SECTION_IS_CLOSE_AFTER_TEST,
        SECTION_EXPORT_FORMAT,
        SECTION_EXPORT_FILE
    };
    enum : int { RUN_MODE_OFF, RUN_MODE_START, RUN_MODE_RESUME };

protected:
    void refuseAsWritten() override;
    // An open mode that verifyOpenMode refuses, which parsingEnd refuses.
    void refuseBadOpenMode();

    // For derived classes: their own tables, filled by themselves.
    CTestTrace(const CTestBaseSPtr &parent, const SClassTables &tables);
    // Puts the nine shared sections into a class's tables.
    static void fillTraceTables(SClassTables &tables);

private:
    static const char *const s_runModes[];
    static const char *const s_exportFormats[];
    static const SClassTables &classTables();
};

} // namespace velm
