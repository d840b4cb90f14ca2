// Reads the system's compiled objects the way the linker does: every symbol
// an object refers to, and the function or data that refers to it. What a
// call resolved to is then the compiler's answer, whatever the source's
// spelling (an alias of a namespace, a macro, a call over several lines or
// after another statement, an unqualified name in a file that declares a
// member of the same name, a function pointer). The file door scans use it
// to find every way to a file, a program, a library or a shared-memory
// object by name, and compile probe texts with the same compiler and flags
// as the libraries to check that each kind is found.
//
// A build writes the scan's setup (velm_object_scan in cmake/velm.cmake):
// lines "compiler <path>" and "flag <flag>", then for each library "library
// <its source folder>" and an "object <path>" line per object.
#pragma once

#include <cxxabi.h>
#include <elf.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char **environ;

namespace velm {
namespace testsupport {
namespace objectscan {

// The kinds of ways around the doors.
const char KIND_OPEN[] = "a file opened by name";
const char KIND_TEMPORARY[] = "a temporary file or folder made by name";
const char KIND_CHANGE[] = "a file made, linked, renamed or removed by name";
const char KIND_ATTRIBUTES[] = "a file's mode, owner, size or times changed by name";
const char KIND_LOOKUP[] = "a name looked up in the file system";
const char KIND_PROCESS[] = "a program started";
const char KIND_LIBRARY[] = "a library loaded by name";
const char KIND_SHARED[] = "a shared-memory object, semaphore or queue by name";
const char KIND_SYSCALL[] = "a raw system call";
const char KIND_STREAM[] = "a C++ file stream";
const char KIND_FILESYSTEM[] = "a file operation of std::filesystem";
const char KIND_XML[] = "a file opened by the XML library";

struct SCFunctions {
    const char *m_pszKind;
    std::vector<std::string> m_names;
};

// The C library's functions that take a name of the file system (or a
// program's, a library's, a shared-memory object's), by kind.
inline const std::vector<SCFunctions> &cFunctions()
{
    static const std::vector<SCFunctions> functions = {
        {KIND_OPEN,
         {"open", "openat", "creat", "fopen", "freopen", "opendir", "scandir", "scandirat",
          "posix_spawn_file_actions_addopen"}},
        {KIND_TEMPORARY,
         {"mkstemp", "mkostemp", "mkstemps", "mkostemps", "mkdtemp", "mktemp", "tmpnam", "tmpnam_r", "tempnam",
          "tmpfile"}},
        {KIND_CHANGE,
         {"rename", "renameat", "renameat2", "unlink", "unlinkat", "remove", "rmdir", "mkdir", "mkdirat", "link",
          "linkat", "symlink", "symlinkat", "mkfifo", "mkfifoat", "mknod", "mknodat"}},
        {KIND_ATTRIBUTES,
         {"chmod", "lchmod", "fchmodat", "chown", "lchown", "fchownat", "truncate", "utime", "utimes", "lutimes",
          "futimesat", "utimensat", "setxattr", "lsetxattr", "removexattr", "lremovexattr"}},
        {KIND_LOOKUP,
         {"stat", "lstat", "fstatat", "statx", "access", "faccessat", "euidaccess", "eaccess", "realpath",
          "canonicalize_file_name", "readlink", "readlinkat", "statfs", "statvfs", "getxattr", "lgetxattr",
          "listxattr", "llistxattr", "pathconf", "chdir", "chroot", "nftw", "ftw", "glob", "name_to_handle_at",
          "inotify_add_watch"}},
        {KIND_PROCESS,
         {"posix_spawn", "posix_spawnp", "execv", "execve", "execvp", "execvpe", "execl", "execle", "execlp",
          "fexecve", "execveat", "system", "popen"}},
        {KIND_LIBRARY, {"dlopen", "dlmopen"}},
        {KIND_SHARED, {"shm_open", "shm_unlink", "sem_open", "sem_unlink", "mq_open", "mq_unlink"}},
        {KIND_SYSCALL, {"syscall"}},
    };
    return functions;
}

// Every name of cFunctions().
inline std::set<std::string> cFunctionNames()
{
    std::set<std::string> names;
    for (const SCFunctions &row : cFunctions())
        names.insert(row.m_names.begin(), row.m_names.end());
    return names;
}

inline bool endsWith(const std::string &text, const std::string &end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The kind of a C function's symbol, or "": the checking and large-file
// variants the headers substitute (__open_2, open64, __realpath_chk,
// __xstat) stand for the function itself.
inline std::string cKindOf(const std::string &symbol)
{
    std::vector<std::string> names = {symbol};
    std::string core = symbol;
    if (core.compare(0, 2, "__") == 0 && endsWith(core, "_chk"))
        core = core.substr(2, core.size() - 6);
    else if (core.compare(0, 2, "__") == 0 && endsWith(core, "_2"))
        core = core.substr(2, core.size() - 4);
    else if (core.compare(0, 3, "__x") == 0 || core.compare(0, 4, "__lx") == 0 || core.compare(0, 4, "__fx") == 0)
        core = core.substr(2, 1) == "x" ? core.substr(3) : core.substr(2, 1) + core.substr(4);
    names.push_back(core);
    if (endsWith(core, "64"))
        names.push_back(core.substr(0, core.size() - 2));
    for (const SCFunctions &row : cFunctions())
        for (const std::string &name : names)
            if (std::find(row.m_names.begin(), row.m_names.end(), name) != row.m_names.end())
                return row.m_pszKind;
    return std::string();
}

inline std::string demangled(const std::string &symbol)
{
    int status = 0;
    char *text = abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status);
    if (text == nullptr)
        return symbol;
    std::string result(text);
    std::free(text);
    return result;
}

// The kind of a C++ symbol, demangled, or "".
inline std::string cxxKindOf(const std::string &name)
{
    for (const char *stream :
         {"std::basic_ifstream<", "std::basic_ofstream<", "std::basic_fstream<", "std::basic_filebuf<",
          "std::__basic_file<"})
        if (name.find(stream) != std::string::npos)
            return KIND_STREAM;
    if (name.find("xercesc") != std::string::npos) {
        for (const char *opener :
             {"::LocalFileInputSource::", "::URLInputSource::", "::XMLURL::", "::BinFileInputStream::",
              "::LocalFileFormatTarget::", "::XMLPlatformUtils::openFile", "::parse(char const*",
              "::parse(char16_t const*", "::parseFirst(char const*", "::parseFirst(char16_t const*"})
            if (name.find(opener) != std::string::npos)
                return KIND_XML;
    }
    // A function of std::filesystem, not of its names (path) or errors.
    std::string rest = name;
    for (const char *prefix : {"vtable for ", "typeinfo for ", "typeinfo name for ", "VTT for ", "guard variable for "})
        if (rest.compare(0, std::strlen(prefix), prefix) == 0)
            rest = rest.substr(std::strlen(prefix));
    bool isFilesystem = false;
    for (const char *space : {"std::filesystem::", "std::experimental::filesystem::", "std::__fs::filesystem::"}) {
        if (rest.compare(0, std::strlen(space), space) == 0) {
            rest = rest.substr(std::strlen(space));
            isFilesystem = true;
            break;
        }
    }
    if (!isFilesystem)
        return std::string();
    // "v1::" of the experimental namespace, then the library's ABI tag.
    for (const char *inner : {"v1::", "__cxx11::"})
        if (rest.compare(0, std::strlen(inner), inner) == 0)
            rest = rest.substr(std::strlen(inner));
    for (const char *own : {"path", "filesystem_error", "hash_value", "__file_clock", "operator"}) {
        const size_t length = std::strlen(own);
        if (rest.compare(0, length, own) == 0 &&
            (rest.size() == length || std::strchr(":(< /=+!", rest[length]) != nullptr))
            return std::string();
    }
    return KIND_FILESYSTEM;
}

// The kind of a symbol as an object names it, or "".
inline std::string kindOf(const std::string &symbol)
{
    if (symbol.compare(0, 2, "_Z") == 0)
        return cxxKindOf(demangled(symbol));
    return cKindOf(symbol);
}

// What a scan looks for: the kind of a symbol as an object names it, or "".
// kindOf above finds the ways to a file by name; a scan of other calls
// gives its own.
typedef std::string (*KindOf)(const std::string &symbol);

struct SReference {
    // The function or data whose bytes hold the reference, demangled; the
    // section's name where no symbol covers them.
    std::string m_strFrom;
    // The symbol referred to, as the object names it.
    std::string m_strSymbol;
};

// A relocatable ELF object (64 bits, little-endian) as far as references go.
class CObjectFile {
public:
    explicit CObjectFile(const std::string &path) : m_strPath(path)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info;
        if (fd < 0 || ::fstat(fd, &info) != 0) {
            if (fd >= 0)
                ::close(fd);
            fail("cannot be read");
        }
        m_size = static_cast<size_t>(info.st_size);
        void *bytes = m_size == 0 ? MAP_FAILED : ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, fd, 0);
        ::close(fd);
        if (bytes == MAP_FAILED)
            fail("cannot be mapped");
        m_pBytes = static_cast<const char *>(bytes);
        try {
            read();
        } catch (...) {
            ::munmap(const_cast<char *>(m_pBytes), m_size);
            throw;
        }
    }
    ~CObjectFile() { ::munmap(const_cast<char *>(m_pBytes), m_size); }
    CObjectFile(const CObjectFile &) = delete;
    CObjectFile &operator=(const CObjectFile &) = delete;

