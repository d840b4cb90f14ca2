// Evaluator configuration: its table, the old override key, and writing the
// display settings into a simulated IDE.
#include <gtest/gtest.h>

#include <sstream>

#include "controllers/cidecontroller.h"
#include "core/connectionmgr.h"
#include "core/iexception.h"
#include "testspec/cevaluatorconfig.h"
#include "testspec/ctoolsconfig.h"
#include "yaml/cyamlutil.h"
#include "testrecords.h"
#include "../support/simcontrol.h"

using namespace velm;

namespace cevaluatorconfig_test {
namespace {
typedef CEvaluatorConfig E;
// The option names tested below are appended to this prefix to read options back. The write helper
// of the fixture spells the same prefix out itself, so a change here has to be made there too.
const char FORMAT[] = "/IDE/Debug.Symbols.Format.";

// Fills a parentless configuration from YAML text. Keys absent from the text stay unset, which the
// tests rely on to tell an unset value from an explicit false. Values are not all checked here: a
// precision of "abc" parses and fails later, in its getter.
CEvaluatorConfigSPtr parsed(const std::string &yaml)
{
    auto config = std::make_shared<CEvaluatorConfig>(CTestBaseSPtr());
    CYAMLUtil::parseTestBase(yaml, config);
    return config;
}

TEST(CEvaluatorConfigTest, SectionsDefaultsAndEnumTexts)
{
    // For an enum, enumTexts holds the names in their order, joined by blanks, and defaultValue is
    // the position of the default among them: 2 in "ASCII Integer Both" is Both. The precision has
    // 0 here although its getter answers 1e-5, so its real default does not come from this table.
    struct {
        int id;
        const char *key;
        CTestObject::ETestObjType type;
        const char *enumTexts;
        int defaultValue;
    } const sections[] = {
        {E::E_EVALUATOR_SECTION_IS_OVERRIDE_CORVANE_SETTINGS, "isOverrideCorvaneSettings", CTestObject::EYAMLBool, "", 0},
        {E::E_EVALUATOR_SECTION_CHAR_DISPLAY, "charDisplay", CTestObject::EYAMLEnum, "ASCII Integer Both", 2},
        {E::E_EVALUATOR_SECTION_ANSI, "isAnsiChar", CTestObject::EYAMLBool, "", 0},
        {E::E_EVALUATOR_SECTION_HEX, "isHex", CTestObject::EYAMLBool, "", 0},
        {E::E_EVALUATOR_SECTION_BINARY_DISPLAY, "binaryDisplay", CTestObject::EYAMLEnum, "Blanks NoBlanksTrailingB", 0},
        {E::E_EVALUATOR_SECTION_DISPLAY_POINTER_MEM_AREA, "isDisplayPointerMemArea", CTestObject::EYAMLBool, "", 0},
        {E::E_EVALUATOR_SECTION_CHAR_ARRAY_AS_STRING, "isCharArrayAsString", CTestObject::EYAMLBool, "", 0},
        {E::E_EVALUATOR_SECTION_DEREFERENCE_STRING_POINTERS, "isDereferenceStringPointers", CTestObject::EYAMLBool, "", 0},
        {E::E_EVALUATOR_SECTION_ADDRESS_DISPLAY, "addressDisplay", CTestObject::EYAMLEnum, "HexNoPrefix HexPrefix", 1},
        {E::E_EVALUATOR_SECTION_ENUM_DISPLAY, "enumDisplay", CTestObject::EYAMLEnum, "Enum Integer Both", 2},
        {E::E_EVALUATOR_SECTION_DISPLAY_COLLAPSED_ARRAY_STRUCT, "isDisplayCollapsedArrayStruct", CTestObject::EYAMLBool, "", 0},
        {E::E_EVALUATOR_SECTION_VAGUE_FLOAT_PRECISION, "vagueFloatPrecision", CTestObject::EYAMLScalar, "", 0},
        {E::E_EVALUATOR_SECTION_IS_USE_DEFAULT_CV_SETTINGS, "isUseDefaultCorvaneSettings", CTestObject::EYAMLBool, "", 0},
    };
    auto config = std::make_shared<CEvaluatorConfig>(CTestBaseSPtr());
    for (const auto &s : sections) {
        SCOPED_TRACE(s.key);
        EXPECT_EQ(s.key, config->getTagName(s.id));
        EXPECT_EQ(s.type, config->getSectionType(s.id));
        EXPECT_EQ(s.defaultValue, config->getDefaultValue(s.id));
        // The other types have no names to list, so their enumTexts stay empty and are not
        // compared.
        if (s.type == CTestObject::EYAMLEnum) {
            StrVector names;
            config->getEnumValues(s.id, names);
            std::string joined;
            for (const std::string &name : names)
                joined += (joined.empty() ? "" : " ") + name;
            EXPECT_EQ(s.enumTexts, joined);
        }
    }
    // The old key is still a known section, so that existing files parse, but it has to be the
    // sole entry in the deprecated list.
    IntVector deprecated;
    config->getDeprecatedSectionIds(deprecated);
    EXPECT_EQ(IntVector{E::E_EVALUATOR_SECTION_IS_USE_DEFAULT_CV_SETTINGS}, deprecated);

    // With nothing set, the getters fall back to the defaults. The enum getters agree with the
    // numbers in the table above, for example 2 for charDisplay and ECDBoth here.
    EXPECT_FALSE(config->isOverrideCorvaneSettings());
    EXPECT_EQ(E::ECDBoth, config->getCharDisplay());
    EXPECT_EQ(E::EBDBlanks, config->getBinaryDisplay());
    EXPECT_EQ(E::EADHexPrefix, config->getAddressDisplay());
    EXPECT_EQ(E::EEDBoth, config->getEnumDisplay());
    EXPECT_DOUBLE_EQ(1e-5, config->getVagueFloatPrecision());
}

TEST(CEvaluatorConfigTest, EnumNames)
{
    EXPECT_EQ("ASCII", E::charDisplayEnum2Str(E::ECDAscii));
    EXPECT_EQ("Integer", E::charDisplayEnum2Str(E::ECDInteger));
    EXPECT_EQ("Both", E::charDisplayEnum2Str(E::ECDBoth));
    EXPECT_EQ("Blanks", E::binaryDisplayEnum2Str(E::EBDBlanks));
    EXPECT_EQ("NoBlanksTrailingB", E::binaryDisplayEnum2Str(E::EBDNoBlanksTrailingB));
    EXPECT_EQ("HexNoPrefix", E::addressDisplayEnum2Str(E::EADHexNoPrefix));
    EXPECT_EQ("HexPrefix", E::addressDisplayEnum2Str(E::EADHexPrefix));
    EXPECT_EQ("Enum", E::enumDisplayEnum2Str(E::EEDEnum));
    EXPECT_EQ("Integer", E::enumDisplayEnum2Str(E::EEDInteger));
    EXPECT_EQ("Both", E::enumDisplayEnum2Str(E::EEDBoth));
    // Both is the last enumerator with value 2, so 3 is the first value past the end. The cast is
    // needed to get such a value past the compiler.
    testrec::SFailure failure = testrec::failureOf([] { E::enumDisplayEnum2Str(static_cast<E::EEnumDisplay>(3)); });
    EXPECT_EQ("IllegalArgumentException", failure.kind);
    EXPECT_EQ("Enum value out of bounds!", failure.message);
    // The lower bound is checked as well: a negative value must be refused rather than used to
    // look up a name.
    failure = testrec::failureOf([] { E::charDisplayEnum2Str(static_cast<E::ECharDisplay>(-1)); });
    EXPECT_EQ("IllegalArgumentException", failure.kind);
}

// Sets the values through the typed setters and checks them twice, as YAML text and through the
// getters, so that a setter writing to a wrong key shows up even if its getter reads the same
// wrong key.
TEST(CEvaluatorConfigTest, SettersWriteTheirKeys)
{
    auto config = std::make_shared<CEvaluatorConfig>(CTestBaseSPtr());
    config->setOverrideCorvaneSettings(E_TRUE);
    config->setCharDisplay(E::ECDAscii);
    config->setAnsi(E_TRUE);
    // An explicit false is kept as a key of its own and appears in the text as "isHex: false",
    // unlike E_DEFAULT further down.
    config->setHex(E_FALSE);
    config->setBinaryDisplay(E::EBDNoBlanksTrailingB);
    config->setDisplayPointerMemArea(E_TRUE);
    config->setCharArrayAsString(E_TRUE);
    config->setDereferenceStringPointers(E_TRUE);
    config->setAddressDisplay(E::EADHexNoPrefix);
    config->setEnumDisplay(E::EEDInteger);
    config->setDisplayCollapsedArrayStruct(E_TRUE);
    config->setVagueFloatPrecision(0.25);
    EXPECT_EQ("isOverrideCorvaneSettings: true\ncharDisplay: ASCII\nisAnsiChar: true\nisHex: false\n"
              "binaryDisplay: NoBlanksTrailingB\nisDisplayPointerMemArea: true\nisCharArrayAsString: true\n"
              "isDereferenceStringPointers: true\naddressDisplay: HexNoPrefix\nenumDisplay: Integer\n"
              "isDisplayCollapsedArrayStruct: true\nvagueFloatPrecision: 0.25\n",
              config->toString());
    EXPECT_TRUE(config->isAnsi());
    EXPECT_FALSE(config->isHex());
    EXPECT_TRUE(config->isDisplayPointerMemArea());
    EXPECT_TRUE(config->isCharArrayAsString());
    EXPECT_TRUE(config->isDereferenceStringPointers());
    EXPECT_TRUE(config->isDisplayCollapsedArrayStruct());
    EXPECT_EQ(E::EEDInteger, config->getEnumDisplay());
    EXPECT_DOUBLE_EQ(0.25, config->getVagueFloatPrecision());
    // E_DEFAULT takes the key out again instead of writing a value, so its name must be gone from
    // the text.
    config->setAnsi(E_DEFAULT);
    EXPECT_EQ(std::string::npos, config->toString().find("isAnsiChar"));

    // Every setter, enum setters included, refuses a const record.
    config->setConst(true);
    EXPECT_THROW(config->setCharDisplay(E::ECDInteger), IllegalStateException);
    EXPECT_THROW(config->setBinaryDisplay(E::EBDBlanks), IllegalStateException);
    EXPECT_THROW(config->setAddressDisplay(E::EADHexPrefix), IllegalStateException);
    EXPECT_THROW(config->setEnumDisplay(E::EEDEnum), IllegalStateException);
    EXPECT_THROW(config->setHex(E_TRUE), IllegalStateException);
    // The refused calls must leave the record as it was: these are the values set before setConst,
    // not the ones passed to the throwing setters.
    EXPECT_EQ(E::ECDAscii, config->getCharDisplay());
    EXPECT_EQ(E::EEDInteger, config->getEnumDisplay());
}

TEST(CEvaluatorConfigTest, TheOldKeyBecomesTheOverrideFlag)
{
    // The old key has the opposite sense of the new flag. False becomes an override of true, even
    // over an explicit false as in the fourth row. True adds nothing: alone it leaves an empty
    // record, written as "{}", and beside an explicit flag it leaves that flag untouched. The last
    // row has neither key and must come through unchanged.
    struct {
        const char *yaml;
        const char *written;
        ETristate override_;
    } const cases[] = {
        {"isUseDefaultCorvaneSettings: false\n", "isOverrideCorvaneSettings: true\n", E_TRUE},
        {"isUseDefaultCorvaneSettings: true\n", "{}\n", E_DEFAULT},
        {"isOverrideCorvaneSettings: false\nisUseDefaultCorvaneSettings: true\n",
         "isOverrideCorvaneSettings: false\n", E_FALSE},
        {"isOverrideCorvaneSettings: false\nisUseDefaultCorvaneSettings: false\n",
         "isOverrideCorvaneSettings: true\n", E_TRUE},
        {"isHex: true\n", "isHex: true\n", E_DEFAULT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.yaml);
        CEvaluatorConfigSPtr config = parsed(c.yaml);
        // Compares the tristate and not isOverrideCorvaneSettings(), which answers false both for
        // an unset flag and for an explicit false and so could not tell the second row from the
        // third.
        EXPECT_EQ(c.override_, config->getBoolTagValue(E::E_EVALUATOR_SECTION_IS_OVERRIDE_CORVANE_SETTINGS));
        // The old key is gone after parsing whatever its value was, so writing the configuration
        // out again does not bring it back.
        EXPECT_FALSE(config->isSectionSet(E::E_EVALUATOR_SECTION_IS_USE_DEFAULT_CV_SETTINGS));
        EXPECT_EQ(c.written, config->toString());
    }
}

TEST(CEvaluatorConfigTest, CastAndNumbers)
{
    // An empty pointer passes through cast as an empty pointer; an object of another class, such
    // as the CToolsConfig below, throws.
    EXPECT_EQ(nullptr, CEvaluatorConfig::cast(CTestBaseSPtr()));
    auto config = std::make_shared<CEvaluatorConfig>(CTestBaseSPtr());
    EXPECT_EQ(config, CEvaluatorConfig::cast(config));
    testrec::SFailure failure = testrec::failureOf([] { CEvaluatorConfig::cast(std::make_shared<CToolsConfig>()); });
    EXPECT_EQ("IllegalArgumentException", failure.kind);
    EXPECT_EQ("Can not cast CTestBase to CEvaluatorConfig.", failure.message);
    // The argument becomes the parent of the new object; the object it is called on just serves as
    // the factory.
    CTestBaseSPtr made = config->createInstance(config);
    EXPECT_NE(nullptr, CEvaluatorConfig::cast(made));
    EXPECT_EQ(config, made->getParent());

    // The text is converted when the getter is called, so parsing succeeds and the exception comes
    // from getVagueFloatPrecision.
    config = parsed("vagueFloatPrecision: abc\n");
    failure = testrec::failureOf([&] { config->getVagueFloatPrecision(); });
    EXPECT_EQ("Conversion from string to double failed!", failure.message);
}

// ---- against the simulated IDE

class EvaluatorSettingsTest : public ::testing::Test {
protected:
    // The instance has to exist before connect, which looks it up by its process id. Creating it
    // also loads the simulator's copy, the same library the client then uses from folder(). The
    // journal is cleared last, so that the calls made while connecting do not count in a test.
    void SetUp() override
    {
        m_ide = m_sim.createInstance("/work/ws/eval.xjrf");
        m_connection = std::make_shared<ConnectionMgr>(m_sim.folder());
        m_connection->connect(m_ide.processId);
        m_ctrl = std::make_shared<CIDEController>(m_connection);
        m_sim.clearJournal();
    }

