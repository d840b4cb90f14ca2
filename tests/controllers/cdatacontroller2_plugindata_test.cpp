// The plug-in data of CDataController2 against the simulated IDE: expression
// types and composite trees, peripheral registers in both IDE-version forms,
// register descriptions and disassembly. Every test ends with no plug-in
// root object left alive.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controllers/cdatacontroller2.h"
#include "controllers/cinstructioniter.h"
#include "controllers/csoccodeinfo.h"
#include "targetfixture.h"

namespace velm {
namespace test {
namespace {

const char PLUGIN_PROGRAM[] =
    "struct rec { int a[4]; char name[3]; short s; };\n"  //  1
    "struct rec box = { { 1, 2, 3, 4 }, \"ab\", 7 };\n"   //  2
    "int big[10] = { 10, 11, 12, 13, 14, 15, 16, 17, 18, 19 };\n"  //  3
    "int scalar = 5;\n"                                   //  4
    "int square(int x)\n"                                 //  5
    "{\n"                                                 //  6
    "    return x * x;\n"                                 //  7
    "}\n"                                                 //  8
    "int main(void)\n"                                    //  9
    "{\n"                                                 // 10
    "    scalar = square(scalar);\n"                      // 11
    "    return 0;\n"                                     // 12
    "}\n";                                                // 13

// The exception's message without its location and data.
std::string messageOf(const IException &e)
{
    // The details start at two spaces and a bracket. If that mark is absent, find() gives npos and
    // substr() returns the whole text.
    const std::string text = e.what();
    return text.substr(0, text.find("  ["));
}

// No access flag is set. Tests that arm a failure by the text of a call depend on this zero,
// because it appears as 0x0 in the call's arguments.
const DuvalinkDebug::EAccessFlags ACCESS = static_cast<DuvalinkDebug::EAccessFlags>(0);

// A global nested through levels - 1 structures: level 1 is the global, the
// last level an int.
std::string nestedProgram(int levels)
{
    std::string source = "struct s1 { int v; };\n";
    // For levels = 4 this yields s1, s2 and s3. The variable deep of type s3 is level 1, its
    // member m of type s2 is level 2, the next m is level 3 and the int v is level 4. The argument
    // must be at least 2; with 2 the loop does nothing and deep is an s1.
    for (int i = 2; i < levels; ++i) {
        source += "struct s" + std::to_string(i) + " { struct s" + std::to_string(i - 1) + " m; };\n";
    }
    source += "struct s" + std::to_string(levels - 1) + " deep;\nint main(void) { return 0; }\n";
    return source;
}

class PluginDataTest : public TargetFixture {
protected:
    void SetUp() override
    {
        TargetFixture::SetUp();
        load(PLUGIN_PROGRAM);
        m_data = std::make_shared<CDataController2>(m_connection);
    }
    void TearDown() override
    {
        // The count is taken while the controller still exists, so a root object that it gave back
        // only on destruction would be noticed.
        EXPECT_EQ(0, m_sim.liveEclipseRoots());
        m_data.reset();
    }

    std::vector<CDataCompositeSPtr> children(const CDataCompositeSPtr &composite)
    {
        // getChildren() fills a vector passed by the caller. A leaf leaves it empty, and the tests
        // use that to recognise the end of a branch.
        VectorDataComposite found;
        composite->getChildren(found);
        return found;
    }

    // The journal line of the only call of an operation.
    std::string onlyCall(const std::string &operation)
    {
        // A fatal gtest assertion cannot be used in a function that returns a value. The check is
        // therefore a non-fatal one, and the empty case is handled below so that front() is not
        // called on an empty vector.
        const std::vector<std::string> found = calls(operation);
        EXPECT_EQ(1u, found.size()) << operation;
        return found.empty() ? std::string() : found.front();
    }

