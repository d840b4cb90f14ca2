// The profiler part of the analyzer settings.
#include <gtest/gtest.h>

#include <functional>

#include "testrecords.h"
#include "testspec/ctestanalyzerprofiler.h"
#include "yaml/cyamlutil.h"

using namespace velm;
using namespace velm::testrec;

namespace {

typedef CTestAnalyzerProfiler P;

// The part is created without a parent and filled in place. Several tests call this twice with the
// same text to get two independent parts, since every call makes a new object.
CTestAnalyzerProfilerSPtr parseProfiler(const std::string &text)
{
    auto profiler = std::make_shared<P>();
    CYAMLUtil::parseTestBase(text, profiler);
    return profiler;
}

// Collects the names of one area list in order and leaves the other list alone. The const read
// keeps a missing list missing, so the helper can be used between checks on whether a section is
// set.
StrVector namesOf(P &profiler, P::EAreaType areaType)
{
    StrVector names;
    CTestBaseListSPtr areas = profiler.getAreas(areaType, true);
    for (int i = 0; i < areas->size(); ++i)
        names.push_back(profiler.getArea(areaType, i)->getAreaName());
    return names;
}

// Shared by several tests, which depend on its details: two entries in each list, no name that
// occurs in both lists, and a value only for "state", at index 1 of the data areas. Changing an
// entry shifts expected indexes and the "size=2" in the failure data.
const char *const AREAS = "codeAreas:\n"
                          "- name: main\n"
                          "- name: init\n"
                          "dataAreas:\n"
                          "- name: counter\n"
                          "- name: state\n"
                          "  value: RUN\n";

TEST(AnalyzerProfiler, KeysKindsDefaultsAndEnumTexts)
{
    struct SCase {
        const char *key;
        CTestObject::ETestObjType type;
        int defaultValue; // -1: none to check
    };
    // Row number and section id are the same. Among the flags only isExportActiveOnly has the
    // default 1, and the 1 for exportFormat is the position of "XML" in the text list below.
    const SCase cases[] = {{"isActive", CTestObject::EYAMLBool, 0},
                           {"isMeasureAllFunctions", CTestObject::EYAMLBool, 0},
                           {"exportFormat", CTestObject::EYAMLEnum, 1},
                           {"exportFile", CTestObject::EYAMLScalar, -1},
                           {"isExportActiveOnly", CTestObject::EYAMLBool, 1},
                           {"isProfileAUX", CTestObject::EYAMLBool, 0},
                           {"isSaveHistory", CTestObject::EYAMLBool, 0},
                           {"codeAreas", CTestObject::ETestBaseList, -1},
                           {"dataAreas", CTestObject::ETestBaseList, -1}};
    auto profiler = std::make_shared<P>();
    IntVector ids;
    profiler->getSectionIds(ids);
    // The loop reads nine entries from ids, so a shorter list must end the test here.
    ASSERT_EQ(9u, ids.size());
    for (int id = 0; id < 9; ++id) {
        SCOPED_TRACE(cases[id].key);
        EXPECT_EQ(id, ids[id]);
        EXPECT_EQ(cases[id].key, profiler->getTagName(id));
        EXPECT_EQ(cases[id].type, profiler->getSectionType(id));
        if (cases[id].defaultValue >= 0) {
            EXPECT_EQ(cases[id].defaultValue, profiler->getDefaultValue(id));
        }
    }
    StrVector texts;
    profiler->getEnumValues(P::E_SECTION_EXPORT_FORMAT, texts);
    EXPECT_EQ((StrVector{"Text", "XML", "CSV", "Text1", "XMLBinaryTimeline", "BTF"}), texts);
    // The two numbers run against the order of the sections, where codeAreas comes before
    // dataAreas. An area type therefore cannot be added to a section id to find its list; it has
    // to be mapped explicitly.
    EXPECT_EQ(P::DATA_AREA, 0);
    EXPECT_EQ(P::CODE_AREA, 1);
}

TEST(AnalyzerProfiler, UnsetReadsAndWrittenValues)
{
    auto profiler = std::make_shared<P>();
    EXPECT_EQ(P::EProfilerAsXML, profiler->getExportFormat());
    // The default value of this flag is 1, yet the unset getter must answer E_DEFAULT and not
    // E_TRUE. Applying the default is left to whoever reads the flag.
    EXPECT_EQ(E_DEFAULT, profiler->isExportActiveAreasOnly());
    EXPECT_EQ("", profiler->getExportFileName());

    struct SFlag {
        const char *key;
        std::function<void(P &, ETristate)> set;
        std::function<ETristate(P &)> get;
    };
    // Both the YAML key and the methods are checked in each row because they differ in places:
    // setExportActiveAreasOnly writes the key isExportActiveOnly.
    const SFlag flags[] = {
        {"isActive", &P::setActive, &P::isActive},
        {"isMeasureAllFunctions", &P::setMeasureAllFunctions, &P::isMeasureAllFunctions},
        {"isExportActiveOnly", &P::setExportActiveAreasOnly, &P::isExportActiveAreasOnly},
        {"isProfileAUX", &P::setProfileAUX, &P::isProfileAUX},
        {"isSaveHistory", &P::setSaveHistory, &P::isSaveHistory}};
    for (const SFlag &f : flags) {
        SCOPED_TRACE(f.key);
        // A new part for each flag keeps the expected output to a single line.
        auto part = std::make_shared<P>();
        EXPECT_EQ(E_DEFAULT, f.get(*part));
        f.set(*part, E_TRUE);
        EXPECT_EQ(E_TRUE, f.get(*part));
        EXPECT_EQ(std::string(f.key) + ": true\n", part->toString());
    }

    profiler->setExportFormat(P::EProfilerAsBTF);
    profiler->setExportFileName("prof.xml");
    const std::string text = "exportFormat: BTF\nexportFile: prof.xml\n";
    EXPECT_EQ(text, profiler->toString());
    // "Text1" and "Text" are separate formats, so the whole text has to be compared when it is
    // read; a match on the first letters would pick the wrong one.
    EXPECT_EQ(P::EProfilerAsText1, parseProfiler("exportFormat: Text1\n")->getExportFormat());
    EXPECT_EQ(text, parseProfiler(text)->toString());

    // The profiler still holds BTF from above. Neither the number 6, one past the six formats, nor
    // a valid format on a const part may change that, which the last check confirms.
    EXPECT_EQ("IllegalArgumentException",
              failureOf([&] { profiler->setExportFormat(static_cast<P::EProfilerExportFormat>(6)); }).kind);
    profiler->setConst(true);
    EXPECT_EQ("IllegalStateException",
              failureOf([&] { profiler->setExportFormat(P::EProfilerAsCSV); }).kind);
    EXPECT_EQ(P::EProfilerAsBTF, profiler->getExportFormat());
}

TEST(AnalyzerProfiler, AreaListsAreMadeOnDemand)
{
    struct SCase {
        P::EAreaType type;
        int section;
        std::function<CTestBaseListSPtr(P &, bool)> get;
    };
    // Each list can be reached in two ways, through getAreas with a type and through its own
    // getter. The rows pair them with the section they must both use, so a mix-up of code and data
    // areas would be noticed.
    const SCase cases[] = {{P::CODE_AREA, P::E_SECTION_CODE_AREAS, &P::getCodeAreas},
                           {P::DATA_AREA, P::E_SECTION_DATA_AREAS, &P::getDataAreas}};
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.section);
        auto profiler = std::make_shared<P>();
        // Both const reads return an empty list object instead of null, and the section must still
        // be unset after them.
        EXPECT_TRUE(c.get(*profiler, true)->isEmpty());
        EXPECT_TRUE(profiler->getAreas(c.type, true)->isEmpty());
        EXPECT_FALSE(profiler->isSectionSet(c.section));
        // Created through one way and fetched through the other: both must return the same list
        // object, not a copy, so that changes made through either are seen by both.
        CTestBaseListSPtr list = profiler->getAreas(c.type, false);
        EXPECT_TRUE(profiler->isSectionSet(c.section));
        EXPECT_EQ(list, c.get(*profiler, true));
    }
    auto profiler = std::make_shared<P>();
    // With DATA_AREA as 0 and CODE_AREA as 1, 2 is the first invalid type. It is refused even in
    // const mode and is not mapped to either list.
    SFailure bad = failureOf([&] { profiler->getAreas(static_cast<P::EAreaType>(2), true); });
    EXPECT_EQ("IllegalArgumentException", bad.kind);
    EXPECT_EQ("Invalid profiler area type given as parameter!", bad.message);
    EXPECT_EQ((std::vector<std::string>{"areaType=2"}), bad.data);
}

