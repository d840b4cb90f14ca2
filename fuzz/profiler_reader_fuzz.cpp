// Feeds arbitrary documents to the profiler XML reader, with the time line
// read from the XML and with the binary flag (no binary file beside it),
// and walks everything it hands out. Failures of the system's family are
// the expected answer to bad input; anything else is a finding.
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
    static const std::string path = folder.file("profiler_reader.xml");
    return path;
}

// Touches every area and statistic that the reader stored, so that a torn
// object shows under the sanitizers.
size_t touchAreasAndStatistics(const CProfilerData2SPtr &data)
{
    size_t sum = 0;
    for (int type = CProfilerArea2::EFunctions; type <= CProfilerArea2::EStateAUX; ++type) {
        const CProfilerArea2::EAreaType areaType = static_cast<CProfilerArea2::EAreaType>(type);
        for (const auto &entry : data->getAreasMap(areaType))
            sum += entry.second.getAreaName().size() + entry.second.getValueUnit().size() + entry.first;
        if (type >= CProfilerArea2::EVariables) {
            for (const auto &entry : data->getStatisticsMap(areaType))
                sum += entry.second.toString().size();
        }
    }
    StrVector contexts;
    data->getContexts(contexts);
    for (const std::string &context : contexts) {
        for (const auto &entry : data->getStatisticsMap(CProfilerArea2::EFunctions, context))
            sum += entry.second.toString().size();
    }
    return sum + data->getParserWarnings().size();
}

void read(const std::string &file, bool isBinaryTimeline)
{
    CProfilerData2SPtr data;
    size_t sum = 0;
    try {
        data = CProfilerData2::createInstance(file, isBinaryTimeline);
        sum += touchAreasAndStatistics(data);
        CProfilerTimelineIteratorSPtr it = data->getTimelineIterator();
        while (it->hasNext())
            sum += it->next().toString().size();
    } catch (const IException &) {
        // A script may go on asking after a failure; the reader must stay sound.
        if (data) {
            try {
                if (!data->isTimeEventAvailable())
                    data->parseNextTimeEvent();
            } catch (const IException &) {
            }
        }
    }
    if (data) {
        data->getParserWarnings();
        data->closeParser();
        data->closeParser();
        sum += data->parseNextTimeEvent();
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
    read(file, false);
    read(file, true);
    std::remove(file.c_str());
    return 0;
}
