/*
 * Walks a PE file from its DOS header down to the version resource and decodes the fixed block
 * near that resource's start. Both functions that take a file build a FileReader and a PeImage for
 * the one call, so nothing is kept between calls. The order is fixed: load sets the section list
 * and resource base that findVersionResource starts from, and that in turn leaves the data's
 * address for locateData. The size query stops before locateData, so it can report a size for a
 * resource that getFileVersionInfo then refuses. queryFixedFileInfo touches no file and works on
 * the bytes already read.
 */
#include "platform/peversion.h"

#include <cstring>

namespace velm {
namespace platform {

namespace {

constexpr DWORD RT_VERSION = 16;
constexpr WORD PE32_MAGIC = 0x10B;
constexpr WORD PE32_PLUS_MAGIC = 0x20B;
constexpr DWORD RESOURCE_DIRECTORY_INDEX = 2;
constexpr DWORD SUBDIRECTORY_FLAG = 0x80000000u;
// The resource tree has three levels: type, name, language.
constexpr int RESOURCE_LEVELS = 3;

// Every read is checked against the file's size, so that no offset taken
// from the file can lead outside it.
class FileReader {
public:
    explicit FileReader(IFileBytes &file) : m_file(file), m_qwSize(file.size()) {}

    // An empty file counts as not open, which ends both queries before any parsing.
    bool isOpen() const { return m_qwSize > 0; }
    uint64_t size() const { return m_qwSize; }

    bool read(uint64_t offset, void *buffer, uint64_t length)
    {
        // The offset is tested first so that the subtraction can not wrap; adding offset and
        // length instead could overflow. With a size of 100, offset 90 and length 20 fail because
        // 20 is more than the 10 bytes left.
        if (offset > m_qwSize || length > m_qwSize - offset) {
            return false;
        }
        return m_file.readAt(offset, buffer, static_cast<size_t>(length));
    }

    bool readWord(uint64_t offset, WORD &value)
    {
        BYTE bytes[2];
        if (!read(offset, bytes, sizeof(bytes))) {
            return false;
        }
        // Built byte by byte as little-endian, so the host's byte order does not matter: 4D 5A
        // gives 0x5A4D.
        value = static_cast<WORD>(bytes[0] | (bytes[1] << 8));
        return true;
    }

    bool readDword(uint64_t offset, DWORD &value)
    {
        BYTE bytes[4];
        if (!read(offset, bytes, sizeof(bytes))) {
            return false;
        }
        value = static_cast<DWORD>(bytes[0]) | (static_cast<DWORD>(bytes[1]) << 8) |
                (static_cast<DWORD>(bytes[2]) << 16) | (static_cast<DWORD>(bytes[3]) << 24);
        return true;
    }

private:
    IFileBytes &m_file;
    uint64_t m_qwSize;
};

struct Section {
    DWORD virtualAddress;
    DWORD virtualSize;
    DWORD rawSize;
    DWORD rawOffset;
};

struct ResourceLocation {
    uint64_t fileOffset;
    DWORD size;
};

// Keeps a reference to the reader, which must outlive it.
class PeImage {
public:
    explicit PeImage(FileReader &reader) : m_reader(reader) {}

