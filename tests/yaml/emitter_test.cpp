/*
 * Drives the YAML emitter with event streams built by hand and compares the exact text or problem
 * message. The emitter takes over the events it gets, so the case tables store functions that
 * build fresh events when a case runs. Error cases feed a whole stream to a new StringEmitter and
 * look at the refusal, while layout cases pass bare nodes through emitDocument. The remaining
 * tests follow one emitter over several calls: how it behaves after a failure, which events it
 * holds back, and whether it can be deleted and initialized again.
 */
#include "emit_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velm {
namespace yaml {
namespace {

using namespace emitsupport;

// A null version means no %YAML line, and an empty vector is passed on as a null range. The last
// argument 0 makes the document explicit.
yaml_event_t documentStartWith(yaml_version_directive_t *version,
                               std::vector<yaml_tag_directive_t> directives)
{
    yaml_event_t event;
    yaml_document_start_event_initialize(&event, version,
                                         directives.empty() ? nullptr : directives.data(),
                                         directives.empty() ? nullptr
                                                            : directives.data() + directives.size(),
                                         0);
    return event;
}

// The casts only satisfy the field types. The directive points at the caller's literals, which
// must not be written to.
yaml_tag_directive_t directive(const char *handle, const char *prefix)
{
    return {reinterpret_cast<yaml_char_t *>(const_cast<char *>(handle)),
            reinterpret_cast<yaml_char_t *>(const_cast<char *>(prefix))};
}

// Takes an int so that a number without a style of its own can be set after the event was made.
// Use it on scalar events only, since it writes into the scalar part of the event data.
yaml_event_t withStyle(yaml_event_t event, int style)
{
    event.data.scalar.style = static_cast<yaml_scalar_style_t>(style);
    return event;
}

// A document start with the directives, and the node that lets the emitter
// look at it.
std::vector<yaml_event_t> withDirectives(std::vector<yaml_tag_directive_t> directives)
{
    return {streamStart(), documentStartWith(nullptr, directives), scalar("a")};
}

// Wraps nodes as emitDocument does but returns the events, so that a test can feed them to its own
// emitter and look at the error there.
std::vector<yaml_event_t> inDocument(std::vector<yaml_event_t> nodes)
{
    std::vector<yaml_event_t> events{streamStart(), documentStart()};
    events.insert(events.end(), nodes.begin(), nodes.end());
    events.push_back(documentEnd());
    events.push_back(streamEnd());
    return events;
}

// The function pointer accepts lambdas without captures. Nothing is built until the case runs, so
// unused cases own no events.
struct ErrorCase {
    const char *name;
    std::vector<yaml_event_t> (*events)();
    const char *problem;
};

// Cases about a document start add a scalar behind it, because the emitter judges that event only
// once another has arrived. Where the last event shown is itself refused, nothing needs to follow.
const ErrorCase ERROR_CASES[] = {
    {"document before stream",
     [] { return std::vector<yaml_event_t>{documentStart(), scalar("a")}; },
     "expected STREAM-START"},
    {"node before document",
     [] { return std::vector<yaml_event_t>{streamStart(), scalar("a")}; },
     "expected DOCUMENT-START or STREAM-END"},
    {"second stream start",
     [] { return std::vector<yaml_event_t>{streamStart(), streamStart()}; },
     "expected DOCUMENT-START or STREAM-END"},
    {"second root node",
     [] { return std::vector<yaml_event_t>{streamStart(), documentStart(), scalar("a"),
                                           scalar("b")}; },
     "expected DOCUMENT-END"},
    {"document after stream end",
     [] {
         // The scalar is there only to make the emitter look at the document start before it.
         return std::vector<yaml_event_t>{streamStart(), streamEnd(), documentStart(),
                                          scalar("a")};
     },
     "expected nothing after STREAM-END"},
    {"stream start after stream end",
     [] { return std::vector<yaml_event_t>{streamStart(), streamEnd(), streamStart()}; },
     "expected nothing after STREAM-END"},
    {"document end as node",
     [] { return std::vector<yaml_event_t>{streamStart(), documentStart(), documentEnd()}; },
     "expected SCALAR, SEQUENCE-START, MAPPING-START, or ALIAS"},
    {"mapping end in sequence",
     [] { return inDocument({sequenceStart(), scalar("a"), mappingEnd()}); },
     "expected SCALAR, SEQUENCE-START, MAPPING-START, or ALIAS"},
    {"no tag nor implicit flag",
     [] { return inDocument({scalar("a", YAML_ANY_SCALAR_STYLE, nullptr, nullptr, false, false)}); },
     "neither tag nor implicit flags are specified"},
    {"version 1.2",
     [] {
         // Static, so the directive still exists when the lambda has returned its events.
         static yaml_version_directive_t version{1, 2};
         return std::vector<yaml_event_t>{streamStart(), documentStartWith(&version, {}), scalar("a")};
     },
     "incompatible %YAML directive"},
    {"empty tag handle", [] { return withDirectives({directive("", "p:")}); },
     "tag handle must not be empty"},
    {"handle without leading !", [] { return withDirectives({directive("a!", "p:")}); },
     "tag handle must start with '!'"},
    {"handle without trailing !", [] { return withDirectives({directive("!a", "p:")}); },
     "tag handle must end with '!'"},
    {"handle with a blank", [] { return withDirectives({directive("!a b!", "p:")}); },
     "tag handle must contain alphanumerical characters only"},
    {"empty tag prefix", [] { return withDirectives({directive("!e!", "")}); },
     "tag prefix must not be empty"},
    {"duplicate handle",
     [] { return withDirectives({directive("!e!", "p:"), directive("!e!", "q:")}); },
     "duplicate %TAG directive"},
    {"empty anchor", [] { return inDocument({scalar("v", YAML_ANY_SCALAR_STYLE, nullptr, "")}); },
     "anchor value must not be empty"},
    {"empty alias", [] { return inDocument({alias("")}); }, "alias value must not be empty"},
    {"anchor with a dot",
     [] { return inDocument({sequenceStart(YAML_BLOCK_SEQUENCE_STYLE, nullptr, "a.b"),
                             sequenceEnd()}); },
     "anchor value must contain alphanumerical characters only"},
    {"alias with a blank", [] { return inDocument({alias("a b")}); },
     "alias value must contain alphanumerical characters only"},
    {"empty tag",
     [] { return inDocument({mappingStart(YAML_BLOCK_MAPPING_STYLE, "", nullptr, false),
                             mappingEnd()}); },
     "tag value must not be empty"},
    {"scalar style outside the table",
     [] { return inDocument({withStyle(scalar("a"), 7)}); }, "unknown scalar style"},
};

// Each case gets a new emitter because an error sticks. The false result alone would not tell
// which event was refused, so the problem text is compared to pin down the rule.
TEST(EmitterErrors, RefusesEventsOutOfPlaceWithTheProblemText)
{
    for (const ErrorCase &c : ERROR_CASES) {
        SCOPED_TRACE(c.name);
        StringEmitter emitter;
        EXPECT_FALSE(emitter.emitAll(c.events()));
        EXPECT_EQ(YAML_EMITTER_ERROR, emitter.emitter().error);
        EXPECT_EQ(c.problem, emitter.problem());
    }
}

TEST(EmitterErrors, RefusesEverythingAfterAFailureAndWritesNothingMore)
{
    // The emitter first reaches a valid state inside a sequence, so that the failure comes in the
    // middle of the output.
    StringEmitter emitter;
    ASSERT_TRUE(emitter.emitAll({streamStart(), documentStart(), sequenceStart(), scalar("a"),
                                 scalar("b")}));
    EXPECT_FALSE(emitter.emit(mappingEnd()));
    EXPECT_EQ("expected SCALAR, SEQUENCE-START, MAPPING-START, or ALIAS", emitter.problem());
    // These events would be in order if the mapping end had not been refused before them. They
    // fail now because the error stays with the emitter.
    EXPECT_FALSE(emitter.emit(sequenceEnd()));
    EXPECT_FALSE(emitter.emit(documentEnd()));
    EXPECT_FALSE(emitter.emit(streamEnd()));
    // Flushing still works after the failure. It shows the lone dash of the third entry, written
    // before the mapping end was found not to be a node.
    ASSERT_TRUE(emitter.flush());
    // What the failing step had written stays written.
    EXPECT_EQ("- a\n- b\n-", emitter.text());
}

TEST(EmitterErrors, TakesOverTheEventAndEmptiesTheCallersRecord)
{
    StringEmitter emitter;
    // The event carries a comment to show that its text changes hands along with the event.
    yaml_event_t event = withComments(streamStart(), "# c\n");
    ASSERT_EQ(1, yaml_emitter_emit(&emitter.emitter(), &event));
    EXPECT_EQ(YAML_NO_EVENT, event.type);
    EXPECT_EQ(nullptr, event.new_line_comment.start);
    // The caller's usual clean-up still runs on the emptied record and must not release what the
    // emitter now owns.
    yaml_event_delete(&event);
}

// The counterpart of the case "no tag nor implicit flag": a scalar without either is refused,
// while a mapping and a sequence are written without a tag.
TEST(EmitterErrors, CollectionsWithoutTagAreValidEvenWhenNotImplicit)
{
    std::string problem;
    std::string text = emitDocument({mappingStart(YAML_BLOCK_MAPPING_STYLE, nullptr, nullptr, false),
                                     scalar("k"),
                                     sequenceStart(YAML_FLOW_SEQUENCE_STYLE, nullptr, nullptr, false),
                                     scalar("v"), sequenceEnd(), mappingEnd()},
                                    &problem);
    EXPECT_EQ("", problem);
    EXPECT_EQ("k: [v]\n", text);
}

// Holds nodes only; emitDocument adds the stream and an implicit document around them.
struct LayoutCase {
    const char *name;
    std::vector<yaml_event_t> (*nodes)();
    const char *text;
};

// The expected texts differ in their last line by the root node. A plain scalar at the root is
// followed by "...", while a quoted scalar or a collection there is not.
const LayoutCase LAYOUT_CASES[] = {
    {"block mapping in implicit document",
     [] { return std::vector<yaml_event_t>{mappingStart(), scalar("a"), scalar("1"), mappingEnd()}; },
     "a: 1\n"},
    {"empty collections in flow style whatever their style",
     [] {
         return std::vector<yaml_event_t>{mappingStart(), scalar("k"), sequenceStart(),
                                          sequenceEnd(), scalar("m"), mappingStart(),
                                          mappingEnd(), mappingEnd()};
     },
     "k: []\nm: {}\n"},
    {"sequence as mapping value lines up with the key, nested mapping indented",
     [] {
         // The inner mapping's second key r stands under p, two columns in from the dash, while
         // the sequence itself gets no indent below its key a.
         return std::vector<yaml_event_t>{
             mappingStart(), scalar("a"), sequenceStart(), scalar("x"), mappingStart(),
             scalar("p"), scalar("q"), scalar("r"), scalar("s"), mappingEnd(), sequenceEnd(),
             scalar("b"), mappingStart(), scalar("c"), scalar("d"), mappingEnd(), mappingEnd()};
     },
     "a:\n- x\n- p: q\n  r: s\nb:\n  c: d\n"},
    {"flow collections",
     [] {
         // The mapping under b asks for block style but is written as {c: d}, because block style
         // cannot be used inside a flow collection.
         return std::vector<yaml_event_t>{mappingStart(YAML_FLOW_MAPPING_STYLE), scalar("a"),
                                          sequenceStart(YAML_FLOW_SEQUENCE_STYLE), scalar("1"),
                                          scalar("2"), sequenceEnd(), scalar("b"),
                                          mappingStart(YAML_BLOCK_MAPPING_STYLE), scalar("c"),
                                          scalar("d"), mappingEnd(), mappingEnd()};
     },
     "{a: [1, 2], b: {c: d}}\n"},
    {"tag resolved through the default handle",
     [] {
         // The default handle !! stands for the prefix tag:yaml.org,2002:, so only int is left
         // after it. Both implicit flags are false, which makes the tag necessary.
         return std::vector<yaml_event_t>{
             scalar("3", YAML_ANY_SCALAR_STYLE, "tag:yaml.org,2002:int", nullptr, false, false)};
     },
     "!!int 3\n...\n"},
    {"tag without a handle written verbatim with escapes",
     [] {
         // No handle's prefix fits this tag, so it is written whole between angle brackets, with
         // the exclamation mark as %21 and the blank as %20.
         return std::vector<yaml_event_t>{
             scalar("v", YAML_ANY_SCALAR_STYLE, "x!y z", nullptr, false, false)};
     },
     "!<x%21y%20z> v\n...\n"},
    {"anchors, aliases and a tagged flow mapping",
     [] {
         // Covers properties on different nodes: the anchor comes before the tag on the mapping,
         // and an alias serves both as a sequence entry and as a key. The mapping's false flag is
         // what gets its tag written.
         return std::vector<yaml_event_t>{
             sequenceStart(YAML_BLOCK_SEQUENCE_STYLE, nullptr, "s"),
             scalar("v", YAML_ANY_SCALAR_STYLE, nullptr, "a1"), alias("a1"),
             mappingStart(YAML_FLOW_MAPPING_STYLE, "tag:yaml.org,2002:map", "m", false),
             alias("a1"), scalar("x"), mappingEnd(), sequenceEnd()};
     },
     "&s\n- &a1 v\n- *a1\n- &m !!map {*a1: x}\n"},
    {"tag of an implicit scalar is not written",
     [] { return std::vector<yaml_event_t>{scalar("v", YAML_ANY_SCALAR_STYLE, "t:x")}; },
     "v\n...\n"},
    {"non-specific tag before a quoted scalar that is not quoted-implicit",
     [] {
         // With no tag and quoted_implicit false, the emitter writes a bare "!". That is the tag
         // that properties() in the helpers leaves out of comparisons.
         return std::vector<yaml_event_t>{
             scalar("v", YAML_SINGLE_QUOTED_SCALAR_STYLE, nullptr, nullptr, true, false)};
     },
     "! 'v'\n"},
    {"empty collections as keys are written after a question mark",
     [] {
         return std::vector<yaml_event_t>{mappingStart(), mappingStart(), mappingEnd(),
                                          scalar("v"), sequenceStart(), sequenceEnd(),
                                          scalar("w"), mappingEnd()};
     },
     "? {}\n: v\n? []\n: w\n"},
    {"empty plain key in block mapping is quoted",
     [] { return std::vector<yaml_event_t>{mappingStart(), scalar(""), scalar(""), mappingEnd()}; },
     "'':\n"},
    {"complex key in a flow mapping",
     [] {
         // A key with a line break cannot be a simple key, hence the question mark. The break
         // appears as an empty line because a single one inside quotes would be read back as a
         // blank.
         return std::vector<yaml_event_t>{mappingStart(YAML_FLOW_MAPPING_STYLE),
                                          scalar("a\nb"), scalar("v"), mappingEnd()};
     },
     "{? 'a\n\n    b' : v}\n"},
};

// The problem is checked as well, since emitDocument returns text even when an event was refused.
TEST(EmitterLayout, WritesEachLayoutAsSpecified)
{
    for (const LayoutCase &c : LAYOUT_CASES) {
        SCOPED_TRACE(c.name);
        std::string problem;
        EXPECT_EQ(c.text, emitDocument(c.nodes(), &problem));
        EXPECT_EQ("", problem);
    }
}

// Tests both sides of the limit: the key of 128 bytes is written as "key: v", and one byte more
// moves the key behind a question mark with its value on a line of its own.
TEST(EmitterLayout, KeysUpTo128BytesAreSimple)
{
    std::string key128(128, 'k');
    std::string key129(129, 'k');
    EXPECT_EQ(key128 + ": v\n? " + key129 + "\n: w\n",
              emitDocument({mappingStart(), scalar(key128), scalar("v"), scalar(key129),
                            scalar("w"), mappingEnd()}));
}

TEST(EmitterLayout, SecondDocumentIsAlwaysExplicit)
{
    StringEmitter emitter;
    // The second start asks for an implicit document and still gets "---", as nothing else would
    // separate it from the first. The closing "..." comes from the explicit document end.
    ASSERT_TRUE(emitter.emitAll({streamStart(), documentStart(), scalar("a"), documentEnd(),
                                 documentStart(true), scalar("b"), documentEnd(false),
                                 streamEnd()}));
    EXPECT_EQ("a\n--- b\n...\n", emitter.text());
}

TEST(EmitterLayout, DirectivesOpenAnExplicitDocument)
{
    // The tag starts with the declared prefix, so that part is replaced by the handle and "thing"
    // remains, giving !e!thing.
    yaml_version_directive_t version{1, 1};
    StringEmitter emitter;
    ASSERT_TRUE(emitter.emitAll(
        {streamStart(), documentStartWith(&version, {directive("!e!", "tag:example.com,2000:")}),
         scalar("v", YAML_ANY_SCALAR_STYLE, "tag:example.com,2000:thing", nullptr, false, false),
         documentEnd(), streamEnd()}));
    EXPECT_EQ("%YAML 1.1\n%TAG !e! tag:example.com,2000:\n--- !e!thing v\n...\n", emitter.text());
}

TEST(EmitterLayout, HoldsStartEventsBackUntilItKnowsTheCollection)
{
    StringEmitter emitter;
    ASSERT_TRUE(emitter.emitAll({streamStart(), documentStart(), mappingStart(), scalar("k"),
                                 scalar("v")}));
    // The distance from head to tail is the number of queued events: here the mapping start, its
    // first key and its value.
    EXPECT_EQ(3, emitter.emitter().events.tail - emitter.emitter().events.head);
    // A third event behind the mapping start is enough to release it, and all four queued events
    // are written at once.
    ASSERT_TRUE(emitter.emit(scalar("k2")));
    EXPECT_EQ(0, emitter.emitter().events.tail - emitter.emitter().events.head);
    ASSERT_TRUE(emitter.emitAll({sequenceStart(), scalar("x")}));
    // The sequence start is still held with one event behind it, as the emitter looks further
    // ahead before it writes.
    EXPECT_EQ(2, emitter.emitter().events.tail - emitter.emitter().events.head);
    ASSERT_TRUE(emitter.emitAll({sequenceEnd(), mappingEnd(), documentEnd(), streamEnd()}));
    EXPECT_EQ("k: v\nk2:\n- x\n", emitter.text());
}

TEST(EmitterLifecycle, DeletedEmitterWithQueuedEventsFreesThemAndInitializesAgain)
{
    // Uses the emitter structure directly, because StringEmitter deletes its emitter only in its
    // destructor and this test needs to go on after the deletion.
    yaml_emitter_t emitter;
    ASSERT_EQ(1, yaml_emitter_initialize(&emitter));
    std::string text;
    yaml_emitter_set_output(&emitter, appendOutput, &text);
    // Stops right after the first key, so the mapping start and the key are still queued with
    // their comments when the emitter is deleted.
    for (yaml_event_t event : {streamStart(), documentStart(), withComments(mappingStart(), "# m\n"),
                               withComments(scalar("k"), "# k\n", "  # e\n")})
        ASSERT_EQ(1, yaml_emitter_emit(&emitter, &event));
    yaml_emitter_delete(&emitter);
    // The null pointers show that the deletion reset the record and left no addresses of freed
    // memory behind.
    EXPECT_EQ(nullptr, emitter.buffer.start);
    EXPECT_EQ(nullptr, emitter.events.start);

    // The same structure is used again for a complete stream, which must come out without anything
    // from the abandoned one.
    ASSERT_EQ(1, yaml_emitter_initialize(&emitter));
    text.clear();
    yaml_emitter_set_output(&emitter, appendOutput, &text);
    for (yaml_event_t event : {streamStart(), documentStart(), scalar("x"), documentEnd(),
                               streamEnd()})
        ASSERT_EQ(1, yaml_emitter_emit(&emitter, &event));
    EXPECT_EQ("x\n...\n", text);
    yaml_emitter_delete(&emitter);
}

} // namespace
} // namespace yaml
} // namespace velm
