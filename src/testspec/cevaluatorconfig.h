// How the IDE displays expression values in tests, and whether these
// settings replace the IDE's own; it can write itself into the IDE.
#pragma once

#include "controllers/cidecontroller.h"
#include "testspec/ctestbase.h"

namespace velm {

class CEvaluatorConfig;
typedef std::shared_ptr<CEvaluatorConfig> CEvaluatorConfigSPtr;

// Adds no fields of its own: every setting is a section of the base record, found by its id, and
// the accessors only convert between section values and C++ types. Copies of a setting are
// therefore never out of step with what the record holds.
class CEvaluatorConfig : public CTestBase {
public:
    // These ids index the tables built in classTables(), so a new one also needs a row there, and
    // an enum section its names as well.
    enum ETestEvaluatorConfigSectionIds : int {
        E_EVALUATOR_SECTION_IS_OVERRIDE_CORVANE_SETTINGS,
        E_EVALUATOR_SECTION_CHAR_DISPLAY,
        E_EVALUATOR_SECTION_ANSI,
        E_EVALUATOR_SECTION_HEX,
        E_EVALUATOR_SECTION_BINARY_DISPLAY,
        E_EVALUATOR_SECTION_DISPLAY_POINTER_MEM_AREA,
        E_EVALUATOR_SECTION_CHAR_ARRAY_AS_STRING,
        E_EVALUATOR_SECTION_DEREFERENCE_STRING_POINTERS,
        E_EVALUATOR_SECTION_ADDRESS_DISPLAY,
        E_EVALUATOR_SECTION_ENUM_DISPLAY,
        E_EVALUATOR_SECTION_DISPLAY_COLLAPSED_ARRAY_STRUCT,
        E_EVALUATOR_SECTION_VAGUE_FLOAT_PRECISION,
        E_EVALUATOR_SECTION_IS_USE_DEFAULT_CV_SETTINGS
    };
    // Here and in the three enums below, values count up from 0 without gaps because they serve as
    // indexes into the name arrays. Reordering them without the arrays would change what a stored
    // name means.
    enum ECharDisplay : int { ECDAscii, ECDInteger, ECDBoth };
    enum EBinaryDisplay : int { EBDBlanks, EBDNoBlanksTrailingB };
    enum EAddressDisplay : int { EADHexNoPrefix, EADHexPrefix };
    enum EEnumDisplay : int { EEDEnum, EEDInteger, EEDBoth };

    explicit CEvaluatorConfig(const CTestBaseSPtr &parent);
    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    // Until this has run, a setting given under the deprecated key does not show in
    // isOverrideCorvaneSettings().
    void parsingEnd() override;
    // Use this to get the typed record from a base pointer; it throws IllegalArgumentException if
    // the record is of another class.
    static CEvaluatorConfigSPtr cast(const CTestBaseSPtr &testBase);

