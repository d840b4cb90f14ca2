/*
 * Defines the trace export's option group and reads it back into a settings structure.
 * traceExportOptions() builds the group with its default values, and traceExportSettings() looks
 * the same names up in a document's options, so a name changed in one must be changed in the
 * other. The binary items share one table between both directions. Apart from parsing the two
 * times, values are taken over as they are; whether a format or scope name is a known one is not
 * decided here.
 */
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "analyzers/documents.h"
#include "analyzers/trace.h"
#include "options.h"

namespace duvasim {

namespace {

const char GROUP_NAME[] = "TraceExport";

// Walks down the groups along a dotted path. For "CSV.Separator" it takes child "CSV", then
// continues at position 4 with "Separator"; with no further dot, start moves past the end and the
// loop stops. A missing node, or a path that ends at something other than a value, gives an empty
// string, so callers cannot tell it from an empty option.
std::string valueAt(const OptionNode &group, const std::string &path)
{
    const OptionNode *node = &group;
    size_t start = 0;
    while (node != nullptr && start <= path.size()) {
        const size_t dot = path.find('.', start);
        node = node->child(path.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        start = dot == std::string::npos ? path.size() + 1 : dot + 1;
    }
    return node != nullptr && node->m_kind == OptionNode::VALUE ? node->m_strValue : std::string();
}

// Anything but the exact text "1" counts as off, a missing option included.
bool flagAt(const OptionNode &group, const std::string &path)
{
    return valueAt(group, path) == "1";
}

// An integer option's value (kept in signed decimal).
long long integerAt(const OptionNode &group, const std::string &path)
{
    return std::strtoll(valueAt(group, path).c_str(), nullptr, 10);
}

// A signed 64-bit time: decimal, or hexadecimal after "0x" (a leading zero
// does not make it octal); false when the text is no such number.
bool parseTime(const std::string &text, int64_t &time)
{
    // Position of the first digit: 1 after a sign, otherwise 0. The prefix test below moves it on
    // by two.
    size_t digits = text.empty() || (text[0] != '-' && text[0] != '+') ? 0 : 1;
    int base = 10;
    if (text.compare(digits, 2, "0x") == 0 || text.compare(digits, 2, "0X") == 0) {
        base = 16;
        digits += 2;
    }
    // strtoll would skip blanks and take a second sign.
    if (digits >= text.size() ||
        !(base == 16 ? std::isxdigit(static_cast<unsigned char>(text[digits]))
                     : std::isdigit(static_cast<unsigned char>(text[digits])))) {
        return false;
    }
    // The sign is put back before the conversion instead of negating the result, so that the
    // smallest 64-bit value still fits. "-0x10" becomes "-10" in base 16, which is -16, while
    // "010" stays decimal 10.
    const std::string sign = text[0] == '-' ? "-" : "";
    const std::string number = sign + text.substr(digits);
    char *end = nullptr;
    errno = 0;
    const long long value = std::strtoll(number.c_str(), &end, base);
    // Rejects trailing characters, as in "12ms", and values outside the 64-bit range, for which
    // strtoll sets errno. That is why errno is cleared first. The caller's time is written on
    // success only.
    if (*end != '\0' || errno != 0) {
        return false;
    }
    time = value;
    return true;
}

// The "Bin." options of the items and the presence bits the reader takes
// them as.
struct BinItem {
    const char *m_pszOption;
    uint16_t m_wBit;
};
// The order here is the order of the options in the "Bin" group. It does not decide the order of
// the items in an exported record.
const BinItem BIN_ITEMS[] = {
    {"SampleFlags", TRACE_ITEM_PRESENCE_FLAGS},
    {"Data", TRACE_ITEM_DATA},
    {"Address", TRACE_ITEM_ADDRESS},
    {"AddressMemArea", TRACE_ITEM_MEM_AREA},
    {"Time", TRACE_ITEM_TIME_STAMP},
    {"SourceID", TRACE_ITEM_TRACE_SOURCE_ID},
    {"BusStatus", TRACE_ITEM_BUS_STATUS},
    {"SampleIndex", TRACE_ITEM_SAMPLE_INDEX},
    {"OnChipData", TRACE_ITEM_OCD},
    {"Aux", TRACE_ITEM_AUX},
};

}  // namespace

// Defaults come from a default-constructed TraceExportSettings, so a new option group and a
// document without the group lead to the same behaviour. BOOL options are stored as "1" or "0",
// the form flagAt() expects.
OptionNode traceExportOptions()
{
    auto text = [](const char *name, const char *defaultValue) {
        return optionValue(name, OptionType::TEXT, defaultValue, "");
    };
    auto flag = [](const char *name, bool defaultValue) {
        return optionValue(name, OptionType::BOOL, defaultValue ? "1" : "0", "");
    };
    // Times beyond 32 bits come as decimal text.
    auto time = [](const char *name) { return optionValue(name, OptionType::TEXT, "0", "Cycles"); };
    const TraceExportSettings defaults;
    std::vector<OptionNode> binary = {flag("Header", defaults.m_isBinHeader),
                                      text("HeaderVersion", defaults.m_strBinHeaderVersion.c_str())};
    // An item's default is on when its bit is set in the default presence flags.
    for (const BinItem &item : BIN_ITEMS) {
        binary.push_back(flag(item.m_pszOption, (defaults.m_wBinPresenceFlags & item.m_wBit) != 0));
    }
    return optionGroup(
        GROUP_NAME,
        {text("FileName", ""), flag("RunViewer", defaults.m_isRunViewer),
         text("TimeScope", defaults.m_strTimeScope.c_str()), time("TimeFrom"), time("TimeTo"),
         optionValue("SelectedSignals", OptionType::INTEGER, "0", "AUX signals; there are none"),
         text("Type", defaults.m_strFormat.c_str()),
         optionGroup("Text", {optionValue("ContentLen", OptionType::INTEGER,
                                          std::to_string(defaults.m_nTextContentLen), "Width of the content column")}),
         optionGroup("CSV", {text("Separator", defaults.m_strCsvSeparator.c_str()),
                             flag("ColumnHeaders", defaults.m_isCsvColumnHeaders),
                             flag("FunctionTree", defaults.m_isCsvFunctionTree)}),
         optionGroup("XML", {flag("Index", defaults.m_isXmlIndex), flag("Time", defaults.m_isXmlTime),
                             flag("SourceID", defaults.m_isXmlSourceId), flag("Address", defaults.m_isXmlAddress),
                             flag("MemArea", defaults.m_isXmlMemArea), flag("Data", defaults.m_isXmlData),
                             flag("Dasm", defaults.m_isXmlDasm), flag("DasmData", defaults.m_isXmlDasmData),
                             flag("DasmAddress", defaults.m_isXmlDasmAddress),
                             flag("Function", defaults.m_isXmlFunction), flag("Label", defaults.m_isXmlLabel),
                             flag("SourceLine", defaults.m_isXmlSourceLine), flag("Activity", defaults.m_isXmlActivity),
                             flag("BusStatus", defaults.m_isXmlBusStatus), flag("AUX", defaults.m_isXmlAux),
                             flag("OCT", defaults.m_isXmlOct), flag("Indent", defaults.m_isXmlIndent)}),
         optionGroup("Bin", binary)});
}

TraceExportSettings traceExportSettings(const Document &document)
{
    TraceExportSettings settings;
    const OptionNode *found = document.m_options.child(GROUP_NAME);
    // Without the group all defaults stay. Once the group exists, a missing option does not fall
    // back to its default: a flag reads as off and a text as empty.
    if (found == nullptr) {
        return settings;
    }
    const OptionNode &group = *found;
    settings.m_strFormat = valueAt(group, "Type");
    settings.m_strFileName = valueAt(group, "FileName");
    settings.m_isRunViewer = flagAt(group, "RunViewer");
    settings.m_strTimeScope = valueAt(group, "TimeScope");
    // Pairs each option name with the member it fills, so one loop serves both times. xmlItems
    // below works the same way for the XML flags.
    const std::pair<const char *, int64_t TraceExportSettings::*> times[] = {
        {"TimeFrom", &TraceExportSettings::m_llTimeFrom}, {"TimeTo", &TraceExportSettings::m_llTimeTo}};
    for (const auto &time : times) {
        const std::string text = valueAt(group, time.first);
        if (!parseTime(text, settings.*time.second)) {
            // The text is kept rather than reported here, because a bad time matters only if the
            // export uses the time window. A later bad time replaces an earlier one.
            settings.m_strBadTime = text;
        }
    }
    settings.m_dwSelectedSignals = static_cast<uint32_t>(integerAt(group, "SelectedSignals"));
    // A DWORD written from a negative int arrives as a large number.
    settings.m_nTextContentLen = static_cast<int32_t>(static_cast<uint32_t>(integerAt(group, "Text.ContentLen")));
    settings.m_strCsvSeparator = valueAt(group, "CSV.Separator");
    settings.m_isCsvColumnHeaders = flagAt(group, "CSV.ColumnHeaders");
    settings.m_isCsvFunctionTree = flagAt(group, "CSV.FunctionTree");
    const std::pair<const char *, bool TraceExportSettings::*> xmlItems[] = {
        {"Index", &TraceExportSettings::m_isXmlIndex},
        {"Time", &TraceExportSettings::m_isXmlTime},
        {"SourceID", &TraceExportSettings::m_isXmlSourceId},
        {"Address", &TraceExportSettings::m_isXmlAddress},
        {"MemArea", &TraceExportSettings::m_isXmlMemArea},
        {"Data", &TraceExportSettings::m_isXmlData},
        {"Dasm", &TraceExportSettings::m_isXmlDasm},
        {"DasmData", &TraceExportSettings::m_isXmlDasmData},
        {"DasmAddress", &TraceExportSettings::m_isXmlDasmAddress},
        {"Function", &TraceExportSettings::m_isXmlFunction},
        {"Label", &TraceExportSettings::m_isXmlLabel},
        {"SourceLine", &TraceExportSettings::m_isXmlSourceLine},
        {"Activity", &TraceExportSettings::m_isXmlActivity},
        {"BusStatus", &TraceExportSettings::m_isXmlBusStatus},
        {"AUX", &TraceExportSettings::m_isXmlAux},
        {"OCT", &TraceExportSettings::m_isXmlOct},
        {"Indent", &TraceExportSettings::m_isXmlIndent},
    };
    for (const auto &item : xmlItems) {
        settings.*item.second = flagAt(group, std::string("XML.") + item.first);
    }
    settings.m_isBinHeader = flagAt(group, "Bin.Header");
    settings.m_strBinHeaderVersion = valueAt(group, "Bin.HeaderVersion");
    // The defaults may have bits set, and the loop below can only add bits, so an item that is
    // switched off would otherwise stay on.
    settings.m_wBinPresenceFlags = 0;
    for (const BinItem &item : BIN_ITEMS) {
        if (flagAt(group, std::string("Bin.") + item.m_pszOption)) {
            settings.m_wBinPresenceFlags |= item.m_wBit;
        }
    }
    return settings;
}

}  // namespace duvasim