    // The option writes in the journal since the last call.
    std::vector<std::string> optionWrites()
    {
        std::istringstream journal(m_sim.journal());
        m_sim.clearJournal();
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(journal, line)) {
            // 21 is the length of "DuvalinkIDE3::Option(", and the parenthesis keeps out
            // operations whose names merely begin with Option. The filter looks at the operation
            // and not at whether the call writes, so the tests take these lines before they read
            // options back.
            if (line.compare(0, 21, "DuvalinkIDE3::Option(") == 0)
                lines.push_back(line);
        }
        return lines;
    }

    // Builds the journal line expected for one write. The record must start with a four-character
    // code and one blank, since it is cut at fixed places: flag("Hex", true) passes 0xF1 in="1",
    // int=0, float=0 and gives DuvalinkIDE3::Option(0xF1, "", "/IDE/Debug.Symbols.Format.Hex",
    // {in="1", int=0, float=0, outSize=512}).
    static std::string write(const char *name, const std::string &record)
    {
        return std::string("DuvalinkIDE3::Option(") + record.substr(0, 4) + ", \"\", \"/IDE/Debug.Symbols.Format." +
               name + "\", {" + record.substr(5) + ", outSize=512})";
    }
    // A text option travels in the string field with both numbers 0. The value goes between the
    // quotes without escaping, so it must not need any.
    static std::string text(const char *name, const std::string &value)
    {
        return write(name, "0xF1 in=\"" + value + "\", int=0, float=0");
    }
    // Booleans are sent as the texts "1" and "0", not in the int field.
    static std::string flag(const char *name, bool value) { return text(name, value ? "1" : "0"); }
    // A number travels in the float field with no string at all. The value is given as the journal
    // prints it, so 1e-5 has to be written "1e-05".
    static std::string real(const char *name, const std::string &value)
    {
        return write(name, "0xF3 in=NULL, int=0, float=" + value);
    }

