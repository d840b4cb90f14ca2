// Feeds arbitrary bytes to the profiler's binary time-line reader as the
// ".BIN" file of an export with a fixed mapping (code, data, state and AUX
// areas, "F32" values among them), and walks the time line through filtered
// and unfiltered iterators. Failures of the system's family are the
// expected answer to bad records; anything else is a finding.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "../tests/support/scratchfolder.h"
#include "analyzers/cprofilerdata2.h"
#include "core/iexception.h"

using namespace velm;

namespace {

const std::string &inputFile()
{
    // A private folder: a name in /tmp that anyone can guess is anyone's to take.
    static const velm::testsupport::CScratchFolder folder("velm_fuzz_");
    static const std::string path = folder.file("profiler_binary.xml.BIN");
    return path;
}

struct SMappedArea {
    CProfilerArea2::EAreaType type;
    areaHandle_t handle;
    const char *name;
    const char *valueType;
    const char *unit;
};

// The areas the seed corpus refers to; other handles are unmapped.
const SMappedArea MAPPING[] = {
    {CProfilerArea2::EFunctions, 0x00000001, "main", "", ""},
    {CProfilerArea2::EFunctions, 0x00000002, "calc", "", ""},
    {CProfilerArea2::EFunctionLines, 0x10000001, "", "", ""},
    {CProfilerArea2::EVariables, 0x20000001, "counter", "U32", ""},
    {CProfilerArea2::EVariables, 0x20000002, "voltage", "F32", "millivolt"},
    {CProfilerArea2::EStateVariables, 0x30000001, "RUN", "", ""},
    {CProfilerArea2::EAUX, 0x40000001, "signal", "F32", "V"},
    {CProfilerArea2::EStateAUX, 0x50000001, "HIGH", "", ""},
};

CProfilerData2SPtr mappedData()
{
    CProfilerData2SPtr data = CProfilerData2::createEmpty(true);
    for (const SMappedArea &mapped : MAPPING) {
        CProfilerArea2 area;
        area.setHandle(mapped.handle);
        area.setAreaName(mapped.name);
        area.setValueType(mapped.valueType);
        area.setValueUnit(mapped.unit);
        data->addArea(mapped.type, area);
    }
    return data;
}

// Touches every field of the event, so that a torn one shows under the
// sanitizers.
size_t touch(const CProfilerTimeEvent &event)
{
    // A float value may be any bit pattern, NaN and infinities included:
    // it is compared, never converted to an integer.
    return event.getHandle() + event.getValue() + (event.getFloatValue() < 0.0 ? 1 : 0) +
           event.getUnit().size() + static_cast<size_t>(event.getTime()) + event.toString().size();
}

// A filter chosen by the first byte, so that every mode is exercised.
CProfilerTimelineIteratorSPtr iterator(const CProfilerData2SPtr &data, uint8_t choice)
{
    const CProfilerTimeEvent::EEventType type = static_cast<CProfilerTimeEvent::EEventType>(choice % 6);
    const areaHandle_t handle = MAPPING[(choice >> 3) % (sizeof MAPPING / sizeof MAPPING[0])].handle;
    switch ((choice >> 6) % 3) {
    case 0:
        return data->getTimelineIterator(type);
    case 1:
        return data->getTimelineIterator(type, handle);
    default:
        return data->getTimelineIterator(type, handle, choice & 7);
    }
}

void walk(const std::string &file, uint8_t choice)
{
    CProfilerData2SPtr data = mappedData();
    data->openBinaryTimeline(file);
    CProfilerTimelineIteratorSPtr filtered = iterator(data, choice);
    size_t sum = 0;
    try {
        for (int i = 0; i < 4 && filtered->hasNext(); ++i)
            sum += touch(filtered->next());
        // A second iterator drops the first one's data object reference
        // mid-walk: the iterator alone keeps it alive.
        CProfilerTimelineIteratorSPtr all = data->getTimelineIterator();
        data.reset();
        while (all->hasNext())
            sum += touch(all->next());
    } catch (const IException &) {
        // A script may go on asking after a failure; the reader must stay sound.
        try {
            while (filtered->hasNext())
                sum += touch(filtered->next());
        } catch (const IException &) {
        }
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
    walk(file, size > 0 ? bytes[0] : 0);
    std::remove(file.c_str());
    return 0;
}
