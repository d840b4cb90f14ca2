/*
 * Supplies the option tree of a profiler export with its defaults, and turns a document's copy of
 * that tree into a settings structure. Values are looked up by dotted paths, so the names in the
 * tree and the paths in the reader must agree; a path that matches nothing reads as an empty text,
 * or as false for a flag. When the recording was made on the program passed in, areas whose symbol
 * is found there also get its download file and a mark telling whether the name occurs in other
 * partitions.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "analyzers/coverage.h"
#include "analyzers/documents.h"
#include "analyzers/profiler.h"
#include "options.h"
#include "target/program.h"

namespace duvasim {

namespace {

// Walks down one child per dot-separated part, so "Export.CSV.Delimiter" takes three steps. The
// last part sets start past the path's end, which ends the loop; a missing child ends it with a
// null node. A group, like a missing node, yields an empty text, so callers can't tell either from
// an empty value.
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

// Only the exact text "1" is true; a missing option or any other text is false.
bool flagAt(const OptionNode &group, const std::string &path)
{
    return valueAt(group, path) == "1";
}

// The partition of each area's symbol, found by its name and, where names
// repeat, by the area's file; a state goes with its variable.
void addPartitions(const ProfilerRecording &recording, const target::Program &program,
                   ProfilerExportSettings &settings)
{
    // Gives a partition index, not a name; the name is looked up once the area's own partition is
    // settled.
    auto fileOf = [&program](uint32_t module) {
        return module < program.m_modules.size() ? program.m_modules[module].m_dwPartition : 0;
    };
    for (const ProfilerArea &area : recording.m_areas) {
        const std::string symbol = splitQualifiedName(area.m_strName).m_strName;
        std::vector<uint32_t> partitions;
        int own = -1;
        auto consider = [&](const std::string &name, uint32_t moduleIndex) {
            if (name != symbol || moduleIndex >= program.m_modules.size()) {
                return;
            }
            partitions.push_back(fileOf(moduleIndex));
            const target::Module &module = program.m_modules[moduleIndex];
            // The first match is a fallback that a later match in the area's file replaces. With
            // matches in partitions 0 and 2 and the area's file being the second module, own goes
            // from 0 to 2.
            if (own < 0 || area.m_strFile == module.m_strName || area.m_strFile == module.fullPath()) {
                own = static_cast<int>(partitions.back());
            }
        };
        if (area.m_eType == ProfilerArea::TYPE_FUNCTION || area.m_eType == ProfilerArea::TYPE_LINE) {
            for (const target::Function &function : program.m_functions) {
                consider(function.m_strName, function.m_dwModule);
            }
        } else if (area.m_eType == ProfilerArea::TYPE_DATA) {
            for (const target::Variable &variable : program.m_globals) {
                consider(variable.m_strName, variable.m_dwModule);
            }
        }
        // Areas of other types, and those whose symbol isn't found, still have -1 here and get no
        // entry.
        if (own < 0 || static_cast<size_t>(own) >= program.m_partitions.size()) {
            continue;
        }
        ProfilerExportSettings::Partition &partition = settings.m_partitions[area.m_dwHandle];
        partition.m_strDownloadFile = program.m_partitions[own].m_strName;
        // Matches found before own was settled count too: {0, 2} with own 2 is a clash, {2, 2} is
        // not.
        for (const uint32_t each : partitions) {
            partition.m_isClash = partition.m_isClash || each != static_cast<uint32_t>(own);
        }
    }
}

}  // namespace

OptionNode profilerExportOptions()
{
    auto text = [](const char *name, const char *defaultValue) {
        return optionValue(name, OptionType::TEXT, defaultValue, "");
    };
    auto flag = [](const char *name, const char *defaultValue) {
        return optionValue(name, OptionType::BOOL, defaultValue, "");
    };
    // Times beyond 32 bits come as decimal text.
    auto time = [](const char *name) { return optionValue(name, OptionType::TEXT, "0", "Cycles"); };
    return optionGroup(
        "ProfilerExport",
        {optionGroup("Export", {text("FileName", ""), flag("LaunchViewer", "0"), flag("SaveStatistics", "1"),
                                flag("SaveInfo", "1"), flag("SaveTimeline", "0"), text("ExportPartitionName", "Auto"),
                                text("Type", "XML"), optionGroup("CSV", {text("Delimiter", ",")}),
                                optionGroup("XML", {flag("TimelineBinary", "0"), flag("Indent", "0")}),
                                optionGroup("Text1", {flag("Header", "1"), text("Columns", "Name,Hits,Net,Gross")})}),
         optionGroup("Scope", {text("ContextScope", "Neutral"), flag("ActiveOnly", "0"), text("AreaScope", "All"),
                               text("FuncFilter", ""), text("DataFilter", ""), text("AUXFilter", ""),
                               flag("Functions", "1"), flag("Data", "1"), flag("AUX", "1"),
                               text("TimeScope", "Entire session"), time("TimeFrom"), time("TimeTo")})});
}

// Without both the "ProfilerExport" and the "Info" group the settings keep their defaults, even if
// one of them is there.
ProfilerExportSettings profilerExportSettings(const Document &document, const target::Program *program)
{
    ProfilerExportSettings settings;
    const OptionNode *group = document.m_options.child("ProfilerExport");
    const OptionNode *info = document.m_options.child("Info");
    if (group == nullptr || info == nullptr) {
        return settings;
    }
    const size_t slash = document.m_strPath.find_last_of('/');
    settings.m_strDocument = slash == std::string::npos ? document.m_strPath : document.m_strPath.substr(slash + 1);
    settings.m_strFormat = valueAt(*group, "Export.Type");
    settings.m_isSaveStatistics = flagAt(*group, "Export.SaveStatistics");
    settings.m_isSaveTimeline = flagAt(*group, "Export.SaveTimeline");
    settings.m_isSaveInfo = flagAt(*group, "Export.SaveInfo");
    settings.m_strPartitionNameMode = valueAt(*group, "Export.ExportPartitionName");
    settings.m_strCsvDelimiter = valueAt(*group, "Export.CSV.Delimiter");
    settings.m_isTimelineBinary = flagAt(*group, "Export.XML.TimelineBinary");
    settings.m_isIndent = flagAt(*group, "Export.XML.Indent");
    settings.m_isText1Header = flagAt(*group, "Export.Text1.Header");
    settings.m_strText1Columns = valueAt(*group, "Export.Text1.Columns");
    settings.m_isActiveOnly = flagAt(*group, "Scope.ActiveOnly");
    settings.m_strAreaScope = valueAt(*group, "Scope.AreaScope");
    settings.m_strFunctionsFilter = valueAt(*group, "Scope.FuncFilter");
    settings.m_strDataFilter = valueAt(*group, "Scope.DataFilter");
    settings.m_strAuxFilter = valueAt(*group, "Scope.AUXFilter");
    settings.m_isFunctions = flagAt(*group, "Scope.Functions");
    settings.m_isData = flagAt(*group, "Scope.Data");
    settings.m_isAux = flagAt(*group, "Scope.AUX");
    settings.m_strTimeScope = valueAt(*group, "Scope.TimeScope");
    for (const char *path : {"Scope.TimeFrom", "Scope.TimeTo"}) {
        const std::string text = valueAt(*group, path);
        char *end = nullptr;
        // strtoll() reports overflow through errno and doesn't clear it on success, so a stale
        // value would make a good time look bad.
        errno = 0;
        // Base 0 takes 0x10 as 16 and 010 as 8.
        const long long time = std::strtoll(text.c_str(), &end, 0);
        // The whole text must be a number: "12x" stops at the x and is kept as the bad time.
        // TimeTo is read last, so its text replaces that of a bad TimeFrom.
        if (text.empty() || *end != '\0' || errno != 0) {
            settings.m_strBadTime = text;
        }
        (std::strcmp(path, "Scope.TimeFrom") == 0 ? settings.m_llTimeFrom : settings.m_llTimeTo) = time;
    }
    settings.m_strTestId = valueAt(*info, "TestID");
    settings.m_strSoftware = valueAt(*info, "Software");
    settings.m_strHardware = valueAt(*info, "Hardware");
    settings.m_strDescription = valueAt(*info, "Description");
    settings.m_strComments = valueAt(*info, "Comments");
    // Names of another program than the one recorded would be wrong.
    if (program != nullptr && document.m_profiler.m_strProgram == programIdentity(*program)) {
        addPartitions(document.m_profiler, *program, settings);
    }
    return settings;
}

}  // namespace duvasim
