/*
 * Reads a binary trace export sample by sample and hands each one to the trace data object. init
 * supplies that object and the format, open checks the header and may update the format from it,
 * and parseNext then decodes one sample per call until it returns false. Bytes flow from the file
 * into a window, where take gives them out and readData refills it. The format, or flags stored in
 * the sample itself, decide which items are decoded, and their order in parseNext is the order in
 * the file.
 */
#include "analyzers/ctracebinaryparser.h"

#include <cstring>

#include "analyzers/ctracedata.h"
#include "core/iexception.h"
#include "platform/platform.h"

namespace velm {

namespace {

const char *const MSG_CANT_OPEN = "Can not open trace binary export file!";
const char *const MSG_CANT_READ_HEADER_2 = "Can not read header ver 2 in trace binary export file!";
const char *const MSG_UNEXPECTED_HEADER_2 = "Unexpected header version found in file! Expected header version 2!";
const char *const MSG_CANT_READ_HEADER_1 = "Can not read header ver 1 in trace binary export file!";
const char *const MSG_HEADER_1_MISMATCH =
    "Invalid header version - the header version in trace file does not match the given header version!";
const char *const MSG_INVALID_HEADER_VERSION = "Invalid header version specified in trace binary file format!";
const char *const MSG_NO_FORMAT = "The trace binary export format is missing!";
const char *const MSG_CUT_SAMPLE = "End of file does not match end of sample!";
const char *const MSG_READ_ERROR = "File read error!";
const char *const MSG_NOT_ENOUGH_DATA = "File read error - not enough data";
const char *const MSG_AUX_DIGITAL_BIT_SIZE = "Invalid bit size for AUX digital data in trace binary export!";
const char *const MSG_AUX_FLOAT_BIT_SIZE = "Invalid bit size for AUX float data in trace binary export!";
const char *const MSG_CANT_READ_TIMELINE = "Can't read binary trace time-line!";
const char *const MSG_EMPTY_SAMPLES = "The trace binary export format gives a sample no bytes to read!";
const char *const MSG_NO_OWNER = "The binary trace reader has no data object to fill!";

// The whole header is read so that the samples start right after it, though open uses only bytes 0
// and 2 to 6.
const int HEADER_2_SIZE = 17;
const int HEADER_1_SIZE = 2;
const int AUX_DIGITAL_BIT_SIZE = 1;
const int AUX_FLOAT_BIT_SIZE = 32;
// The three masks split the channel byte without overlap: bit 7 float, bit 6 output, bits 0 to 5
// the number, 0 to 63.
const unsigned AUX_FLOAT_CHANNEL = 0x80;
const unsigned AUX_OUTPUT_CHANNEL = 0x40;
const unsigned AUX_CHANNEL_NUMBER = 0x3F;

// Written so that the compiler makes each one a single load.
uint32_t littleEndian16(const unsigned char *bytes)
{
    // Built from shifts, so the result does not depend on the byte order or alignment rules of the
    // machine: bytes 34 12 give 0x1234.
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8;
}

uint32_t littleEndian32(const unsigned char *bytes)
{
    return littleEndian16(bytes) | littleEndian16(bytes + 2) << 16;
}

uint64_t littleEndian64(const unsigned char *bytes)
{
    // The upper half is widened before the shift, since shifting a 32-bit value by 32 is
    // undefined.
    return littleEndian32(bytes) | static_cast<uint64_t>(littleEndian32(bytes + 4)) << 32;
}

inline uint64_t littleEndian(const unsigned char *bytes, int size)
{
    switch (size) {
    case 1:
        return bytes[0];
    case 2:
        return littleEndian16(bytes);
    case 4:
        return littleEndian32(bytes);
    case 8:
        return littleEndian64(bytes);
    default:
        break;
    }
    // Handles the other sizes from the highest byte down: bytes 01 02 03 give 0x030201. Size 0
    // gives 0.
    uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

// The longest name has five characters, such as "XDO63", so at least eleven zeros follow it;
// length does not count them.
struct SAuxName {
    char padded[16];
    size_t length;
};

// "X", "A" (float) or "D" (digital), "O" or "I", the channel number; made
// once for every channel byte, padded with zeros as a sample keeps it.
const SAuxName &auxChannelName(unsigned channel)
{
    // Built on the first call and only read afterwards, so decoding a channel builds no string.
    static const struct SNames {
        SAuxName names[256];
        SNames()
        {
            for (unsigned channel = 0; channel < 256; ++channel) {
                std::string name = "X";
                name += (channel & AUX_FLOAT_CHANNEL) != 0 ? 'A' : 'D';
                name += (channel & AUX_OUTPUT_CHANNEL) != 0 ? 'O' : 'I';
                // Channel 0xC5 has both top bits set and number 5, which gives "XAO5"; channel
                // 0x03 gives "XDI3".
                name += std::to_string(channel & AUX_CHANNEL_NUMBER);
                SAuxName &entry = names[channel];
                std::memset(entry.padded, 0, sizeof entry.padded);
                std::memcpy(entry.padded, name.data(), name.size());
                entry.length = name.size();
            }
        }
    } table;
    return table.names[channel & 0xFF];
}

// Items whose bytes do not depend on the bus counts.
const unsigned FIXED_ITEMS = CTraceBinExportFormat::EPresenceFlagsItem | CTraceBinExportFormat::ESampleIndexItem |
                             CTraceBinExportFormat::ETimeStampItem | CTraceBinExportFormat::ETraceSourceIdItem |
                             CTraceBinExportFormat::EOCDItem | CTraceBinExportFormat::EAUXItem;
// These take bytes once per bus, so with no buses they take none. The bus status is kept apart
// because it also depends on the status byte count.
const unsigned BUS_ITEMS =
    CTraceBinExportFormat::EAddressItem | CTraceBinExportFormat::EMemAreaItem | CTraceBinExportFormat::EDataItem;

// A format whose samples take no byte would never get past the first byte
// of a file.
bool isEmptySample(const CTraceBinExportFormat &format)
{
    const unsigned flags = format.getPresenceFlags();
    // Any fixed item makes the sample non-empty. Without one, a format with no buses is empty
    // whatever its other flags say.
    if ((flags & FIXED_ITEMS) != 0 || format.getNumOfCpuBuses() <= 0)
        return (flags & FIXED_ITEMS) == 0;
    // With two buses, only the bus status flag and 0 status bytes, this is true and parseNext
    // refuses the format.
    return (flags & BUS_ITEMS) == 0 &&
           ((flags & CTraceBinExportFormat::EBusStatusItem) == 0 || format.getNumBusStatusBytes() <= 0);
}

} // namespace

// One sample object serves the parser's whole life; the window gets its memory only in open.
CTraceBinaryParser::CTraceBinaryParser() : m_ownerPointer(nullptr), m_validBytes(0), m_cursor(0), m_sample(std::make_shared<CTraceTimeEvent>())
{
}

CTraceBinaryParser::~CTraceBinaryParser() = default;

void CTraceBinaryParser::init(const std::weak_ptr<CTraceData> &owner, const CTraceBinExportFormatSPtr &format)
{
    m_owner = owner;
    // The raw pointer spares a lock for each sample, but does not keep the owner alive; parseNext
    // therefore checks the weak pointer before using it. An owner already gone gives null.
    m_ownerPointer = owner.lock().get();
    m_format = format;
}

void CTraceBinaryParser::open(const std::string &fileName)
{
    // Checked before close, so a missing format leaves a file that is already open untouched.
    if (!m_format)
        throw VELM_EXC(IllegalArgumentException, MSG_NO_FORMAT).addData("fileName", fileName);
    close();
    if (!m_file.open(fileName))
        throw VELM_EXC(IOException, MSG_CANT_OPEN).addData("fileName", fileName);
    if (m_window.empty())
        m_window.resize(WINDOW_SIZE);
    m_validBytes = 0;
    m_cursor = 0;
    if (!m_format->isHeader())
        return;
    // A file whose header fails is not left open.
    struct SCloseUnlessRead {
        CTraceBinaryParser &parser;
        bool isRead;
        ~SCloseUnlessRead()
        {
            if (!isRead)
                parser.close();
        }
    } closeUnlessRead{*this, false};
    unsigned char header[HEADER_2_SIZE];
    const int headerVersion = m_format->getHeaderVersion();
    if (headerVersion == CTraceBinExportFormat::EHeaderVer2) {
        // The header is read straight from the file, not through the window, so the first refill
        // starts at the first sample.
        if (m_file.read(header, HEADER_2_SIZE) != HEADER_2_SIZE)
            throw VELM_EXC(IOException, MSG_CANT_READ_HEADER_2).addData("fileName", fileName);
        // Read as a signed byte, so 0xFF is reported as -1.
        const int versionInFile = static_cast<int8_t>(header[0]);
        if (versionInFile != CTraceBinExportFormat::EHeaderVer2)
            throw VELM_EXC(IOException, MSG_UNEXPECTED_HEADER_2)
                .addData("headerVersionReadFromFile", versionInFile)
                .addData("fileName", fileName);
        // From here the file's values replace those in the format object, and parseNext reads them
        // from there. Version 1 has no such values, so the format must already hold the right
        // ones.
        m_format->setNumOfCpuBuses(static_cast<int8_t>(header[2]));
        m_format->setTraceItemFlags(static_cast<uint16_t>(littleEndian(header + 3, 2)));
        m_format->setNumMAUs(static_cast<int8_t>(header[5]));
        m_format->setNumBusStatusBytes(static_cast<int8_t>(header[6]));
    } else if (headerVersion == CTraceBinExportFormat::EHeaderVer1) {
        if (m_file.read(header, HEADER_1_SIZE) != HEADER_1_SIZE)
            throw VELM_EXC(IOException, MSG_CANT_READ_HEADER_1).addData("fileName", fileName);
        const int versionInFile = static_cast<int8_t>(header[0]);
        if (versionInFile != headerVersion)
            throw VELM_EXC(IllegalArgumentException, MSG_HEADER_1_MISMATCH)
                .addData("headerVersionInFile", versionInFile)
                .addData("headerVersionInExportFormat", headerVersion)
                .addData("fileName", fileName);
    } else {
        throw VELM_EXC(IllegalArgumentException, MSG_INVALID_HEADER_VERSION)
            .addData("headerVersion", headerVersion)
            .addData("fileName", fileName);
    }
    // Set last, so that a throw in any step above makes the guard close the file.
    closeUnlessRead.isRead = true;
}

bool CTraceBinaryParser::isOpen() const
{
    return m_file.isOpen();
}

void CTraceBinaryParser::close()
{
    m_file.close();
    // Swapping with an empty vector releases the memory, which clear() would not promise.
    std::vector<char>().swap(m_window);
    m_validBytes = 0;
    m_cursor = 0;
}

// Gives -1 once the file has reported its end or an error, even while the window still holds
// unread samples.
int64_t CTraceBinaryParser::getFilePosition()
{
    if (m_file.isAtEnd() || m_file.error() != 0)
        return -1;
    return static_cast<int64_t>(m_file.position());
}

// Makes n unread bytes available in the window, where n must not exceed WINDOW_SIZE. Returns false
// only if the read just made met the end of the file before n bytes were there; an end already
// known before the read throws instead.
bool CTraceBinaryParser::readData(int n)
{
    const int64_t unread = m_validBytes - m_cursor;
    if (unread >= n)
        return true;
    if (m_file.isAtEnd())
        throw VELM_EXC(IOException, MSG_CUT_SAMPLE).addData("bytesRemaining", unread);
    if (m_file.error() != 0)
        VELM_THROW(IOException, MSG_READ_ERROR);
    // The unread bytes move to the front so that a number split across two reads lies in one
    // piece. With 3 bytes left and 8 wanted, the new bytes are read in behind those 3. The ranges
    // may overlap, hence memmove.
    std::memmove(m_window.data(), m_window.data() + m_cursor, static_cast<size_t>(unread));
    const size_t room = static_cast<size_t>(WINDOW_SIZE - unread);
    m_validBytes = unread + static_cast<int64_t>(m_file.read(m_window.data() + unread, room));
    m_cursor = 0;
    if (m_validBytes >= n)
        return true;
    if (m_file.isAtEnd())
        return false;
    // Reached when the read fell short without the end of the file being reported.
    VELM_THROW(IOException, MSG_NOT_ENOUGH_DATA);
}

void CTraceBinaryParser::refill(int n)
{
    // Only the first byte of a sample may meet a clean end of the file;
    // anywhere else the sample was cut short.
    if (!readData(n))
        throw VELM_EXC(IOException, MSG_CUT_SAMPLE).addData("bytesRemaining", m_validBytes - m_cursor);
}

// The fast path stays small enough to be inlined into the sample's reading.
inline const unsigned char *CTraceBinaryParser::take(int n)
{
    if (m_validBytes - m_cursor < n)
        refill(n);
    // The pointer is valid only until the next take, as a refill moves the window's contents.
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(m_window.data() + m_cursor);
    m_cursor += n;
    return bytes;
}

inline uint64_t CTraceBinaryParser::takeNumber(int size)
{
    // The bytes are not sign-extended; callers that need a signed value cast to the narrow type
    // first.
    return littleEndian(take(size), size);
}

// Decodes one sample and pushes it to the owner. The result tells whether reading can go on, not
// whether a sample was pushed: the last sample may be pushed by a call that returns false, so
// callers must stop at false but keep what they were given.
bool CTraceBinaryParser::parseNext()
{
    CTraceTimeEvent &sample = *m_sample;
    sample.reset();
    // Only here may the file end cleanly. The open check comes first because close leaves the
    // window without memory.
    if (!m_file.isOpen() || (m_cursor == m_validBytes && !readData(1)))
        return false;
    if (m_ownerPointer == nullptr || m_owner.expired())
        VELM_THROW(IllegalStateException, MSG_NO_OWNER);
    if (isEmptySample(*m_format))
        throw VELM_EXC(IllegalArgumentException, MSG_EMPTY_SAMPLES)
            .addData("presenceFlags", CUtil::u2hex(m_format->getPresenceFlags()))
            .addData("numOfCpuBuses", m_format->getNumOfCpuBuses())
            .addData("numBusStatusBytes", m_format->getNumBusStatusBytes());

    // The format's flags apply unless they include the presence flags item; then each sample
    // starts with two bytes of its own flags, which replace them.
    uint16_t flags = m_format->getPresenceFlags();
    if ((flags & CTraceBinExportFormat::EPresenceFlagsItem) != 0)
        flags = static_cast<uint16_t>(takeNumber(2));
    sample.m_presenceFlags = flags;
    const int numOfBuses = m_format->getNumOfCpuBuses();
    const int numBusStatusBytes = m_format->getNumBusStatusBytes();

    if ((flags & CTraceBinExportFormat::ESampleIndexItem) != 0) {
        sample.m_sampleIdx = static_cast<int64_t>(takeNumber(8));
        sample.m_subSampleIdx = static_cast<uint16_t>(takeNumber(2));
    }
    if ((flags & CTraceBinExportFormat::ETimeStampItem) != 0)
        sample.m_time = static_cast<int64_t>(takeNumber(8));
    if ((flags & CTraceBinExportFormat::ETraceSourceIdItem) != 0)
        sample.m_traceSourceId = static_cast<uint8_t>(takeNumber(1));
    // Values are grouped by item, not by bus: with two buses come 16 bytes of addresses, then 4 of
    // memory areas, then 8 of data.
    if ((flags & CTraceBinExportFormat::EAddressItem) != 0)
        for (int bus = 0; bus < numOfBuses; ++bus)
            sample.m_addresses.push_back(static_cast<ADDRESS_64>(takeNumber(8)));
    if ((flags & CTraceBinExportFormat::EMemAreaItem) != 0)
        for (int bus = 0; bus < numOfBuses; ++bus)
            sample.m_memAreas.push_back(static_cast<uint16_t>(takeNumber(2)));
    if ((flags & CTraceBinExportFormat::EDataItem) != 0)
        for (int bus = 0; bus < numOfBuses; ++bus)
            sample.m_data.push_back(static_cast<uint32_t>(takeNumber(4)));
    if ((flags & CTraceBinExportFormat::EBusStatusItem) != 0 && numOfBuses > 0 && numBusStatusBytes > 0) {
        const int count = numOfBuses * numBusStatusBytes;
        // The block copy runs only if all the bytes are already in the window, so take cannot
        // trigger a refill or ask for more than the window holds.
        if (m_validBytes - m_cursor >= count) {
            std::memcpy(sample.m_busStatus.extend(static_cast<size_t>(count)), take(count), static_cast<size_t>(count));
        } else {
            // Byte by byte, as a file that ends among them reports no bytes
            // left of the sample.
            for (int i = 0; i < count; ++i)
                sample.m_busStatus.push_back(static_cast<BYTE>(takeNumber(1)));
        }
    }
    if ((flags & CTraceBinExportFormat::EOCDItem) != 0) {
        const int numOfMessages = static_cast<int>(takeNumber(1));
        for (int message = 0; message < numOfMessages; ++message) {
            // The length is given in bits and rounded up to whole bytes: 12 bits take 2 bytes, 0
            // bits none.
            const int numOfBytes = (static_cast<int>(takeNumber(1)) + 7) / 8;
            // Each byte becomes an entry of its own, and messages follow one another with no mark
            // between them.
            for (int i = 0; i < numOfBytes; ++i)
                sample.m_onChipData.push_back(static_cast<DWORD>(takeNumber(1)));
        }
    }
    if ((flags & CTraceBinExportFormat::EAUXItem) != 0) {
        const int numOfChannels = static_cast<int>(takeNumber(1));
        for (int i = 0; i < numOfChannels; ++i) {
            const int bitSize = static_cast<int8_t>(takeNumber(1));
            const unsigned channel = static_cast<unsigned>(takeNumber(1));
            const SAuxName &name = auxChannelName(channel);
            if ((channel & AUX_FLOAT_CHANNEL) != 0) {
                // The size is checked before the value is read, since a different size would shift
                // every item that follows.
                if (bitSize != AUX_FLOAT_BIT_SIZE)
                    throw VELM_EXC(IllegalArgumentException, MSG_AUX_FLOAT_BIT_SIZE)
                        .addData("bitSize", bitSize)
                        .addData("expectedBitSize", AUX_FLOAT_BIT_SIZE)
                        .addData("fileLocation:", CUtil::l2hex(getFilePosition()));
                const uint32_t bits = static_cast<uint32_t>(takeNumber(4));
                float value;
                // Copies the bit pattern into the float; a cast would convert the integer's value
                // instead.
                std::memcpy(&value, &bits, sizeof value);
                sample.setShortAuxValue(name.padded, name.length, value);
            } else {
                if (bitSize != AUX_DIGITAL_BIT_SIZE)
                    throw VELM_EXC(IllegalArgumentException, MSG_AUX_DIGITAL_BIT_SIZE)
                        .addData("bitSize", bitSize)
                        .addData("expectedBitSize", AUX_DIGITAL_BIT_SIZE)
                        .addData("fileLocation:", CUtil::l2hex(getFilePosition()));
                // A digital value is one bit in size but takes a whole byte in the file.
                sample.setShortAuxValue(name.padded, name.length, static_cast<float>(takeNumber(1)));
            }
        }
    }

    // The same object is passed for each sample and reset by the next call, so a receiver that
    // keeps the pointer, not a copy, sees its contents change.
    m_ownerPointer->pushTimeEvent(m_sample);
    // The end of the file may be known while samples still wait in the window, so unread bytes
    // mean there is more to parse. If the end is not known yet, the next call finds it, returns
    // false and pushes nothing.
    if (m_file.isAtEnd())
        return m_cursor < m_validBytes;
    if (m_file.error() != 0)
        VELM_THROW(IOException, MSG_CANT_READ_TIMELINE);
    return true;
}

} // namespace velm