    bool isOverrideCorvaneSettings() { return isTrue(E_EVALUATOR_SECTION_IS_OVERRIDE_CORVANE_SETTINGS); }
    // Takes a tristate although the getter returns a bool: whatever is not E_TRUE reads back as
    // false.
    void setOverrideCorvaneSettings(ETristate value)
    {
        setBoolTagValue(E_EVALUATOR_SECTION_IS_OVERRIDE_CORVANE_SETTINGS, value);
    }
    ECharDisplay getCharDisplay()
    {
        // The cast checks nothing itself; it relies on the base class returning an index that fits
        // the names registered for this section.
        return static_cast<ECharDisplay>(getEnumTagValue(E_EVALUATOR_SECTION_CHAR_DISPLAY));
    }
    void setCharDisplay(ECharDisplay value) { setEnum(E_EVALUATOR_SECTION_CHAR_DISPLAY, value); }
    bool isAnsi() { return isTrue(E_EVALUATOR_SECTION_ANSI); }
    void setAnsi(ETristate value) { setBoolTagValue(E_EVALUATOR_SECTION_ANSI, value); }
    bool isHex() { return isTrue(E_EVALUATOR_SECTION_HEX); }
    void setHex(ETristate value) { setBoolTagValue(E_EVALUATOR_SECTION_HEX, value); }
    EBinaryDisplay getBinaryDisplay()
    {
        return static_cast<EBinaryDisplay>(getEnumTagValue(E_EVALUATOR_SECTION_BINARY_DISPLAY));
    }
    void setBinaryDisplay(EBinaryDisplay value) { setEnum(E_EVALUATOR_SECTION_BINARY_DISPLAY, value); }
    bool isDisplayPointerMemArea() { return isTrue(E_EVALUATOR_SECTION_DISPLAY_POINTER_MEM_AREA); }
    void setDisplayPointerMemArea(ETristate value)
    {
        setBoolTagValue(E_EVALUATOR_SECTION_DISPLAY_POINTER_MEM_AREA, value);
    }
    bool isCharArrayAsString() { return isTrue(E_EVALUATOR_SECTION_CHAR_ARRAY_AS_STRING); }
    void setCharArrayAsString(ETristate value)
    {
        setBoolTagValue(E_EVALUATOR_SECTION_CHAR_ARRAY_AS_STRING, value);
    }
    bool isDereferenceStringPointers() { return isTrue(E_EVALUATOR_SECTION_DEREFERENCE_STRING_POINTERS); }
    void setDereferenceStringPointers(ETristate value)
    {
        setBoolTagValue(E_EVALUATOR_SECTION_DEREFERENCE_STRING_POINTERS, value);
    }
    EAddressDisplay getAddressDisplay()
    {
        return static_cast<EAddressDisplay>(getEnumTagValue(E_EVALUATOR_SECTION_ADDRESS_DISPLAY));
    }
    void setAddressDisplay(EAddressDisplay value) { setEnum(E_EVALUATOR_SECTION_ADDRESS_DISPLAY, value); }
    EEnumDisplay getEnumDisplay()
    {
        return static_cast<EEnumDisplay>(getEnumTagValue(E_EVALUATOR_SECTION_ENUM_DISPLAY));
    }
    void setEnumDisplay(EEnumDisplay value) { setEnum(E_EVALUATOR_SECTION_ENUM_DISPLAY, value); }
    bool isDisplayCollapsedArrayStruct() { return isTrue(E_EVALUATOR_SECTION_DISPLAY_COLLAPSED_ARRAY_STRUCT); }
    void setDisplayCollapsedArrayStruct(ETristate value)
    {
        setBoolTagValue(E_EVALUATOR_SECTION_DISPLAY_COLLAPSED_ARRAY_STRUCT, value);
    }
    // Gives 1e-5 when no precision is set, so callers can't tell that from an explicit 1e-5.
    double getVagueFloatPrecision();
    void setVagueFloatPrecision(double precision);

    // Static, since these four name a given value and not the record's own setting. A value
    // outside the enum throws IllegalArgumentException.
    static std::string charDisplayEnum2Str(ECharDisplay value);
    static std::string binaryDisplayEnum2Str(EBinaryDisplay value);
    static std::string addressDisplayEnum2Str(EAddressDisplay value);
    static std::string enumDisplayEnum2Str(EEnumDisplay value);

    // Writes the eleven display options; a failing write stops the rest.
    void applySettingsToCorvane(const CIDEControllerSPtr &ide);

private:
    // Folds the tristate into a bool for all the boolean getters.
    bool isTrue(int section) { return getBoolTagValue(section) == E_TRUE; }
    // Shared by the four enum setters. Both arguments are plain ints, so the compiler won't notice
    // an index paired with the wrong section.
    void setEnum(int section, int index);
    // A function rather than a static data member, so the tables are ready whenever a constructor
    // asks for them.
    static const SClassTables &classTables();
};

} // namespace velm