    // Every reference to a symbol that the object does not define and that
    // is selected, made from what a program loads (not from debugging
    // information).
    template <typename Select> std::vector<SReference> undefinedReferences(const Select &isSelected) const
    {
        std::vector<SReference> found;
        std::map<size_t, bool> selected;
        for (size_t s = 0; s < m_sections.size(); ++s) {
            for (const SRelocation &relocation : m_sections[s].m_relocations) {
                const SSymbol &symbol = m_symbols[relocation.m_symbol];
                if (symbol.m_section != SHN_UNDEF || symbol.m_strName.empty())
                    continue;
                auto known = selected.find(relocation.m_symbol);
                if (known == selected.end())
                    known = selected.insert({relocation.m_symbol, isSelected(symbol.m_strName)}).first;
                if (known->second)
                    found.push_back({holderOf(s, relocation.m_offset), symbol.m_strName});
            }
        }
        return found;
    }

    // The undefined symbols that the functions whose demangled names start
    // with prefix refer to, directly or through any code or data of the
    // object that they refer to. Needs each function in a section of its
    // own (-ffunction-sections).
    std::set<std::string> undefinedReachedFrom(const std::string &prefix) const
    {
        std::vector<size_t> pending;
        std::set<size_t> seen;
        for (const SSymbol &symbol : m_symbols) {
            if (symbol.m_type == STT_FUNC && symbol.m_section != SHN_UNDEF && symbol.m_section < m_sections.size() &&
                demangled(symbol.m_strName).compare(0, prefix.size(), prefix) == 0 &&
                seen.insert(symbol.m_section).second)
                pending.push_back(symbol.m_section);
        }
        std::set<std::string> found;
        while (!pending.empty()) {
            const size_t section = pending.back();
            pending.pop_back();
            for (const SRelocation &relocation : m_sections[section].m_relocations) {
                const SSymbol &symbol = m_symbols[relocation.m_symbol];
                if (symbol.m_section == SHN_UNDEF) {
                    if (!symbol.m_strName.empty())
                        found.insert(symbol.m_strName);
                } else if (symbol.m_section < m_sections.size() && m_sections[symbol.m_section].m_isLoaded &&
                           seen.insert(symbol.m_section).second) {
                    pending.push_back(symbol.m_section);
                }
            }
        }
        return found;
    }

private:
    struct SSymbol {
        std::string m_strName;
        size_t m_section;
        uint64_t m_value;
        uint64_t m_size;
        unsigned m_type;
    };
    struct SRelocation {
        uint64_t m_offset;
        size_t m_symbol;
    };
    struct SSection {
        std::string m_strName;
        bool m_isLoaded;
        std::vector<SRelocation> m_relocations;
        // The functions and data it holds: (start, symbol), by start.
        std::vector<std::pair<uint64_t, size_t>> m_holders;
    };

