// The simulator's code cache (Duvalink.dll beside the program, through its
// ICodeCache interface): load and save of an 8 MB image as Motorola
// S-record, Intel hex and binary, in bytes of file text per second, each
// against the reference of reading or writing the same file's bytes with
// stdio; and Dif of two 8 MB images that differ in 1% of their bytes against
// a byte-by-byte count of the differences. The ratios (BM_*Vs*) are CPU
// times of this thread, measured and reference run in turns, the cache's
// making and release included.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "cputime.h"
#include "duvalink.h"
#include "simconnection.h"
#include "shortrun.h"

namespace {

// Loads are checked against this size and the Dif benchmark derives its number of changes from it,
// so a short run stays consistent without other edits.
const DWORD IMAGE_BYTES = velmbench::fullOrShort<DWORD>(8 * 1024 * 1024, 64 * 1024);
const DWORD IMAGE_ADDRESS = 0x00100000;

struct Format {
    // Serves both as the file extension and as the label of the result.
    const char *name;
    DWORD flags;
    // Goes to Save alone; Load is given only flags.
    DWORD saveFlags;
};
// The benchmarks select a row by its position, so argument 0 is srec, 1 is hex and 2 is bin.
const Format FORMATS[] = {
    {"srec", lFormatMotorolaS | lSaveBytes20, sfAddressSize4},
    {"hex", lFormatIntelHex | lSaveBytes20, 0},
    {"bin", lFormatBinary, 0},
};

// The library, a root object and a cache per request; the image files in
// a folder of their own.
class Library {
public:
    // Built on the first call, so the first benchmark to run pays for the setup before its timed
    // loop, and destroyed at program exit.
    static Library &instance()
    {
        static Library library;
        return library;
    }

    // The caller owns the returned cache and must Release it. Failure throws, so the result is
    // never null.
    ICodeCache *newCache()
    {
        void *object = nullptr;
        if (m_pRoot->CreateObject(0, CLSID_CodeCache, IID_ICodeCache, &object) != S_OK || object == nullptr) {
            throw std::runtime_error("no code cache");
        }
        return static_cast<ICodeCache *>(object);
    }

    const std::vector<BYTE> &image() const { return m_image; }
    // Gives for example image.srec in the temporary folder. The save benchmarks append .out or
    // .ref to it, which keeps the files the load benchmarks read untouched.
    std::string file(const Format &format) const { return m_strFolder + "/image." + format.name; }

private:
    // The order matters: newCache needs m_pRoot, and saving the files needs the folder, the image
    // and a cache.
    Library()
    {
        const std::string path = velm_bench::binFolder() + "/" + DUVALINK_DLL_NAME;
        // RTLD_NOW resolves every function symbol here, so a missing one fails at setup and no
        // lazy binding falls into a timed round.
        m_library = dlopen(path.c_str(), RTLD_NOW);
        if (m_library == nullptr) {
            throw std::runtime_error("no simulator at " + path);
        }
        void *object = nullptr;
        if (velm_bench::exported<PFN_Duvalink_CreateObject>(m_library, DUVALINK_CREATE_OBJECT_EXPORT)(
                &CLSID_Duvalink, &object) != S_OK) {
            throw std::runtime_error("no root object");
        }
        void *root = nullptr;
        static_cast<IUnknown *>(object)->QueryInterface(IID_Duvalink, &root);
        // QueryInterface handed out a reference of its own, so the first one can go; m_pRoot keeps
        // the other until the destructor.
        static_cast<IUnknown *>(object)->Release();
        m_pRoot = static_cast<Duvalink *>(root);
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/velm-codecache-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            throw std::runtime_error("no folder");
        }
        m_strFolder = pattern;
        // The fixed seed gives the same image in every run, which keeps results comparable.
        std::mt19937 random(42);
        m_image.resize(IMAGE_BYTES);
        for (BYTE &byte : m_image) {
            byte = static_cast<BYTE>(random());
        }
        ICodeCache *cache = newCache();
        cache->Insert(IMAGE_ADDRESS, IMAGE_BYTES, m_image.data());
        for (const Format &format : FORMATS) {
            if (cache->Save(format.flags, file(format).c_str(), format.saveFlags) != S_OK) {
                throw std::runtime_error("can not save " + file(format));
            }
        }
        cache->Release();
    }
    // rmdir removes only an empty folder, so the image files go first; the benchmarks remove their
    // own .out and .ref files.
    ~Library()
    {
        for (const Format &format : FORMATS) {
            std::remove(file(format).c_str());
        }
        rmdir(m_strFolder.c_str());
        m_pRoot->Release();
    }

    void *m_library = nullptr;
    Duvalink *m_pRoot = nullptr;
    std::string m_strFolder;
    std::vector<BYTE> m_image;
};

// Returns 0 for a file that can't be opened or measured, as ftell reports failure with -1.
size_t fileSize(const std::string &path)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return 0;
    }
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fclose(file);
    return size > 0 ? static_cast<size_t>(size) : 0;
}

void BM_Load(benchmark::State &state)
{
    Library &library = Library::instance();
    const Format &format = FORMATS[state.range(0)];
    const std::string path = library.file(format);
    for (auto _ : state) {
        ICodeCache *cache = library.newCache();
        // The total is compared too, so a load that reports success but brings in only part of the
        // image still counts as failed.
        if (cache->Load(format.flags, path.c_str(), IMAGE_ADDRESS) != S_OK || cache->GetTotal() != IMAGE_BYTES) {
            // SkipWithError does not leave the loop body, so the Release below still runs; the
            // loop then ends.
            state.SkipWithError("load failed");
        }
        cache->Release();
    }
    // Counts file bytes, not image bytes: the text formats spend two characters on each image
    // byte, so 8 MB of image is more than 16 MB of text.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fileSize(path)));
    state.SetLabel(format.name);
}