    CDataController2SPtr m_data;
};

TEST_F(PluginDataTest, ExpressionTypeDescribesTheExpressionAndItsMembers)
{
    // The caller holds this root object until it passes it to release(). The variables and members
    // reached through it belong to it and are not released one by one.
    solvane::IExpressionType *type = m_data->getExpressionType(0, "box");
    ASSERT_NE(nullptr, type);
    solvane::IVariable *box = type->Expression();
    EXPECT_STREQ("box", box->Name());
    EXPECT_STREQ("box", box->QualifiedName());
    EXPECT_STREQ("struct rec", box->TypeName());
    EXPECT_EQ(solvane::IVariable::tStruct, box->Type());
    EXPECT_EQ(0u, box->ArrayDimension());
    EXPECT_EQ(24u, box->Size());
    EXPECT_EQ(static_cast<ADDRESS_64>(addressOf("box")), box->Address());
    solvane::IVariables *members = type->Children();
    ASSERT_EQ(3, members->size());
    struct Expected {
        const char *name;
        const char *qualifiedName;
        const char *typeName;
        DWORD dimension;
        ADDRESS_64 size;
        ADDRESS_64 offset;
    };
    // The offsets follow the alignment of the members: a takes bytes 0 to 15 and name 16 to 18,
    // then one byte of padding puts the short at 20. It ends at 22, and padding to a multiple of 4
    // gives the 24 bytes checked above.
    const Expected expected[] = {{"a", "box.a", "int [4]", 4, 16, 0},
                                 {"name", "box.name", "char [3]", 3, 3, 16},
                                 {"s", "box.s", "short", 0, 2, 20}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].name);
        solvane::IVariable *member = members->at(i);
        EXPECT_STREQ(expected[i].name, member->Name());
        EXPECT_STREQ(expected[i].qualifiedName, member->QualifiedName());
        EXPECT_STREQ(expected[i].typeName, member->TypeName());
        EXPECT_EQ(expected[i].dimension, member->ArrayDimension());
        EXPECT_EQ(expected[i].size, member->Size());
        EXPECT_EQ(box->Address() + expected[i].offset, member->Address());
        // A member's qualified name is an expression of its own.
        solvane::IExpressionType *again = m_data->getExpressionType(0, member->QualifiedName());
        ASSERT_NE(nullptr, again);
        EXPECT_EQ(member->Address(), again->Expression()->Address());
        // Looking up a member by its qualified name creates another root object, so it needs its
        // own release.
        m_data->release(again);
    }
    // An index past the end gives null, so callers can test the result.
    EXPECT_EQ(nullptr, members->at(3));
    // The three lookups in the loop have been given back. What remains is the root of box, and its
    // members do not count as roots.
    EXPECT_EQ(1, m_sim.liveEclipseRoots());
    m_data->release(type);
}

TEST_F(PluginDataTest, ExpressionWithoutTypeGivesNullAndFailuresThrow)
{
    EXPECT_EQ(nullptr, m_data->getExpressionType(0, "nosuch"));
    // An assignment has no type here, and asking for one must not carry it out: scalar keeps its
    // initial 5.
    EXPECT_EQ(nullptr, m_data->getExpressionType(0, "scalar = 3"));
    EXPECT_EQ(5u, global("scalar"));
    // An expression without a type is an ordinary null result, but a failing request throws, and
    // the exception carries the arguments as data items, here the flags 7 in decimal.
    m_sim.failNext("DuvalinkEclipse::GetExpressionType", DUVALINK_E_ERROR, "no types");
    try {
        m_data->getExpressionType(7, "box");
        FAIL() << "no exception";
    } catch (const IOException &e) {
        EXPECT_EQ("7", dataItem(e, "flags"));
        EXPECT_EQ("box", dataItem(e, "expression"));
        EXPECT_EQ("velm::CDataController2::getExpressionType", dataItem(e, "function"));
    }
}

TEST_F(PluginDataTest, CompositeOfAStructOfArrays)
{
    // The third argument asks for values to be read and the last limits the number of array
    // elements, with -1 for no limit.
    const CDataCompositeSPtr root = m_data->evaluateComposite(ACCESS, "box", true, -1);
    EXPECT_EQ("box", root->getVariable().getQualifiedName());
    EXPECT_EQ("struct rec", root->getVariable().getType());
    const std::vector<CDataCompositeSPtr> members = children(root);
    ASSERT_EQ(3u, members.size());
    EXPECT_EQ("box.a", members[0]->getVariable().getQualifiedName());
    const std::vector<CDataCompositeSPtr> elements = children(members[0]);
    ASSERT_EQ(4u, elements.size());
    // Elements carry their full expression as name, box.a[0] and not just [0]. Their values are
    // the initialisers 1 to 4, hence i + 1.
    for (size_t i = 0; i < elements.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ("box.a[" + std::to_string(i) + "]", elements[i]->getVariable().getName());
        EXPECT_TRUE(elements[i]->isValueSet());
        EXPECT_EQ(static_cast<int>(i + 1), elements[i]->getValue().getInt());
        EXPECT_TRUE(children(elements[i]).empty());
    }
    // The string "ab" fills the three characters with 'a', 'b' and the terminating 0, so the last
    // element is 0.
    const std::vector<CDataCompositeSPtr> name = children(members[1]);
    ASSERT_EQ(3u, name.size());
    EXPECT_EQ('a', name[0]->getValue().getInt());
    EXPECT_EQ(0, name[2]->getValue().getInt());
    EXPECT_EQ("box.s", members[2]->getVariable().getQualifiedName());
    EXPECT_EQ(7, members[2]->getValue().getInt());
    EXPECT_TRUE(children(members[2]).empty());
}

TEST_F(PluginDataTest, ArrayElementsFollowTheMaximum)
{
    struct Case {
        int maximum;
        size_t count;
    };
    // -1 means no limit, 0 gives no elements, and a maximum above the dimension is cut to it: 25
    // still yields 10. The reported dimension stays 10 in each case, whatever the number of
    // children.
    const Case cases[] = {{-1, 10}, {0, 0}, {4, 4}, {10, 10}, {25, 10}};
    for (const Case &each : cases) {
        SCOPED_TRACE(each.maximum);
        const CDataCompositeSPtr root = m_data->evaluateComposite(ACCESS, "big", true, each.maximum);
        EXPECT_EQ(10u, root->getVariable().getArrayDimension());
        const std::vector<CDataCompositeSPtr> elements = children(root);
        ASSERT_EQ(each.count, elements.size());
        for (size_t i = 0; i < elements.size(); ++i) {
            EXPECT_EQ("big[" + std::to_string(i) + "]", elements[i]->getVariable().getName());
            EXPECT_EQ(static_cast<int>(10 + i), elements[i]->getValue().getInt());
        }
    }
    // A maximum has no effect on something that is not an array; the value is still read.
    const CDataCompositeSPtr scalar = m_data->evaluateComposite(ACCESS, "scalar", true, 4);
    EXPECT_TRUE(children(scalar).empty());
    EXPECT_EQ(5, scalar->getValue().getInt());
}

TEST_F(PluginDataTest, UnevaluatedCompositesHaveNoValueAtAnyLevel)
{
    // Clearing the journal lets the later checks count the requests of this one tree.
    m_sim.clearJournal();
    const CDataCompositeSPtr root = m_data->evaluateComposite(ACCESS, "box", false, -1);
    EXPECT_TRUE(calls("DuvalinkDebug::Evaluate").empty());
    // The function calls itself through its own name for the children, which works because it is a
    // std::function captured by reference.
    std::function<void(const CDataCompositeSPtr &)> check = [&](const CDataCompositeSPtr &node) {
        SCOPED_TRACE(node->getVariable().getQualifiedName());
        EXPECT_FALSE(node->isValueSet());
        try {
            node->getValue();
            ADD_FAILURE() << "no exception";
        } catch (const IllegalStateException &e) {
            EXPECT_EQ("Value is not set. Check parameter 'isEvaluate' in call to evaluateComposite().",
                      messageOf(e));
            EXPECT_EQ(node->getVariable().getQualifiedName(), dataItem(e, "compositeQName"));
        }
        for (const CDataCompositeSPtr &child : children(node)) {
            check(child);
        }
    };
    check(root);
    // The types asked for are the root, its 3 members, the 4 elements of a and the 3 of name, 11
    // in total. Subtracting the root leaves 10, so no node was asked for twice, and walking the
    // tree added no request.
    EXPECT_EQ(3u + 4u + 3u, calls("DuvalinkEclipse::GetExpressionType").size() - 1);
}

TEST_F(PluginDataTest, BitFieldMembersShowTheirValuesAndTheirBits)
{
    // This replaces the program loaded in SetUp. The existing controller goes on working with the
    // new one.
    load("struct ctl { unsigned ready:1; int level:5; unsigned char mode:2; char tag; };\n"
         "struct ctl reg = { 1, -3, 2, 'k' };\n"
         "int main(void) { return 0; }\n");
    const CDataCompositeSPtr root = m_data->evaluateComposite(ACCESS, "reg", true, -1);
    const std::vector<CDataCompositeSPtr> members = children(root);
    ASSERT_EQ(4u, members.size());
    solvane::IExpressionType *type = m_data->getExpressionType(0, "reg");
    ASSERT_NE(nullptr, type);
    // ready takes bit 0, level bits 1 to 5 and mode bits 6 and 7, which still fit the first byte,
    // so mode keeps its one-byte unit while the other two have units of 4. The value -3 is stored
    // in five bits and has to be sign-extended when it is read. The row for tag has zeros because
    // it is an ordinary member.
    const struct {
        const char *name;
        int value;
        BYTE type2;
        BYTE bits;
        DWORD bitOffset;
        DWORD unitSize;
    } expected[] = {{"reg.ready", 1, solvane::SType2::t2BitField, 1, 0, 4},
                    {"reg.level", -3, solvane::SType2::t2BitField, 5, 1, 4},
                    {"reg.mode", 2, solvane::SType2::t2BitField, 2, 6, 1},
                    {"reg.tag", 'k', 0, 0, 0, 0}};
    for (size_t i = 0; i < members.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(expected[i].name, members[i]->getVariable().getQualifiedName());
        EXPECT_EQ(expected[i].value, members[i]->getValue().getInt());
        // Only the bit-fields among these members offer this extra type object; tag yields null.
        // Bit offset and unit size are read from m_dw1 and m_dw2.
        solvane::IType *memberType = type->Children()->at(static_cast<int>(i))->GetIType();
        if (expected[i].type2 == 0) {
            EXPECT_EQ(nullptr, memberType);
            continue;
        }
        ASSERT_NE(nullptr, memberType);
        EXPECT_EQ(expected[i].type2, memberType->Type()->m_byType2);
        EXPECT_EQ(expected[i].bits, memberType->Type()->m_byBitSize);
        EXPECT_EQ(expected[i].bitOffset, memberType->Type()->m_dw1);
        EXPECT_EQ(expected[i].unitSize, memberType->Type()->m_dw2);
    }
    m_data->release(type);
}

TEST_F(PluginDataTest, NestingIsLimitedToSixtyFourLevels)
{
    load(nestedProgram(64));
    const CDataCompositeSPtr root = m_data->evaluateComposite(ACCESS, "deep", false, -1);
    int levels = 1;
    // There is one member per structure, so following the first child visits the whole chain. The
    // assignment copies the shared pointer before the temporary vector is destroyed.
    for (CDataCompositeSPtr node = root; !children(node).empty(); node = children(node).front()) {
        ++levels;
    }
    EXPECT_EQ(64, levels);

    // The journal is not cleared between the two programs. The 64 requests of the first tree are
    // therefore subtracted from the total below, which leaves the 64 that the second build makes
    // before it gives up. The exception comes from evaluateComposite() itself, as the tree is
    // built completely before it returns.
    load(nestedProgram(65));
    try {
        m_data->evaluateComposite(ACCESS, "deep", false, -1);
        FAIL() << "no exception";
    } catch (const IllegalStateException &e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("64"));
        // The level beyond the limit is never asked for.
        EXPECT_EQ(64u, calls("DuvalinkEclipse::GetExpressionType").size() - 64);
    }
}

