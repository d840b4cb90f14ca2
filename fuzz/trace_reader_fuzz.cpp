// Feeds arbitrary documents to the trace XML reader and walks every sample
// it hands out, through copies and through the shared working sample.
// Failures of the system's family are the expected answer to bad input;
// anything else is a finding.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "../tests/support/scratchfolder.h"
#include "analyzers/ctracedata.h"
#include "core/iexception.h"

using namespace velm;

namespace {

const std::string &inputFile()
{
    // A private folder: a name in /tmp that anyone can guess is anyone's to take.
    static const velm::testsupport::CScratchFolder folder("velm_fuzz_");
    static const std::string path = folder.file("trace_reader.xml");
    return path;
}

// Touches every item of the sample, so that a torn record shows under the
// sanitizers.
size_t touch(const CTraceTimeEvent &sample)
{
    size_t sum = sample.toString().size() + sample.getDasm().size() + sample.getFunc().size() +
                 sample.getLabel().size() + sample.getSrc().size() + sample.getBusActivity().size();
    ByteVector busStatus;
    sample.getBusStatus(busStatus);
    DWordVector onChip;
    sample.getOnChipData(onChip);
    StrVector channels;
    sample.getAuxChannels(channels);
    for (const std::string &channel : channels)
        sum += static_cast<size_t>(sample.getAuxData(channel) != 0.0f);
    for (int bus = 0; bus < 4; ++bus) {
        try {
            sum += sample.getAddress(bus) + sample.getMemArea(bus) + sample.getData(bus);
        } catch (const IndexOutOfBoundsException &) {
            break;
        }
    }
    return sum + busStatus.size() + onChip.size() + static_cast<size_t>(sample.getTime());
}

void read(const std::string &file)
{
    CTraceDataSPtr data;
    size_t sum = 0;
    try {
        data = CTraceData::createInstance(file);
        CTraceTimelineIterator it = data->getTimelineIterator();
        bool isCopy = false;
        while (it.hasNext()) {
            sum += isCopy ? touch(it.next()) : touch(*it.nextAsSPtr());
            isCopy = !isCopy;
        }
    } catch (const IException &) {
        // A script may go on asking after a failure; the reader must stay sound.
        if (data) {
            try {
                sum += data->getTimelineIterator().hasNext();
            } catch (const IException &) {
            }
        }
    }
    if (data) {
        sum += data->getParserWarnings().size();
        data->closeParser();
        data->closeParser();
        sum += data->getTimelineIterator().hasNext();
    }
    if (sum == 1)
        std::fputc(0, stderr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    const std::string &file = inputFile();
    FILE *out = std::fopen(file.c_str(), "wb");
    if (out == nullptr)
        return 0;
    std::fwrite(bytes, 1, size, out);
    std::fclose(out);
    read(file);
    std::remove(file.c_str());
    return 0;
}
