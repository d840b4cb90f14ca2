// A coverage export of the IDE read back from its XML file: either whole, as
// a tree of statistics in memory that can be searched by path, or statistic
// by statistic from the parser, so that a large export is iterated in
// little memory.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "analyzers/ccoveragemetainfo.h"
#include "analyzers/ccoveragestatistic2.h"
#include "analyzers/ccoveragestatiterator.h"

namespace velm {

class CCoverageController2;
typedef std::shared_ptr<CCoverageController2> CCoverageController2SPtr;
class CCoverageData2;
typedef std::shared_ptr<CCoverageData2> CCoverageData2SPtr;
class CSAXParseContext;

class CCoverageData2 : public std::enable_shared_from_this<CCoverageData2> {
public:
    static const char *const MSG_CANT_PARSE;

    // Reads fileName: the whole document when isCompleteFile, else up to its
    // first statistic.
    static CCoverageData2SPtr createInstance(const std::string &fileName, bool isCompleteFile);
    // Exports the controller's document as XML with modules and functions
    // to fileName, then reads it. A relative name is taken in the IDE's
    // workspace folder; the current folder is the same again afterwards.
    static CCoverageData2SPtr createInstance(const CCoverageController2SPtr &controller,
                                             const std::string &fileName, bool isCompleteFile);
    ~CCoverageData2();
    CCoverageData2(const CCoverageData2 &) = delete;
    CCoverageData2 &operator=(const CCoverageData2 &) = delete;

    // Streaming: the next statistic of the document, empty at its end.
    CCoverageStatistic2SPtr parseNextStat();
    // Complete-file mode only: the root of the tree, empty when the document
    // had no statistics.
    CCoverageStatistic2SPtr getRoot() const;
    CCoverageMetaInfoSPtr getCoverageMetaInfo() const { return m_metaInfo; }
    // Statistics of areaType (EAnyArea: all): the tree from its root in
    // complete-file mode, the stream from the current statistic otherwise.
    CCoverageStatIteratorSPtr getIterator(CCoverageStatistic2::EAreaType areaType);
    // The first statistic of areaType named name, empty when none. In
    // streaming mode the stream is consumed up to it.
    CCoverageStatistic2SPtr getStatistic(CCoverageStatistic2::EAreaType areaType,
                                         const std::string &name);
    // The function of the tree under image > folder > module > function;
    // the folder's name is not compared. Empty when not found.
    CCoverageStatistic2SPtr getStatistic(const std::string &imageName, const std::string &folderName,
                                         const std::string &moduleName,
                                         const std::string &functionName) const;
    // The recorded warnings (and errors), empty when nothing was warned.
    std::string getParserWarnings() const;
    // Ends the parsing for good; what was read stays.
    void closeParser();

    // The content handler's side.
    void addParserWarning(const std::string &text, uint64_t line);
    void setCurrentStatistic(const CCoverageStatistic2SPtr &stat);
    void setCoverageMetaInfo(const CCoverageMetaInfoSPtr &metaInfo) { m_metaInfo = metaInfo; }

private:
    explicit CCoverageData2(bool isCompleteFile);
    void parse(const std::string &fileName);
    bool isPaused() const;

    CCoverageMetaInfoSPtr m_metaInfo;
    CCoverageStatistic2SPtr m_currentStatistic;
    // Statistics delivered while one was still held (an empty element
    // delivers its parent and itself in one step); handed out in order.
    std::deque<CCoverageStatistic2SPtr> m_pending;
    bool m_isCompleteFile;
    std::unique_ptr<CSAXParseContext> m_parseContext;
};

// Throws IllegalStateException "Invalid statistics type!" when stat is not
// of the expected type.
void checkStatType(const CCoverageStatistic2SPtr &stat, CCoverageStatistic2::EAreaType expected);

} // namespace velm
