// Each way a test specification's record or record list is filled, given a
// record of another kind: the rows of tests/fixtures/recordkinds/rows.txt,
// which the Python binding's test runs too. The filling is refused, the
// test is left as it was, and a save afterwards writes it as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../support/scratchfolder.h"
#include "results/ctestbench.h"
#include "testrecords.h"
#include "testspec/ctestfunction.h"
#include "testspec/ctestgroup.h"
#include "testspec/ctestpoint.h"
#include "testspec/ctestspecification.h"
#include "testspec/cteststub.h"
#include "yaml/cyamlutil.h"

using namespace velm;
using velm::testrec::failureOf;
using velm::testrec::SFailure;
using velm::testsupport::CScratchFolder;
using velm::testsupport::readFile;
namespace recordkinds_rows_test {

typedef CTestSpecification S;

namespace {

const std::string FOLDER = std::string(VELM_SOURCE_DIR) + "/tests/fixtures/recordkinds/";

std::string trimmed(const std::string &text)
{
    const size_t first = text.find_first_not_of(" \t");
    const size_t last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

struct SRow {
    int line;
    std::string way;
    std::string section;
    std::string record;
    std::string message;
};

std::vector<SRow> rows()
{
    std::ifstream in(FOLDER + "rows.txt");
    std::vector<SRow> found;
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        if (trimmed(text).empty() || trimmed(text)[0] == '#')
            continue;
        std::vector<std::string> cells;
        std::istringstream parts(text);
        for (std::string cell; std::getline(parts, cell, '|');)
            cells.push_back(trimmed(cell));
        EXPECT_EQ(4u, cells.size()) << "rows.txt:" << line;
        if (cells.size() == 4)
            found.push_back({line, cells[0], cells[1], cells[2], cells[3]});
    }
    return found;
}

// "CTestPoint {tpId: other}": a record of the class, filled from the YAML.
CTestBaseSPtr recordOf(const std::string &cell)
{
    const std::map<std::string, std::function<CTestBaseSPtr()>> classes = {
        {"CTestPoint", [] { return std::make_shared<CTestPoint>(); }},
        {"CTestStub", [] { return std::make_shared<CTestStub>(); }},
        {"CTestSpecification", [] { return std::make_shared<S>(); }},
        {"CTestFunction", [] { return std::make_shared<CTestFunction>(); }},
        {"CTestGroup", [] { return std::make_shared<CTestGroup>(); }},
    };
    const size_t blank = cell.find(' ');
    CTestBaseSPtr record = classes.at(cell.substr(0, blank))();
    CYAMLUtil::parseTestBase(cell.substr(blank + 1), record);
    return record;
}

CTestBaseListSPtr listHolding(const CTestBaseSPtr &record)
{
    CTestBaseListSPtr list = std::make_shared<CTestBaseList>();
    list->add(-1, record);
    return list;
}

// What the row's way does; the test it checks afterwards (the copy for a
// way that fills a copy).
struct SWay {
    std::function<void()> fill;
    S *checked;
};

SWay wayOf(const SRow &row, const CTestSpecificationSPtr &test, CTestSpecificationSPtr &copy,
           const CTestBaseSPtr &record)
{
    const int section = test->getSectionId(row.section);
    // What a way fills is taken first: a getter for writing makes it.
    const bool isList = test->getSectionType(section) == CTestObject::ETestBaseList;
    const CTestBaseListSPtr list = isList ? test->getTestBaseList(section, false) : CTestBaseListSPtr();
    if (row.way == "add")
        return {[=] { list->add(-1, record); }, test.get()};
    if (row.way == "insert")
        return {[=] { list->add(0, record); }, test.get()};
    if (row.way == "move")
        return {[=] { list->moveElements(listHolding(record)); }, test.get()};
    if (row.way == "assign list")
        return {[=] { list->assign(listHolding(record)); }, test.get()};
    if (row.way == "set list")
        return {[=] { test->setSectionValue(section, listHolding(record)); }, test.get()};
    if (row.way == "set record")
        return {[=] { test->setSectionValue(section, record); }, test.get()};
    if (row.way == "assign record") {
        const CTestBaseSPtr assigned = test->getTestBase(section, false);
        return {[=] { assigned->assign(record); }, test.get()};
    }
    if (row.way == "add child")
        return {[=] { test->addChildAndSetParent(-1, CTestTreeNode::cast(record)); }, test.get()};
    if (row.way == "add to a copy") {
        copy = S::cast(CTestBase::cast(test->copy()));
        const CTestBaseListSPtr copied = copy->getTestBaseList(section, false);
        return {[=] { copied->add(-1, record); }, copy.get()};
    }
    if (row.way == "set other list") {
        const CTestBaseListSPtr own = test->getTestBaseList(test->getSectionId(row.record), false);
        return {[=] { test->setSectionValue(section, own); }, test.get()};
    }
    ADD_FAILURE() << "rows.txt:" << row.line << ": no way " << row.way;
    return {[] {}, test.get()};
}

std::vector<bool> setSections(S &test)
{
    IntVector ids;
    test.getSectionIds(ids);
    std::vector<bool> set;
    for (int id : ids)
        set.push_back(test.isSectionSet(id));
    return set;
}

} // namespace

TEST(RecordKindRows, EveryWayOfFillingRefusesAnotherKindAndTheSaveWritesTheTestAsItWas)
{
    const std::vector<SRow> all = rows();
    EXPECT_LE(20u, all.size());
    std::ifstream in(FOLDER + "test.yaml");
    std::ostringstream text;
    text << in.rdbuf();
    for (const SRow &row : all) {
        SCOPED_TRACE("rows.txt:" + std::to_string(row.line) + ": " + row.way + " " + row.section);
        CScratchFolder folder;
        const std::string path = folder.file("tests.yaml");
        CTestSpecificationSPtr test = S::parseTestSpec(text.str());
        CTestSpecificationSPtr copy;
        const bool isRecord = row.record.find(' ') != std::string::npos;
        const CTestBaseSPtr record = isRecord ? recordOf(row.record) : CTestBaseSPtr();
        const SWay way = wayOf(row, test, copy, record);
        way.checked->save(path);
        const std::string saved = readFile(path);
        const std::string before = way.checked->toString();
        const std::vector<bool> sectionsBefore = setSections(*way.checked);

        const SFailure failure = failureOf(way.fill);
        EXPECT_EQ("IllegalArgumentException", failure.kind);
        EXPECT_EQ(row.message, failure.message);
        EXPECT_EQ(before, way.checked->toString());
        EXPECT_EQ(sectionsBefore, setSections(*way.checked));
        if (record) {
            EXPECT_FALSE(record->getParent());
        }

        const SFailure afterwards = failureOf([&] { way.checked->save(path); });
        EXPECT_EQ("nothing thrown", afterwards.kind) << afterwards.message;
        EXPECT_EQ(saved, readFile(path));
        std::string loaded;
        const SFailure load = failureOf([&] { loaded = S::load(path)->toString(); });
        EXPECT_EQ("nothing thrown", load.kind) << load.message;
        EXPECT_EQ(before, loaded);
    }
}

// Another class whose list section of the same id as CRecord's holds
// another kind: its list section copied into a CRecord is refused before
// anything of the record changes, its key comment included.
namespace {

class CHolder : public CTestBase {
public:
    explicit CHolder(const CTestBaseSPtr &parent = CTestBaseSPtr())
        : CTestBase(parent, classTables())
    {
    }
    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override
    {
        return std::make_shared<CHolder>(parent);
    }
    CTestBaseSPtr createTestBase(int, size_t) const override
    {
        return std::make_shared<testrec::CInner>(std::const_pointer_cast<CTestBase>(shared_from_this()));
    }

private:
    static const SClassTables &classTables()
    {
        static const SClassTables tables =
            testrec::sectionTables({{testrec::CRecord::E_SECTION_ELEMENTS, "elements", ETestBaseList}});
        return tables;
    }
};

} // namespace

TEST(RecordKindRows, AListSectionOfAnotherClassIsRefusedBeforeAnythingChanges)
{
    using testrec::CRecord;
    auto holder = std::make_shared<CHolder>();
    CYAMLUtil::parseTestBase("# held\nelements:\n- name: n\n", holder);
    for (const bool isHeld : {false, true}) {
        SCOPED_TRACE(isHeld);
        auto record = std::make_shared<CRecord>();
        CYAMLUtil::parseTestBase(isHeld ? "id: r\nelements:\n- id: e\n" : "id: r\n", record);
        const std::string before = record->toString();
        const SFailure failure =
            failureOf([&] { record->assignListSection(CRecord::E_SECTION_ELEMENTS, holder); });
        EXPECT_EQ("IllegalArgumentException", failure.kind);
        EXPECT_EQ(CTestBaseList::MSG_ELEMENT_OF_OTHER_KIND, failure.message);
        EXPECT_EQ(before, record->toString());
        EXPECT_EQ(isHeld, record->isSectionSet(CRecord::E_SECTION_ELEMENTS));
    }
}

} // namespace recordkinds_rows_test

