// The symbol catalogue of CDataController and the globals and configuration
// objects of CDataController2, over a program of two download files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "controllers/cdatacontroller.h"
#include "controllers/cdatacontroller2.h"
#include "controllers/cexecutioncontroller.h"
#include "controllers/cloadercontroller.h"
#include "core/cutil.h"
#include "targetfixture.h"

namespace velm {
namespace {

using test::TargetFixture;
using test::dataItem;
using test::SimControl;
// The gvf flags of this interface choose which lists a globals root carries and how they are
// sorted.
typedef solvane::DuvalinkEclipse Eclipse;

// The first download file.
const char APP_C[] =
    "#define LIMIT 10\n"                               //  1
    "#define NAME \"app\"\n"                           //  2
    "typedef struct point { int x; int y; } point_t;\n"  //  3
    "enum color { RED, GREEN, BLUE };\n"               //  4
    "point_t origin;\n"                                //  5
    "static int hidden = 3;\n"                         //  6
    "int (*handler)(int);\n"                           //  7
    "int twice(int v);\n"                              //  8
    "int apply(int v)\n"                               //  9
    "{\n"                                              // 10
    "    static int calls;\n"                          // 11
    "    int doubled;\n"                               // 12
    "    calls++;\n"                                   // 13
    "    doubled = handler(v);\n"                      // 14
    "    return doubled + twice(v);\n"                 // 15
    "}\n"                                              // 16
    "int main(void)\n"                                 // 17
    "{\n"                                              // 18
    "    handler = twice;\n"                           // 19
    "    return apply(LIMIT);\n"                       // 20
    "}\n";                                             // 21

// The second download file is a list naming this source.
const char UTIL_C[] =
    "#define SCALE 2\n"                                // 1
    "typedef unsigned int count_t;\n"                  // 2
    "count_t used;\n"                                  // 3
    "int twice(int v)\n"                               // 4
    "{\n"                                              // 5
    "    used++;\n"                                    // 6
    "    return v * SCALE;\n"                          // 7
    "}\n";                                             // 8

// Keeps list order and duplicates, so a single comparison of the result checks the count, the
// names and their order, and a mismatch prints both lists.
std::vector<std::string> namesOf(const VariableVector &variables)
{
    std::vector<std::string> names;
    for (const CVariable &variable : variables) {
        names.push_back(variable.getName());
    }
    return names;
}

// The same for functions. Only the plain name is taken, without scope or signature, so
// geometry::area would appear here as area.
std::vector<std::string> namesOf(const FunctionVector &functions)
{
    std::vector<std::string> names;
    for (const CFunction &function : functions) {
        names.push_back(function.getName());
    }
    return names;
}

// Returns a reference into the caller's vector, which must outlive it and must not be refilled
// while the reference is in use. An unknown name throws instead of dereferencing end(), which also
// lets a test prove that a function is gone.
const CFunction &functionNamed(const FunctionVector &functions, const std::string &name)
{
    auto found = std::find_if(functions.begin(), functions.end(),
                              [&name](const CFunction &function) { return function.getName() == name; });
    if (found == functions.end()) {
        throw std::runtime_error("no function " + name);
    }
    return *found;
}

// Gives null for an unknown name, so a test can assert presence as well as absence. The pointer
// leads into the vector passed in and is valid only as long as its elements; if several types
// share a name, the first one is returned.
const CType *typeNamed(const TypeVector &types, const std::string &name)
{
    for (const CType &type : types) {
        if (type.getName() == name) {
            return &type;
        }
    }
    return nullptr;
}

// Gives each test a freshly downloaded program with two partitions: 0 is app.c, 1 is lib.lst with
// util.c inside it. Both controllers share the connection. m_data fills vectors of records, while
// m_data2 hands out interface roots that the test itself has to release.
class SymbolCatalogueTest : public TargetFixture {
protected:
    void SetUp() override
    {
        TargetFixture::SetUp();
        m_folder.write("app.c", APP_C);
        m_folder.write("util.c", UTIL_C);
        // The list names its source without a folder, and util.c lies beside it.
        m_folder.write("lib.lst", "util.c\n");
        CLoaderController loader(m_connection);
        // The order of these two calls fixes the partition numbers used throughout the tests:
        // app.c becomes 0 and lib.lst becomes 1. Swapping them would break nearly each expected
        // list.
        loader.addToDownloadList(CLoaderController::DLIST_PRIMARY, m_folder.path() + "/app.c", false, "");
        loader.addToDownloadList(CLoaderController::DLIST_PRIMARY, m_folder.path() + "/lib.lst", false, "");
        // A failed download ends SetUp here. Google Test then skips the test body, so no test runs
        // with null controllers.
        ASSERT_EQ(0, loader.download());
        m_data = std::make_shared<CDataController>(m_connection);
        m_data2 = std::make_shared<CDataController2>(m_connection);
        // Drops what the set-up itself has logged, because tests compare the complete list of
        // calls to a method, for example exactly one GetConfiguration.
        m_sim.clearJournal();
    }

