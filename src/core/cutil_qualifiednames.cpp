/*
 * Joins and splits qualified symbol names, which hold a module, a symbol, a signature and a
 * download file in one string. getQualifiedName writes the module before a "#" and the download
 * file after ",,", and parseQualifiedFuncName takes such text apart by one match of the whole
 * string, picking the parts by group number.
 */
#include "core/cboundedregex.h"
#include "core/cutil.h"
#include "platform/platform.h"

namespace velm {

const std::string CUtil::g_qualifiedFuncNamePattern =
    R"RE(("?(([-\w+=()^%$@!~`'\[\]{};,\.\/\\:<>]+)"?#)?(([\w:~<>\*]+)\((.*)\)##)?"?)?([\w:~<>\*\[\] =]+)(\((.*)\))?"?(,,([-\w+=()^%$#@!~`'\[\]{};,\.]+))?)RE";

// The empty group pair (())? stands where the function pattern has its signature, so the groups
// behind it keep their numbers: the symbol is group 8 and the download file group 12 in both
// patterns.
const std::string CUtil::g_qualifiedVarNamePattern =
    R"RE(("?(([-\w+=()^%$@!~`'\[\]{};,\.\/\\:<>]+)"?#)?(([\w:~<>\*]+)\((.*)\)##)?"?)?([-\w:~<> \[\]\.\*\(\)]+)(())?"?(,,([-\w+=()^%$#@!~`'\[\]{};,\.]+))?)RE";

// Defined here too, so that the indexes can be bound to references.
const int CUtil::MODULE_GRP_IDX;
const int CUtil::SYM_NAME_GRP_IDX;
const int CUtil::SIGNATURE_GRP_IDX;
const int CUtil::DOWNLOAD_FILE_GRP_IDX;

namespace {

const char MSG_INVALID_QUALIFIED_NAME[] = "Invalid format of qualified symbol name!";

// Real qualified names, module, function and signature together, stay far
// below this.
constexpr size_t MAX_QUALIFIED_NAME_LENGTH = 2048;

const CBoundedRegex &qualifiedFuncNameRegex()
{
    static const CBoundedRegex pattern(CUtil::g_qualifiedFuncNamePattern);
    return pattern;
}

}  // namespace

// Module "app.elf", symbol "main" and download file "x" give "app.elf#"main,,x with the quotes
// included. A symbol that already holds a "#" keeps its own module, and moduleName is ignored.
std::string CUtil::getQualifiedName(const std::string &moduleName, const std::string &symbolName,
                                    const std::string &downloadFile)
{
    std::string qualifiedName;
    if (moduleName.empty()) {
        qualifiedName = symbolName;
    } else if (symbolName.find('#') != std::string::npos) {
        qualifiedName = symbolName;
    } else {
        size_t separator = platform::lastSeparator(moduleName);
        std::string fileName = separator == std::string::npos ? moduleName : moduleName.substr(separator + 1);
        qualifiedName = "\"" + fileName + "#\"" + symbolName;
    }
    if (!downloadFile.empty()) {
        qualifiedName += ",," + downloadFile;
    }
    return qualifiedName;
}

void CUtil::parseQualifiedFuncName(const std::string &qualifiedName, std::string &moduleName,
                                   std::string &symbolName, std::string &signature,
                                   std::string &downloadFile)
{
    // The outputs are cleared before the input is read, so none of them may be the same object as
    // qualifiedName. After a refusal they stay empty.
    moduleName.clear();
    symbolName.clear();
    signature.clear();
    downloadFile.clear();
    if (qualifiedName.empty()) {
        return;
    }
    std::vector<std::string> match;
    // The length is tested first, so an overlong name is refused without running the pattern on
    // it.
    if (qualifiedName.size() > MAX_QUALIFIED_NAME_LENGTH ||
        !qualifiedFuncNameRegex().matchesWhole(qualifiedName, match)) {
        throw VELM_EXC(IllegalArgumentException, MSG_INVALID_QUALIFIED_NAME)
            .addData("qualifiedName", qualifiedName);
    }
    moduleName = match[MODULE_GRP_IDX];
    symbolName = match[SYM_NAME_GRP_IDX];
    signature = match[SIGNATURE_GRP_IDX];
    downloadFile = match[DOWNLOAD_FILE_GRP_IDX];
}

}  // namespace velm