namespace recordkinds_rows_test {

// A node's list of children that a refused child would have started is not
// left behind.
TEST(RecordKindRows, ARefusedChildLeavesNoListOfChildren)
{
    CTestSpecificationSPtr test = S::parseTestSpec("id: t\n");
    const SFailure failure =
        failureOf([&] { test->addChildAndSetParent(-1, std::make_shared<CTestGroup>()); });
    EXPECT_EQ(CTestBaseList::MSG_ELEMENT_OF_OTHER_KIND, failure.message);
    EXPECT_FALSE(test->isSectionSet(S::E_SECTION_TESTS));
    test->addDerivedTestSpec(-1, S::parseTestSpec("id: d\n"));
    EXPECT_EQ(1, test->getNoOfDerivedSpecs());
}

} // namespace recordkinds_rows_test

namespace recordkinds_rows_test {

// A record of another kind that only C++ can put in a list, through its
// element vector: a save refuses it with the list's words before the file
// is replaced, whether the test or its file is saved, and the file stays
// as it was; its load would refuse the text (the stub's reader does not
// know the key tpId).
TEST(RecordKindRows, ASaveRefusesARecordOfAnotherKindInAListLeavingTheFile)
{
    for (const bool isBench : {false, true}) {
        SCOPED_TRACE(isBench);
        CScratchFolder folder;
        const std::string path = folder.file("tests.yaml");
        testsupport::writeFile(path, "id: earlier\n");
        CTestBenchSPtr bench = std::make_shared<CTestBench>();
        CTestSpecificationSPtr test = S::parseTestSpec("id: t\nstubs:\n- stubbedFunc: g\n");
        bench->getTestSpecification(false)->addDerivedTestSpec(-1, test);
        CTestPointSPtr point = std::make_shared<CTestPoint>(test);
        point->setTagValue(CTestPoint::E_SECTION_TEST_POINT_ID, "tp");
        test->getStubs(false)->getElements().push_back(point);

        const SFailure refused = failureOf([&] {
            if (isBench)
                bench->save(path);
            else
                bench->getTestSpecification(false)->save(path);
        });
        EXPECT_EQ("IllegalArgumentException", refused.kind);
        EXPECT_EQ(CTestBaseList::MSG_ELEMENT_OF_OTHER_KIND, refused.message);
        EXPECT_EQ((std::vector<std::string>{"className=velm::CTestSpecification", "section=stubs",
                                            "expected=velm::CTestStub", "element=velm::CTestPoint", "testId=t",
                                            std::string("place=") + (isBench ? "/testCases/tests[0]" : "/tests[0]")}),
                  refused.data);
        EXPECT_EQ("id: earlier\n", readFile(path));
        EXPECT_EQ(std::vector<std::string>{"tests.yaml"}, folder.names());

        // What the save would have written is refused by its load.
        const SFailure loaded = failureOf([&] { S::parseTestSpec(test->toString()); });
        EXPECT_NE("nothing thrown", loaded.kind);
        EXPECT_EQ("Illegal argument", loaded.message);

        test->getStubs(false)->remove(1);
        isBench ? bench->save(path) : bench->getTestSpecification(false)->save(path);
        const CTestSpecificationSPtr root =
            isBench ? CTestBench::load(path)->getTestSpecification(true) : S::load(path);
        EXPECT_EQ("g", CTestStub::cast(root->getDerivedTestSpec(0)->getStubs(true)->get(0))->getFunctionName());
    }
}

} // namespace recordkinds_rows_test
