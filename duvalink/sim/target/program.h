// A compiled program for the simulated target: code at its addresses, the
// initial image of the data area, and the debug information that the IDE's
// symbol, source and stack services read. compile() builds it from the
// partitions of a download, or fails with diagnostics.
#pragma once

#include <csignal>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "isa.h"

namespace duvasim {
namespace target {

// Where the compiler places code, data and the stack. The CPU's memory map
// uses the same numbers (see COMPILER.md).
struct Layout {
    uint32_t m_dwCodeBase = 0x00010000;
    uint32_t m_dwCodeSize = 0x00100000;
    uint32_t m_dwDataBase = 0x20000000;
    uint32_t m_dwDataSize = 0x00100000;
    uint32_t m_dwStackBase = 0x20F00000;  // the stack grows down from base + size
    uint32_t m_dwStackSize = 0x00010000;
};

// ---- Input --------------------------------------------------------------

struct SourceText {
    std::string m_strPath;  // as the download named it; diagnostics and modules use it
    std::string m_strText;
    // The build's options for this source: macros defined before its first
    // line (NAME or NAME=VALUE, as a compiler's -D takes them), and folders
    // where its quoted headers are looked for after its partition's.
    std::vector<std::string> m_defines{};
    std::vector<std::string> m_includeFolders{};
};

// One download file: a C source, or a list file naming several sources.
struct PartitionInput {
    std::string m_strPath;
    std::vector<SourceText> m_sources;
    // Folders (with their trailing '/') where quoted headers not beside the
    // including file are looked for, in order, before the program's folder;
    // initialised, so that partitions written as {path, sources} need none.
    std::vector<std::string> m_includeFolders{};
};

// ---- Debug information --------------------------------------------------

enum ETypeKind : uint8_t {
    tkVoid,
    tkBool,
    tkChar,  // plain char: signed here
    tkSChar,
    tkUChar,
    tkShort,
    tkUShort,
    tkInt,
    tkUInt,
    tkLong,
    tkULong,
    tkLongLong,
    tkULongLong,
    tkFloat,
    tkDouble,
    tkEnum,
    tkPointer,
    tkArray,
    tkStruct,
    tkUnion,
    tkFunction
};

struct Member {
    std::string m_strName;
    uint32_t m_dwType = 0;  // index into Program::m_types
    uint32_t m_dwOffset = 0;
    // A bit-field: m_dwBitSize bits from bit m_dwBitOffset (0 = least
    // significant) of the storage unit of its type's size at m_dwOffset
    // (some fields of packed records run into the byte after it:
    // bitFieldBytes).
    // m_dwBitSize is 0 for any other member.
    uint32_t m_dwBitOffset = 0;
    uint32_t m_dwBitSize = 0;
    // An anonymous struct or union (no name): its members are members of
    // the record around it, at m_dwOffset plus their own offsets.
    bool m_bAnonymous = false;
};

// The bytes from a bit-field's m_dwOffset that hold it: a unit of its
// type's size and, for a field of a packed record that runs past that unit
// (by fewer than 8 bits: such a unit starts at the byte of the field's first
// bit), the byte after it.
inline uint32_t bitFieldBytes(uint32_t typeSize, uint32_t bitOffset, uint32_t bitSize)
{
    return bitOffset + bitSize > 8 * typeSize ? typeSize + 1 : typeSize;
}

struct Enumerator {
    std::string m_strName;
    int64_t m_llValue = 0;
};

// A type. Types are shared by index; a struct, union or enum is complete
// when m_bComplete is set. Names are C spellings: "unsigned int",
// "struct point", "int *", "char [16]", "int (*)[4]".
struct TypeInfo {
    ETypeKind m_eKind = tkVoid;
    bool m_bComplete = true;
    bool m_bVariadic = false;           // functions
    uint32_t m_dwSize = 0;              // bytes
    uint32_t m_dwAlign = 1;
    uint32_t m_dwTarget = 0;            // pointer: pointee; array: element; function: return
    uint32_t m_dwCount = 0;             // array: number of elements (0: unknown)
    bool m_bVariable = false;           // array: a variable-length array, its size known at run time only
    // A typedef's own alignment (gcc's aligned attribute on a typedef),
    // which may differ from the type it names; its size is that type's.
    bool m_bAlignmentSet = false;
    std::string m_strName;              // full C spelling
    std::string m_strTag;               // struct/union/enum tag, empty when anonymous
    // An anonymous struct, union or enum: the first typedef that names it,
    // which messages show, as gcc's do ("'point_t' has no member named 'z'").
    std::string m_strTypedefName;
    std::vector<Member> m_members;      // struct/union
    std::vector<Enumerator> m_enumerators;
    std::vector<uint32_t> m_params;     // function: parameter types
};

enum EStorage : uint8_t {
    stGlobal,       // external linkage, at m_dwAddress
    stStaticGlobal, // file scope static, at m_dwAddress
    stStaticLocal,  // static inside a function, at m_dwAddress
    stLocal,        // at FP + m_iFrameOffset
    stParameter     // at FP + m_iFrameOffset (before the body: FP + m_iSlotOffset)
};

struct Variable {
    std::string m_strName;
    uint32_t m_dwType = 0;
    EStorage m_eStorage = stGlobal;
    uint32_t m_dwAddress = 0;
    int32_t m_iFrameOffset = 0;
    // Parameters: where the caller put the argument. A double or long long
    // whose slot is not a multiple of 8 is copied before the body to a local
    // one that is, as gcc -m32 does, and lives there from the body on.
    int32_t m_iSlotOffset = 0;
    uint32_t m_dwModule = 0;
    uint32_t m_dwLine = 0;          // declaration
    // Locals: the code addresses where the name is in scope, [low, high).
    uint32_t m_dwScopeLow = 0;
    uint32_t m_dwScopeHigh = 0;
};

struct CallSite {
    // A call through a pointer, whose callee is known only at run time.
    static constexpr uint32_t NO_CALLEE = UINT32_MAX;
    uint32_t m_dwAddress = 0;   // the call instruction
    uint32_t m_dwCallee = 0;    // index into Program::m_functions, or NO_CALLEE
};

struct Function {
    std::string m_strName;
    uint32_t m_dwType = 0;          // tkFunction
    uint32_t m_dwReturnType = 0;
    bool m_bStatic = false;
    uint32_t m_dwModule = 0;
    uint32_t m_dwLine = 0;          // the line of the name
    uint32_t m_dwEndLine = 0;       // the line of the closing brace
    uint32_t m_dwLow = 0;           // first instruction
    uint32_t m_dwHigh = 0;          // one past the last instruction
    uint32_t m_dwBody = 0;          // first instruction after the prologue
    uint32_t m_dwFrameSize = 0;     // bytes of locals below FP
    std::vector<Variable> m_params; // in declaration order
    std::vector<Variable> m_locals; // every block's locals, with their scopes
    std::vector<CallSite> m_callees;
};

// One row of the line table: the code from m_dwAddress up to the next row's
// address belongs to this file and line. m_bStatement marks where a source
// line's code begins (where stepping by line stops).
struct LineEntry {
    uint32_t m_dwAddress = 0;
    uint32_t m_dwModule = 0;
    uint32_t m_dwLine = 0;
    bool m_bStatement = true;
};

struct Typedef {
    std::string m_strName;
    uint32_t m_dwType = 0;
    uint32_t m_dwModule = 0;
};

struct Macro {
    std::string m_strName;
    std::string m_strValue;
    uint32_t m_dwModule = 0;
    uint32_t m_dwLine = 0;
};

// A source file. m_strPath is the folder with its trailing separator (empty
// when the name has none), m_strName the file name.
struct Module {
    std::string m_strPath;
    std::string m_strName;
    uint32_t m_dwPartition = 0;
    std::string fullPath() const { return m_strPath + m_strName; }
};

struct Partition {
    std::string m_strPath;  // folder with trailing separator, as for modules
    std::string m_strName;
    std::vector<uint32_t> m_modules;
};

// ---- The program ----------------------------------------------------------

struct Program {
    Layout m_layout;
    uint32_t m_dwEntry = 0;             // startup code: calls main, then halts
    std::vector<uint8_t> m_code;        // bytes at m_layout.m_dwCodeBase
    std::vector<uint8_t> m_data;        // initial data at m_layout.m_dwDataBase (zeros included)