    bool load()
    {
        WORD mz = 0;
        DWORD peOffset = 0;
        // The DOS header starts with "MZ" and holds the PE header's offset at 0x3C.
        if (!m_reader.readWord(0, mz) || mz != 0x5A4D || !m_reader.readDword(0x3C, peOffset)) {
            return false;
        }
        DWORD signature = 0;
        if (!m_reader.readDword(peOffset, signature) || signature != 0x00004550) {
            return false;
        }
        // Widened to 64 bits before adding, so that a huge offset from the file does not wrap to a
        // small one.
        uint64_t coff = static_cast<uint64_t>(peOffset) + 4;
        WORD sectionCount = 0;
        WORD optionalSize = 0;
        if (!m_reader.readWord(coff + 2, sectionCount) || !m_reader.readWord(coff + 16, optionalSize)) {
            return false;
        }
        uint64_t optional = coff + 20;
        WORD magic = 0;
        if (!m_reader.readWord(optional, magic)) {
            return false;
        }
        // The directory count lies further in for PE32+, whose optional header has wider fields.
        uint64_t countOffset;
        if (magic == PE32_MAGIC) {
            countOffset = 92;
        } else if (magic == PE32_PLUS_MAGIC) {
            countOffset = 108;
        } else {
            return false;
        }
        DWORD directoryCount = 0;
        if (!m_reader.readDword(optional + countOffset, directoryCount) ||
            directoryCount <= RESOURCE_DIRECTORY_INDEX) {
            return false;
        }
        // Skips the 4-byte count and two 8-byte directory entries: 92 + 4 + 16 puts the resource
        // entry at 112 in PE32, and at 128 in PE32+.
        uint64_t resourceEntry = optional + countOffset + 4 + 8 * RESOURCE_DIRECTORY_INDEX;
        // The entry must end inside the declared optional header; past that, section headers would
        // be read as a directory entry.
        if (resourceEntry + 8 > optional + optionalSize ||
            !m_reader.readDword(resourceEntry, m_dwResourceRva) ||
            !m_reader.readDword(resourceEntry + 4, m_dwResourceSize) || m_dwResourceRva == 0 ||
            m_dwResourceSize == 0) {
            return false;
        }
        // Section headers, 40 bytes each, follow the optional header at its declared size.
        uint64_t table = optional + optionalSize;
        for (WORD i = 0; i < sectionCount; ++i) {
            uint64_t header = table + 40u * i;
            Section section{};
            if (!m_reader.readDword(header + 8, section.virtualSize) ||
                !m_reader.readDword(header + 12, section.virtualAddress) ||
                !m_reader.readDword(header + 16, section.rawSize) ||
                !m_reader.readDword(header + 20, section.rawOffset)) {
                return false;
            }
            m_sections.push_back(section);
        }
        // Only the root directory's 16-byte header is required to lie in a section here.
        return fileOffsetOf(m_dwResourceRva, 16, m_qwResourceBase);
    }

    // The file offset of length bytes at rva; false unless all of them lie in
    // the raw data of one section.
    bool fileOffsetOf(DWORD rva, DWORD length, uint64_t &offset) const
    {
        // The first section that fits wins. For a section at 0x1000 with 0x200 raw bytes stored at
        // 0x400, rva 0x1010 maps to 0x410, while 16 bytes at 0x11F8 fail because they end past
        // 0x1200. The sum is made in 64 bits so that a high rva can not wrap.
        for (const Section &section : m_sections) {
            uint64_t start = section.virtualAddress;
            uint64_t rawEnd = start + section.rawSize;
            if (rva >= start && static_cast<uint64_t>(rva) + length <= rawEnd) {
                offset = static_cast<uint64_t>(section.rawOffset) + (rva - start);
                return true;
            }
        }
        return false;
    }

    bool findVersionResource(ResourceLocation &location)
    {
        uint64_t directory = m_qwResourceBase;
        DWORD entryValue = 0;
        // The fixed number of levels also ends the walk in a damaged tree whose entries point back
        // at a parent.
        for (int level = 0; level < RESOURCE_LEVELS; ++level) {
            if (!readDirectoryEntry(directory, level == 0, entryValue)) {
                return false;
            }
            bool isDirectory = (entryValue & SUBDIRECTORY_FLAG) != 0;
            // The type and name levels must lead to a subdirectory and the language level to a
            // data entry.
            if (isDirectory != (level < RESOURCE_LEVELS - 1)) {
                return false;
            }
            DWORD relative = entryValue & ~SUBDIRECTORY_FLAG;
            if (relative >= m_dwResourceSize) {
                return false;
            }
            // Entry offsets count from the root of the resource tree, not from the directory that
            // holds them.
            directory = m_qwResourceBase + relative;
        }
        DWORD dataRva = 0;
        DWORD dataSize = 0;
        if (!m_reader.readDword(directory, dataRva) || !m_reader.readDword(directory + 4, dataSize) ||
            dataSize == 0) {
            return false;
        }
        // The data entry gives an rva, unlike the tree's own offsets, so locateData has to map it
        // through the sections.
        m_dwDataRva = dataRva;
        location.size = dataSize;
        location.fileOffset = 0;
        return true;
    }

    bool locateData(ResourceLocation &location) const
    {
        return fileOffsetOf(m_dwDataRva, location.size, location.fileOffset);
    }

private:
    // The first entry of a directory; at the type level the RT_VERSION entry.
    bool readDirectoryEntry(uint64_t directory, bool byType, DWORD &entryValue)
    {
        WORD namedCount = 0;
        WORD idCount = 0;
        if (!m_reader.readWord(directory + 12, namedCount) || !m_reader.readWord(directory + 14, idCount)) {
            return false;
        }
        uint64_t first = directory + 16;
        DWORD total = static_cast<DWORD>(namedCount) + idCount;
        if (!byType) {
            // Below the type level whichever name and language come first are taken.
            return total > 0 && m_reader.readDword(first + 4, entryValue);
        }
        // Named entries precede those with ids, so the search skips them: with 2 named and 3 id
        // entries it looks at indexes 2 to 4.
        for (DWORD i = namedCount; i < total; ++i) {
            DWORD id = 0;
            if (!m_reader.readDword(first + 8u * i, id)) {
                return false;
            }
            if (id == RT_VERSION) {
                return m_reader.readDword(first + 8u * i + 4, entryValue);
            }
        }
        return false;
    }