TEST_F(PluginDataTest, AnExpressionWithoutTypeAtAnyLevelRaisesNamingIt)
{
    // The list picks the root, an array member, an array element and a plain member. The armed
    // text ends with the closing quote of the argument, so a failure meant for box does not hit
    // box.a.
    const char *const expressions[] = {"box", "box.a", "box.a[2]", "box.s"};
    for (const char *expression : expressions) {
        SCOPED_TRACE(expression);
        // S_FALSE leaves the out pointer as it was: the builder must not read it.
        m_sim.failNext(std::string("DuvalinkEclipse::GetExpressionType(0x0, \"") + expression + "\"", S_FALSE);
        try {
            m_data->evaluateComposite(ACCESS, "box", true, -1);
            ADD_FAILURE() << "no exception";
        } catch (const IllegalArgumentException &e) {
            EXPECT_NE(std::string::npos, std::string(e.what()).find(expression));
            EXPECT_EQ(expression, dataItem(e, "expression"));
        }
        // The objects obtained before the failure must be back already at this point, in each
        // round and not just at the end of the test.
        EXPECT_EQ(0, m_sim.liveEclipseRoots());
    }
    EXPECT_THROW(m_data->evaluateComposite(ACCESS, "nosuch", false, -1), IllegalArgumentException);
}

