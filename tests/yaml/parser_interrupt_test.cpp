// A long parse feels Ctrl-C: the parser asks the interrupt check every so
// many events, and before each chunk of input it pulls, so that one huge
// scalar is no single step either.
#include <gtest/gtest.h>

#include <string>

#include "core/cinterruptcheck.h"
#include "core/iexception.h"
#include "yaml/cyamlparser.h"
#include "yaml/iyamlcontenthandler.h"
#include "../support/scratchfolder.h"

using namespace velm;
using velm::testsupport::CScratchFolder;
using velm::testsupport::writeFile;

namespace {

int g_parserChecks = 0;
int g_parserAnswerYesAt = 0;

// Counts its calls; answers yes from call g_parserAnswerYesAt on (0: never).
bool countingParserCheck()
{
    ++g_parserChecks;
    return g_parserAnswerYesAt > 0 && g_parserChecks >= g_parserAnswerYesAt;
}

// Takes every event and does nothing with it.
class CIgnoringHandler : public IYAMLContentHandler {
public:
    void streamStart(yaml::yaml_encoding_t) override {}
    void streamEnd() override {}
    void documentStart(int, int, yaml::yaml_tag_directive_t *, yaml::yaml_tag_directive_t *) override {}
    void documentEnd() override {}
    void alias(const yaml::yaml_event_t &) override {}
    void scalar(const yaml::yaml_event_t &) override {}
    void sequenceStart(const yaml::yaml_event_t &) override {}
    void sequenceEnd() override {}
    void mappingStart(const yaml::yaml_event_t &, size_t) override {}
    void mappingEnd() override {}
};

// events empty flow sequences in one: two events each from 3 bytes.
std::string manyEvents(size_t events)
{
    std::string text = "[";
    for (size_t i = 0; i < events / 2; ++i)
        text += "[],";
    return text + "]\n";
}

std::string hugeScalar(size_t bytes)
{
    return "key: " + std::string(bytes, 'x') + "\n";
}

struct SInput {
    const char *m_pszName;
    bool m_isFile;
};

const SInput INPUTS[] = {{"string", false}, {"file", true}};

class YAMLParserInterrupt : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_parserChecks = 0;
        g_parserAnswerYesAt = 0;
        CInterruptCheck::install(countingParserCheck);
    }
    void TearDown() override { CInterruptCheck::install(nullptr); }

    void parse(const SInput &input, const std::string &text)
    {
        CIgnoringHandler handler;
        CYAMLParser parser;
        parser.setContentHandler(&handler);
        if (!input.m_isFile) {
            parser.parseString(text);
            return;
        }
        const std::string file = m_scratch.file("input.yaml");
        writeFile(file, text);
        parser.parseFile(file);
    }

    CScratchFolder m_scratch;
};

TEST_F(YAMLParserInterrupt, ManyEventsAskTheCheckEverySoManyEvents)
{
    const unsigned rounds = 16;
    const std::string text = manyEvents(rounds * CYAMLParser::EVENTS_PER_INTERRUPT_CHECK);
    for (const SInput &input : INPUTS) {
        SCOPED_TRACE(input.m_pszName);
        g_parserChecks = 0;
        parse(input, text);
        // The chunks pulled ask as well, far fewer times than the events.
        EXPECT_GE(g_parserChecks, static_cast<int>(rounds));

        g_parserChecks = 0;
        g_parserAnswerYesAt = static_cast<int>(rounds) / 2;
        EXPECT_THROW(parse(input, text), InterruptedException);
        EXPECT_EQ(g_parserAnswerYesAt, g_parserChecks);
        g_parserAnswerYesAt = 0;
    }
}

TEST_F(YAMLParserInterrupt, AHugeScalarAsksTheCheckWhileItIsRead)
{
    // Three events in all: only the chunks pulled can ask.
    const size_t bytes = 4u << 20;
    const std::string text = hugeScalar(bytes);
    for (const SInput &input : INPUTS) {
        SCOPED_TRACE(input.m_pszName);
        g_parserChecks = 0;
        parse(input, text);
        EXPECT_GE(g_parserChecks, static_cast<int>(bytes / (64 * 1024)));

        g_parserChecks = 0;
        g_parserAnswerYesAt = 8;
        EXPECT_THROW(parse(input, text), InterruptedException);
        EXPECT_EQ(g_parserAnswerYesAt, g_parserChecks);
        g_parserAnswerYesAt = 0;
    }
}

} // namespace