    FileReader &m_reader;
    std::vector<Section> m_sections;
    DWORD m_dwResourceRva = 0;
    DWORD m_dwResourceSize = 0;
    uint64_t m_qwResourceBase = 0;
    DWORD m_dwDataRva = 0;
};

WORD wordAt(const std::vector<BYTE> &data, size_t offset)
{
    // Unchecked: the caller must make sure that offset + 1 is inside data.
    return static_cast<WORD>(data[offset] | (data[offset + 1] << 8));
}

DWORD dwordAt(const std::vector<BYTE> &data, size_t offset)
{
    return static_cast<DWORD>(data[offset]) | (static_cast<DWORD>(data[offset + 1]) << 8) |
           (static_cast<DWORD>(data[offset + 2]) << 16) | (static_cast<DWORD>(data[offset + 3]) << 24);
}

const char VERSION_INFO_KEY[] = "VS_VERSION_INFO";

}  // namespace

DWORD getFileVersionInfoSize(IFileBytes &file)
{
    FileReader reader(file);
    if (!reader.isOpen()) {
        return 0;
    }
    PeImage image(reader);
    ResourceLocation location{};
    if (!image.load() || !image.findVersionResource(location)) {
        return 0;
    }
    return location.size;
}

bool getFileVersionInfo(IFileBytes &file, std::vector<BYTE> &data)
{
    FileReader reader(file);
    if (!reader.isOpen()) {
        return false;
    }
    PeImage image(reader);
    ResourceLocation location{};
    if (!image.load() || !image.findVersionResource(location) || !image.locateData(location)) {
        return false;
    }
    // A size taken from a damaged file must not make us allocate more than
    // the file can hold.
    if (location.fileOffset > reader.size() || location.size > reader.size() - location.fileOffset) {
        return false;
    }
    std::vector<BYTE> resource(location.size, 0);
    if (!reader.read(location.fileOffset, resource.data(), location.size)) {
        return false;
    }
    // Swapped in only after a full read, so data keeps its old content on failure.
    data.swap(resource);
    return true;
}

bool queryFixedFileInfo(const std::vector<BYTE> &data, FixedFileInfo &info)
{
    // wLength, wValueLength, wType, then the key in UTF-16 and its NUL.
    const size_t keyOffset = 6;
    // Counts the ending NUL, 16 characters in all, so the comparison below also proves that the
    // key ends there.
    const size_t keyLength = sizeof(VERSION_INFO_KEY);
    // Rounds up to a multiple of 4, where the value is aligned: 6 + 32 = 38 becomes 40. The
    // smallest accepted resource is thus 40 + 52 = 92 bytes.
    const size_t valueOffset = (keyOffset + 2 * keyLength + 3) & ~static_cast<size_t>(3);
    if (data.size() < valueOffset + sizeof(FixedFileInfo)) {
        return false;
    }
    WORD totalLength = wordAt(data, 0);
    WORD valueLength = wordAt(data, 2);
    // The stated length may be shorter than data, but the value must end within it.
    if (totalLength > data.size() || valueLength < sizeof(FixedFileInfo) ||
        valueOffset + valueLength > totalLength) {
        return false;
    }
    for (size_t i = 0; i < keyLength; ++i) {
        if (wordAt(data, keyOffset + 2 * i) != static_cast<BYTE>(VERSION_INFO_KEY[i])) {
            return false;
        }
    }
    DWORD fields[sizeof(FixedFileInfo) / sizeof(DWORD)];
    for (size_t i = 0; i < sizeof(fields) / sizeof(fields[0]); ++i) {
        fields[i] = dwordAt(data, valueOffset + 4 * i);
    }
    // The struct is 13 DWORDs without padding, so the decoded array can be copied over it whole.
    std::memcpy(&info, fields, sizeof(info));
    // By now info is overwritten even if the signature does not match, so callers must go by the
    // result.
    return info.dwSignature == FIXED_FILE_INFO_SIGNATURE;
}

}  // namespace platform
}  // namespace velm
