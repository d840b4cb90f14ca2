/*
 * Exercises the C interface of the YAML engine directly, without a parser or emitter run: event
 * constructors, comment buffers, the UTF-8 check, and the queue and string helpers. Most calls
 * answer 1 for success and 0 for refusal, and the setup steps are asserted so that a test does not
 * go on with a half-made object. Event tests begin with memory full of a known pattern, which
 * shows both what a constructor clears and that a refusal writes nothing. Events and buffers own
 * their storage once filled, so a test deletes them before it fills the same variable again.
 */
#include "event_notation.h"
#include "yaml/engine/engine_internal.h"

#include <gtest/gtest.h>

using namespace velm::yaml;

namespace {

// Only changes the pointer type; the result points into the caller's text, which must live as long
// as it is used.
const yaml_char_t *u(const char *text)
{
    return reinterpret_cast<const yaml_char_t *>(text);
}

// An event filled with a recognisable pattern, to see that a refusal leaves
// it untouched.
yaml_event_t patternEvent()
{
    yaml_event_t event;
    // The pointer members now hold meaningless addresses. Such an event may be given to a
    // constructor, but not to yaml_event_delete before a constructor has succeeded.
    std::memset(static_cast<void *>(&event), 0x5A, sizeof(event));
    return event;
}

// Compares the raw bytes of the whole struct, so a write to any member is noticed without naming
// the members.
bool isPattern(const yaml_event_t &event)
{
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&event);
    for (size_t k = 0; k < sizeof(event); k++) {
        if (bytes[k] != 0x5A)
            return false;
    }
    return true;
}

} // namespace

TEST(ApiTest, ScalarConstructorCopiesValueAndZeroesTheRest)
{
    yaml_event_t event = patternEvent();
    // A length of -1 asks the constructor to measure the text up to its terminator, which gives 5
    // for "hello".
    ASSERT_EQ(1, yaml_scalar_event_initialize(&event, u("a1"), u("tag:x"), u("hello"), -1, 1, 0,
                                              YAML_DOUBLE_QUOTED_SCALAR_STYLE));
    EXPECT_EQ(YAML_SCALAR_EVENT, event.type);
    EXPECT_EQ("a1", notation::text(event.data.scalar.anchor));
    EXPECT_EQ("tag:x", notation::text(event.data.scalar.tag));
    EXPECT_EQ("hello", notation::text(event.data.scalar.value));
    EXPECT_EQ(5u, event.data.scalar.length);
    EXPECT_EQ(1, event.data.scalar.plain_implicit);
    EXPECT_EQ(0, event.data.scalar.quoted_implicit);
    EXPECT_EQ(0u, event.start_mark.index);
    EXPECT_EQ(nullptr, event.new_line_comment.start);
    EXPECT_EQ(nullptr, event.end_of_line_comment.start);
    yaml_event_delete(&event);

    // An explicit length of 3 takes just the start of "abcdef". Comparing 4 bytes below includes
    // the zero that the constructor puts behind the copy.
    ASSERT_EQ(1, yaml_scalar_event_initialize(&event, nullptr, nullptr, u("abcdef"), 3, 1, 1,
                                              YAML_PLAIN_SCALAR_STYLE));
    EXPECT_EQ(3u, event.data.scalar.length);
    EXPECT_EQ(0, std::memcmp("abc", event.data.scalar.value, 4));
    yaml_event_delete(&event);
}