TEST_F(PluginDataTest, TypeObjectsAreGivenBackWhenTheBuildFails)
{
    // Here the types are available but reading a value fails, which interrupts the build at a
    // different step than the missing types do.
    m_sim.failNext("DuvalinkDebug::Evaluate", DUVALINK_E_ERROR, "cannot read");
    EXPECT_THROW(m_data->evaluateComposite(ACCESS, "box", true, -1), IException);
    EXPECT_EQ(0, m_sim.liveEclipseRoots());
    // By the time box.name is asked for, the root has already been obtained. The failure must give
    // it back on the way out and still pass on the exception that names the failing expression.
    m_sim.failNext("DuvalinkEclipse::GetExpressionType(0x0, \"box.name\"", DUVALINK_E_ERROR, "lost");
    try {
        m_data->evaluateComposite(ACCESS, "box", false, -1);
        FAIL() << "no exception";
    } catch (const IOException &e) {
        EXPECT_EQ("box.name", dataItem(e, "expression"));
        EXPECT_EQ("0", dataItem(e, "flags"));
        EXPECT_EQ("velm::CDataController2::getExpressionType", dataItem(e, "function"));
    }
    EXPECT_EQ(0, m_sim.liveEclipseRoots());
}

TEST_F(PluginDataTest, PeripheralRegisterTree)
{
    // The two groups behave differently: the general registers are not offered as a tree, which is
    // a null result and not an error.
    EXPECT_EQ(nullptr, m_data->getCPUSFRs(solvane::DuvalinkEclipse::gcsGPRs));
    solvane::ICPUSFR *cpu = m_data->getCPUSFRs(solvane::DuvalinkEclipse::gcsSFRs);
    ASSERT_NE(nullptr, cpu);
    EXPECT_STREQ("little", cpu->Property("Endianness"));
    EXPECT_STREQ("", cpu->Property("nosuch"));
    solvane::ISFRs *groups = cpu->SFRs();
    ASSERT_EQ(3, groups->size());
    const char *const groupNames[] = {"TIMER", "GPIO", "UART"};
    std::vector<std::string> names;
    for (int g = 0; g < groups->size(); ++g) {
        solvane::ISFR *group = groups->at(g);
        EXPECT_STREQ(groupNames[g], group->Name());
        EXPECT_FALSE(group->HasValue());
        EXPECT_EQ(0u, group->Handle());
        for (int r = 0; r < group->SFRs()->size(); ++r) {
            solvane::ISFR *sfr = group->SFRs()->at(r);
            names.push_back(sfr->Name());
            EXPECT_TRUE(sfr->HasValue());
            // The name was added just before, so its count is the expected handle. Handles start
            // at 1 and run on across the groups: the three TIMER registers have 1 to 3, GPIO_OUT
            // gets 5 and UART_DATA 7. Groups themselves have handle 0 and no value.
            EXPECT_EQ(names.size(), sfr->Handle());
            EXPECT_EQ(DWORD(solvane::ISFR::pRead | solvane::ISFR::pWrite), sfr->Properties());
            EXPECT_EQ(0, sfr->SFRs()->size());
        }
    }
    const std::vector<std::string> expected = {"TIMER_CTRL", "TIMER_COUNT", "TIMER_RELOAD", "GPIO_DIR", "GPIO_OUT",
                                               "GPIO_IN",    "UART_DATA",   "UART_STATUS",  "UART_BAUD"};
    EXPECT_EQ(expected, names);
    solvane::ISFR *uartData = groups->at(2)->SFRs()->at(0);
    EXPECT_EQ(8u, uartData->BitSize());
    EXPECT_EQ(0x40000200u, uartData->Address());
    solvane::ISFRValueMaps *maps = groups->at(0)->SFRs()->at(0)->ValueMaps();
    ASSERT_EQ(2, maps->size());
    EXPECT_STREQ("RUN", maps->at(1)->String());
    EXPECT_EQ(1u, maps->at(1)->Value());
    // Releasing the root is enough; groups, registers and value maps were reached through it.
    m_data->release(cpu);
}