TEST(AnalyzerProfiler, FindAreas)
{
    auto profiler = parseProfiler(AREAS);
    struct SCase {
        P::EAreaType type;
        const char *name;
        int index;
    };
    // The search is limited to one list and respects case, so "counter" is not found among the
    // code areas. The row for "state" is the surprising one: that area exists but carries a value,
    // and a search by name alone does not report it, while "counter" without a value is found at
    // 0.
    const SCase byName[] = {{P::CODE_AREA, "main", 0}, {P::CODE_AREA, "init", 1},
                            {P::CODE_AREA, "Main", -1}, {P::CODE_AREA, "counter", -1},
                            {P::DATA_AREA, "counter", 0}, {P::DATA_AREA, "state", -1},
                            {P::DATA_AREA, "main", -1}};
    for (const SCase &c : byName) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.index, profiler->findArea(c.type, c.name));
    }
    // This form takes a name and a value but no area type; it searches the data areas, so "state"
    // with "RUN" is found at index 1 of that list. The value must match exactly: a trailing space
    // already makes the search fail.
    const std::vector<std::tuple<const char *, const char *, int>> byValue = {
        std::make_tuple("state", "RUN", 1), std::make_tuple("state", "RUN ", -1),
        std::make_tuple("state", "", -1), std::make_tuple("counter", "", -1)};
    for (const auto &c : byValue) {
        SCOPED_TRACE(std::get<0>(c));
        EXPECT_EQ(std::get<2>(c), profiler->findArea(std::get<0>(c), std::get<1>(c)));
    }
    auto empty = std::make_shared<P>();
    // Searching a part without any areas answers -1 in both forms and must not create the list it
    // looked through.
    EXPECT_EQ(-1, empty->findArea(P::CODE_AREA, "main"));
    EXPECT_EQ(-1, empty->findArea("state", "RUN"));
    EXPECT_FALSE(empty->isSectionSet(P::E_SECTION_DATA_AREAS));
    // An invalid type is an error even for a search, not just a miss with -1. This matters to
    // callers that treat -1 as "not there".
    SFailure bad = failureOf([&] { profiler->findArea(static_cast<P::EAreaType>(5), "main"); });
    EXPECT_EQ("Invalid profiler area type given as parameter!", bad.message);
    EXPECT_EQ((std::vector<std::string>{"areaType=5"}), bad.data);
}

