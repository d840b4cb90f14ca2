/*
 * Keeps the display settings for expression values as sections of a YAML record and copies them
 * into the IDE on request. One set of tables, shared by all instances, gives each section its key
 * and type, and the enum sections their names and default as well. When parsing ends, a deprecated
 * key is folded into the override flag and removed. The setters then change sections through the
 * base class, and applySettingsToCorvane() reads them back and writes one IDE option after
 * another.
 */
#include "testspec/cevaluatorconfig.h"

#include "core/cutil.h"
#include "core/iexception.h"

namespace velm {

namespace {

// Indexed by ECharDisplay, so the order must match the enum: ECDBoth is 2 and gives "Both". The
// closing nullptr marks the end and is not a name.
const char *const CHAR_DISPLAY_NAMES[] = {"ASCII", "Integer", "Both", nullptr};
const char *const BINARY_DISPLAY_NAMES[] = {"Blanks", "NoBlanksTrailingB", nullptr};
const char *const ADDRESS_DISPLAY_NAMES[] = {"HexNoPrefix", "HexPrefix", nullptr};
const char *const ENUM_DISPLAY_NAMES[] = {"Enum", "Integer", "Both", nullptr};

// Stands in for the precision while its section has no text.
const double DEFAULT_VAGUE_FLOAT_PRECISION = 1e-5;

// Every option written lies below this path.
const char OPTION_PREFIX[] = "/IDE/Debug.Symbols.Format.";

// The count leaves out the closing nullptr. With three names, 2 is the last valid value and 3
// throws; without the check, 3 would build a std::string from a null pointer, which is undefined.
std::string enumName(const char *const *names, int count, int value, const char *enumeration)
{
    if (value < 0 || value >= count)
        throw VELM_EXC(IllegalArgumentException, "Enum value out of bounds!")
            .addData("enum", enumeration)
            .addData("enumValue", value);
    return names[value];
}

} // namespace

const CTestBase::SClassTables &CEvaluatorConfig::classTables()
{
    // A local static, so the lambda runs once, on the first call, and every later record gets the
    // same tables.
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        struct {
            int id;
            const char *key;
            ETestObjType type;
        } const sections[] = {
            {E_EVALUATOR_SECTION_IS_OVERRIDE_CORVANE_SETTINGS, "isOverrideCorvaneSettings", EYAMLBool},
            {E_EVALUATOR_SECTION_CHAR_DISPLAY, "charDisplay", EYAMLEnum},
            {E_EVALUATOR_SECTION_ANSI, "isAnsiChar", EYAMLBool},
            {E_EVALUATOR_SECTION_HEX, "isHex", EYAMLBool},
            {E_EVALUATOR_SECTION_BINARY_DISPLAY, "binaryDisplay", EYAMLEnum},
            {E_EVALUATOR_SECTION_DISPLAY_POINTER_MEM_AREA, "isDisplayPointerMemArea", EYAMLBool},
            {E_EVALUATOR_SECTION_CHAR_ARRAY_AS_STRING, "isCharArrayAsString", EYAMLBool},
            {E_EVALUATOR_SECTION_DEREFERENCE_STRING_POINTERS, "isDereferenceStringPointers", EYAMLBool},
            {E_EVALUATOR_SECTION_ADDRESS_DISPLAY, "addressDisplay", EYAMLEnum},
            {E_EVALUATOR_SECTION_ENUM_DISPLAY, "enumDisplay", EYAMLEnum},
            {E_EVALUATOR_SECTION_DISPLAY_COLLAPSED_ARRAY_STRUCT, "isDisplayCollapsedArrayStruct", EYAMLBool},
            {E_EVALUATOR_SECTION_VAGUE_FLOAT_PRECISION, "vagueFloatPrecision", EYAMLScalar},
            {E_EVALUATOR_SECTION_IS_USE_DEFAULT_CV_SETTINGS, "isUseDefaultCorvaneSettings", EYAMLBool},
        };
        // The section id is the index into both tables, so the rows may stand in any order, but
        // each id needs its row to get a key and a type.
        for (const auto &s : sections) {
            tables.keys[s.id] = CYAMLScalar(s.key);
            tables.types[s.id] = s.type;
        }
        // Defaults are set for the enum sections only; the default precision comes from
        // getVagueFloatPrecision() instead.
        tables.defaults[E_EVALUATOR_SECTION_CHAR_DISPLAY] = ECDBoth;
        tables.defaults[E_EVALUATOR_SECTION_BINARY_DISPLAY] = EBDBlanks;
        tables.defaults[E_EVALUATOR_SECTION_ADDRESS_DISPLAY] = EADHexPrefix;
        tables.defaults[E_EVALUATOR_SECTION_ENUM_DISPLAY] = EEDBoth;
        tables.enums[E_EVALUATOR_SECTION_CHAR_DISPLAY] = CHAR_DISPLAY_NAMES;
        tables.enums[E_EVALUATOR_SECTION_BINARY_DISPLAY] = BINARY_DISPLAY_NAMES;
        tables.enums[E_EVALUATOR_SECTION_ADDRESS_DISPLAY] = ADDRESS_DISPLAY_NAMES;
        tables.enums[E_EVALUATOR_SECTION_ENUM_DISPLAY] = ENUM_DISPLAY_NAMES;
        // The old key still has its row above, so that parsingEnd() can look it up and translate
        // it.
        tables.deprecatedIds.insert(E_EVALUATOR_SECTION_IS_USE_DEFAULT_CV_SETTINGS);
    });
    return tables;
}