    [[noreturn]] void fail(const std::string &why) const
    {
        throw std::runtime_error(m_strPath + ": " + why);
    }

    template <typename T> T at(uint64_t offset) const
    {
        if (offset > m_size || m_size - offset < sizeof(T))
            fail("ends early");
        T value;
        std::memcpy(&value, m_pBytes + offset, sizeof(T));
        return value;
    }

    std::string textAt(uint64_t offset) const
    {
        if (offset >= m_size)
            fail("names lie outside it");
        const char *start = m_pBytes + offset;
        return std::string(start, strnlen(start, m_size - offset));
    }

    void read()
    {
        if (m_size < EI_NIDENT || std::memcmp(m_pBytes, ELFMAG, SELFMAG) != 0)
            fail("is no ELF object");
        if (m_pBytes[EI_CLASS] != ELFCLASS64 || m_pBytes[EI_DATA] != ELFDATA2LSB)
            fail("is no 64-bit little-endian ELF object");
        const Elf64_Ehdr header = at<Elf64_Ehdr>(0);
        if (header.e_type != ET_REL)
            fail("is no relocatable object");
        std::vector<Elf64_Shdr> sections;
        const Elf64_Shdr first = at<Elf64_Shdr>(header.e_shoff);
        // Beyond 0xff00 sections the count and the names' index live in the
        // first section header.
        const uint64_t count = header.e_shnum != 0 ? header.e_shnum : first.sh_size;
        const uint64_t namesIndex = header.e_shstrndx != SHN_XINDEX ? header.e_shstrndx : first.sh_link;
        for (uint64_t k = 0; k < count; ++k)
            sections.push_back(at<Elf64_Shdr>(header.e_shoff + k * sizeof(Elf64_Shdr)));
        if (namesIndex >= sections.size())
            fail("has no section names");
        size_t symbolTable = 0;
        size_t extendedIndexes = 0;
        for (size_t k = 0; k < sections.size(); ++k) {
            m_sections.push_back({textAt(sections[namesIndex].sh_offset + sections[k].sh_name),
                                  (sections[k].sh_flags & SHF_ALLOC) != 0,
                                  {},
                                  {}});
            if (sections[k].sh_type == SHT_SYMTAB)
                symbolTable = k;
            if (sections[k].sh_type == SHT_SYMTAB_SHNDX)
                extendedIndexes = k;
        }
        if (symbolTable == 0)
            fail("has no symbol table");
        const Elf64_Shdr &symbols = sections[symbolTable];
        if (symbols.sh_link >= sections.size())
            fail("has no symbol names");
        const uint64_t names = sections[symbols.sh_link].sh_offset;
        for (uint64_t k = 0; k < symbols.sh_size / sizeof(Elf64_Sym); ++k) {
            const Elf64_Sym symbol = at<Elf64_Sym>(symbols.sh_offset + k * sizeof(Elf64_Sym));
            size_t section = symbol.st_shndx;
            if (section == SHN_XINDEX && extendedIndexes != 0)
                section = at<uint32_t>(sections[extendedIndexes].sh_offset + k * sizeof(uint32_t));
            else if (section >= SHN_LORESERVE)
                section = SIZE_MAX;
            const unsigned type = ELF64_ST_TYPE(symbol.st_info);
            m_symbols.push_back({textAt(names + symbol.st_name), section, symbol.st_value, symbol.st_size, type});
            if ((type == STT_FUNC || type == STT_OBJECT) && section < m_sections.size() && symbol.st_size > 0)
                m_sections[section].m_holders.push_back({symbol.st_value, m_symbols.size() - 1});
        }
        for (SSection &section : m_sections)
            std::sort(section.m_holders.begin(), section.m_holders.end());
        for (const Elf64_Shdr &section : sections) {
            if ((section.sh_type != SHT_RELA && section.sh_type != SHT_REL) || section.sh_link != symbolTable ||
                section.sh_info >= m_sections.size() || !m_sections[section.sh_info].m_isLoaded)
                continue;
            const uint64_t size = section.sh_type == SHT_RELA ? sizeof(Elf64_Rela) : sizeof(Elf64_Rel);
            for (uint64_t k = 0; k < section.sh_size / size; ++k) {
                const Elf64_Rel relocation = at<Elf64_Rel>(section.sh_offset + k * size);
                const size_t symbol = ELF64_R_SYM(relocation.r_info);
                if (symbol == 0)
                    continue;
                if (symbol >= m_symbols.size())
                    fail("refers to a symbol it does not have");
                m_sections[section.sh_info].m_relocations.push_back({relocation.r_offset, symbol});
            }
        }
    }