    // The controllers go first, so that a root held by one of them could not distort the count.
    // What is still alive afterwards is a root that was obtained but not released. This extends
    // the leak check to each test of the fixture, including those that provoke failures.
    void TearDown() override
    {
        m_data2.reset();
        m_data.reset();
        EXPECT_EQ(0, m_sim.liveEclipseRoots());
    }

    // Ends with a slash, because partition and module paths are expected in that form.
    std::string folder() const { return m_folder.path() + "/"; }

    std::shared_ptr<CDataController> m_data;
    std::shared_ptr<CDataController2> m_data2;
};

TEST_F(SymbolCatalogueTest, partitionsAreTheDownloadFiles)
{
    // The leftovers, one in the first vector and two in the second, show that getPartitions
    // replaces the contents instead of appending. Afterwards paths[i] and names[i] describe
    // partition i.
    StrVector paths{"stale"};
    StrVector names{"stale", "stale"};
    m_data->getPartitions(paths, names);
    EXPECT_EQ((StrVector{folder(), folder()}), paths);
    EXPECT_EQ((StrVector{"app.c", "lib.lst"}), names);
    // Both lists have to come from one call with flag word 0, not from one call per list.
    EXPECT_EQ((std::vector<std::string>{"0x0, ptr"}), calls("DuvalinkEclipse::GetConfiguration"));
}

TEST_F(SymbolCatalogueTest, variablesOfEachPartitionWithTheirStatics)
{
    VariableVector variables;
    m_data->getVariables(0, variables);
    // The static calls from inside apply is listed after the file's own variables, whereas the
    // automatic doubled is left out: it belongs to the function's local variables.
    ASSERT_EQ((std::vector<std::string>{"origin", "hidden", "handler", "calls"}), namesOf(variables));
    // The rows run parallel to the names asserted above. That assertion stops the test if the
    // count differs, so expected[i] stays in range below. The sizes follow from the target's
    // types: point_t has two 4-byte ints, which makes 8, and a function pointer takes 4.
    struct Expected {
        const char *qualifiedName;
        const char *type;
        uint64_t bytes;
        solvane::IVariable::EType kind;
    } const expected[] = {
        {"\"app.c#\"origin,,app.c", "struct point", 8, solvane::IVariable::tStruct},
        {"\"app.c#\"hidden,,app.c", "int", 4, solvane::IVariable::tSimple},
        {"\"app.c#\"handler,,app.c", "int (*)(int)", 4, solvane::IVariable::tPointer},
        {"\"app.c#apply(int)##\"calls,,app.c", "int", 4, solvane::IVariable::tSimple},
    };
    for (size_t i = 0; i < variables.size(); ++i) {
        SCOPED_TRACE(variables[i].getName());
        EXPECT_EQ(expected[i].qualifiedName, variables[i].getQualifiedName());
        EXPECT_EQ(expected[i].type, variables[i].getType());
        EXPECT_EQ(expected[i].bytes, variables[i].getNumBytes());
        EXPECT_EQ(expected[i].kind, variables[i].getTypeAsEnum());
        EXPECT_EQ(0u, variables[i].getArrayDimension());
        // Even calls has an empty scope. The function it lives in shows up only in the quoted part
        // of its qualified name, as apply(int) between the hash signs.
        EXPECT_EQ("", variables[i].getScope());
    }

    // The vector still holds the four variables of partition 0, so finding just used also proves
    // that it is cleared on each call.
    m_data->getVariables(1, variables);
    ASSERT_EQ((std::vector<std::string>{"used"}), namesOf(variables));
    EXPECT_EQ("unsigned int", variables[0].getType());
    // Here the two file parts differ: util.c is the module that defines the variable, lib.lst the
    // file that was downloaded. In partition 0 both are app.c, so a mix-up of the two would go
    // unnoticed there.
    EXPECT_EQ("\"util.c#\"used,,lib.lst", variables[0].getQualifiedName());
}

TEST_F(SymbolCatalogueTest, qualifiedNamesSplitIntoModuleSymbolAndDownloadFile)
{
    FunctionVector functions;
    m_data->getFunctions(0, functions);
    // The reference points into functions, which is therefore left untouched for the rest of the
    // test.
    const CFunction &apply = functionNamed(functions, "apply");
    // A function, a parameter and a local variable write their qualified names differently, yet
    // the parser has to find module, symbol and download file in each of them. The strings are
    // copied into the rows, so they don't depend on the temporaries the getters may return.
    struct Case {
        std::string qualifiedName;
        const char *symbol;
    } const cases[] = {
        {apply.getQualifiedName(), "apply"},
        {apply.getParameters().at(0).getQualifiedName(), "v"},
        {apply.getLocalVars().at(0).getQualifiedName(), "doubled"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.qualifiedName);
        std::string module, symbol, signature, downloadFile;
        CUtil::parseQualifiedFuncName(c.qualifiedName, module, symbol, signature, downloadFile);
        EXPECT_EQ("app.c", module);
        EXPECT_EQ(c.symbol, symbol);
        EXPECT_EQ("app.c", downloadFile);
    }
    // For a local variable the signature of the enclosing function moves into the quotes after the
    // module, and only then follows the symbol. For the function itself the quoted part ends right
    // after the first hash sign.
    EXPECT_EQ("\"app.c#apply(int)##\"doubled,,app.c", cases[2].qualifiedName);
}

TEST_F(SymbolCatalogueTest, functionsWithParametersLocalsAndDirectCallsOnly)
{
    FunctionVector functions;
    m_data->getFunctions(0, functions);
    // Stops the test unless there are exactly these two functions, which keeps the index access
    // below valid. The declared but not defined twice does not count as a function of app.c.
    ASSERT_EQ((std::vector<std::string>{"apply", "main"}), namesOf(functions));
    const CFunction &apply = functions[0];
    EXPECT_EQ("\"app.c#\"apply,,app.c", apply.getQualifiedName());
    EXPECT_EQ("", apply.getScope());
    EXPECT_EQ("int", apply.getReturnType());
    EXPECT_EQ(0, apply.getModuleIndex());
    ASSERT_EQ(1u, apply.getParameters().size());
    EXPECT_EQ("v", apply.getParameters()[0].getName());
    EXPECT_EQ("int", apply.getParameters()[0].getType());
    ASSERT_EQ((std::vector<std::string>{"doubled"}), namesOf(apply.getLocalVars()));

    // The call through handler has no callee: only the call of twice counts.
    AddressVector callsFrom;
    apply.getCallsFromFunction(callsFrom);
    EXPECT_EQ((AddressVector{addressOf("twice")}), callsFrom);
    AddressVector callsTo;
    apply.getCallsToFunction(callsTo);
    ASSERT_EQ(1u, callsTo.size());
    // The result holds addresses of call sites, not of callers. main follows apply in memory, so a
    // call made by main lies at or above main's start.
    EXPECT_GE(callsTo[0], addressOf("main"));

    FunctionVector library;
    m_data->getFunctions(1, library);
    ASSERT_EQ((std::vector<std::string>{"twice"}), namesOf(library));
    // The index counts modules within their partition: util.c is number 0 of partition 1, although
    // app.c is number 0 of partition 0 as well.
    EXPECT_EQ(0, library[0].getModuleIndex());
    library[0].getCallsToFunction(callsTo);
    ASSERT_EQ(1u, callsTo.size());
    EXPECT_GT(callsTo[0], addressOf("apply"));
    EXPECT_LT(callsTo[0], addressOf("main"));
    // callsFrom still contains the address of twice from the check above, so an empty result shows
    // that the vector is cleared when there is nothing to report.
    library[0].getCallsFromFunction(callsFrom);
    EXPECT_TRUE(callsFrom.empty());
}

// Looks at the raw callee list behind getCallsFromFunction. The call through handler is present
// there with callee address 0 and DirectCall false, and it is this entry that the record's list
// leaves out.
TEST_F(SymbolCatalogueTest, aCallThroughAPointerIsACalleeWithoutDirectCall)
{
    // The root has to be released at the end, and apply and callees may be used only until then,
    // because they belong to it.
    solvane::IGlobals *globals = m_data2->getGlobals(Eclipse::gvfFunctions, 0);
    ASSERT_NE(nullptr, globals);
    solvane::IFunction *apply = globals->Functions()->at(0);
    ASSERT_STREQ("apply", apply->Name());
    solvane::ICallees *callees = apply->Callees();
    ASSERT_EQ(2, callees->size());
    EXPECT_FALSE(callees->at(0)->DirectCall());
    EXPECT_EQ(0u, callees->at(0)->Callee());
    EXPECT_TRUE(callees->at(1)->DirectCall());
    EXPECT_EQ(addressOf("twice"), callees->at(1)->Callee());
    for (int i = 0; i < 2; ++i) {
        // Also the indirect call has a real call site, which must lie in the half-open range from
        // the function's start to start plus size.
        EXPECT_GE(callees->at(i)->CallSite(), apply->Address());
        EXPECT_LT(callees->at(i)->CallSite(), apply->Address() + apply->Size());
    }
    EXPECT_LT(callees->at(0)->CallSite(), callees->at(1)->CallSite());
    EXPECT_STREQ("apply(int)", apply->SignatureName());
    m_data2->release(globals);
}

TEST_F(SymbolCatalogueTest, labelsAreTheStartupCodeOfMainsPartition)
{
    VariableVector labels;
    m_data->getLabels(0, labels);
    EXPECT_EQ((std::vector<std::string>{"_start", "_halt"}), namesOf(labels));
    // Reusing the filled vector shows that a partition without labels leaves it empty. The
    // start-up labels are attached to partition 0 alone.
    m_data->getLabels(1, labels);
    EXPECT_TRUE(labels.empty());

    solvane::IGlobals *globals = m_data2->getGlobals(Eclipse::gvfLabels, 0);
    EXPECT_EQ(0x10000u, globals->Labels()->at(0)->Address());
    EXPECT_EQ(0x10008u, globals->Labels()->at(1)->Address());
    // Unlike the at() of a standard vector, an index one past the end gives null here and does not
    // throw.
    EXPECT_EQ(nullptr, globals->Labels()->at(2));
    m_data2->release(globals);
}

TEST_F(SymbolCatalogueTest, modulesTypedefsAndMacrosOfEachPartition)
{
    ModuleVector modules;
    m_data->getModules(1, modules);
    ASSERT_EQ(1u, modules.size());
    EXPECT_EQ(folder(), modules[0].getPath());
    // The module is the compiled source, not lib.lst. The list file appears as the partition's
    // name and in qualified names, but not as a module.
    EXPECT_EQ("util.c", modules[0].getName());

    TypedefVector typedefs;
    m_data->getTypedefs(0, typedefs);
    ASSERT_EQ(1u, typedefs.size());
    EXPECT_EQ("point_t", typedefs[0].getTypedefName());
    // A typedef resolves to the spelled-out type, with the keyword struct in front of the tag.
    EXPECT_EQ("struct point", typedefs[0].getTypeName());
    m_data->getTypedefs(1, typedefs);
    ASSERT_EQ(1u, typedefs.size());
    EXPECT_EQ("count_t", typedefs[0].getTypedefName());
    EXPECT_EQ("unsigned int", typedefs[0].getTypeName());

    StrVector names;
    StrVector values;
    m_data->getMacros(0, names, values);
    EXPECT_EQ((StrVector{"LIMIT", "NAME"}), names);
    // Macro values are the unprocessed replacement text, so the string keeps its quotation marks.
    // names[i] and values[i] belong together.
    EXPECT_EQ((StrVector{"10", "\"app\""}), values);
    m_data->getMacros(1, names, values);
    EXPECT_EQ((StrVector{"SCALE"}), names);
    EXPECT_EQ((StrVector{"2"}), values);
}

TEST_F(SymbolCatalogueTest, typesCarryTheirExtendedDescriptor)
{
    TypeVector types;
    m_data->getTypes(0, types);
    // The two last numbers depend on the kind. struct point gives 2 and 8, matching its two
    // members and 8 bytes; enum color gives 3 and 4, matching its three constants and 4 bytes. A
    // regular type carries its size in the first number, such as 8 for the 64-bit double, and 0 in
    // the second. The last three rows name types that app.c never uses, so built-in types are
    // listed regardless.
    struct Case {
        const char *name;
        BYTE type;
        BYTE bits;
        BYTE kind;
        DWORD dw1;
        DWORD dw2;
    } const cases[] = {
        {"struct point", SType::tCompound, 0, solvane::SType2::t2Struct, 2, 8},
        {"enum color", SType::tSigned, 32, solvane::SType2::t2Enum, 3, 4},
        {"int (*)(int)", SType::tAddress, 32, solvane::SType2::t2Pointer, 0, 4},
        {"unsigned int", SType::tUnsigned, 32, solvane::SType2::t2Regular, 4, 0},
        {"char", SType::tSigned, 8, solvane::SType2::t2Regular, 1, 0},
        {"double", SType::tFloat, 64, solvane::SType2::t2Regular, 8, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CType *type = typeNamed(types, c.name);
        ASSERT_NE(nullptr, type);
        const solvane::SType2 descriptor = type->getType();
        EXPECT_EQ(c.type, descriptor.m_byType);
        EXPECT_EQ(c.bits, descriptor.m_byBitSize);
        EXPECT_EQ(c.kind, descriptor.m_byType2);
        EXPECT_EQ(c.dw1, descriptor.m_dw1);
        EXPECT_EQ(c.dw2, descriptor.m_dw2);
    }
}

// The added kinds can't be produced by compiling C, so they are put into the catalogue by hand. As
// the calls show, kind 2 adds a type and needs a descriptor but no name, while kind 1 adds a
// function and needs a name but no descriptor. Another kind is refused.
TEST_F(SymbolCatalogueTest, symbolsThatNoCProgramHasComeFromTheControlExport)
{
    const solvane::SType2 bitField = {{SType::tUnsigned, 3}, solvane::SType2::t2BitField, 0, 5, 4};
    const solvane::SType2 someClass = {{SType::tCompound, 0}, solvane::SType2::t2Class, 0, 2, 16};
    const solvane::SType2 reference = {{SType::tAddress, 32}, solvane::SType2::t2Reference, 0, 16, 4};
    ASSERT_TRUE(m_sim.addCatalogueSymbol(m_ide.processId, 2, nullptr, "unsigned int : 3", &bitField));
    ASSERT_TRUE(m_sim.addCatalogueSymbol(m_ide.processId, 2, nullptr, "class shape", &someClass));
    ASSERT_TRUE(m_sim.addCatalogueSymbol(m_ide.processId, 2, nullptr, "class shape &", &reference));
    ASSERT_TRUE(m_sim.addCatalogueSymbol(m_ide.processId, 2, nullptr, "", &someClass));
    ASSERT_TRUE(m_sim.addCatalogueSymbol(m_ide.processId, 1, "geometry", "area", nullptr));
    EXPECT_FALSE(m_sim.addCatalogueSymbol(m_ide.processId, 1, "geometry", "", nullptr));
    EXPECT_FALSE(m_sim.addCatalogueSymbol(m_ide.processId, 2, nullptr, "no descriptor", nullptr));
    EXPECT_FALSE(m_sim.addCatalogueSymbol(m_ide.processId, 3, nullptr, "kind", &bitField));

    TypeVector types;
    // Added types are looked up in partition 1, whereas the added function turns up in partition
    // 0, the one with main.
    m_data->getTypes(1, types);
    const struct {
        const char *name;
        const solvane::SType2 *descriptor;
    } added[] = {{"unsigned int : 3", &bitField}, {"class shape", &someClass}, {"class shape &", &reference}};
    for (const auto &c : added) {
        SCOPED_TRACE(c.name);
        const CType *type = typeNamed(types, c.name);
        ASSERT_NE(nullptr, type);
        const solvane::SType2 descriptor = type->getType();
        // Compares the whole structure byte by byte, so a field that gets lost or altered on the
        // way is found without naming each one.
        EXPECT_EQ(0, std::memcmp(c.descriptor, &descriptor, sizeof(solvane::SType2)));
    }
    // The type without a name is listed by the IDE and left out of the records.
    EXPECT_EQ(nullptr, typeNamed(types, ""));
    solvane::IGlobals *globals = m_data2->getGlobals(Eclipse::gvfTypes, 1);
    // Additions go to the end of the list and the nameless class was the last type added, so it is
    // the last entry.
    solvane::IType *last = globals->Types()->at(globals->Types()->size() - 1);
    EXPECT_STREQ("", last->TypeName());
    EXPECT_EQ(solvane::SType2::t2Class, last->Type()->m_byType2);
    m_data2->release(globals);

    FunctionVector functions;
    m_data->getFunctions(0, functions);
    // Used only up to the next getFunctions call below, which refills the vector this reference
    // points into.
    const CFunction &area = functionNamed(functions, "area");
    EXPECT_EQ("geometry", area.getScope());
    EXPECT_EQ("\"app.c#\"geometry::area,,app.c", area.getQualifiedName());

    StrVector symbols;
    m_data->getSymbols(CDataController::estFunctions, symbols, 0);
    // In this form a function with a scope is prefixed with it, and one without a scope stands
    // under its bare name.
    EXPECT_EQ((StrVector{"apply", "main", "geometry::area"}), symbols);
    m_data->getSymbols(CDataController::estFunctions, symbols, 1);
    EXPECT_EQ((StrVector{"twice"}), symbols);

    // A download replaces the program and its additions with it.
    load();
    // Fetches the list anew from the program just loaded; the exception below is the proof that
    // area is no longer in it.
    m_data->getFunctions(0, functions);
    EXPECT_THROW(functionNamed(functions, "area"), std::runtime_error);
}

TEST_F(SymbolCatalogueTest, getSymbolsFormsOfEachType)
{
    StrVector symbols;
    m_data->getSymbols(CDataController::estGlobalVariables, symbols, 0);
    EXPECT_EQ((StrVector{"origin", "hidden", "handler", "calls"}), symbols);
    m_data->getSymbols(CDataController::estModules, symbols, 1);
    EXPECT_EQ((StrVector{folder() + "util.c"}), symbols);
    // Without a partition argument the result is that of the partition holding main, not a union
    // of both partitions.
    m_data->getSymbols(CDataController::estFunctions, symbols);
    EXPECT_EQ((StrVector{"apply", "main"}), symbols);

    // A module without a folder is listed under its name alone.
    load();
    m_data->getSymbols(CDataController::estModules, symbols);
    EXPECT_EQ((StrVector{"prog.c"}), symbols);

    symbols = {"stale"};
    try {
        // The value 3 is refused with an exception that carries it as a number. The stale entry
        // shows that the vector is emptied even on this path, so a caller can't mistake old
        // symbols for a result.
        m_data->getSymbols(static_cast<CDataController::ESymbolsType>(3), symbols);
        FAIL() << "no exception";
    } catch (const IllegalArgumentException &e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("Invalid symbol type!"));
        EXPECT_EQ("3", dataItem(e, "symbolsType"));
    }
    EXPECT_TRUE(symbols.empty());
}

// Checks how a partition argument becomes the arguments of GetGlobals. The two special values are
// not passed on as a partition number: they set a flag bit and send 0 instead. Functions are
// requested by 0x8, so the current partition gives 0x200000 | 0x8 = 0x200008 and partition 1 gives
// plain 0x8 with number 1.
TEST_F(SymbolCatalogueTest, partitionArgumentsAndTheirFlagWords)
{
    struct Case {
        int partition;
        const char *journal;
        std::vector<std::string> functions;
    } const cases[] = {
        {CDataController::PARTITION_CURRENT, "0x200008, 0, ptr", {"apply", "main"}},
        {CDataController::PARTITION_DEFAULT, "0x100008, 0, ptr", {"apply", "main"}},
        {1, "0x8, 1, ptr", {"twice"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.partition);
        // Without this the journal would still hold the calls of the previous rows and the
        // one-entry comparison would fail.
        m_sim.clearJournal();
        FunctionVector functions;
        m_data->getFunctions(c.partition, functions);
        EXPECT_EQ(c.functions, namesOf(functions));
        EXPECT_EQ((std::vector<std::string>{c.journal}), calls("DuvalinkEclipse::GetGlobals"));
    }

    // Stopped in twice, the current partition is the library's.
    CExecutionController(m_connection).runUntilFunction("twice", CExecutionController::TOUT_10s);
    FunctionVector functions;
    m_data->getFunctions(CDataController::PARTITION_CURRENT, functions);
    EXPECT_EQ((std::vector<std::string>{"twice"}), namesOf(functions));
    m_data->getFunctions(CDataController::PARTITION_DEFAULT, functions);
    EXPECT_EQ((std::vector<std::string>{"apply", "main"}), namesOf(functions));
}

TEST_F(SymbolCatalogueTest, sortFlagsOrderTheLists)
{
    // An added function comes last in an unsorted list. It therefore has to move to the front in
    // the address order below, which proves that sorting took place.
    ASSERT_TRUE(m_sim.addCatalogueSymbol(m_ide.processId, 1, "", "early", nullptr));
    // Two roots are alive at the same time here and don't disturb each other; each needs its own
    // release.
    solvane::IGlobals *byName =
        m_data2->getGlobals(Eclipse::gvfVariables | Eclipse::gvfFunctions | Eclipse::gvfSortName, 0);
    solvane::IGlobals *byAddress =
        m_data2->getGlobals(Eclipse::gvfVariables | Eclipse::gvfFunctions | Eclipse::gvfSortAddress, 0);
    std::vector<std::string> variables;
    std::vector<std::string> functions;
    for (int i = 0; i < byName->Variables()->size(); ++i) {
        variables.push_back(byName->Variables()->at(i)->Name());
    }
    for (int i = 0; i < byAddress->Functions()->size(); ++i) {
        functions.push_back(byAddress->Functions()->at(i)->Name());
    }
    // Declaration order would be origin, hidden, handler, calls, which is exactly the reverse, so
    // an ignored sort flag can't pass.
    EXPECT_EQ((std::vector<std::string>{"calls", "handler", "hidden", "origin"}), variables);
    EXPECT_EQ((std::vector<std::string>{"early", "apply", "main"}), functions);
    // Lists that were not asked for are empty.
    EXPECT_EQ(0, byName->Modules()->size());
    EXPECT_EQ(0, byName->Instructions()->size());
    m_data2->release(byName);
    m_data2->release(byAddress);
}

TEST_F(SymbolCatalogueTest, listsStayValidUntilTheRootIsReleased)
{
    solvane::IGlobals *globals = m_data2->getGlobals(Eclipse::gvfFunctions, 0);
    solvane::IFunction *apply = globals->Functions()->at(0);
    EXPECT_EQ(1, m_sim.liveEclipseRoots());
    // A new download does not take the lists from under the root.
    load();
    EXPECT_STREQ("apply", apply->Name());
    EXPECT_STREQ("doubled", apply->Variables()->at(0)->Name());
    // The root now has two references. The first release brings it to one, and apply can still be
    // read; the second destroys the root and with it the object behind apply, which must not be
    // touched afterwards.
    globals->AddRef();
    m_data2->release(globals);
    EXPECT_EQ(1, m_sim.liveEclipseRoots());
    EXPECT_STREQ("v", apply->Parameters()->at(0)->Name());
    m_data2->release(globals);
    EXPECT_EQ(0, m_sim.liveEclipseRoots());
}

TEST_F(SymbolCatalogueTest, failuresLeaveEmptyListsAndNoRoot)
{
    // Starts with two default records, so that an empty vector after the exception proves it was
    // cleared and not merely never filled.
    FunctionVector functions(2);
    m_sim.failNext("DuvalinkEclipse::GetGlobals", DUVALINK_E_NOT_AVAILABLE, "no symbols");
    EXPECT_THROW(m_data->getFunctions(0, functions), IOException);
    EXPECT_TRUE(functions.empty());

    StrVector names{"stale"};
    StrVector values{"stale"};
    try {
        // No failure is injected here: partition 7 does not exist, and the call fails by itself.
        // The data items name CDataController2, since getMacros passes through its getGlobals, and
        // they show the flag word and partition that were sent.
        m_data->getMacros(7, names, values);
        FAIL() << "no exception";
    } catch (const IException &e) {
        EXPECT_EQ(std::to_string(Eclipse::gvfMacros), dataItem(e, "flags"));
        EXPECT_EQ("7", dataItem(e, "dwPartition"));
        EXPECT_EQ("velm::CDataController2::getGlobals", dataItem(e, "function"));
    }
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(values.empty());

    // paths is refilled because names is already empty from the block above and could not show any
    // clearing.
    StrVector paths{"stale"};
    m_sim.failNext("DuvalinkEclipse::GetConfiguration", DUVALINK_E_ERROR, "");
    try {
        m_data->getPartitions(paths, names);
        FAIL() << "no exception";
    } catch (const IException &e) {
        EXPECT_EQ("0", dataItem(e, "flags"));
        EXPECT_EQ("velm::CDataController2::getConfiguration", dataItem(e, "function"));
    }
    EXPECT_TRUE(paths.empty());
}

// S_FALSE is a success code by the rules of COM, so a check with SUCCEEDED would let it through.
// Both calls have to throw nevertheless, since the caller would otherwise go on with a root it did
// not get.
TEST_F(SymbolCatalogueTest, globalsAndConfigurationTreatFalseAsFailure)
{
    m_sim.failNext("DuvalinkEclipse::GetGlobals", S_FALSE, "");
    EXPECT_THROW(m_data2->getGlobals(Eclipse::gvfVariables, 0), IException);
    m_sim.failNext("DuvalinkEclipse::GetConfiguration", S_FALSE, "");
    EXPECT_THROW(m_data2->getConfiguration(0), IException);
    // Releasing null must do nothing. The casts are needed to choose between the two overloads, as
    // a bare nullptr would fit both.
    m_data2->release(static_cast<solvane::IGlobals *>(nullptr));
    m_data2->release(static_cast<solvane::IConfiguration *>(nullptr));
}

TEST_F(SymbolCatalogueTest, eachCallLeavesTheTemporaryControllersDestructorComments)
{
    record();
    FunctionVector functions;
    m_data->getFunctions(0, functions);
    StrVector paths;
    StrVector names;
    m_data->getPartitions(paths, names);
    // The search text is a prefix of both lines, so it catches ~CDataController2 as well as
    // ~CDataController. Each of the two calls leaves one such pair; m_data itself lives on and
    // adds nothing.
    EXPECT_EQ((std::vector<std::string>{"# Dtor: ~CDataController2", "# Dtor: ~CDataController",
                                        "# Dtor: ~CDataController2", "# Dtor: ~CDataController"}),
              recorded("# Dtor: ~CDataController"));
}

TEST_F(SymbolCatalogueTest, withoutAProgramTheListsAreEmpty)
{
    // A second instance with its own connection and no download, independent of the program that
    // SetUp loaded.
    const SimControl::InstanceIds empty = m_sim.createInstance((m_folder.path() + "/other.xjrf").c_str(), "ide2");
    ConnectionMgrSPtr connection = std::make_shared<ConnectionMgr>(m_sim.folder());
    connection->connect(empty.processId);
    CDataController data(connection);
    FunctionVector functions;
    data.getFunctions(CDataController::PARTITION_DEFAULT, functions);
    EXPECT_TRUE(functions.empty());
    StrVector paths;
    StrVector names;
    data.getPartitions(paths, names);
    EXPECT_TRUE(paths.empty());
    // The default partition of an empty instance is simply empty, but asking for number 0 is an
    // error, because no partition has that number.
    EXPECT_THROW(data.getFunctions(0, functions), IException);
}

}  // namespace
}  // namespace velm