TEST_F(PluginDataTest, ReadSFRUsesTheFormOfTheIDEVersion)
{
    const SType word = {SType::tUnsigned, 32};
    // Handle 5 is GPIO_OUT by its position in the register tree. Writing a known value first gives
    // the reads below something to compare with.
    const DWORD gpioOut = 5;
    m_data->writeSFR(0, gpioOut, CValueType(word, static_cast<uint64_t>(0xA5A5)));
    struct Case {
        BYTE major;
        BYTE minor;
        const char *goodCall;
        const char *badText;
    };
    // Version 9.9 gets the short form with flag 0x1, which brings back no error text. The later
    // versions add 0x20 and pass a second buffer with its size of 1000. The row 10.9 shows that
    // the major number counts first, since its minor 9 alone would select the short form.
    const Case cases[] = {
        {9, 9, "0x1, 5, ptr", ""},
        {9, 12, "0x21, 5, ptr, ptr, 1000", "No peripheral register has the handle 99."},
        {10, 9, "0x21, 5, ptr, ptr, 1000", "No peripheral register has the handle 99."},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(std::to_string(each.major) + "." + std::to_string(each.minor));
        // The version changes under an existing controller, so the form has to be chosen from the
        // current version, not from one remembered at construction.
        m_sim.setIDEVersion(each.major, each.minor, 1);
        m_sim.clearJournal();
        const CValueType value = m_data->readSFR(gpioOut, word);
        EXPECT_FALSE(value.isError());
        EXPECT_EQ(0xA5A5, value.getInt());
        EXPECT_EQ(32, value.getBitSize());
        // This check has to come before the read of handle 99, which would add a second entry for
        // the same operation. An unknown handle does not throw; it gives a value marked as an
        // error.
        EXPECT_EQ(each.goodCall, onlyCall("DuvalinkEclipse::SFRValue"));
        const CValueType bad = m_data->readSFR(99, word);
        EXPECT_TRUE(bad.isError());
        EXPECT_EQ(each.badText, bad.getResult());
    }
}

TEST_F(PluginDataTest, ReadSFRWithoutTheIDEVersionThrows)
{
    // Without a version the form of the request cannot be chosen, so the read must throw instead
    // of returning an error value.
    m_sim.failNext("DuvalinkIDE3::GetInfo", DUVALINK_E_ERROR, "");
    try {
        m_data->readSFR(3, SType{SType::tUnsigned, 32});
        FAIL() << "no exception";
    } catch (const IOException &e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("F. readSFR() failed (can not get Corvane version)!"));
        EXPECT_EQ("3", dataItem(e, "SFRHandle"));
    }
}