    // The function or data of section whose bytes hold offset.
    std::string holderOf(size_t section, uint64_t offset) const
    {
        const std::vector<std::pair<uint64_t, size_t>> &holders = m_sections[section].m_holders;
        auto after = std::upper_bound(holders.begin(), holders.end(), std::make_pair(offset, SIZE_MAX));
        while (after != holders.begin()) {
            --after;
            const SSymbol &symbol = m_symbols[after->second];
            if (offset < symbol.m_value + symbol.m_size)
                return demangled(symbol.m_strName);
        }
        return m_sections[section].m_strName;
    }

    std::string m_strPath;
    const char *m_pBytes = nullptr;
    size_t m_size = 0;
    std::vector<SSection> m_sections;
    std::vector<SSymbol> m_symbols;
};

struct SObject {
    std::string m_strObject;
    // The source it was compiled from; empty when the build put it where
    // sourceOf does not look.
    std::string m_strSource;
};

struct SSetup {
    std::string m_strCompiler;
    std::vector<std::string> m_flags;
    std::vector<SObject> m_objects;
};

// The object's source: the build puts the object of <folder>/<name> at
// .../CMakeFiles/<library>.dir/<name>.o.
inline std::string sourceOf(const std::string &folder, const std::string &object)
{
    const size_t dir = object.find(".dir/", object.rfind("/CMakeFiles/"));
    if (object.rfind("/CMakeFiles/") == std::string::npos || dir == std::string::npos || !endsWith(object, ".o"))
        return std::string();
    return std::filesystem::path(folder + "/" + object.substr(dir + 5, object.size() - dir - 7))
        .lexically_normal()
        .generic_string();
}

inline SSetup setupOf(const std::string &file)
{
    std::ifstream in(file);
    if (!in)
        throw std::runtime_error(file + ": the object scan's setup cannot be read");
    SSetup setup;
    std::string folder;
    std::string line;
    while (std::getline(in, line)) {
        const size_t blank = line.find(' ');
        const std::string key = line.substr(0, blank);
        const std::string value = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        if (key == "compiler")
            setup.m_strCompiler = value;
        else if (key == "flag" && !value.empty() && value != "-D")
            setup.m_flags.push_back(value);
        else if (key == "library")
            folder = value;
        else if (key == "object" && !value.empty())
            setup.m_objects.push_back({value, sourceOf(folder, value)});
    }
    return setup;
}

// Starts a program with its output and errors going into log: its process,
// or -1 when it could not be started.
inline pid_t startProgram(const std::vector<std::string> &arguments, const std::string &log)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t process = 0;
    const int started = posix_spawnp(&process, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return started == 0 ? process : -1;
}

// Its exit status, or -1 when it did not exit.
inline int exitOf(pid_t process)
{
    int status = 0;
    while (waitpid(process, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct SProbe {
    const char *m_pszWhat;
    // Code at namespace scope: its functions are the probe's.
    const char *m_pszCode;
    // What the scan must report of it; nullptr: nothing.
    const char *m_pszKind;
};

// How the probes are compiled besides the libraries' own flags: as the
// libraries are, unoptimised, and optimised with the C library's checking
// variants, each of which names some functions differently.
inline const std::vector<std::vector<std::string>> &probeVariants()
{
    static const std::vector<std::vector<std::string>> variants = {
        {}, {"-O0"}, {"-O2", "-U_FORTIFY_SOURCE", "-D_FORTIFY_SOURCE=2"}};
    return variants;
}

// The kinds the scan reports of each probe, compiled in one source after
// preamble (its #includes), each probe in a namespace of its own, in every
// variant at once: for each variant, the kinds of each probe. Throws with
// the compiler's messages when a variant does not compile.
inline std::vector<std::vector<std::set<std::string>>> probeKinds(const SSetup &setup, const std::string &folder,
                                                                  const std::string &preamble,
                                                                  const std::vector<SProbe> &probes,
                                                                  KindOf kindOfSymbol = kindOf)
{
    const std::string source = folder + "/probes.cpp";
    {
        std::ofstream out(source, std::ios::binary);
        out << preamble << "\n";
        for (size_t k = 0; k < probes.size(); ++k)
            out << "namespace probe_" << k << " {\n" << probes[k].m_pszCode << "\n}\n";
    }
    std::vector<std::vector<std::string>> commands;
    for (size_t v = 0; v < probeVariants().size(); ++v) {
        std::vector<std::string> command = {setup.m_strCompiler};
        command.insert(command.end(), setup.m_flags.begin(), setup.m_flags.end());
        command.insert(command.end(), probeVariants()[v].begin(), probeVariants()[v].end());
        for (const char *flag : {"-std=c++17", "-fPIC", "-ffunction-sections", "-fdata-sections", "-w", "-c"})
            command.push_back(flag);
        command.push_back(source);
        command.push_back("-o");
        command.push_back(folder + "/probes" + std::to_string(v) + ".o");
        commands.push_back(command);
    }
    // The variants compile side by side.
    std::vector<pid_t> processes;
    for (size_t v = 0; v < commands.size(); ++v)
        processes.push_back(startProgram(commands[v], folder + "/probes" + std::to_string(v) + ".log"));
    std::vector<int> statuses;
    for (pid_t process : processes)
        statuses.push_back(process < 0 ? -1 : exitOf(process));
    std::vector<std::vector<std::set<std::string>>> kinds;
    for (size_t v = 0; v < commands.size(); ++v) {
        if (statuses[v] != 0) {
            std::ifstream log(folder + "/probes" + std::to_string(v) + ".log");
            std::ostringstream text;
            text << log.rdbuf();
            std::string command;
            for (const std::string &part : commands[v])
                command += part + " ";
            throw std::runtime_error("the probes did not compile: " + command + "\n" + text.str());
        }
        const CObjectFile object(commands[v].back());
        std::vector<std::set<std::string>> ofVariant;
        for (size_t k = 0; k < probes.size(); ++k) {
            std::set<std::string> found;
            for (const std::string &symbol : object.undefinedReachedFrom("probe_" + std::to_string(k) + "::")) {
                const std::string kind = kindOfSymbol(symbol);
                if (!kind.empty())
                    found.insert(kind);
            }
            ofVariant.push_back(found);
        }
        kinds.push_back(ofVariant);
    }
    return kinds;
}

struct SFinding {
    std::string m_strSource;
    std::string m_strKind;
    std::string m_strSymbol;
    std::string m_strFrom;
};

// What each object of the setup refers to that is a way to a file, a
// program, a library or a shared-memory object by name (or what kindOfSymbol
// looks for), once per source, kind, symbol and function.
inline std::vector<SFinding> findingsOf(const SSetup &setup, KindOf kindOfSymbol = kindOf)
{
    std::vector<SFinding> found;
    for (const SObject &object : setup.m_objects) {
        std::set<std::pair<std::string, std::string>> seen;
        const CObjectFile file(object.m_strObject);
        for (const SReference &reference : file.undefinedReferences(
                 [kindOfSymbol](const std::string &symbol) { return !kindOfSymbol(symbol).empty(); })) {
            if (seen.insert({reference.m_strSymbol, reference.m_strFrom}).second)
                found.push_back({object.m_strSource, kindOfSymbol(reference.m_strSymbol),
                                 demangled(reference.m_strSymbol), reference.m_strFrom});
        }
    }
    return found;
}

}  // namespace objectscan
}  // namespace testsupport
}  // namespace velm