    std::vector<TypeInfo> m_types;
    std::vector<Typedef> m_typedefs;
    std::vector<Variable> m_globals;    // globals, file statics and local statics
    std::vector<Function> m_functions;  // sorted by address
    std::vector<LineEntry> m_lines;     // sorted by address
    std::vector<Macro> m_macros;
    std::vector<Module> m_modules;
    std::vector<Partition> m_partitions;

    // Lookups. Each returns nullptr / an empty vector when nothing matches.
    const Function *functionAt(uint32_t address) const;
    const Function *findFunction(const std::string &name) const;
    // Every function of that name, in address order: a header's static
    // inline function has a copy in each source that includes it.
    std::vector<const Function *> findFunctions(const std::string &name) const;
    // The copy of the function of that name that starts at address.
    const Function *findFunctionAt(const std::string &name, uint32_t address) const;
    const Variable *findGlobal(const std::string &name) const;
    // The line-table row that holds an address.
    const LineEntry *lineAt(uint32_t address) const;
    // Statement addresses generated for a line of a module, lowest first.
    std::vector<uint32_t> addressesOfLine(uint32_t module, uint32_t line) const;
    // A module by full path or by file name alone; the path is normalized
    // as module names are (normalizedPath: '\' as '/', no "." or ".." parts).
    // -1 when none has it, and when the file name alone is that of several
    // modules: then namesakes, when given, receives their paths, so that
    // the caller refuses the name rather than take one of them.
    int findModule(const std::string &fileName, std::vector<std::string> *namesakes = nullptr) const;
    // The type index of a name written as in C ("int", "struct point", a typedef).
    int findType(const std::string &name) const;
    // Bytes the debug information takes in memory (for the benchmark).
    size_t debugInfoBytes() const;
};

// The IDE's refusal of a file name that several modules have (findModule's
// namesakes), naming them.
std::string ambiguousModuleText(const std::string &fileName, const std::vector<std::string> &paths);

struct Diagnostic {
    enum ESeverity : uint8_t { sevError, sevWarning };