TEST_F(PluginDataTest, SFRErrorTextIsReadOnlyUpToItsBuffer)
{
    // The simulator pads its next text with # to the end of the buffer, leaving no terminator. The
    // controller has to stop after the 1000 characters it provided instead of searching on for a
    // zero.
    m_sim.fillNextTextBuffer();
    const CValueType bad = m_data->readSFR(99, SType{SType::tUnsigned, 32});
    ASSERT_TRUE(bad.isError());
    EXPECT_EQ(1000u, bad.getResult().size());
    EXPECT_EQ(0u, bad.getResult().find("No peripheral register has the handle 99.###"));
}

TEST_F(PluginDataTest, WriteSFRSendsWriteAndErrorInfo)
{
    const SType byte = {SType::tUnsigned, 8};
    const DWORD uartData = 7;
    struct Case {
        DWORD flags;
        const char *sent;
        int returned;
    };
    // A plain write returns what it sent; write-then-read what the
    // 8-bit register kept of it.
    const Case cases[] = {{0, "0x22", 0x1FF}, {solvane::DuvalinkEclipse::svWriteThenRead, "0x23", 0xFF}};
    // The controller adds 0x22, write and error text, to the caller's flags; write-then-read
    // contributes another 1 and makes 0x23. The value 0x1FF needs nine bits and the register keeps
    // eight, so the two forms return different results although the register holds 0xFF in both.
    for (const Case &each : cases) {
        SCOPED_TRACE(each.sent);
        m_sim.clearJournal();
        const CValueType written = m_data->writeSFR(each.flags, uartData, CValueType(SType{SType::tUnsigned, 16},
                                                                                      static_cast<uint64_t>(0x1FF)));
        // The journal is checked before the register is read back, since that read goes through
        // the same operation.
        EXPECT_EQ(std::string(each.sent) + ", 7, ptr, ptr, 1000", onlyCall("DuvalinkEclipse::SFRValue"));
        EXPECT_EQ(each.returned, written.getInt());
        EXPECT_EQ(0xFF, m_data->readSFR(uartData, byte).getInt());
    }
    try {
        m_data->writeSFR(0, 42, CValueType(byte, static_cast<uint64_t>(1)));
        FAIL() << "no exception";
    } catch (const IException &e) {
        // The data item shows the flags as sent, not as passed: 0 became 0x22, which is 34 in
        // decimal. A failed write throws, unlike a failed read, which returns an error value.
        EXPECT_EQ("34", dataItem(e, "flags"));
        EXPECT_EQ("42", dataItem(e, "dwHandle"));
        EXPECT_EQ("velm::CDataController2::writeSFR", dataItem(e, "function"));
    }
}

TEST_F(PluginDataTest, RegisterDescriptions)
{
    const solvane::SInfo info = m_data->getTargetInfo();
    ASSERT_EQ(18u, info.m_dwNumRegisters);
    struct Case {
        int index;
        const char *name;
    };
    // The 18 registers are r0 to r15 at their own numbers, followed by pc at 16 and psw at 17.
    const Case cases[] = {{0, "r0"}, {13, "r13"}, {15, "r15"}, {16, "pc"}, {17, "psw"}};
    for (const Case &each : cases) {
        SCOPED_TRACE(each.index);
        const CRegisterInfo reg = m_data->getRegisterInfo(each.index);
        EXPECT_EQ(each.name, reg.getName());
        EXPECT_EQ(SType::tUnsigned, reg.getType().m_byType);
        EXPECT_EQ(32, reg.getType().m_byBitSize);
    }
    // 18 is the first index past the end. A negative index has to be refused as well, and it is
    // reported with its sign.
    for (int index : {18, -1, 1000}) {
        SCOPED_TRACE(index);
        try {
            m_data->getRegisterInfo(index);
            ADD_FAILURE() << "no exception";
        } catch (const IOException &e) {
            EXPECT_EQ("Method 'velm::CDataController2::getRegisterInfo' failed! Register index is out of range.",
                      messageOf(e));
            EXPECT_EQ(std::to_string(index), dataItem(e, "registerIdx"));
            EXPECT_NE(std::string::npos, dataItem(e, "error").find("E_INVALIDARG"));
        }
    }
}

TEST_F(PluginDataTest, RegisterNameIsReadOnlyUpToItsBuffer)
{
    // The name has the same condition as the error text of a peripheral register: a full buffer
    // without a terminator. Reading must end at the last byte of the buffer, which leaves the
    // padding in the name.
    m_sim.fillNextTextBuffer();
    const CRegisterInfo reg = m_data->getRegisterInfo(16);
    EXPECT_EQ("pc##############", reg.getName());
}

