// Feeds arbitrary documents to the coverage XML reader in both modes,
// through the same reading frame the profiler and trace readers use, and
// walks everything it hands out. Failures of the system's family are the
// expected answer to bad input; anything else is a finding.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "../tests/support/scratchfolder.h"
#include "analyzers/ccoveragedata2.h"
#include "analyzers/ccoveragestatistic2asm.h"
#include "core/iexception.h"

using namespace velm;

namespace {

const std::string &inputFile()
{
    // A private folder: a name in /tmp that anyone can guess is anyone's to take.
    static const velm::testsupport::CScratchFolder folder("velm_fuzz_");
    static const std::string path = folder.file("coverage_reader.xml");
    return path;
}

// Touches every field that the reader filled, so that a dangling or torn
// object shows under the sanitizers.
size_t touch(const CCoverageStatistic2SPtr &stat)
{
    size_t sum = stat->getAreaName().size() + static_cast<size_t>(stat->getLinesAll()) +
                 static_cast<size_t>(stat->getConditionsExecuted());
    for (int i = 0; i < stat->getNumAsmLines(); ++i)
        sum += stat->getAsmLine(i)->getLineText().size();
    try {
        sum += stat->getTextOrAbsPath().size();
        for (int i = 0; i < stat->getNumSourceLines(); ++i) {
            CCoverageSourceSPtr line = stat->getSourceLineInfo(i);
            sum += line->getSourceLineText().size();
            for (int j = 0; j < line->getNumAsmOpCodes(); ++j)
                sum += line->getAsmOpCodeInfo(j)->getAddress().size();
        }
    } catch (const IllegalStateException &) {
        // plain statistics have no source
    }
    return sum;
}

void readWhole(const std::string &file)
{
    CCoverageData2SPtr data = CCoverageData2::createInstance(file, true);
    size_t sum = 0;
    CCoverageStatIteratorSPtr it = data->getIterator(CCoverageStatistic2::EAnyArea);
    while (it->hasNext())
        sum += touch(it->next());
    if (data->getCoverageMetaInfo())
        sum += data->getCoverageMetaInfo()->getName().size();
    if (CCoverageStatistic2SPtr found = data->getStatistic("app", "", "m.c", "f"))
        sum += touch(found);
    sum += data->getParserWarnings().size();
    data->closeParser();
    if (sum == 1)
        std::fputc(0, stderr);
}

void readStreaming(const std::string &file)
{
    CCoverageData2SPtr data;
    try {
        data = CCoverageData2::createInstance(file, false);
        CCoverageStatIteratorSPtr it = data->getIterator(CCoverageStatistic2::EAnyArea);
        while (it->hasNext())
            touch(it->next());
    } catch (const IException &) {
        // A script may go on asking after a failure; the reader must stay sound.
        if (data) {
            try {
                data->parseNextStat();
            } catch (const IException &) {
            }
        }
    }
    if (data) {
        data->getParserWarnings();
        data->closeParser();
        data->closeParser();
    }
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
    try {
        readWhole(file);
    } catch (const IException &) {
    }
    try {
        readStreaming(file);
    } catch (const IException &) {
    }
    std::remove(file.c_str());
    return 0;
}