    // Reads an option back from the IDE through the controller, as text whatever its kind: a
    // boolean gives "1" or "0", a precision "0.125".
    std::string option(const char *name) { return m_ctrl->getOptionStr(std::string(FORMAT) + name); }

    // Declared first and therefore destroyed last: the controller and the connection below go
    // while the simulator's copy and its folder still exist.
    velm::test::SimControl m_sim;
    // These three are unset for the length of a test and restored afterwards, so that settings of
    // the surrounding shell do not influence which IDE or library is used. As members they take
    // effect before SetUp connects.
    velm::test::ScopedEnv m_noPid{"DUVALINK_SHAREDMEM_PID"};
    velm::test::ScopedEnv m_noPort{"DUVALINK_TCP_PORT"};
    velm::test::ScopedEnv m_noPath{"DUVALINK_PATH"};
    velm::test::SimControl::InstanceIds m_ide{};
    ConnectionMgrSPtr m_connection;
    CIDEControllerSPtr m_ctrl;
};

// Unset enums are sent as empty texts and not as the names of their defaults, unset booleans as
// "0", and the precision as its default value.
TEST_F(EvaluatorSettingsTest, AnUnsetConfigurationWritesEmptyTextsFalseAndTheDefaultPrecision)
{
    CEvaluatorConfigSPtr config = parsed("isOverrideCorvaneSettings: true\n");
    config->applySettingsToCorvane(m_ctrl);
    // The whole vector is compared, so the order and the number of the writes matter too. The
    // override flag that was set has no line here: it is not an IDE option.
    const std::vector<std::string> expected = {
        text("CharDisplay", ""),
        flag("ANSI", false),
        flag("Hex", false),
        text("BinaryDisplay", ""),
        flag("DisplayPointerMemArea", false),
        flag("CharArraysAsString", false),
        flag("DereferenceStringPointers", false),
        text("AddressDisplay", ""),
        text("EnumDisplay", ""),
        flag("DisplayCollapsedArrayStruct", false),
        real("VagueFloatPrecision", "1e-05"),
    };
    EXPECT_EQ(expected, optionWrites());
    // The IDE took the empty texts over its own values.
    EXPECT_EQ("", option("CharDisplay"));
    EXPECT_EQ("", option("AddressDisplay"));
    EXPECT_EQ("0", option("CharArraysAsString"));
    EXPECT_DOUBLE_EQ(1e-5, m_ctrl->getOptionFloat(std::string(FORMAT) + "VagueFloatPrecision"));
    // The getters still answer the defaults after empty texts were sent, so what the IDE holds and
    // what the configuration reports differ for an unset enum.
    EXPECT_EQ(E::ECDBoth, config->getCharDisplay());
    EXPECT_EQ(E::EADHexPrefix, config->getAddressDisplay());
}

TEST_F(EvaluatorSettingsTest, EverySettingReachesItsOptionInOrder)
{
    // All keys but the override flag are given, with one boolean false among the true ones, so
    // that a value sent for the wrong option is more likely to show. The precision 0.125 is exact
    // in binary and prints without rounding.
    CEvaluatorConfigSPtr config = parsed("charDisplay: ASCII\nisAnsiChar: true\nisHex: true\n"
                                         "binaryDisplay: NoBlanksTrailingB\nisDisplayPointerMemArea: true\n"
                                         "isCharArrayAsString: false\nisDereferenceStringPointers: true\n"
                                         "addressDisplay: HexNoPrefix\nenumDisplay: Enum\n"
                                         "isDisplayCollapsedArrayStruct: true\nvagueFloatPrecision: 0.125\n");
    // The override flag is the caller's business: unset, the settings are
    // written all the same.
    config->applySettingsToCorvane(m_ctrl);
    const std::vector<std::string> expected = {
        text("CharDisplay", "ASCII"),
        flag("ANSI", true),
        flag("Hex", true),
        text("BinaryDisplay", "NoBlanksTrailingB"),
        flag("DisplayPointerMemArea", true),
        flag("CharArraysAsString", false),
        flag("DereferenceStringPointers", true),
        text("AddressDisplay", "HexNoPrefix"),
        text("EnumDisplay", "Enum"),
        flag("DisplayCollapsedArrayStruct", true),
        real("VagueFloatPrecision", "0.125"),
    };
    EXPECT_EQ(expected, optionWrites());
    // The journal shows what was sent; this table checks what the IDE then holds, with the
    // precision read as text like the rest.
    const struct {
        const char *name;
        const char *value;
    } readBack[] = {
        {"CharDisplay", "ASCII"},      {"ANSI", "1"},          {"Hex", "1"},
        {"BinaryDisplay", "NoBlanksTrailingB"}, {"DisplayPointerMemArea", "1"},
        {"CharArraysAsString", "0"},   {"DereferenceStringPointers", "1"},
        {"AddressDisplay", "HexNoPrefix"}, {"EnumDisplay", "Enum"},
        {"DisplayCollapsedArrayStruct", "1"}, {"VagueFloatPrecision", "0.125"},
    };
    for (const auto &r : readBack) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.value, option(r.name));
    }
}