TEST(AnalyzerProfiler, GetAreaByIndex)
{
    auto profiler = parseProfiler(AREAS);
    EXPECT_EQ("RUN", profiler->getArea(P::DATA_AREA, 1)->getAreaValue());
    EXPECT_EQ(profiler, profiler->getArea(P::CODE_AREA, 0)->getParent());
    // The data list has two entries, so 2 is the first index past the end and 3 lies beyond it. A
    // negative index is refused as well; counting from the end works only in swapAreas.
    for (int index : {3, 2, -1}) {
        SCOPED_TRACE(index);
        SFailure bad = failureOf([&] { profiler->getArea(P::DATA_AREA, index); });
        EXPECT_EQ("IndexOutOfBoundsException", bad.kind);
        EXPECT_EQ("Invalid index for profiler code areas!", bad.message);
        EXPECT_EQ((std::vector<std::string>{"index=" + std::to_string(index), "size=2"}), bad.data);
    }
    // The index 0 would be valid, so the type alone causes this failure. It has another exception
    // kind than a bad index, which lets a caller tell the two apart.
    EXPECT_EQ("IllegalArgumentException",
              failureOf([&] { profiler->getArea(static_cast<P::EAreaType>(2), 0); }).kind);
}

TEST(AnalyzerProfiler, SwapAreas)
{
    struct SCase {
        int first;
        int second;
        StrVector after;
    };
    // Negative positions count back from the end of the list: with three areas -1 is 2 and -3 is
    // 0. So {-1, 0} exchanges "main" and "exit", and {-3, 1} gives the same result as {0, 1}.
    const SCase cases[] = {{0, 1, {"init", "main", "exit"}}, {2, 0, {"exit", "init", "main"}},
                           {1, 1, {"main", "init", "exit"}}, {-1, 0, {"exit", "init", "main"}},
                           {-3, 1, {"init", "main", "exit"}}};
    for (const SCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "<->" + std::to_string(c.second));
        auto profiler = parseProfiler("codeAreas:\n- name: main\n- name: init\n- name: exit\n"
                                      "dataAreas:\n- name: counter\n- name: state\n");
        profiler->swapAreas(P::CODE_AREA, c.first, c.second);
        EXPECT_EQ(c.after, namesOf(*profiler, P::CODE_AREA));
        // Swapping code areas must not touch the data areas, even where the positions would be
        // valid in both lists.
        EXPECT_EQ((StrVector{"counter", "state"}), namesOf(*profiler, P::DATA_AREA));
    }
    auto profiler = parseProfiler(AREAS);
    // The shared text has two data areas, so position 2 is out of range. None of the three refused
    // swaps, for position, type or const state, may alter the order that is checked at the end.
    EXPECT_EQ("IllegalArgumentException", failureOf([&] { profiler->swapAreas(P::DATA_AREA, 0, 2); }).kind);
    EXPECT_EQ("IllegalArgumentException",
              failureOf([&] { profiler->swapAreas(static_cast<P::EAreaType>(3), 0, 1); }).kind);
    profiler->setConst(true);
    EXPECT_EQ("IllegalStateException", failureOf([&] { profiler->swapAreas(P::DATA_AREA, 0, 1); }).kind);
    EXPECT_EQ((StrVector{"counter", "state"}), namesOf(*profiler, P::DATA_AREA));
}

