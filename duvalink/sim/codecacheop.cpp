/*
 * Runs one code-cache operation and puts its outcome into the caller's cache. An operation reads
 * target memory over the ranges the cache already holds, takes the bytes that a compiled download
 * would load, or compares those bytes with target memory. The outcome is built in a local image
 * and moved into the cache as the last step, so an operation that fails leaves the cache as it
 * was.
 */
#include "codecacheop.h"

#include <string>
#include <vector>

#include "codecacheobject.h"
#include "download.h"
#include "interrupt.h"
#include "instance.h"
#include "session.h"
#include "simtext.h"
#include "target/program.h"
#include "target/target.h"

namespace duvasim {

namespace {

const char MSG_NO_CACHE[] = "The code cache was not made by this library.";
const char MSG_BAD_AREA[] = "Memory area %u is not accessible.";
const char MSG_BAD_OPERATION[] = "Unknown code-cache operation 0x%X.";
const char MSG_NOT_MAPPED[] = "The range at 0x%08X of %u bytes is not wholly mapped.";
const char MSG_NO_CODE_FILE[] = "No file of the download list loads code.";
const char MSG_NO_SECOND_FILE[] = "The operation 0x600 needs a second download file.";

// The bytes of the ranges of ranges as the debugger reads them; false with
// the message when a range is not wholly mapped.
bool readRanges(target::Target &target, const CodeImage &ranges, CodeImage &filled, std::string &message)
{
    // Gathered in a local image, so filled keeps its old content when a later range fails.
    CodeImage result;
    std::vector<BYTE> bytes;
    std::vector<BYTE> status;
    for (const CodeImage::Item &item : ranges.items()) {
        bytes.resize(item.size());
        status.resize(item.size());
        if (!target.memory().debugRead(item.m_dwAddress, item.size(), bytes.data(), status.data())) {
            message = formatText(MSG_NOT_MAPPED, static_cast<unsigned>(item.m_dwAddress),
                                 static_cast<unsigned>(item.size()));
            return false;
        }
        result.insert(item.m_dwAddress, bytes.data(), bytes.size());
    }
    filled = std::move(result);
    return true;
}

// The program that a download of the files (one partition each) loads; with
// no file, the files of the primary list that load code.
HRESULT compileDownload(Instance &instance, std::vector<std::string> files,
                        std::shared_ptr<const target::Program> &program)
{
    // A file name given by the caller replaces the list, and the list's load-code marks are then
    // not looked at.
    if (files.empty()) {
        for (const DownloadFile &file : instance.m_ide->m_downloadList.m_files) {
            if (file.m_isLoadCode) {
                files.push_back(file.m_strPath);
            }
        }
        if (files.empty()) {
            return Session::fail(DUVALINK_E_BAD_ID, MSG_NO_CODE_FILE);
        }
    }
    // One request spans reading and compiling, so its stop is passed to both steps.
    const InterruptRequest interrupt;
    std::vector<target::PartitionInput> partitions(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        std::string message;
        if (!readPartition(files[i], instance.m_strWorkspace, partitions[i], message, interrupt.stopRequest())) {
            // A stopped read and an unreadable file both end here; isStopped() picks the error
            // code that tells them apart.
            return Session::fail(interrupt.isStopped() ? DUVALINK_E_ERROR : DUVALINK_E_BAD_ID, message);
        }
    }
    // Has to run before compile, which takes the partitions with the project's options already
    // applied.
    applyBuildOptions(instance.m_ide->m_project, partitions);
    target::CompileResult compiled = target::compile(partitions, target::Layout(), interrupt.stopRequest());
    // Tested before the missing program, so that an interrupted compile is not reported as one
    // that failed with diagnostics.
    if (compiled.m_isInterrupted) {
        return Session::fail(DUVALINK_E_ERROR, MSG_INTERRUPTED);
    }
    if (compiled.m_program == nullptr) {
        return Session::fail(DUVALINK_E_BAD_ID, diagnosticsText(compiled.m_diagnostics));
    }
    program = compiled.m_program;
    return S_OK;
}

CodeImage codeOf(const target::Program &program, bool isCodeOnly)
{
    CodeImage image;
    image.insert(program.m_layout.m_dwCodeBase, program.m_code.data(), program.m_code.size());
    if (!isCodeOnly) {
        image.insert(program.m_layout.m_dwDataBase, program.m_data.data(), program.m_data.size());
    }
    return image;
}

bool isGiven(const char *text)
{
    return text != nullptr && *text != '\0';
}

}  // namespace

HRESULT codeCacheOperation(Instance &instance, target::Target &target, DWORD operation, ICodeCache *cache,
                           DWORD memArea, const char *fileName, const char *secondFileName)
{
    CodeCacheObject *object = CodeCacheObject::from(cache);
    if (object == nullptr) {
        return Session::fail(E_INVALIDARG, MSG_NO_CACHE);
    }
    // isArea sees only the low 8 bits: 0x101 would reach it as 0x01, so the second test refuses
    // values above 0xFF.
    if (!target::Memory::isArea(static_cast<uint8_t>(memArea)) || memArea > 0xFF) {
        return Session::fail(DUVALINK_E_CAN_NOT_ACCESS, formatText(MSG_BAD_AREA, static_cast<unsigned>(memArea)));
    }
    const bool isCodeOnly = (operation & CODE_CACHE_CODE_ONLY) != 0;
    // The flag is split off first: 0x80400 gives kind 0x400 with isCodeOnly true. Only the
    // downloaded case uses isCodeOnly.
    const DWORD kind = operation & ~CODE_CACHE_CODE_ONLY;
    std::vector<std::string> files;
    if (isGiven(fileName)) {
        files.push_back(fileName);
    }
    CodeImage result;
    std::string message;
    switch (kind) {
    case CODE_CACHE_READ_MEMORY:
        // The cache is both input and output here: its ranges choose what is read. An empty cache
        // reads nothing and ends in S_FALSE.
        if (!readRanges(target, object->image(), result, message)) {
            return Session::fail(DUVALINK_E_CAN_NOT_ACCESS, message);
        }
        break;
    case CODE_CACHE_DOWNLOADED: {
        std::shared_ptr<const target::Program> program;
        const HRESULT compiled = compileDownload(instance, files, program);
        if (compiled != S_OK) {
            return compiled;
        }
        result = codeOf(*program, isCodeOnly);
        break;
    }
    case CODE_CACHE_VERIFY:
    case CODE_CACHE_VERIFY_TWO: {
        if (kind == CODE_CACHE_VERIFY_TWO) {
            // Without this test, a missing first name would leave the second as the only file
            // compiled.
            if (files.empty() || !isGiven(secondFileName)) {
                return Session::fail(E_INVALIDARG, MSG_NO_SECOND_FILE);
            }
            files.push_back(secondFileName);
        }
        std::shared_ptr<const target::Program> program;
        const HRESULT compiled = compileDownload(instance, files, program);
        if (compiled != S_OK) {
            return compiled;
        }
        // Code only, whatever the flag says, so the data section is not compared.
        const CodeImage code = codeOf(*program, true);
        CodeImage memory;
        // The ranges of the compiled code choose what is read, not those of the cache.
        if (!readRanges(target, code, memory, message)) {
            return Session::fail(DUVALINK_E_CAN_NOT_ACCESS, message);
        }
        result = CodeImage::difference(memory, code, dfReportDif);
        break;
    }
    default:
        return Session::fail(E_INVALIDARG, formatText(MSG_BAD_OPERATION, static_cast<unsigned>(operation)));
    }
    object->image() = std::move(result);
    // A verify whose difference is empty therefore returns S_FALSE, not S_OK.
    return object->image().empty() ? S_FALSE : S_OK;
}

}  // namespace duvasim
