// Where a test point or a breakpoint is: a function, file or address,
// optionally refined by searching the source for a pattern near a line.
#pragma once

#include "controllers/clinedescription.h"
#include "testspec/ctestbase.h"

namespace velm {

// Declared ahead of the class so that the pointer type can be used in the class's own cast method.
class CTestLocation;
typedef std::shared_ptr<CTestLocation> CTestLocationSPtr;

// Apart from the runtime location, the values live in the sections of the base class, and the
// accessors are typed views of them.
class CTestLocation : public CTestBase {
public:
    // These ids tie a section to its key, type, default and word list in classTables. A new id
    // needs at least a key and a type there.
    enum ETestLocationSections : int {
        E_SECTION_RESOURCE_TYPE,
        E_SECTION_RESOURCE_NAME,
        E_SECTION_SRC_FILE_LOCATION,
        E_SECTION_LINE,
        E_SECTION_IS_SEARCH,
        E_SECTION_LINES_RANGE,
        E_SECTION_SEARCH_CONTEXT,
        E_SECTION_MATCH_TYPE,
        E_SECTION_PATTERN,
        E_SECTION_LINE_OFFSET,
        E_SECTION_NUM_STEPS
    };

    explicit CTestLocation(const CTestBaseSPtr &parent = CTestBaseSPtr());
    ~CTestLocation() override;

    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    bool isMerged() const override;
    std::string validate() override;
    static CTestLocationSPtr cast(const CTestBaseSPtr &testBase);

    // The enum accessors are defined in the source file, next to the word arrays whose order they
    // depend on.
    CLineDescription::EResourceType getResourceType();
    void setResourceType(CLineDescription::EResourceType type);
    std::string getResourceName() { return getTagValue(E_SECTION_RESOURCE_NAME); }
    void setResourceName(const std::string &name) { setTagValue(E_SECTION_RESOURCE_NAME, name); }
    CLineDescription::EFileLocation getSrcFileLocation();
    void setSrcFileLocation(CLineDescription::EFileLocation location);
    // Numeric getters go through getInt: they give 0 for an empty section and throw for a number
    // outside the range of int.
    int getLine() { return getInt(E_SECTION_LINE); }
    void setLine(int line) { setInt(E_SECTION_LINE, line); }
    // Keeps the three-valued state; getLineDescription reduces it to a plain bool.
    ETristate isSearch() { return getBoolTagValue(E_SECTION_IS_SEARCH); }
    void setSearch(ETristate isSearch) { setBoolTagValue(E_SECTION_IS_SEARCH, isSearch); }
    int getLinesRange() { return getInt(E_SECTION_LINES_RANGE); }
    void setLinesRange(int range) { setInt(E_SECTION_LINES_RANGE, range); }
    CLineDescription::ESearchContext getSearchContext();
    void setSearchContext(CLineDescription::ESearchContext context);
    CLineDescription::EMatchingType getMatchingType();
    void setMatchingType(CLineDescription::EMatchingType type);
    std::string getSearchPattern() { return getTagValue(E_SECTION_PATTERN); }
    void setSearchPattern(const std::string &pattern) { setTagValue(E_SECTION_PATTERN, pattern); }
    int getLineOffset() { return getInt(E_SECTION_LINE_OFFSET); }
    void setLineOffset(int offset) { setInt(E_SECTION_LINE_OFFSET, offset); }
    // Read separately by callers that need it, because getLineDescription does not pass it on.
    int getNumSteps() { return getInt(E_SECTION_NUM_STEPS); }
    void setNumSteps(int steps) { setInt(E_SECTION_NUM_STEPS, steps); }
    // Where the runner found the location in a run; never written or copied.
    const std::string &getRuntimeLocation() const { return m_runtimeLocation; }
    void setRuntimeLocation(const std::string &location) { m_runtimeLocation = location; }

    CLineDescriptionSPtr getLineDescription();

private:
    // Shared by the numeric accessors, so that the empty case and the range check are the same for
    // each of them.
    int getInt(int section);
    void setInt(int section, int value);
    void setEnum(int section, int index);

    // Kept outside the sections, so it has no key in classTables and a record from createInstance
    // starts with it empty.
    std::string m_runtimeLocation;
    static const SClassTables &classTables();
    // Each array ends with nullptr. Its words are matched to enum values by position alone.
    static const char *const s_resourceTypes[];
    static const char *const s_fileLocations[];
    static const char *const s_searchContexts[];
    static const char *const s_matchTypes[];
};

} // namespace velm
