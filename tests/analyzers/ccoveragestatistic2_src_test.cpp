// The source-carrying statistic, source lines with their markers, asm lines
// and the meta information of a coverage export.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "analyzers/ccoveragemetainfo.h"
#include "analyzers/ccoveragestatistic2asm.h"
#include "analyzers/ccoveragestatistic2src.h"
#include "core/iexception.h"

using namespace velm;

namespace ccoveragestatistic2_src_test {
namespace {

// Checks the records that hold the source and asm lines of a coverage export, how marker texts
// turn into enum values, and the empty state of new records. A module statistic holds source
// lines, a source line holds instructions of the same record type, and asm lines hang on the
// statistic directly. The tests build such a nest through the add methods and read it back by
// index, and they pin the exceptions for empty pointers and for indexes out of range.
typedef CCoverageSource C;

TEST(CoverageSource, MarkerTextsMapExactly)
{
    // The row number is checked against the enum value as well, so the rows must stay in this
    // order: 0e is 0, 1b is 3 and e is 9.
    const std::vector<std::pair<const char *, C::ESrcLineCoverageMarkers>> cases = {
        {"0e", C::EAreaExecuted},          {"0n", C::EAreaNotExecuted},
        {"0m", C::EAreaPartiallyExecuted}, {"1b", C::EConditionBoth},
        {"1m", C::EMixedStateOfMultipleConditions}, {"1n", C::EConditionNotExecuted},
        {"1nt", C::EConditionWasNeverTrue}, {"1t", C::EConditionWasAlwaysTrue},
        {"r", C::EOutOfange},              {"e", C::EEmpty}};
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].first);
        EXPECT_EQ(cases[i].second, C::markerStr2Enum(cases[i].first));
        EXPECT_EQ(static_cast<int>(i), static_cast<int>(cases[i].second));
    }
    // Near misses: upper case, no text, a trailing blank and an extra letter. Matching has to be
    // exact, with no trimming and no match on the start of a text.
    for (const char *refused : {"1N", "", "0e ", "1ntx", "E"}) {
        SCOPED_TRACE(refused);
        try {
            C::markerStr2Enum(refused);
            ADD_FAILURE() << "nothing thrown";
        } catch (const IllegalArgumentException &e) {
            EXPECT_EQ("Invalid marker for source coverage!", e.getDescription());
            // The refused text is repeated in the data unchanged, so the blank of "0e " stays
            // there.
            EXPECT_EQ("  __data__:\n    __marker__: " + std::string(refused) + "\n", e.getData());
        }
    }
}

TEST(CoverageSource, NewRecordsAreEmpty)
{
    C source;
    EXPECT_EQ("", source.getSourceLineText());
    EXPECT_EQ(0, source.getSourceLineNumber());
    EXPECT_EQ("", source.getAddress());
    EXPECT_EQ(0, source.getNumAsmOpCodes());
    EXPECT_EQ(0, static_cast<int>(source.getCoverageMarker()));
    CCoverageStatistic2Asm asmLine;
    EXPECT_EQ(0, asmLine.getLineType());
    EXPECT_EQ(0, static_cast<int>(asmLine.getCoverageMarker()));
    EXPECT_EQ(0, asmLine.getLineNumber());
    EXPECT_EQ("", asmLine.getAddress() + asmLine.getLineText() + asmLine.getModuleName());
    CCoverageMetaInfo info;
    EXPECT_EQ("", info.getName() + info.getId() + info.getDate() + info.getTime() + info.getSoftware() +
                      info.getHardware() + info.getDescription() + info.getComment());
}

TEST(CoverageStatistic2Src, SourceAttributesAreKept)
{
    auto module = std::make_shared<CCoverageStatistic2Src>(CCoverageStatistic2::EModule);
    EXPECT_EQ(0, module->getLineNumber());
    EXPECT_EQ(0, module->getNumSourceLines());
    CCoverageStatistic2 &asBase = *module; // scripts reach it through the base
    asBase.setTextOrAbsPath("/work/src/main.c");
    asBase.setRelPath("src/main.c");
    asBase.setLineNumber(12);
    auto line = std::make_shared<C>();
    line->setSourceLineNumber(12);
    // An instruction is the same record type as a source line; here it carries an address where
    // the line carries a number.
    auto instruction = std::make_shared<C>();
    instruction->setAddress("0x100");
    line->addAsmOpCodeInfo(instruction);
    asBase.addSourceLineInfo(line);
    EXPECT_EQ("/work/src/main.c", asBase.getTextOrAbsPath());
    EXPECT_EQ("src/main.c", asBase.getRelPath());
    EXPECT_EQ(12, asBase.getLineNumber());
    ASSERT_EQ(1, asBase.getNumSourceLines());
    EXPECT_EQ(line, asBase.getSourceLineInfo(0));
    EXPECT_EQ("0x100", asBase.getSourceLineInfo(0)->getAsmOpCodeInfo(0)->getAddress());
    // An empty pointer is refused when it is added, so a later reader of the lists does not meet
    // one.
    EXPECT_THROW(asBase.addSourceLineInfo(CCoverageSourceSPtr()), IllegalArgumentException);
    EXPECT_THROW(line->addAsmOpCodeInfo(CCoverageSourceSPtr()), IllegalArgumentException);
    EXPECT_THROW(asBase.addAsmLine(CCoverageStatistic2AsmSPtr()), IllegalArgumentException);
}

TEST(CoverageStatistic2Src, IndexesOutOfRangeAreRefused)
{
    auto module = std::make_shared<CCoverageStatistic2Src>(CCoverageStatistic2::EModule);
    auto line = std::make_shared<C>();
    module->addSourceLineInfo(line);
    line->addAsmOpCodeInfo(std::make_shared<C>());
    module->addAsmLine(std::make_shared<CCoverageStatistic2Asm>());
    // Each list holds one entry, which makes 1 the first index past its end; the module has no
    // children, so there 0 is already out of range. The calls are stored here and run later inside
    // the try block.
    const std::vector<std::pair<const char *, std::function<void()>>> cases = {
        {"source line past the end", [&] { module->getSourceLineInfo(1); }},
        {"source line -1", [&] { module->getSourceLineInfo(-1); }},
        {"instruction past the end", [&] { line->getAsmOpCodeInfo(1); }},
        {"instruction -1", [&] { line->getAsmOpCodeInfo(-1); }},
        {"asm line past the end", [&] { module->getAsmLine(1); }},
        {"asm line -1", [&] { module->getAsmLine(-1); }},
        {"child 0 of none", [&] { module->getChild(0); }}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        try {
            c.second();
            ADD_FAILURE() << "nothing thrown";
        } catch (const IndexOutOfBoundsException &e) {
            EXPECT_EQ("invalid vector<T> subscript", e.getDescription());
        }
    }
    // The one valid index still works after the refused calls.
    EXPECT_TRUE(module->getSourceLineInfo(0));
    EXPECT_TRUE(line->getAsmOpCodeInfo(0));
    EXPECT_TRUE(module->getAsmLine(0));
}

} // namespace
} // namespace ccoveragestatistic2_src_test