// Refuses each of the eleven writes in turn, one per round, and checks that the earlier ones went
// through and the later ones were not tried.
TEST_F(EvaluatorSettingsTest, AFailingWriteStopsTheRest)
{
    CEvaluatorConfigSPtr config = parsed("charDisplay: Integer\nisAnsiChar: true\nisHex: true\n"
                                         "addressDisplay: HexNoPrefix\nvagueFloatPrecision: 0.5\n");
    const std::vector<std::string> all = {
        text("CharDisplay", "Integer"),
        flag("ANSI", true),
        flag("Hex", true),
        text("BinaryDisplay", ""),
        flag("DisplayPointerMemArea", false),
        flag("CharArraysAsString", false),
        flag("DereferenceStringPointers", false),
        text("AddressDisplay", "HexNoPrefix"),
        text("EnumDisplay", ""),
        flag("DisplayCollapsedArrayStruct", false),
        real("VagueFloatPrecision", "0.5"),
    };
    for (size_t failing = 0; failing < all.size(); ++failing) {
        SCOPED_TRACE(all[failing]);
        // A round needs an IDE with its starting values, or those written in the round before
        // would satisfy the checks below. The new instance has its own process id, so the
        // connection is moved to it; the controller shares that connection and needs no
        // rebuilding.
        m_sim.reset();
        m_ide = m_sim.createInstance("/work/ws/eval.xjrf");
        m_connection->disconnect();
        m_connection->connect(m_ide.processId);
        m_sim.clearJournal();
        // The plan names the call by the start of its journal line.
        const std::string &line = all[failing];
        // Cutting at ", {" leaves the operation, the code and the quoted option name. In round 2
        // that ends with Format.Hex and its closing quote, which fits just one of the expected
        // writes, so the others are not hit.
        m_sim.failNext(line.substr(0, line.find(", {")), E_FAIL, "refused");
        testrec::SFailure failure = testrec::failureOf([&] { config->applySettingsToCorvane(m_ctrl); });
        // This is the kind failureOf reports when the call returns normally. The exception's class
        // is left open, but the IDE's message must reach the caller.
        EXPECT_NE("nothing thrown", failure.kind);
        EXPECT_NE(std::string::npos, failure.message.find("refused")) << failure.message;
        // The refused call is in the journal as well, hence the + 1: round 0 expects one line and
        // round 10 all eleven.
        EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + failing + 1), optionWrites());
        // The refused write and those after it left the IDE's values.
        EXPECT_EQ(failing >= 1 ? "Integer" : "ASCII", option("CharDisplay"));
        EXPECT_EQ(failing >= 2 ? "1" : "0", option("ANSI"));
        EXPECT_DOUBLE_EQ(1e-5, m_ctrl->getOptionFloat(std::string(FORMAT) + "VagueFloatPrecision"));
    }
}

TEST_F(EvaluatorSettingsTest, AnEmptyControllerIsRefused)
{
    CEvaluatorConfigSPtr config = parsed("isHex: true\n");
    testrec::SFailure failure = testrec::failureOf([&] { config->applySettingsToCorvane(CIDEControllerSPtr()); });
    EXPECT_EQ("IllegalArgumentException", failure.kind);
    // The refusal has to come before anything is sent, even though a connected IDE exists.
    EXPECT_TRUE(optionWrites().empty());
}

} // namespace
} // namespace cevaluatorconfig_test