TEST(AnalyzerProfiler, SetAreasCopiesWithThisParent)
{
    struct SCase {
        P::EAreaType type;
        std::function<void(P &, const CTestBaseListSPtr &)> set;
    };
    const SCase cases[] = {{P::CODE_AREA, &P::setCodeAreas}, {P::DATA_AREA, &P::setDataAreas}};
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.type);
        auto source = parseProfiler(AREAS);
        // This is the list that the source itself holds, not a copy, so a setter that merely
        // stored the pointer would make both parts share their areas.
        CTestBaseListSPtr given = source->getAreas(c.type, true);
        // Both lists start with an entry "old". The list that is set must lose it, and the other
        // must keep it, which the final comparison in the loop checks.
        auto target = parseProfiler("codeAreas:\n- name: old\ndataAreas:\n- name: old\n");
        c.set(*target, given);
        EXPECT_EQ(namesOf(*source, c.type), namesOf(*target, c.type));
        CTestProfilerStatisticsSPtr copied = target->getArea(c.type, 0);
        // The setter has to copy each area. The copy belongs to the target, the original keeps the
        // source as its parent, and renaming the copy must not reach the source. Moving the
        // originals over would break the source's parent links.
        EXPECT_NE(source->getArea(c.type, 0), copied);
        EXPECT_EQ(target, copied->getParent());
        EXPECT_EQ(source, source->getArea(c.type, 0)->getParent());
        copied->setAreaName("changed");
        EXPECT_NE("changed", source->getArea(c.type, 0)->getAreaName());
        EXPECT_EQ((StrVector{"old"}),
                  namesOf(*target, c.type == P::CODE_AREA ? P::DATA_AREA : P::CODE_AREA));
    }
    auto target = std::make_shared<P>();
    // A null list is refused as an illegal argument; it is not a way to clear the section. The
    // const check below passes a filled list, so there only the const state can be the reason.
    EXPECT_EQ("IllegalArgumentException", failureOf([&] { target->setCodeAreas(CTestBaseListSPtr()); }).kind);
    target->setConst(true);
    EXPECT_EQ("IllegalStateException",
              failureOf([&] { target->setDataAreas(parseProfiler(AREAS)->getDataAreas(true)); }).kind);
    EXPECT_FALSE(target->isSectionSet(P::E_SECTION_DATA_AREAS));
}