TEST_F(PluginDataTest, TargetInfoFailureThrows)
{
    m_sim.failNext("DuvalinkEclipse::GetInfo", DUVALINK_E_ERROR, "");
    try {
        m_data->getTargetInfo();
        FAIL() << "no exception";
    } catch (const IOException &e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("Method 'velm::CDataController2::getTargetInfo' failed!"));
    }
}

// Copies the lines into values of their own, so that the caller can release the block right
// afterwards and go on using the result.
std::vector<SDisassemblyLine> linesOf(solvane::IDisassemblyBlock *block)
{
    std::vector<SDisassemblyLine> lines;
    solvane::IDisassemblyLines *list = block->Lines();
    for (int i = 0; i < list->size(); ++i) {
        lines.push_back(SDisassemblyLine(list->at(i)));
    }
    return lines;
}

TEST_F(PluginDataTest, DisassemblyOfAFunctionAgreesWithTheLineTable)
{
    const ADDRESS_64 square = addressOf("square");
    const ADDRESS_64 main = addressOf("main");
    // The code of main follows that of square, so the difference of the two addresses is the
    // length of square in bytes.
    solvane::IDisassemblyBlock *byAddress = m_data->getDisassembly(0, 0, square, main - square);
    const std::vector<SDisassemblyLine> lines = linesOf(byAddress);
    m_data->release(byAddress);
    // The fatal check protects the accesses to the first, last and last but one line below.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ("enter", lines.front().opCode);
    EXPECT_EQ("ret", lines.back().opCode);
    EXPECT_EQ("leave", lines[lines.size() - 2].opCode);
    const ADDRESS_64 line7 = lineAddress(7);
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        const SDisassemblyLine &line = lines[i];
        // Instructions have a fixed length of 8 bytes, so line i lies at offset 8 * i; the third
        // one, with i = 2, is at square + 16.
        EXPECT_EQ(square + 8 * i, line.address);
        EXPECT_EQ(8, line.length);
        EXPECT_EQ("square", line.functionName);
        EXPECT_EQ(8 * i, line.functionOffset);
        EXPECT_EQ(PROGRAM_NAME, line.fileName);
        EXPECT_TRUE(line.lineNumber >= 5 && line.lineNumber <= 8);
        if (line.address == line7) {
            EXPECT_EQ(7u, line.lineNumber);
        }
        // Within square the branches are jmp and ret. Of these, ret alone is indirect, because its
        // target is not part of the instruction.
        EXPECT_EQ(line.opCode == "ret" || line.opCode == "jmp", line.isBranch);
        EXPECT_EQ(line.opCode == "ret", line.isIndirect);
        EXPECT_FALSE(line.isCall);
    }
    EXPECT_EQ(5u, lines.front().lineNumber);
    EXPECT_EQ(8u, lines.back().lineNumber);

    // The source form over the function's lines gives the same instructions.
    solvane::IDisassemblyBlock *bySource = m_data->getDisassembly(0, PROGRAM_NAME, 5, 4);
    const std::vector<SDisassemblyLine> sourceLines = linesOf(bySource);
    m_data->release(bySource);
    ASSERT_EQ(lines.size(), sourceLines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].address, sourceLines[i].address);
        EXPECT_EQ(lines[i].opCode + " " + lines[i].opCodeArgs, sourceLines[i].opCode + " " + sourceLines[i].opCodeArgs);
    }
    solvane::IDisassemblyBlock *line7Only = m_data->getDisassembly(0, PROGRAM_NAME, 7, 1);
    const std::vector<SDisassemblyLine> line7Lines = linesOf(line7Only);
    m_data->release(line7Only);
    ASSERT_FALSE(line7Lines.empty());
    EXPECT_EQ(line7, line7Lines.front().address);
    for (const SDisassemblyLine &line : line7Lines) {
        EXPECT_EQ(7u, line.lineNumber);
    }
}