    ESeverity m_eSeverity = sevError;
    std::string m_strFile;
    uint32_t m_dwLine = 0;
    uint32_t m_dwColumn = 0;  // 1-based
    std::string m_strMessage;
    // "file:line:column: message", a warning as "file:line:column: warning: message"
    std::string toString() const;
};

struct CompileResult {
    std::shared_ptr<const Program> m_program;  // null when there is an error
    // The warnings found, in order, then the error that stopped the compile.
    std::vector<Diagnostic> m_diagnostics;
    // The stop request came before the compile ended: no program, and no
    // diagnostic for it.
    bool m_isInterrupted = false;

    size_t count(Diagnostic::ESeverity severity) const;
};

// Compiles the partitions of a download into one program: the modules of all
// partitions share one global scope, main is the entry. Never throws for bad
// input: every fault of the source is a diagnostic. The compile stops at the
// first error; warnings never stop it. A compile may take long (many
// sources, many include folders): it looks at the stop request (when not
// null) between its steps and ends as soon as it is set.
CompileResult compile(const std::vector<PartitionInput> &partitions, const Layout &layout = Layout(),
                      const volatile std::sig_atomic_t *stopRequest = nullptr);

// Compiles each source on its own without linking or generating code, as a
// build tool compiles one file: the diagnostics only, no program.
CompileResult checkSources(const std::vector<PartitionInput> &partitions,
                           const volatile std::sig_atomic_t *stopRequest = nullptr);

}  // namespace target
}  // namespace duvasim