TEST(AnalyzerProfiler, AssignAreasFromAnotherPart)
{
    struct SCase {
        P::EAreaType type;
        int section;
        std::function<void(P &, const CTestAnalyzerProfilerSPtr &)> assign;
    };
    const SCase cases[] = {{P::CODE_AREA, P::E_SECTION_CODE_AREAS, &P::assignCodeAreas},
                           {P::DATA_AREA, P::E_SECTION_DATA_AREAS, &P::assignDataAreas}};
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.section);
        // The comment stands above codeAreas, the first key, and so belongs to that section alone.
        // Both rows compare the comment of their own section between source and target, so the
        // data areas must not pick up the one from the code areas.
        auto source = parseProfiler(std::string("# areas\n") + AREAS);
        auto target = std::make_shared<P>();
        c.assign(*target, source);
        EXPECT_EQ(namesOf(*source, c.type), namesOf(*target, c.type));
        // Index 1 is used to show that the entries after the first are copied and given the new
        // parent too.
        EXPECT_EQ(target, target->getArea(c.type, 1)->getParent());
        EXPECT_NE(source->getArea(c.type, 1), target->getArea(c.type, 1));
        EXPECT_EQ(source->getComment(c.section, CTestBase::KEY, CTestBase::NEW_LINE_COMMENT),
                  target->getComment(c.section, CTestBase::KEY, CTestBase::NEW_LINE_COMMENT));
        // Assigning from a part that lacks the list removes the section again, so the target ends
        // up like the source instead of keeping the areas from the first assignment.
        c.assign(*target, std::make_shared<P>());
        EXPECT_FALSE(target->isSectionSet(c.section));
    }
}

TEST(AnalyzerProfiler, CreateTestBaseAndCastRefuse)
{
    auto profiler = std::make_shared<P>();
    // Both list sections produce the same class of entry, already linked to the profiler as its
    // parent. The type of area is thus given only by the list an entry is in.
    for (int section : {P::E_SECTION_CODE_AREAS, P::E_SECTION_DATA_AREAS}) {
        CTestBaseSPtr area = profiler->createTestBase(section, 0);
        EXPECT_TRUE(CTestProfilerStatistics::cast(area));
        EXPECT_EQ(profiler, area->getParent());
    }
    // The export file is a scalar with id 3, so it cannot be made as a record; the exception names
    // the id.
    SFailure create = failureOf([&] { profiler->createTestBase(P::E_SECTION_EXPORT_FILE, 0); });
    EXPECT_EQ("IllegalStateException", create.kind);
    EXPECT_EQ("Can not create section in velm::CTestAnalyzerProfiler::createTestBase!", create.message);
    EXPECT_EQ((std::vector<std::string>{"section=3"}), create.data);

    SFailure cast = failureOf([] { P::cast(std::make_shared<CRecord>()); });
    EXPECT_EQ("IllegalArgumentException", cast.kind);
    EXPECT_EQ("Can not cast CTestBase to CTestAnalyzerProfiler.", cast.message);
    // Null goes through cast without an exception and comes back as null; only an object of the
    // wrong class is refused.
    EXPECT_FALSE(P::cast(CTestBaseSPtr()));
}

} // namespace
