// Static helpers that turn texts into numbers and back and clean up texts;
// every parse failure throws IllegalArgumentException.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/iexception.h"

namespace velm {

typedef std::vector<std::string> StrVector;
typedef std::set<std::string> StrSet;
typedef std::vector<int> IntVector;
typedef std::vector<BYTE> ByteVector;
typedef std::vector<ADDRESS_64> AddressVector;
typedef std::vector<DWORD> DWordVector;

class CUtil {
public:
    static double a2d(const std::string &text);
    static int64_t a2l(const std::string &text);
    static int64_t aOrHex2l(const std::string &text);
    static uint32_t aOrHex2u(const std::string &text);
    static uint64_t aOrHex2ul(const std::string &text);

    static std::string d2a(double value);
    static std::string d2a(double value, int decimals);
    static std::string i2hex(int value);
    static std::string u2hex(uint32_t value);
    static std::string l2hex(int64_t value);
    static std::string ul2hex(uint64_t value);

    static std::string replace(const std::string &text, char c, const std::string &s);
    static std::string replace(const std::string &text, char c, char d);
    static std::string replace(const std::string &text, const std::string &what, const std::string &with);
    static std::string toAscii(const std::string &text);
    static std::string toLower(const std::string &text);
    static std::string trim(const std::string &text);
    static std::string trimRight(const std::string &text);
    static std::string unquote(const std::string &text);
    static bool startsWith(const std::string &text, const std::string &prefix);
    static bool endsWith(const std::string &text, const std::string &suffix);
    // Appends the pieces between separators to out, empty pieces included.
    static void split(const std::string &text, char separator, StrVector &out);
    static StrVector split(const std::string &text, char separator);

    // Qualified symbol names: "module#"symbol(signature),,downloadFile.
    static const std::string g_qualifiedFuncNamePattern;
    static const std::string g_qualifiedVarNamePattern;
    static const int MODULE_GRP_IDX = 3;
    static const int SYM_NAME_GRP_IDX = 7;
    static const int SIGNATURE_GRP_IDX = 8;
    static const int DOWNLOAD_FILE_GRP_IDX = 11;
    static std::string getQualifiedName(const std::string &moduleName, const std::string &symbolName,
                                        const std::string &downloadFile);
    static void parseQualifiedFuncName(const std::string &qualifiedName, std::string &moduleName,
                                       std::string &symbolName, std::string &signature,
                                       std::string &downloadFile);

    // Checksums and the source revision of a working copy.
    static DWORD fileCrc32(const std::string &fileName);
    static void initCrc32Table();
    static std::string getSvnRevision(const std::string &path);
    static std::string runSvn(const std::string &arguments, const std::string &path);
};

// This system's version, "major.minor.build.revision".
std::string getModuleVersion();

// A new unique identifier text.
std::string getUID();

// map[key] = value, for scripts, which cannot index a map directly.
void putStrStrMap(StrStrMap &map, const std::string &key, const std::string &value);

// The code of a key waiting on the console (consumed), else 0 at once.
int readChar();

}  // namespace velm