CEvaluatorConfig::CEvaluatorConfig(const CTestBaseSPtr &parent)
    : CTestBase(parent, classTables())
{
}

CTestBaseSPtr CEvaluatorConfig::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CEvaluatorConfig>(parent);
}

// An empty pointer comes back empty; only a record of another class throws.
CEvaluatorConfigSPtr CEvaluatorConfig::cast(const CTestBaseSPtr &testBase)
{
    if (!testBase)
        return CEvaluatorConfigSPtr();
    CEvaluatorConfigSPtr record = recordCast<CEvaluatorConfig>(testBase);
    if (!record)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBase to CEvaluatorConfig.");
    return record;
}

// An old "isUseDefaultCorvaneSettings: false" ends up as isOverrideCorvaneSettings set to true,
// even if the new key said otherwise. An old "true" leaves the new key as it was.
void CEvaluatorConfig::parsingEnd()
{
    // Declining the IDE's defaults, in the old key, is overriding them.
    if (!isSectionSet(E_EVALUATOR_SECTION_IS_USE_DEFAULT_CV_SETTINGS))
        return;
    if (getBoolTagValue(E_EVALUATOR_SECTION_IS_USE_DEFAULT_CV_SETTINGS) == E_FALSE)
        setOverrideCorvaneSettings(E_TRUE);
    // Removed whichever value it had, but only after it has been read above, so the setting lives
    // on under the new key alone.
    removeValue(E_EVALUATOR_SECTION_IS_USE_DEFAULT_CV_SETTINGS);
}

// checkConst() comes first, so if it throws, the section keeps its old value.
void CEvaluatorConfig::setEnum(int section, int index)
{
    checkConst();
    setEnumTagValue(section, index);
}

double CEvaluatorConfig::getVagueFloatPrecision()
{
    // Reads the raw text to tell an unset precision from a number: empty gives 1e-5, anything else
    // is converted.
    std::string text = getTagValue(E_EVALUATOR_SECTION_VAGUE_FLOAT_PRECISION);
    return text.empty() ? DEFAULT_VAGUE_FLOAT_PRECISION : CUtil::a2d(text);
}

void CEvaluatorConfig::setVagueFloatPrecision(double precision)
{
    setTagValue(E_EVALUATOR_SECTION_VAGUE_FLOAT_PRECISION, CUtil::d2a(precision));
}

std::string CEvaluatorConfig::charDisplayEnum2Str(ECharDisplay value)
{
    // The 3 must follow the number of names in the array; a name added there without raising it
    // would be refused as out of bounds.
    return enumName(CHAR_DISPLAY_NAMES, 3, value, "ECharDisplay");
}

std::string CEvaluatorConfig::binaryDisplayEnum2Str(EBinaryDisplay value)
{
    return enumName(BINARY_DISPLAY_NAMES, 2, value, "EBinaryDisplay");
}

std::string CEvaluatorConfig::addressDisplayEnum2Str(EAddressDisplay value)
{
    return enumName(ADDRESS_DISPLAY_NAMES, 2, value, "EAddressDisplay");
}

std::string CEvaluatorConfig::enumDisplayEnum2Str(EEnumDisplay value)
{
    return enumName(ENUM_DISPLAY_NAMES, 3, value, "EEnumDisplay");
}

// Does not look at isOverrideCorvaneSettings(), so whether the settings should be applied is for
// the caller to decide. An empty pointer throws before any option is written.
void CEvaluatorConfig::applySettingsToCorvane(const CIDEControllerSPtr &ide)
{
    if (!ide)
        VELM_THROW(IllegalArgumentException, "An IDE controller is required, but the pointer is empty!");
    const std::string prefix = OPTION_PREFIX;
    // The stored text of an enum: an unset one writes the empty text.
    auto enumText = [this](int section) { return getTagValue(section); };
    ide->setOption(prefix + "CharDisplay", enumText(E_EVALUATOR_SECTION_CHAR_DISPLAY));
    ide->setOption(prefix + "ANSI", isAnsi());
    ide->setOption(prefix + "Hex", isHex());
    ide->setOption(prefix + "BinaryDisplay", enumText(E_EVALUATOR_SECTION_BINARY_DISPLAY));
    ide->setOption(prefix + "DisplayPointerMemArea", isDisplayPointerMemArea());
    // The option names are separate from the YAML keys: this one says "CharArrays", the key
    // "isCharArrayAsString".
    ide->setOption(prefix + "CharArraysAsString", isCharArrayAsString());
    ide->setOption(prefix + "DereferenceStringPointers", isDereferenceStringPointers());
    ide->setOption(prefix + "AddressDisplay", enumText(E_EVALUATOR_SECTION_ADDRESS_DISPLAY));
    ide->setOption(prefix + "EnumDisplay", enumText(E_EVALUATOR_SECTION_ENUM_DISPLAY));
    ide->setOption(prefix + "DisplayCollapsedArrayStruct", isDisplayCollapsedArrayStruct());
    // Unlike the enums, an unset precision is not written as empty text: it goes out as 1e-5.
    ide->setOption(prefix + "VagueFloatPrecision", getVagueFloatPrecision());
}

} // namespace velm
