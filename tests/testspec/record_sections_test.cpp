// The sections of a record whatever the order they are set, replaced or
// removed in: one value each, written in the order of their ids, and the
// commented keys of sections without a value written in their places
// among them.
#include <gtest/gtest.h>

#include <vector>

#include "testspec/ctestspecification.h"

using namespace velm;

namespace {

typedef CTestSpecification RecordSectionsSpec;

struct SSectionStep {
    int section;
    // Null removes the section's value.
    const char *value;
};

struct SSectionOrderCase {
    const char *name;
    std::vector<SSectionStep> steps;
    const char *text;
};

const int ID = RecordSectionsSpec::E_SECTION_ID;
const int BASE_ID = RecordSectionsSpec::E_SECTION_BASE_ID;
const int TIMEOUT = RecordSectionsSpec::E_SECTION_TIMEOUT;
const int CORE_ID = RecordSectionsSpec::E_SECTION_CORE_ID;

const char *const ALL_FOUR = "id: a\nbaseId: b\ntestTimeout: 5\ncoreId: c\n";

} // namespace

TEST(RecordSectionsTest, SectionsAreHeldInIdOrderWhateverTheOrderOfSetting)
{
    const SSectionOrderCase cases[] = {
        {"ascending", {{ID, "a"}, {BASE_ID, "b"}, {TIMEOUT, "5"}, {CORE_ID, "c"}}, ALL_FOUR},
        {"descending", {{CORE_ID, "c"}, {TIMEOUT, "5"}, {BASE_ID, "b"}, {ID, "a"}}, ALL_FOUR},
        {"outer ones first", {{CORE_ID, "c"}, {ID, "a"}, {TIMEOUT, "5"}, {BASE_ID, "b"}},
         ALL_FOUR},
        {"replaced values stay single",
         {{TIMEOUT, "1"}, {ID, "x"}, {TIMEOUT, "5"}, {CORE_ID, "c"}, {BASE_ID, "b"}, {ID, "a"}},
         ALL_FOUR},
        {"removed in the middle",
         {{ID, "a"}, {BASE_ID, "b"}, {TIMEOUT, "5"}, {CORE_ID, "c"}, {BASE_ID, nullptr}},
         "id: a\ntestTimeout: 5\ncoreId: c\n"},
        {"removed first and last, then set again",
         {{CORE_ID, "c"}, {ID, "a"}, {TIMEOUT, "5"}, {ID, nullptr}, {CORE_ID, nullptr},
          {CORE_ID, "d"}},
         "testTimeout: 5\ncoreId: d\n"},
        {"all removed", {{TIMEOUT, "5"}, {ID, "a"}, {ID, nullptr}, {TIMEOUT, nullptr}}, "{}\n"},
    };
    for (const SSectionOrderCase &c : cases) {
        SCOPED_TRACE(c.name);
        CTestSpecificationSPtr spec = std::make_shared<RecordSectionsSpec>();
        for (const SSectionStep &step : c.steps) {
            if (step.value)
                spec->setTagValue(step.section, step.value);
            else
                EXPECT_TRUE(spec->removeValue(step.section));
        }
        EXPECT_EQ(c.text, spec->toString());
        // Each section answers with its own value.
        for (int section : {ID, BASE_ID, TIMEOUT, CORE_ID}) {
            const std::string key = spec->getTagName(section) + ": ";
            const std::string text = c.text;
            const size_t at = text.find(key);
            const std::string expected =
                at == std::string::npos
                    ? std::string()
                    : text.substr(at + key.size(), text.find('\n', at) - at - key.size());
            EXPECT_EQ(expected, spec->getTagValue(section)) << key;
            EXPECT_EQ(at != std::string::npos, spec->isSectionSet(section)) << key;
        }
        // A copy holds the same sections in the same order.
        EXPECT_EQ(c.text, spec->copy()->toString());
    }
}

TEST(RecordSectionsTest, CommentedKeysWithoutValueAreWrittenInIdOrderAmongTheValues)
{
    struct SCommentCase {
        const char *name;
        // The commented key that holds no value.
        int commented;
        const char *text;
    };
    const SCommentCase cases[] = {
        {"before every value", ID, "# note\nid:\nbaseId: b\ncoreId: c\n"},
        {"between the values", TIMEOUT, "baseId: b\n# note\ntestTimeout:\ncoreId: c\n"},
        {"after every value", RecordSectionsSpec::E_SECTION_INIT_TARGET,
         "baseId: b\ncoreId: c\n# note\ninitTargetFunc: {}\n"},
    };
    for (const SCommentCase &c : cases) {
        SCOPED_TRACE(c.name);
        CTestSpecificationSPtr spec = std::make_shared<RecordSectionsSpec>();
        spec->setTagValue(CORE_ID, "c");
        spec->setComment(c.commented, CTestBase::KEY, CTestBase::NEW_LINE_COMMENT, "# note");
        spec->setTagValue(BASE_ID, "b");
        EXPECT_EQ(c.text, spec->toString());
        // A commented key that also has a value is written once.
        spec->setComment(CORE_ID, CTestBase::KEY, CTestBase::END_OF_LINE_COMMENT, "# core");
        const std::string text = spec->toString();
        EXPECT_EQ(1u, [&] {
            size_t count = 0;
            for (size_t at = text.find("coreId"); at != std::string::npos;
                 at = text.find("coreId", at + 1))
                ++count;
            return count;
        }());
        EXPECT_NE(std::string::npos, text.find("coreId: c # core\n")) << text;
    }
}
