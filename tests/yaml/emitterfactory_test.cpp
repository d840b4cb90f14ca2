/*
 * Drives the emitters made by the factory through one fixed sequence of calls and compares the
 * text that reaches the stream; a second test checks how a null stream is refused. Both tests are
 * tables of lambdas, so that creators with different parameters and return types run through one
 * loop body. The test and the emitter share the stream, which is how the written text can be read
 * back afterwards.
 */
#include "yaml/emitterfactory.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "yaml/cstringstream.h"

namespace velm {
namespace {

// One small record through each emitter the factory makes, so that a factory
// that swaps or drops an emitter shows in the text.
TEST(EmitterFactory, makesEachEmitterOverTheStream)
{
    const struct {
        const char *name;
        std::function<IEmitterSPtr(IStreamSPtr &)> create;
        const char *expected;
    } cases[] = {
        {"YAML", [](IStreamSPtr &s) { return EmitterFactory::createYamlEmitter(s); }, "testResult:\n  k: v\n"},
        {"XML", [](IStreamSPtr &s) { return IEmitterSPtr(EmitterFactory::createXMLEmitter(s)); },
         "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<testResult>\n  <k>v</k>\n</testResult>\n"},
        {"CSV", [](IStreamSPtr &s) { return EmitterFactory::createCSVEmitter(s, ";", true); },
         "\"k\";\n\"v\"\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = std::make_shared<CStringStream>();
        // The creators take a non-const IStreamSPtr reference, to which a pointer to the derived
        // stream can't bind. The typed handle stays behind for getString().
        IStreamSPtr sink = stream;
        IEmitterSPtr emitter = c.create(sink);
        emitter->startStream();
        emitter->startDocument(true);
        emitter->mapStart(IEmitter::EYAML_BLOCK_STYLE);
        emitter->writeString("testResult");
        emitter->mapStart(IEmitter::EYAML_BLOCK_STYLE);
        emitter->writeMappingPair("k", "v");
        emitter->mapEnd();
        emitter->mapEnd();
        emitter->endDocument(true);
        emitter->endStream();
        // Compared only after endStream(), so text that an emitter holds back until the end counts
        // as well.
        EXPECT_EQ(c.expected, stream->getString());
    }
}

TEST(EmitterFactory, yamlAndXMLEmittersRefuseAnEmptyStream)
{
    const struct {
        const char *name;
        std::function<void(IStreamSPtr &)> create;
    } cases[] = {
        {"YAML", [](IStreamSPtr &s) { EmitterFactory::createYamlEmitter(s); }},
        {"XML", [](IStreamSPtr &s) { EmitterFactory::createXMLEmitter(s); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        IStreamSPtr none;
        try {
            c.create(none);
            ADD_FAILURE() << "made an emitter without stream";
        } catch (const IllegalArgumentException &e) {
            // Both creators must give this same text; an exception of another type leaves the loop
            // and fails the test.
            EXPECT_EQ("Can not create emitter without stream!", e.getDescription());
        }
    }
}

}  // namespace
}  // namespace velm