TEST_F(PluginDataTest, DisassemblyAgreesWithTheDecodedInstructions)
{
    const ADDRESS_64 square = addressOf("square");
    const ADDRESS_64 end = addressOf("main");
    solvane::IDisassemblyBlock *block = m_data->getDisassembly(0, 0, square, end - square);
    const std::vector<SDisassemblyLine> lines = linesOf(block);
    m_data->release(block);
    {
        CSOCCodeInfo soc;
        CPartitionCodeInfoSPtr codeInfo = soc.loadCodeInfo(m_data, "");
        CInstructionIter iter(codeInfo, static_cast<int64_t>(square), static_cast<int64_t>(end - square));
        // The iterator advances in step with the disassembly. Checking hasNext() before next()
        // catches a decoder that ends early, and the check after the loop one that goes on too
        // long.
        for (const SDisassemblyLine &line : lines) {
            SCOPED_TRACE(line.address);
            ASSERT_TRUE(iter.hasNext());
            const CInstruction instruction = iter.next();
            EXPECT_EQ(line.address, instruction.getAddress());
            EXPECT_EQ(line.length, instruction.getSize());
            // The decoder gives operation and arguments as one text. An instruction without
            // arguments has no trailing space, so the separator is added only when there is
            // something to separate.
            EXPECT_EQ(line.opCodeArgs.empty() ? line.opCode : line.opCode + " " + line.opCodeArgs,
                      instruction.getOpCode());
            EXPECT_EQ(line.isCall, instruction.isCall());
            EXPECT_EQ(line.isConditional, instruction.isConditional());
        }
        EXPECT_FALSE(iter.hasNext());
    }
}

TEST_F(PluginDataTest, CallsShowTheirTargetBySymbolMode)
{
    const ADDRESS_64 square = addressOf("square");
    char hex[16];
    std::snprintf(hex, sizeof(hex), "0x%08X", static_cast<unsigned>(square));
    struct Case {
        DWORD flags;
        std::string args;
    };
    // The flags change just the text of the operand: the address, the symbol, or the symbol with
    // the address in brackets. The address is padded to eight digits here.
    const Case cases[] = {{solvane::DuvalinkEclipse::dfSymNone, hex},
                          {solvane::DuvalinkEclipse::dfSymSymbols, "square"},
                          {solvane::DuvalinkEclipse::dfSymSymbolsAndValues, std::string("square (") + hex + ")"}};
    for (const Case &each : cases) {
        SCOPED_TRACE(each.flags);
        solvane::IDisassemblyBlock *block = m_data->getDisassembly(each.flags, PROGRAM_NAME, 11, 1);
        const std::vector<SDisassemblyLine> lines = linesOf(block);
        m_data->release(block);
        int calls = 0;
        for (const SDisassemblyLine &line : lines) {
            if (line.opCode == "call") {
                ++calls;
                EXPECT_EQ(each.args, line.opCodeArgs);
                EXPECT_TRUE(line.isCall);
                EXPECT_TRUE(line.isBranch);
                EXPECT_FALSE(line.isIndirect);
                EXPECT_FALSE(line.isConditional);
                // The numeric target is the same in all three modes, so code that needs it does
                // not have to parse the operand text.
                EXPECT_EQ(square, line.branchTarget);
                EXPECT_EQ("main", line.functionName);
            }
        }
        EXPECT_EQ(1, calls);
    }
}

TEST_F(PluginDataTest, DisassemblyFailuresNameTheirArguments)
{
    try {
        m_data->getDisassembly(1, "nosuch.c", 3, 2);
        FAIL() << "no exception";
    } catch (const IException &e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("Please make sure that Corvane has the code loaded."));
        EXPECT_EQ("nosuch.c", dataItem(e, "fileName"));
        EXPECT_EQ("3", dataItem(e, "lineNumber"));
        EXPECT_EQ("2", dataItem(e, "numLines"));
        EXPECT_EQ("1", dataItem(e, "flags"));
    }
    m_sim.failNext("DuvalinkEclipse::GetDisassemblyAdr", DUVALINK_E_ERROR, "");
    try {
        // The casts select the overload that takes an area and an address. A plain literal 0 could
        // also be converted to a null file name, which would leave the call ambiguous.
        m_data->getDisassembly(2, BYTE(0), ADDRESS_64(0x10000), ADDRESS_64(16));
        FAIL() << "no exception";
    } catch (const IException &e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("Please make sure that Corvane has the code loaded."));
        EXPECT_EQ("65536", dataItem(e, "startAddress"));
        EXPECT_EQ("16", dataItem(e, "numMAUs"));
        EXPECT_EQ("0", dataItem(e, "memArea"));
    }
    // A line without code gives an empty block.
    solvane::IDisassemblyBlock *empty = m_data->getDisassembly(0, PROGRAM_NAME, 1, 1);
    EXPECT_EQ(0, empty->Lines()->size());
    m_data->release(empty);
}

TEST(SDisassemblyLineTest, DefaultIsEmpty)
{
    const SDisassemblyLine line;
    EXPECT_EQ(0u, line.address);
    EXPECT_TRUE(line.opCode.empty() && line.opCodeArgs.empty() && line.fileName.empty() && line.functionName.empty());
    // The terms are unsigned, so a sum of 0 stands for zero in every one of these small defaults.
    EXPECT_EQ(0u, line.lineNumber + line.functionOffset + line.branchTarget + line.length);
    EXPECT_FALSE(line.isBranch || line.isCall || line.isConditional || line.isIndirect);
}

}  // namespace
}  // namespace test
}  // namespace velm
