// The measured coverage of one area of a coverage export (an image, folder,
// module, function, source line, range or group of ranges): its counters and
// its place in the tree of statistics.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velm {

class CCoverageStatistic2;
class CCoverageStatistic2Asm;
class CCoverageSource;
typedef std::shared_ptr<CCoverageStatistic2> CCoverageStatistic2SPtr;
typedef std::weak_ptr<CCoverageStatistic2> CCoverageStatistic2WPtr;
typedef std::shared_ptr<CCoverageStatistic2Asm> CCoverageStatistic2AsmSPtr;
typedef std::shared_ptr<CCoverageSource> CCoverageSourceSPtr;

class CCoverageStatistic2 : public std::enable_shared_from_this<CCoverageStatistic2> {
public:
    enum EAreaType : int {
        EAnyArea, // never the type of a node: the wild card of searches
        EImages,
        EImage,
        EFolder,
        EModule,
        EFunction,
        ESrcLine,
        EAsm,
        ERange,
        ERanges
    };

    explicit CCoverageStatistic2(EAreaType areaType);
    virtual ~CCoverageStatistic2();

    static std::string areaType2Str(EAreaType areaType);

    EAreaType getAreaType() const { return m_areaType; }
    const std::string &getAreaName() const { return m_areaName; }
    CCoverageStatistic2SPtr getParent() const { return m_parent.lock(); }
    int getNumChildren() const { return static_cast<int>(m_children.size()); }
    CCoverageStatistic2SPtr getChild(int index) const;
    int getNumAsmLines() const { return static_cast<int>(m_asmLines.size()); }
    CCoverageStatistic2AsmSPtr getAsmLine(int index) const;

    int32_t getLinesAll() const { return m_linesAll; }
    int32_t getLinesExecuted() const { return m_linesExecuted; }
    int32_t getBytesAll() const { return m_bytesAll; }
    int32_t getBytesExecuted() const { return m_bytesExecuted; }
    int32_t getConditionsAll() const { return m_conditionsAll; }
    int32_t getConditionsTrue() const { return m_conditionsTrue; }
    int32_t getConditionsFalse() const { return m_conditionsFalse; }
    int32_t getConditionsBoth() const { return m_conditionsBoth; }
    // Outcomes that were seen at all; the count of conditions is not read.
    int32_t getConditionsExecuted() const;
    int32_t getExecutionCount() const { return m_executionCount; }
    int32_t getItemsCount() const { return m_itemsCount; }
    int32_t getCallCount() const { return m_callCount; }
    int32_t getExecutedCallCount() const { return m_executedCallCount; }

    // Adds the other's twelve counters to this one's; names, links and lists
    // stay. The other may be this statistic itself.
    void addStatItems(const CCoverageStatistic2SPtr &other);

    // The writing side, for the export reader and for statistics that test
    // results build of their own.
    void setAreaName(const std::string &name) { m_areaName = name; }
    void setId(const std::string &id) { m_id = id; }
    void setLinesAll(int32_t value) { m_linesAll = value; }
    void setLinesExecuted(int32_t value) { m_linesExecuted = value; }
    void setBytesAll(int32_t value) { m_bytesAll = value; }
    void setBytesExecuted(int32_t value) { m_bytesExecuted = value; }
    void setConditionsAll(int32_t value) { m_conditionsAll = value; }
    void setConditionsTrue(int32_t value) { m_conditionsTrue = value; }
    void setConditionsFalse(int32_t value) { m_conditionsFalse = value; }
    void setConditionsBoth(int32_t value) { m_conditionsBoth = value; }
    void setExecutionCount(int32_t value) { m_executionCount = value; }
    void setItemsCount(int32_t value) { m_itemsCount = value; }
    void setCallCount(int32_t value) { m_callCount = value; }
    void setExecutedCallCount(int32_t value) { m_executedCallCount = value; }
    // Appends the child and links it back to this statistic, which must be
    // held by a shared pointer.
    void addChild(const CCoverageStatistic2SPtr &child);
    void addAsmLine(const CCoverageStatistic2AsmSPtr &asmLine);

    // Attributes of source-carrying nodes only; this class has none of them
    // and refuses every one.
    virtual std::string getTextOrAbsPath() const;
    virtual std::string getRelPath() const;
    virtual int getLineNumber() const;
    virtual int getNumSourceLines() const;
    virtual CCoverageSourceSPtr getSourceLineInfo(int index) const;
    virtual void setTextOrAbsPath(const std::string &text);
    virtual void setRelPath(const std::string &relPath);
    virtual void setLineNumber(int lineNumber);
    virtual void addSourceLineInfo(const CCoverageSourceSPtr &sourceLine);

private:
    EAreaType m_areaType;
    std::string m_areaName;
    std::string m_id;
    int32_t m_linesAll;
    int32_t m_linesExecuted;
    int32_t m_bytesAll;
    int32_t m_bytesExecuted;
    int32_t m_conditionsAll;
    int32_t m_conditionsTrue;
    int32_t m_conditionsFalse;
    int32_t m_conditionsBoth;
    int32_t m_executionCount;
    int32_t m_itemsCount;
    int32_t m_callCount;
    int32_t m_executedCallCount;
    CCoverageStatistic2WPtr m_parent;
    std::vector<CCoverageStatistic2SPtr> m_children;
    std::vector<CCoverageStatistic2AsmSPtr> m_asmLines;
};

} // namespace velm
