// Feeds arbitrary bytes to the binary trace reader. The first six bytes
// describe the format the file is read with (header on or off and its
// version, bus count, status-byte count, presence flags, and how the samples
// are taken), the rest is the file. Failures of the system's family are the
// expected answer to bad files; anything else is a finding, and so is a
// reader that will not end.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "../tests/support/scratchfolder.h"
#include "analyzers/ctracedata.h"
#include "core/iexception.h"

using namespace velm;

namespace {

const size_t FORMAT_BYTES = 6;
// No input of the fuzzer's sizes holds more samples than bytes; more reads
// would mean the reader stands still.
const size_t MAX_SAMPLES_PER_BYTE = 1;

const std::string &inputFile()
{
    // A private folder: a name in /tmp that anyone can guess is anyone's to take.
    static const velm::testsupport::CScratchFolder folder("velm_fuzz_");
    static const std::string path = folder.file("trace_binary.bin");
    return path;
}

// Touches every item of the sample, so that a torn one shows under the
// sanitizers.
size_t touch(const CTraceTimeEvent &sample)
{
    size_t sum = static_cast<size_t>(sample.getSampleIndex()) + static_cast<size_t>(sample.getTime()) +
                 sample.getSubSampleIndex() + sample.getTraceSourceId();
    for (int bus = 0; bus < 4; ++bus) {
        try {
            sum += sample.getAddress(bus) + sample.getMemArea(bus) + sample.getData(bus);
        } catch (const IndexOutOfBoundsException &) {
            break;
        }
    }
    ByteVector busStatus;
    sample.getBusStatus(busStatus);
    DWordVector onChipData;
    sample.getOnChipData(onChipData);
    StrVector channels;
    sample.getAuxChannels(channels);
    for (const std::string &channel : channels)
        sum += sample.getAuxData(channel) < 0.0f ? 1 : 0;
    return sum + busStatus.size() + onChipData.size() + sample.toString().size();
}

CTraceBinExportFormatSPtr formatOf(const uint8_t *bytes)
{
    CTraceBinExportFormatSPtr format = std::make_shared<CTraceBinExportFormat>();
    format->setHeader((bytes[0] & 1) != 0)
        .setHeaderVersion(static_cast<CTraceBinExportFormat::EHeaderVersion>((bytes[0] >> 1) & 3))
        .setNumOfCpuBuses(static_cast<int8_t>(bytes[1]))
        .setNumBusStatusBytes(static_cast<int8_t>(bytes[2]))
        .setTraceItemFlags(static_cast<uint16_t>(bytes[3] | bytes[4] << 8))
        .setNumMAUs(static_cast<int8_t>(bytes[5]));
    return format;
}

void walk(const std::string &file, const uint8_t *formatBytes, size_t fileSize)
{
    const uint8_t how = formatBytes[0];
    CTraceDataSPtr data;
    try {
        data = CTraceData::createInstance(file, formatOf(formatBytes));
        data->getBinaryExportConfig();
    } catch (const IException &) {
        return;
    }
    CTraceTimelineIterator iterator = data->getTimelineIterator();
    // The iterator alone keeps the data object alive from here.
    if ((how & 0x10) != 0)
        data.reset();
    size_t sum = 0;
    size_t samples = 0;
    try {
        CTraceTimeEventSPtr held;
        while (iterator.hasNext()) {
            if (++samples > fileSize * MAX_SAMPLES_PER_BYTE + 1)
                __builtin_trap();
            if ((how & 0x20) != 0) {
                held = iterator.nextAsSPtr();
                sum += touch(*held);
            } else {
                sum += touch(iterator.next());
            }
            if ((how & 0x40) != 0 && samples == 2 && data)
                data->closeParser();
        }
    } catch (const IException &) {
        // After a failed read nothing more comes, however often it is asked.
        if (iterator.hasNext())
            __builtin_trap();
    }
    if (sum == 1)
        std::fputc(0, stderr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    if (size < FORMAT_BYTES)
        return 0;
    const std::string &file = inputFile();
    FILE *out = std::fopen(file.c_str(), "wb");
    if (out == nullptr)
        return 0;
    std::fwrite(bytes + FORMAT_BYTES, 1, size - FORMAT_BYTES, out);
    std::fclose(out);
    walk(file, bytes, size - FORMAT_BYTES);
    std::remove(file.c_str());
    return 0;
}
