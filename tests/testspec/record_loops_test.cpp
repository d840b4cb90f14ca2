// An insert that would make a record hold itself, directly or through the
// records it holds, is refused by every path that inserts, whatever the
// parent links say: every later walk (count, find, text, copy, save) would
// follow such a loop without end.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "core/iexception.h"
#include "results/ctestbench.h"
#include "testspec/ctestspecification.h"

namespace velm {
namespace record_loops_test {

typedef CTestSpecification S;

CTestSpecificationSPtr spec(const std::string &id)
{
    CTestSpecificationSPtr made = std::make_shared<S>();
    made->setTestId(id);
    return made;
}

CTestBaseListSPtr listOf(const CTestBaseSPtr &element)
{
    CTestBaseListSPtr list = std::make_shared<CTestBaseList>();
    list->add(-1, element);
    return list;
}

// How the lower record b is put below the upper a before the insert.
struct SHolding {
    const char *name;
    std::function<void(const CTestSpecificationSPtr &a, const CTestSpecificationSPtr &b)> hold;
    bool isOfItsKind = true;
};

// An insert that puts `into` (the record that is held) above `inserted`.
struct SInsert {
    const char *name;
    std::function<void(const CTestSpecificationSPtr &into, const CTestSpecificationSPtr &inserted)> insert;
    bool isOfItsKind = true;
};

const SHolding HOLDINGS[] = {
    {"derived, without parent link",
     [](const CTestSpecificationSPtr &a, const CTestSpecificationSPtr &b) { a->addDerivedTestSpec(-1, b); }},
    {"derived, with parent link",
     [](const CTestSpecificationSPtr &a, const CTestSpecificationSPtr &b) { a->addChildAndSetParent(-1, b); }},
    {"two levels down, without parent links",
     [](const CTestSpecificationSPtr &a, const CTestSpecificationSPtr &b) {
         CTestSpecificationSPtr middle = spec("m");
         a->addDerivedTestSpec(-1, middle);
         middle->addDerivedTestSpec(-1, b);
     }},
    {"as a sub-record, with parent link",
     [](const CTestSpecificationSPtr &a, const CTestSpecificationSPtr &b) {
         a->setSectionValue(S::E_SECTION_FUNC, b);
     },
     false},
};

const SInsert INSERTS[] = {
    {"addDerivedTestSpec",
     [](const CTestSpecificationSPtr &b, const CTestSpecificationSPtr &a) { b->addDerivedTestSpec(-1, a); }},
    {"addChild without parent",
     [](const CTestSpecificationSPtr &b, const CTestSpecificationSPtr &a) {
         b->addChild(-1, a, S::E_SECTION_TESTS, false);
     }},
    {"addChildAndSetParent",
     [](const CTestSpecificationSPtr &b, const CTestSpecificationSPtr &a) { b->addChildAndSetParent(-1, a); }},
    {"add to the children list",
     [](const CTestSpecificationSPtr &b, const CTestSpecificationSPtr &a) { b->getChildren(false)->add(-1, a); }},
    {"setSectionValue of a record into the list",
     [](const CTestSpecificationSPtr &b, const CTestSpecificationSPtr &a) {
         b->setSectionValue(S::E_SECTION_TESTS, a);
     }},
    {"setSectionValue of a list holding it",
     [](const CTestSpecificationSPtr &b, const CTestSpecificationSPtr &a) {
         b->setSectionValue(S::E_SECTION_TESTS, listOf(a));
     }},
    {"setSectionValue of a sub-record",
     [](const CTestSpecificationSPtr &b, const CTestSpecificationSPtr &a) {
         b->setSectionValue(S::E_SECTION_FUNC, a);
     }},
    {"moveElements from a list holding it",
     [](const CTestSpecificationSPtr &b, const CTestSpecificationSPtr &a) {
         b->getChildren(false)->moveElements(listOf(a));
     }},
    {"bench's test specification",
     [](const CTestSpecificationSPtr &b, const CTestSpecificationSPtr &a) {
         // The bench stands between: b holds the bench, which takes a.
         CTestBenchSPtr bench = std::make_shared<CTestBench>();
         b->setSectionValue(S::E_SECTION_FUNC, bench);
         bench->setTestSpecification(a);
     },
     false},
};

// The members of the record and result classes that take a record or a
// list, read from their headers: a new one must say here what it does.
std::set<std::string> membersTakingRecords()
{
    const std::regex member(R"(\b((?:add|set|move|insert|put|append|assign)\w*)\s*\(([^)]*)\))");
    const std::regex record(R"(\b(CTest\w*|CTestObject)C?SPtr\b)");
    std::set<std::string> members;
    for (const char *folder : {"/src/testspec", "/src/results"}) {
        const std::string path = std::string(VELM_SOURCE_DIR) + folder;
        DIR *directory = opendir(path.c_str());
        if (directory == nullptr) {
            ADD_FAILURE() << "no folder " << path;
            continue;
        }
        while (const dirent *entry = readdir(directory)) {
            const std::string name = entry->d_name;
            if (name.size() < 3 || name.compare(name.size() - 2, 2, ".h") != 0)
                continue;
            std::ifstream in(path + "/" + name);
            std::stringstream text;
            text << in.rdbuf();
            const std::string content = text.str();
            for (std::sregex_iterator it(content.begin(), content.end(), member), end; it != end; ++it) {
                const std::string parameters = (*it)[2].str();
                if (std::regex_search(parameters, record))
                    members.insert(name.substr(0, name.size() - 2) + "::" + (*it)[1].str());
            }
        }
        closedir(directory);
    }
    return members;
}

// Members that close no loop, and why. Every other member that takes a
// record is an insert of INSERTS below or of the list's own rows.
const std::map<std::string, const char *> NO_INSERT = {
    {"ctestbase::assign", "copies the source before anything changes"},
    {"ctestbase::assignExcept", "copies the source before anything changes"},
    {"ctestbase::append", "stores the copies that assignExcept made of the source's values"},
    {"ctestbase::assignListSection", "copies the list"},
    {"ctestspecification::assign", "copies the source"},
    {"ctestspecification::assignStubs", "copies the list"},
    {"ctestspecification::assignUserStubs", "copies the list"},
    {"ctestspecification::assignTestPoints", "copies the list"},
    {"ctestfunction::assign", "copies the source"},
    {"ctestfunction::assignYAMLStyle", "copies a style"},
    {"ctestanalyzercoverage::assignStatistics", "copies the list"},
    {"ctestanalyzerprofiler::setCodeAreas", "copies the list"},
    {"ctestanalyzerprofiler::setDataAreas", "copies the list"},
    {"ctestanalyzerprofiler::setAreas", "copies the list"},
    {"ctestanalyzerprofiler::assignCodeAreas", "copies the list"},
    {"ctestanalyzerprofiler::assignDataAreas", "copies the list"},
    {"ctestprofilerstatistics::moveDeprecatedSection", "moves values within the record"},
    {"ctestbase::setParent", "a weak link up, which no walk down follows"},
    {"ctestbase::setParentToElements", "weak links up"},
    {"ctestspecification::setCachedMergedTestSpec", "a cache outside the sections, never walked"},
    {"ctestgroup::addTestOwnerGroup", "kept outside the sections, never walked"},
    {"ctestgroup::addTestCase", "kept outside the sections, never walked"},
    {"ctestresult::setTestSpecification", "kept outside the sections, never walked"},
    {"ctestresult::addExprResult", "a list add of a record that holds no records"},
    {"ctestresult::addStubResult", "a list add of a record that holds no records"},
    {"ctestresult::addTestPointResult", "a list add of a record that holds no records"},
    {"ctestgroupresult::addTestResult", "results, not records of the tree"},
    {"ctestgroupresult::setCoverage", "results, not records of the tree"},
    {"ctestreportcontainer::putTestResult", "results, not records of the tree"},
    {"ctestreportcontainer::assign", "results, not records of the tree"},
    {"ctestreportcontainer::addTestResults", "results, not records of the tree"},
    {"ctestbench::assignTestCasesToGroups", "groups the bench's own tests"},
    {"ctestbench::addUserInfoToReportConfig", "writes texts"},
    {"csourcecodefile::assignCommentLocation", "places in the file"},
    {"csourcecodefile::assignLocations", "places in the file"},
};

// The inserts, each as the member that the header scan finds.
const std::map<std::string, std::set<std::string>> INSERT_MEMBERS = {
    {"addDerivedTestSpec", {"ctestspecification::addDerivedTestSpec"}},
    {"addChild without parent", {"ctesttreenode::addChild"}},
    {"addChildAndSetParent",
     {"ctesttreenode::addChildAndSetParent", "ctestspecification::addChildAndSetParent",
      "ctestgroup::addChildAndSetParent"}},
    {"add to the children list", {"ctestbase::add"}},
    {"setSectionValue of a record into the list", {"ctestbase::setSectionValue"}},
    {"setSectionValue of a list holding it", {"ctestbase::setSectionValue"}},
    {"setSectionValue of a sub-record", {"ctestbase::setSectionValue"}},
    {"moveElements from a list holding it", {"ctestbase::moveElements"}},
    {"bench's test specification", {"ctestbench::setTestSpecification"}},
};

TEST(RecordLoopsTest, EveryMemberThatTakesARecordIsAnInsertOrSaysWhyNot)
{
    std::set<std::string> known;
    for (const auto &entry : NO_INSERT)
        known.insert(entry.first);
    std::set<std::string> inserts;
    for (const SInsert &insert : INSERTS) {
        auto members = INSERT_MEMBERS.find(insert.name);
        ASSERT_NE(INSERT_MEMBERS.end(), members) << insert.name;
        inserts.insert(members->second.begin(), members->second.end());
    }
    known.insert(inserts.begin(), inserts.end());
    for (const std::string &member : membersTakingRecords())
        EXPECT_EQ(1u, known.count(member)) << member << " takes a record: add it to INSERTS or NO_INSERT";
    // A member of the tables that the headers no longer declare is stale.
    const std::set<std::string> declared = membersTakingRecords();
    for (const std::string &member : known)
        EXPECT_EQ(1u, declared.count(member)) << member << " is not declared";
}

TEST(RecordLoopsTest, EveryInsertRefusesARecordThatHoldsTheTarget)
{
    for (const SHolding &holding : HOLDINGS) {
        for (const SInsert &insert : INSERTS) {
            SCOPED_TRACE(std::string(holding.name) + " / " + insert.name);
            CTestSpecificationSPtr a = spec("a");
            CTestSpecificationSPtr b = spec("b");
            // A section holds only records of its kind: a shape that puts a
            // specification where another kind belongs can not be made, and
            // an insert through such a section is refused for its kind first.
            if (!holding.isOfItsKind) {
                EXPECT_THROW(holding.hold(a, b), IllegalArgumentException);
                continue;
            }
            holding.hold(a, b);
            const int testsBefore = a->getNoOfTests(false);
            try {
                insert.insert(b, a);
                ADD_FAILURE() << "the loop was accepted";
            } catch (const IllegalArgumentException &e) {
                EXPECT_EQ(insert.isOfItsKind ? CTestBaseList::MSG_ELEMENT_CLOSES_LOOP
                                             : CTestBase::MSG_SECTION_OTHER_KIND,
                          e.getDescription());
            }
            // a went nowhere below b, so every walk ends as before.
            EXPECT_EQ(0, b->getNoOfDerivedSpecs());
            EXPECT_NE(CTestObjectSPtr(a), b->getSectionValue(S::E_SECTION_FUNC, true));
            EXPECT_EQ(testsBefore, a->getNoOfTests(false));
            EXPECT_FALSE(b->findDerivedTestSpec("a", -1));
            EXPECT_FALSE(a->toString().empty());
            EXPECT_TRUE(a->equalsData(CTestBase::cast(a->copy())));
        }
    }
}

TEST(RecordLoopsTest, EveryInsertRefusesTheRecordItself)
{
    for (const SInsert &insert : INSERTS) {
        SCOPED_TRACE(insert.name);
        CTestSpecificationSPtr a = spec("a");
        EXPECT_THROW(insert.insert(a, a), IllegalArgumentException);
        EXPECT_EQ(1, a->getNoOfTests(false));
        EXPECT_EQ(0, a->getNoOfDerivedSpecs());
    }
}

TEST(RecordLoopsTest, AnotherRecordsOwnListHoldingTheTargetIsRefused)
{
    // With parent links set, b stores a's own list, which holds b.
    CTestSpecificationSPtr a = spec("a");
    CTestSpecificationSPtr b = spec("b");
    a->addChildAndSetParent(-1, b);
    EXPECT_THROW(b->setSectionValue(S::E_SECTION_TESTS, a->getChildren(false)), IllegalArgumentException);
    EXPECT_EQ(2, a->getNoOfTests(false));
    EXPECT_EQ(0, b->getNoOfDerivedSpecs());
}

TEST(RecordLoopsTest, ARecordHeldTwiceWithoutALoopIsAccepted)
{
    // The same record in two lists, and a record from another branch: the
    // graph has no loop, so the inserts are taken.
    CTestSpecificationSPtr a = spec("a");
    CTestSpecificationSPtr b = spec("b");
    CTestSpecificationSPtr c = spec("c");
    CTestSpecificationSPtr shared = spec("shared");
    a->addDerivedTestSpec(-1, b);
    a->addDerivedTestSpec(-1, c);
    b->addDerivedTestSpec(-1, shared);
    c->addDerivedTestSpec(-1, shared);
    EXPECT_EQ(5, a->getNoOfTests(false));
    // c's list replaced by one that holds b (and so shared) once more.
    c->setSectionValue(S::E_SECTION_TESTS, listOf(b));
    EXPECT_EQ(6, a->getNoOfTests(false));
}

TEST(RecordLoopsTest, AValueDeeperThanTheHierarchyBoundIsRefused)
{
    CTestSpecificationSPtr root = spec("r");
    CTestSpecificationSPtr innermost = root;
    for (int level = 0; level <= CTestBase::MAX_HIERARCHY_LEVEL; ++level) {
        CTestSpecificationSPtr derived = std::make_shared<S>();
        innermost->addDerivedTestSpec(-1, derived);
        innermost = derived;
    }
    CTestSpecificationSPtr holder = spec("h");
    EXPECT_THROW(holder->addDerivedTestSpec(-1, root), IllegalStateException);
    EXPECT_EQ(0, holder->getNoOfDerivedSpecs());
}

} // namespace record_loops_test
} // namespace velm