TEST(ApiTest, ConstructorsRefuseTextsThatCannotBeReadBack)
{
    // Some rows are well shaped but still refused for their value: C0 AF is a two-byte form of
    // U+002F, ED A0 80 is U+D800, and F4 90 80 80 is U+110000, one past the last code point.
    struct Case {
        const char *name;
        const char *text;
    } cases[] = {
        {"lone continuation byte", "a\x80"},
        {"truncated character", "\xE2\x82"},
        {"overlong form", "\xC0\xAF"},
        {"surrogate code point", "\xED\xA0\x80"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
        {"five-byte lead", "\xF8\x88\x80\x80\x80"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        yaml_event_t event = patternEvent();
        EXPECT_EQ(0, yaml_scalar_event_initialize(&event, nullptr, nullptr, u(c.text), -1, 1, 1,
                                                  YAML_ANY_SCALAR_STYLE));
        // The value is good here and the bad text is the anchor. The calls below move it on to a
        // tag, another anchor and the prefix of a tag directive.
        EXPECT_EQ(0, yaml_scalar_event_initialize(&event, u(c.text), nullptr, u("v"), -1, 1, 1,
                                                  YAML_ANY_SCALAR_STYLE));
        EXPECT_EQ(0, yaml_sequence_start_event_initialize(&event, nullptr, u(c.text), 1,
                                                          YAML_ANY_SEQUENCE_STYLE));
        EXPECT_EQ(0, yaml_mapping_start_event_initialize(&event, u(c.text), nullptr, 1,
                                                         YAML_ANY_MAPPING_STYLE));
        yaml_tag_directive_t directive = {const_cast<yaml_char_t *>(u("!e!")),
                                          const_cast<yaml_char_t *>(u(c.text))};
        EXPECT_EQ(0, yaml_document_start_event_initialize(&event, nullptr, &directive,
                                                          &directive + 1, 0));
        // The same event went through all five refused calls, so a write by any of them would show
        // here.
        EXPECT_TRUE(isPattern(event));
    }
}

TEST(ApiTest, DocumentStartCopiesItsDirectives)
{
    yaml_version_directive_t version = {1, 1};
    yaml_char_t handle[] = "!e!";
    yaml_char_t prefix[] = "tag:e.com,2000:";
    yaml_tag_directive_t directives[] = {{handle, prefix}};
    yaml_event_t event;
    // The directives are passed as a range whose end lies one past the last, here a range of one.
    ASSERT_EQ(1, yaml_document_start_event_initialize(&event, &version, directives,
                                                      directives + 1, 0));
    // Changing the sources after the call shows that the event holds copies: it still has "!e!"
    // and the minor version 1.
    handle[1] = 'x';
    version.minor = 2;
    ASSERT_NE(nullptr, event.data.document_start.version_directive);
    EXPECT_EQ(1, event.data.document_start.version_directive->minor);
    EXPECT_EQ("!e!", notation::text(event.data.document_start.tag_directives.start->handle));
    EXPECT_EQ(1, event.data.document_start.tag_directives.end -
                     event.data.document_start.tag_directives.start);
    EXPECT_EQ(0, event.data.document_start.implicit);
    yaml_event_delete(&event);
    EXPECT_EQ(YAML_NO_EVENT, event.type);
}

TEST(ApiTest, CommentHelpers)
{
    yaml_comment_t comment;
    std::memset(static_cast<void *>(&comment), 0x5A, sizeof(comment));
    // Size 0 succeeds without storage, and the pattern in start gives way to null.
    EXPECT_EQ(1, yaml_comment_initialize(&comment, 0));
    EXPECT_EQ(nullptr, comment.start);

    yaml_comment_t source = {nullptr, nullptr, nullptr, nullptr, 0};
    ASSERT_EQ(1, yaml_comment_initialize(&source, 16));
    EXPECT_EQ(nullptr, yaml_comment_get_text(&source));
    // Copies the 5 characters without the terminator. The end of the text is told by last, not by
    // a zero byte.
    std::memcpy(source.start, "  #a\n", 5);
    source.last = source.pointer = source.start + 5;

    yaml_comment_t target = {nullptr, nullptr, nullptr, nullptr, 0};
    yaml_comment_copy(&target, &source);
    ASSERT_NE(nullptr, yaml_comment_get_text(&target));
    EXPECT_STREQ("  #a\n", reinterpret_cast<char *>(yaml_comment_get_text(&target)));
    EXPECT_EQ(5, target.last - target.start);

    yaml_comment_t empty = {nullptr, nullptr, nullptr, nullptr, 0};
    // Copying an empty comment removes the text but keeps the storage of the target for later use.
    yaml_char_t *storage = target.start;
    yaml_comment_copy(&target, &empty);
    EXPECT_EQ(storage, target.start);
    EXPECT_EQ(nullptr, yaml_comment_get_text(&target));

    // A longer text replaces storage that is too small.
    std::string longer(100, 'x');
    longer = "#" + longer + "\n";
    yaml_comment_delete(&source);
    ASSERT_EQ(1, yaml_comment_initialize(&source, static_cast<uint32_t>(longer.size())));
    std::memcpy(source.start, longer.data(), longer.size());
    source.last = source.start + longer.size();
    // The text has 102 characters, and only last was moved behind it this time, so the copy takes
    // its length from last and not from pointer.
    yaml_comment_copy(&target, &source);
    EXPECT_EQ(longer, reinterpret_cast<char *>(yaml_comment_get_text(&target)));

    yaml_comment_clear(&target);
    EXPECT_EQ(nullptr, yaml_comment_get_text(&target));
    EXPECT_EQ(1, yaml_comment_delete(&target));
    EXPECT_EQ(nullptr, target.start);
    EXPECT_EQ(0u, target.size);
    yaml_comment_delete(&source);
}

TEST(ApiTest, CheckUtf8)
{
    // This check is looser than the event constructors: it looks at the shape of the bytes, so a
    // surrogate and a value beyond U+10FFFF pass. Overlong forms fail, such as E0 9F BF, which is
    // U+07FF in three bytes.
    struct Case {
        std::string text;
        int expected;
    } cases[] = {
        {"", 1},
        {"plain ascii", 1},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 1},
        {"\xED\xA0\x80", 1},
        {"\xF4\x90\x80\x80", 1},
        {"\x80", 0},
        {"\xC3", 0},
        {"\xC3(", 0},
        {"\xC1\xBF", 0},
        {"\xE0\x9F\xBF", 0},
        {"\xF0\x8F\xBF\xBF", 0},
        {"\xF8\x88\x80\x80\x80", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(notation::escapeText(u(c.text.c_str()), c.text.size()));
        EXPECT_EQ(c.expected, yaml_check_utf8(u(c.text.c_str()),
                                              static_cast<uint32_t>(c.text.size())));
    }
}

TEST(ApiTest, QueueExtendCompactsBeforeGrowing)
{
    yaml_queue_t<int> queue;
    ASSERT_EQ(1, yaml_queue_initialize(&queue, 4));
    for (int k = 0; k < 4; k++)
        ASSERT_EQ(1, yaml_queue_enqueue(&queue, k));
    // Taking two items out leaves two free slots in front of the head, which the extension can win
    // back.
    EXPECT_EQ(0, yaml_queue_dequeue(&queue));
    EXPECT_EQ(1, yaml_queue_dequeue(&queue));
    int *start = queue.start;
    ASSERT_EQ(1, yaml_queue_extend(&queue));
    EXPECT_EQ(4, queue.end - queue.start);
    EXPECT_EQ(queue.start, queue.head);
    EXPECT_EQ(2, queue.tail - queue.head);
    EXPECT_EQ(2, queue.head[0]);
    EXPECT_EQ(3, queue.head[1]);
    // The same start address and the capacity of 4 show that 2 and 3 were moved to the front
    // within the old storage.
    EXPECT_EQ(start, queue.start);

    for (int k = 4; k < 6; k++)
        ASSERT_EQ(1, yaml_queue_enqueue(&queue, k));
    // With 2, 3, 4 and 5 all four slots are taken and none is free in front, so this item doubles
    // the capacity to 8.
    ASSERT_EQ(1, yaml_queue_enqueue(&queue, 6));
    EXPECT_EQ(8, queue.end - queue.start);
    // The index counts from the head, so 99 lands between 2 and 3.
    ASSERT_EQ(1, yaml_queue_insert(&queue, 1, 99));
    std::vector<int> items(queue.head, queue.tail);
    EXPECT_EQ((std::vector<int>{2, 99, 3, 4, 5, 6}), items);
    yaml_queue_free(&queue);
}

TEST(ApiTest, StringHelpersGrowAndJoin)
{
    yaml_string_t a = {nullptr, nullptr, nullptr};
    yaml_string_t b = {nullptr, nullptr, nullptr};
    ASSERT_EQ(1, yaml_string_init(&a));
    ASSERT_EQ(1, yaml_string_init(&b));
    std::memcpy(b.start, "0123456789abcdef", 15);
    b.pointer = b.start + 15;
    // Three joins of 15 characters make 45; the third copy starts at offset 30. The pointers are
    // passed by address because growing may move the storage.
    for (int k = 0; k < 3; k++)
        ASSERT_EQ(1, yaml_string_join(&a.start, &a.pointer, &a.end, &b.start, &b.pointer, &b.end));
    EXPECT_EQ(45, a.pointer - a.start);
    EXPECT_GT(a.end - a.pointer, 0);
    EXPECT_EQ(0, std::memcmp(a.start + 30, "0123456789abcde", 15));
    EXPECT_EQ(0, *a.pointer);
    yaml_string_free(&a);
    yaml_string_free(&b);
}
