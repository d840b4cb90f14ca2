// Coverage recording in an analyzer document: the code areas a trigger
// measures, its scope, assembly-level information, the removal of
// unreachable code, the export with an export configuration's options, and
// merging saved coverage into the document. Every setting is an IDE option
// of the document; the controller keeps none of its own.
#pragma once

#include <memory>
#include <string>

#include "analyzers/canalyzerdoccontroller.h"
#include "analyzers/ccoverageexportconfig.h"
#include "core/cutil.h"

namespace velm {

class CCoverageController2 : public CAnalyzerDocController {
public:
    enum ECoverageAreaType : int { EAreaFolder = 0, EAreaModule = 1, EAreaFunction = 2, EAreaRange = 3, EAreaImage = 4 };
    enum ECoverageScope : int { EScopeAllDownloadedCode = 0, EScopeEntireMemory = 1, EScopeCustom = 2 };

    static const std::string SCOPE_ALL_DOWNLOADED_CODE;
    static const std::string SCOPE_ENTIRE_MEMORY;
    static const std::string SCOPE_CUSTOM;

    static const char *const MSG_CCV_DEPRECATED;
    static const char *const MSG_INVALID_AREA_TYPE;
    static const char *const MSG_INVALID_SCOPE;
    static const char *const MSG_INVALID_SCOPE_STR;
    static const char *const MSG_STILL_ACTIVE;
    static const char *const MSG_MERGE_FAILED;
    static const char *const MSG_END_MERGE_FAILED;

    // Opens an ANALYZER document as the open mode says. A name ending in
    // ".ccv" is refused before the document is touched.
    CCoverageController2(ConnectionMgrSPtr connectionMgr, const std::string &fileName, const std::string &openMode);
    ~CCoverageController2() override;

    // A trigger with coverage analysis enabled; its index.
    int createTrigger(const std::string &name);

    // The index of the item written: an item of that name and type is
    // reused, one of another type gets a second item of the name.
    int addArea(int triggerIdx, ECoverageAreaType areaType, const std::string &name);
    // -1 without an area of that name, 0 when its first one has another
    // type (nothing removed), 1 when removed.
    int removeArea(int triggerIdx, ECoverageAreaType areaType, const std::string &name);
    void removeAllAreas(int triggerIdx);
    // Appends, in list order, the names of the areas of that type.
    void getAreas(int triggerIdx, ECoverageAreaType areaType, StrVector &areaNames);

    void setScope(int triggerIdx, ECoverageScope scope);
    ECoverageScope getScope(int triggerIdx);
    void setProvideAssemblerInfo(int triggerIdx, bool isProvideAsmInfo);
    bool isProvideAssemblerInfo(int triggerIdx);
    void setIgnoreUnreachableCode(bool isIgnore);
    bool isIgnoreUnreachableCode();

    // Writes the export options, waits up to 3 s while the analyzer is busy,
    // then exports to the configuration's file.
    void exportData(const CCoverageExportConfig &exportConfig);
    // Merges each file in order, then ends the merge; the first refused file
    // stops it. An empty list makes no call.
    void merge(const StrVector &fileNames);

    static std::string areaType2Str(ECoverageAreaType areaType);
    static std::string scope2Str(ECoverageScope scope);
    // Exact, case-sensitive comparison.
    static ECoverageScope scope2Enum(const std::string &scopeStr);

private:
    std::string areaListURL(int triggerIdx) const;
    std::string areaItemURL(int triggerIdx, int itemIdx, const char *key) const;
    std::string triggerCoverageURL(int triggerIdx, const char *option) const;
};

typedef std::shared_ptr<CCoverageController2> CCoverageController2SPtr;

}  // namespace velm