void BM_Save(benchmark::State &state)
{
    Library &library = Library::instance();
    const Format &format = FORMATS[state.range(0)];
    const std::string path = library.file(format) + ".out";
    // Made and filled once before the loop, so only Save is timed.
    ICodeCache *cache = library.newCache();
    cache->Insert(IMAGE_ADDRESS, IMAGE_BYTES, library.image().data());
    for (auto _ : state) {
        if (cache->Save(format.flags, path.c_str(), format.saveFlags) != S_OK) {
            state.SkipWithError("save failed");
        }
    }
    cache->Release();
    // The size must be read before the file is removed below.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fileSize(path)));
    state.SetLabel(format.name);
    std::remove(path.c_str());
}

// The reference: the same file's bytes read into memory with stdio.
void readFile(const std::string &path, std::vector<char> &buffer)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    const size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
    std::fclose(file);
    benchmark::DoNotOptimize(got);
}

void BM_LoadVsReadFile(benchmark::State &state)
{
    Library &library = Library::instance();
    const Format &format = FORMATS[state.range(0)];
    const std::string path = library.file(format);
    // Sized before the rounds, so that the reference pays for reading and not for allocation;
    // readFile reads no more than this size.
    std::vector<char> buffer(fileSize(path));
    bool isLoaded = true;
    const velmbench::SCpuRatio sums = velmbench::interleaved(
        state,
        [&] {
            ICodeCache *cache = library.newCache();
            // After one failure the && skips Load in all later rounds. The sums then mean nothing,
            // which is why the check below returns before reporting a ratio.
            isLoaded = isLoaded && cache->Load(format.flags, path.c_str(), IMAGE_ADDRESS) == S_OK &&
                       cache->GetTotal() == IMAGE_BYTES;
            cache->Release();
        },
        [&] { readFile(path, buffer); });
    if (!isLoaded) {
        state.SkipWithError("load failed");
        return;
    }
    velmbench::reportRatio(state, sums, "read_file");
    state.SetLabel(format.name);
}

// The reference: the same number of bytes written to a file with stdio.
void BM_SaveVsWriteFile(benchmark::State &state)
{
    Library &library = Library::instance();
    const Format &format = FORMATS[state.range(0)];
    const std::string path = library.file(format) + ".out";
    const std::string referencePath = library.file(format) + ".ref";
    // The content is arbitrary; only the length matters, taken from the file saved at setup from
    // the same image with the same flags.
    std::vector<char> buffer(fileSize(library.file(format)), 'S');
    ICodeCache *cache = library.newCache();
    cache->Insert(IMAGE_ADDRESS, IMAGE_BYTES, library.image().data());
    bool isSaved = true;
    const velmbench::SCpuRatio sums = velmbench::interleaved(
        state, [&] { isSaved = isSaved && cache->Save(format.flags, path.c_str(), format.saveFlags) == S_OK; },
        [&] {
            FILE *file = std::fopen(referencePath.c_str(), "wb");
            std::fwrite(buffer.data(), 1, buffer.size(), file);
            // Closing flushes what stdio still buffers, so it belongs inside the timed work.
            std::fclose(file);
        });
    // Cleanup comes before the check so that a failed save leaves no files behind either.
    cache->Release();
    std::remove(path.c_str());
    std::remove(referencePath.c_str());
    if (!isSaved) {
        state.SkipWithError("save failed");
        return;
    }
    velmbench::reportRatio(state, sums, "write_file");
    state.SetLabel(format.name);
}

// Two 8 MB images, the second with 1% of its bytes changed at random places.
void BM_Dif(benchmark::State &state)
{
    Library &library = Library::instance();
    std::vector<BYTE> changed = library.image();
    std::mt19937 random(7);
    // For 8 MB this makes 83886 draws. Places can repeat, so differing_bytes may come out slightly
    // lower.
    for (DWORD i = 0; i < IMAGE_BYTES / 100; ++i) {
        BYTE &byte = changed[random() % IMAGE_BYTES];
        // Adding 1 wraps 255 to 0, so a single change always makes the byte differ.
        byte = static_cast<BYTE>(byte + 1);
    }
    ICodeCache *first = library.newCache();
    first->Insert(IMAGE_ADDRESS, IMAGE_BYTES, library.image().data());
    ICodeCache *second = library.newCache();
    second->Insert(IMAGE_ADDRESS, IMAGE_BYTES, changed.data());
    int items = 0;
    size_t differing = 0;
    const velmbench::SCpuRatio sums = velmbench::interleaved(
        state,
        [&] {
            ICodeCache *difference = first->Dif(dfReportDif, second);
            items = difference->GetNumItems();
            // The result is a cache of its own, and its release is part of the measured time.
            difference->Release();
        },
        // The reference: the differing bytes counted one by one.
        [&] {
            const std::vector<BYTE> &image = library.image();
            size_t count = 0;
            for (size_t i = 0; i < image.size(); ++i)
                count += image[i] != changed[i] ? 1 : 0;
            // Stored outside the lambda because it is reported as a counter, which also keeps the
            // count from being optimized away.
            differing = count;
        });
    first->Release();
    second->Release();
    state.counters["items"] = items;
    state.counters["differing_bytes"] = static_cast<double>(differing);
    velmbench::reportRatio(state, sums, "byte_compare");
}

// Both ends of DenseRange are included, so 0 to 2 covers the three rows of FORMATS; a new row
// needs a wider range in all four registrations.
BENCHMARK(BM_Load)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadVsReadFile)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveVsWriteFile)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dif)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
