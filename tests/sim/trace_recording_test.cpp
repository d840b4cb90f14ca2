/*
 * Tests the recording of a target program's instruction fetches and data accesses, driven through
 * the simulator's IDE and debug interfaces. The fixture loads one small C program into a simulator
 * instance, compiles the same source a second time for its addresses, and opens a new analyzer
 * document. A typical test sets wizard options, starts the recorder, runs the target, stops the
 * recorder and saves a copy of the document, whose trace lines are parsed back into samples.
 * Expected values come from the compiled program, the simulator's instruction count or the C
 * source itself. The order matters: trigger options go in before the start, and interfaces are
 * released before the simulator is reset or destroyed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "duvalink.h"
#include "../support/scratchfolder.h"
#include "simroot.h"
#include "target/isa.h"
#include "target/program.h"

namespace velm {
namespace test {
namespace trace_recording_test {

using testsupport::readFile;

const DWORD URL = 0xF0;
// Added to the first argument of Option this makes the call a read, as in getOption; setOption
// leaves it out and so writes.
const DWORD READ = 0x80000000;
const DWORD ANALYZER = DuvalinkIDE::dtAnalyzer;
// The reset at the front makes one recorded run repeat the last from the first instruction, which
// lets tests compare the sample counts and contents of separate runs.
const DWORD RUN_TO_END = DuvalinkDebug::rResetAndRun | DuvalinkDebug::rWaitForStop | DuvalinkDebug::rWaitTimeoutInf;
const DWORD DEFAULT_FLAGS = DuvalinkIDE::dsReturnFlags;
// The domain flag changes which set of status bits comes back: the sfas ones here, the sfa ones
// with DEFAULT_FLAGS. An expected status must use the set that belongs to the flags asked with.
const DWORD SESSION_FLAGS = DuvalinkIDE::dsReturnFlags | DuvalinkIDE::dsDomainSession;
// drItem is required with a preset, since drConfigPresetInit alone is refused with E_INVALIDARG.
// The trigger's index goes in from bit 24 up, so these constants as they stand mean trigger 0 and
// 1u << 24 added to them means trigger 1.
const DWORD PRESET_INIT = DuvalinkIDE::drConfigPresetInit | DuvalinkIDE::drItem;
const DWORD PRESET_APPLY = DuvalinkIDE::drConfigPresetApply | DuvalinkIDE::drItem;
const char WIZARD[] = "/Document/t.trd/Trigger.Items[0].HW.Wizard.";

const char PROGRAM[] =
    "int counter;\n"
    "int total;\n"
    "int leaf(int x)\n"
    "{\n"
    "    counter = x * 10;\n"
    "    return x + 1;\n"
    "}\n"
    "int main(void)\n"
    "{\n"
    "    int i;\n"
    "    for (i = 0; i < 3; i++)\n"
    "        total += leaf(i);\n"
    "    return total;\n"
    "}\n";

// One saved sample.
struct Sample {
    // Counts samples from the start of the recording, not from the start of the buffer. When a
    // buffer of 8 has dropped older samples, the first one kept has an index above 0.
    int64_t m_llIndex = 0;
    // Advances by one for each instruction executed, and a data access has the same time as the
    // fetch of its instruction.
    uint64_t m_llTime = 0;
    char m_cKind = 0;
    // For a data access this is the address of the instruction that made it, while m_dwAddress is
    // the data's own address.
    uint32_t m_dwPC = 0;
    uint32_t m_dwAddress = 0;
    // A fetch holds the first four bytes of the instruction, a write the value written.
    uint32_t m_dwData = 0;
    // Kept as text because the tests compare it whole or look at two of its digits, which are 01
    // on the sample that triggered.
    std::string m_strBusStatus;
    // The five last fields, in the order disassembly, instruction bytes, function, label and
    // source line. The first two are empty on a data access.
    std::vector<std::string> m_texts;
};

// What the saved document keeps of the trace recording.
struct Saved {
    std::string m_strProgram;
    std::string m_strState;
    std::vector<Sample> m_samples;
    // The document's trace lines in file order, each ended by a newline, so that two recordings
    // can be compared as a whole.
    std::string m_strLines;

    std::vector<uint32_t> addresses(char kind) const
    {
        std::vector<uint32_t> addresses;
        for (const Sample &sample : m_samples) {
            if (sample.m_cKind == kind) {
                addresses.push_back(sample.m_dwAddress);
            }
        }
        return addresses;
    }
    std::vector<uint32_t> writesTo(uint32_t address) const
    {
        std::vector<uint32_t> values;
        for (const Sample &sample : m_samples) {
            if (sample.m_cKind == 'W' && sample.m_dwAddress == address) {
                values.push_back(sample.m_dwData);
            }
        }
        return values;
    }
};

// Splits at commas and undoes the escapes in one pass: \c stands for a comma inside a field, and a
// backslash before another character yields that character. So a\cb,d gives the two fields "a,b"
// and "d". Empty fields are kept, and a backslash at the very end stays as it is.
std::vector<std::string> fieldsOfLine(const std::string &text)
{
    // Starting with one empty field lets back() work from the first character on, and makes empty
    // text give one empty field instead of none.
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ',') {
            fields.emplace_back();
        } else if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            fields.back() += next == 'c' ? ',' : next;
        } else {
            fields.back() += text[i];
        }
    }
    return fields;
}

// Keeps the lines whose key begins with Trace and skips the rest of the document. The parsing is
// strict on purpose of the callers: a sample with too few fields or a number that can't be read
// throws, which fails the test that asked for it.
Saved savedOf(const std::string &document)
{
    Saved saved;
    std::stringstream lines(document);
    std::string line;
    while (std::getline(lines, line)) {
        // The first equals sign splits the line, so later ones stay in the value. On a line
        // without one, find gives npos, the whole line becomes the key and the value is empty.
        const size_t equals = line.find('=');
        const std::string key = line.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : line.substr(equals + 1);
        if (key.compare(0, 5, "Trace") != 0) {
            continue;
        }
        saved.m_strLines += line + "\n";
        if (key == "TraceProgram") {
            saved.m_strProgram = value;
        } else if (key == "TraceState") {
            saved.m_strState = value;
        } else if (key == "TraceSample") {
            const std::vector<std::string> fields = fieldsOfLine(value);
            Sample sample;
            sample.m_llIndex = std::stoll(fields.at(0));
            sample.m_llTime = std::stoull(fields.at(1));
            sample.m_cKind = fields.at(2).at(0);
            // Base 16 accepts the 0x in front of the number. Field 5, between the address and the
            // data, is not kept, so the data comes from field 6.
            sample.m_dwPC = static_cast<uint32_t>(std::stoul(fields.at(3), nullptr, 16));
            sample.m_dwAddress = static_cast<uint32_t>(std::stoul(fields.at(4), nullptr, 16));
            sample.m_dwData = static_cast<uint32_t>(std::stoul(fields.at(6), nullptr, 16));
            sample.m_strBusStatus = fields.at(7);
            sample.m_texts.assign(fields.begin() + 8, fields.end());
            saved.m_samples.push_back(sample);
        }
    }
    return saved;
}

// Uses the path and text that SetUp loads into the simulator, so that the addresses found here can
// be compared with the recorded ones.
std::shared_ptr<const duvasim::target::Program> compiledProgram()
{
    duvasim::target::PartitionInput partition;
    partition.m_strPath = "prog.c";
    partition.m_sources.push_back({"prog.c", PROGRAM});
    return duvasim::target::compile({partition}).m_program;
}

// The addresses of a function that runs straight from its first
// instruction to its ret.
std::vector<uint32_t> straightRun(const duvasim::target::Program &program, const char *name)
{
    const duvasim::target::Function *function = program.findFunction(name);
    std::vector<uint32_t> addresses;
    for (uint32_t address = function->m_dwLow; address < function->m_dwHigh;
         address += duvasim::target::INSTRUCTION_SIZE) {
        addresses.push_back(address);
        // m_code is indexed from 0 while addresses start at the code base, hence the subtraction.
        if (duvasim::target::decode(&program.m_code[address - program.m_layout.m_dwCodeBase]).m_byOp ==
            duvasim::target::opRET) {
            break;
        }
    }
    return addresses;
}

// Builds the fetches expected from several calls in a row: main calls leaf three times, so a
// recording limited to leaf holds its run three times over.
std::vector<uint32_t> repeated(const std::vector<uint32_t> &addresses, int times)
{
    std::vector<uint32_t> all;
    for (int i = 0; i < times; ++i) {
        all.insert(all.end(), addresses.begin(), addresses.end());
    }
    return all;
}

class TraceRecordingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_workspace = m_folder.path() + "/ide.xjrf";
        m_pid = m_sim.createInstance(m_workspace.c_str()).processId;
        ASSERT_EQ("", m_sim.loadProgram(m_pid, "prog.c", PROGRAM));
        ASSERT_EQ(S_OK, m_root.attachToProcess(m_pid));
        m_ide = m_root.query<DuvalinkIDE3>(IID_DuvalinkIDE3);
        m_debug = m_root.query<DuvalinkDebug>(IID_DuvalinkDebug);
        ASSERT_NE(nullptr, m_ide);
        ASSERT_NE(nullptr, m_debug);
        // Only reads the source again to learn addresses; the program that runs is the one loaded
        // into the simulator above.
        m_program = compiledProgram();
        ASSERT_NE(nullptr, m_program);
        ASSERT_EQ(S_OK, document(DuvalinkIDE::ffNew | ANALYZER));
    }
    void TearDown() override
    {
        if (m_ide != nullptr) {
            m_ide->Release();
        }
        if (m_debug != nullptr) {
            m_debug->Release();
        }
    }

    // The arguments' meaning shifts with the flags: text is a file name for a save or an export,
    // and number carries status flags or the preset with its trigger index.
    HRESULT document(DWORD flags, const char *name = "t.trd", const char *text = nullptr, DWORD number = 0)
    {
        return m_ide->Document(flags, name, text, number);
    }
    HRESULT status(DWORD parameter) { return document(DuvalinkIDE::daStatus, "t.trd", nullptr, parameter); }
    std::string lastMessage() { return m_root.lastMessage(); }
    // The record works on m_buffer, which is shared by all options, so one record must be finished
    // with before the next is made. getOption returns a string of its own for that reason.
    SOptionValue record(const char *input = nullptr)
    {
        return SimRoot::optionRecord(input, m_buffer, sizeof(m_buffer));
    }
    // A failed ASSERT here leaves only this helper, and the calling test goes on with its failure
    // noted. The same goes for wizard, run and recordRun.
    void setOption(const std::string &url, const std::string &text)
    {
        SOptionValue value = record(text.c_str());
        ASSERT_EQ(S_OK, m_ide->Option(URL | DuvalinkIDE3::ofString, "", url.c_str(), &value)) << url << ": "
                                                                                               << lastMessage();
    }
    std::string getOption(const std::string &url)
    {
        SOptionValue value = record();
        EXPECT_EQ(S_OK, m_ide->Option(URL | READ | DuvalinkIDE3::ofString, "", url.c_str(), &value))
            << url << ": " << lastMessage();
        return m_buffer;
    }
    // Wizard options of the first trigger, "path=value" each.
    void wizard(const std::vector<std::string> &assignments)
    {
        for (const std::string &assignment : assignments) {
            // Splits at the first equals sign: "Scenario=SimpleEvent" sets
            // /Document/t.trd/Trigger.Items[0].HW.Wizard.Scenario to SimpleEvent.
            const size_t equals = assignment.find('=');
            setOption(WIZARD + assignment.substr(0, equals), assignment.substr(equals + 1));
        }
    }
    void run() { ASSERT_EQ(S_OK, m_debug->RunControl(RUN_TO_END, 0, 0)) << lastMessage(); }
    // The recorder has to be active before the target runs, and the run waits for the target to
    // stop, so the recorder is not stopped while instructions are still to come.
    void recordRun(DWORD start = DuvalinkIDE::daStart)
    {
        ASSERT_EQ(S_OK, document(start)) << lastMessage();
        run();
        ASSERT_EQ(S_OK, document(DuvalinkIDE::daStop));
    }
    // Saves a copy, so the document goes on under the name t.trd and may even be recording
    // meanwhile. The relative file name ends up in the folder of the workspace file, where it is
    // read back. A value is returned, so the check has to be an EXPECT.
    Saved saved(const char *file = "saved.trd")
    {
        EXPECT_EQ(S_OK, document(DuvalinkIDE::ffSaveCopyAsOverwrite, "t.trd", file)) << lastMessage();
        return savedOf(readFile(m_folder.path() + "/" + file));
    }
    // Looks for a function first and for a global otherwise. The name must be one of the two, as a
    // global that isn't found would be dereferenced.
    uint32_t address(const char *name) const
    {
        const duvasim::target::Function *function = m_program->findFunction(name);
        return function != nullptr ? function->m_dwLow : m_program->findGlobal(name)->m_dwAddress;
    }

    TempFolder m_folder;
    std::string m_workspace;
    SimControl m_sim;
    // Built from m_sim, so it must be declared after it: members are constructed in this order and
    // destroyed in reverse.
    SimRoot m_root{m_sim};
    DWORD m_pid = 0;
    DuvalinkIDE3 *m_ide = nullptr;
    DuvalinkDebug *m_debug = nullptr;
    std::shared_ptr<const duvasim::target::Program> m_program;
    char m_buffer[1024];
};

TEST_F(TraceRecordingTest, AnUntouchedTriggerRecordsEveryFetchAndDataAccessInOrder)
{
    const uint64_t before = m_sim.instructionCount(m_pid);
    recordRun();
    const uint64_t executed = m_sim.instructionCount(m_pid) - before;
    const Saved recording = saved();
    // One fetch per executed instruction: a lost or doubled sample shows up as a difference from
    // the simulator's own count.
    ASSERT_EQ(executed, recording.addresses('F').size()) << recording.m_strState;
    EXPECT_EQ(std::vector<uint32_t>({0, 10, 20}), recording.writesTo(address("counter")));
    for (size_t i = 0; i < recording.m_samples.size(); ++i) {
        const Sample &sample = recording.m_samples[i];
        ASSERT_EQ(static_cast<int64_t>(i), sample.m_llIndex);
        if (i > 0) {
            ASSERT_LE(recording.m_samples[i - 1].m_llTime, sample.m_llTime);
        }
        // A data access follows the fetch of its instruction, at its time.
        if (sample.m_cKind != 'F') {
            // The sample just before must be the fetch, so this also demands that no instruction
            // of the program makes two data accesses in a row.
            ASSERT_EQ('F', recording.m_samples[i - 1].m_cKind);
            EXPECT_EQ(recording.m_samples[i - 1].m_dwAddress, sample.m_dwPC);
            EXPECT_EQ(recording.m_samples[i - 1].m_llTime, sample.m_llTime);
        }
    }
    EXPECT_EQ(0u, recording.m_samples.front().m_llTime);
    // Time starts at 0 and takes one step per instruction, so the last of, say, 50 instructions is
    // at 49, whether its last sample is a fetch or a data access.
    EXPECT_EQ(executed - 1, recording.m_samples.back().m_llTime);
}

TEST_F(TraceRecordingTest, SamplesCarryBusStatusDisassemblyFunctionLabelAndSourceLine)
{
    recordRun();
    const Saved recording = saved();
    const uint32_t leaf = address("leaf");
    const Sample *entry = nullptr;
    const Sample *store = nullptr;
    for (const Sample &sample : recording.m_samples) {
        // The test for nullptr keeps the first match, the call with x = 0. The pointers go into
        // recording, which is const and outlives them.
        entry = entry == nullptr && sample.m_cKind == 'F' && sample.m_dwAddress == leaf ? &sample : entry;
        store = store == nullptr && sample.m_cKind == 'W' && sample.m_dwAddress == address("counter") ? &sample
                                                                                                       : store;
    }
    ASSERT_NE(nullptr, entry);
    ASSERT_NE(nullptr, store);
    const size_t offset = leaf - m_program->m_layout.m_dwCodeBase;
    uint32_t word = 0;
    // The fetch's data is expected to be these four bytes read as one number, while its bytes text
    // shows all eight in memory order.
    std::memcpy(&word, &m_program->m_code[offset], 4);
    char bytes[17] = "";
    for (int i = 0; i < 8; ++i) {
        // Each byte takes two digits, and the terminating zero is overwritten by the next one.
        // Eight bytes make 16 digits and one zero, which is why the array holds 17.
        std::snprintf(bytes + 2 * i, 3, "%02X", m_program->m_code[offset + i]);
    }
    EXPECT_EQ(word, entry->m_dwData);
    EXPECT_EQ("0x01080000", entry->m_strBusStatus);
    EXPECT_EQ(std::vector<std::string>({"enter 0", bytes, "leaf", "leaf", "prog.c:3"}), entry->m_texts);
    // The first call has x = 0, so the value stored in counter is 0 * 10 = 0.
    EXPECT_EQ(0u, store->m_dwData);
    EXPECT_EQ("0x04040000", store->m_strBusStatus);
    ASSERT_EQ(5u, store->m_texts.size());
    EXPECT_EQ(std::vector<std::string>({"", "", "leaf", "counter", "prog.c:5"}), store->m_texts);
}

TEST_F(TraceRecordingTest, TheWizardsTriggerAndQualifierChooseTheSamples)
{
    const std::vector<uint32_t> leafRun = straightRun(*m_program, "leaf");
    const uint32_t counter = address("counter");
    struct Case {
        const char *m_pszName;
        std::vector<std::string> m_options;
        // Fetch addresses and written values of counter expected; the
        // trigger's sample by its position among all samples (-1 none).
        std::vector<uint32_t> m_fetches;
        std::vector<uint32_t> m_counterWrites;
        int m_nTrigger;
    };
    // Records fetches inside leaf and nothing else. The writes to counter that leaf makes are
    // therefore missing from the cases built on it.
    const std::vector<std::string> programFlowOfLeaf = {"Qualifier.RecordEverything=0",
                                                         "Qualifier.Program.Record=1", "Qualifier.Program.From=leaf",
                                                         "Qualifier.Program.Range=Function"};
    // Takes the options by value, so the common list stays unchanged for the next case.
    auto with = [](std::vector<std::string> options, const std::vector<std::string> &more) {
        options.insert(options.end(), more.begin(), more.end());
        return options;
    };
    // Around=After keeps the trigger's sample and what follows: with the write of 10 as trigger,
    // the earlier write of 0 is gone and 10 and 20 remain, the trigger at position 0. Without that
    // option the recording ends at the trigger, so the first entry of leaf is the only sample
    // there. An event that doesn't occur leaves an After recording empty. In the ranges both ends
    // count: counter to counter + 3 are the four bytes of the int.
    const Case cases[] = {
        {"program flow of leaf, everything else off", programFlowOfLeaf, repeated(leafRun, 3), {}, -1},
        {"code execution of leaf, after",
         with(programFlowOfLeaf, {"Scenario=SimpleEvent", "Events[Simple].Event=CodeExecution",
                                  "Events[Simple].CodeExecution.Address=leaf", "Qualifier.RecordAround.Around=After"}),
         repeated(leafRun, 3), {}, 0},
        {"code execution of leaf, before: up to the first entry",
         with(programFlowOfLeaf, {"Scenario=SimpleEvent", "Events[Simple].Event=CodeExecution",
                                  "Events[Simple].CodeExecution.Address=leaf"}),
         {leafRun.front()}, {}, 0},
        {"data qualifier on counter's writes",
         {"Qualifier.RecordEverything=0", "Qualifier.Data.Record=1", "Qualifier.Data.From=counter",
          "Qualifier.Data.Range=Object", "Qualifier.Data.Access=WR"},
         {}, {0, 10, 20}, -1},
        {"write of 10 to counter triggers, after",
         {"Scenario=SimpleEvent", "Events[Simple].Event=VariableAccess", "Events[Simple].VariableAccess.Start=counter",
          "Events[Simple].VariableAccess.EntireObject=1", "Events[Simple].VariableAccess.Access=WR",
          "Events[Simple].VariableAccess.Width=4", "Events[Simple].VariableAccess.UseData=1",
          "Events[Simple].VariableAccess.Value=10", "Events[Simple].VariableAccess.ValueMask=0xFF",
          "Qualifier.RecordEverything=0", "Qualifier.Data.Record=1", "Qualifier.Data.From=counter",
          "Qualifier.Data.Range=Object", "Qualifier.Data.Access=Any", "Qualifier.RecordAround.Around=After"},
         {}, {10, 20}, 0},
        {"a read of counter never comes", with({"Scenario=SimpleEvent", "Events[Simple].VariableAccess.Start=counter",
                                                "Events[Simple].VariableAccess.Access=RD",
                                                "Qualifier.RecordAround.Around=After"}, {}),
         {}, {}, -1},
        {"an AUX signal never comes",
         {"Scenario=SimpleEvent", "Events[Simple].Event=AUX", "Qualifier.RecordAround.Around=After"}, {}, {}, -1},
        {"a program-flow range by addresses, the last one's instruction included",
         {"Qualifier.RecordEverything=0", "Qualifier.Program.Record=1",
          "Qualifier.Program.From=" + std::to_string(leafRun.front()),
          "Qualifier.Program.To=" + std::to_string(leafRun.back()), "Qualifier.Program.Range=Range"},
         repeated(leafRun, 3), {}, -1},
        {"a data range by address, any width",
         {"Qualifier.RecordEverything=0", "Qualifier.Data.Record=1", "Qualifier.Data.From=" + std::to_string(counter),
          "Qualifier.Data.To=" + std::to_string(counter + 3), "Qualifier.Data.Range=Range"},
         {}, {0, 10, 20}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        // Puts the wizard back to its defaults, so that options of the case before don't carry
        // over to one that doesn't set them.
        ASSERT_EQ(S_OK, document(DuvalinkIDE::daReset, "t.trd", nullptr, PRESET_INIT));
        wizard(c.m_options);
        ASSERT_EQ(S_OK, document(DuvalinkIDE::daReset, "t.trd", nullptr, PRESET_APPLY)) << lastMessage();
        recordRun();
        const Saved recording = saved();
        EXPECT_EQ(c.m_fetches, recording.addresses('F')) << recording.m_strLines;
        int trigger = -1;
        for (size_t i = 0; i < recording.m_samples.size(); ++i) {
            const Sample &sample = recording.m_samples[i];
            // Characters 6 and 7 are two digits of the status after 0x: "0x01080100" gives 01 and
            // marks the trigger, "0x01080000" gives 00.
            if (sample.m_strBusStatus.substr(6, 2) == "01") {
                // Fails if a second sample is marked, since a recording has at most one trigger.
                EXPECT_EQ(-1, trigger);
                trigger = static_cast<int>(i);
            }
        }
        EXPECT_EQ(c.m_counterWrites, recording.writesTo(counter));
        EXPECT_EQ(c.m_nTrigger, trigger);
    }
}

TEST_F(TraceRecordingTest, TheBufferKeepsTheNewestBeforeAndTheFirstAfterAndShowsWhenFull)
{
    struct Case {
        const char *m_pszAround;
        // Indexes kept, from the first to the last, and whether all were.
        bool m_isNewest;
    };
    const Case cases[] = {{"Before", true}, {"After", false}, {"Around", false}};
    recordRun();
    const size_t all = saved().m_samples.size();
    // More than 20 samples make sure that a buffer of 8 overflows, and that the newest 8 and the
    // first 8 have no sample in common.
    ASSERT_GT(all, 20u);
    // Set on the simulator, not on the document, so it holds for all the cases below until the
    // simulator is reset.
    ASSERT_TRUE(m_sim.setTraceBufferSize(8));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszAround);
        wizard({std::string("Qualifier.RecordAround.Around=") + c.m_pszAround});
        ASSERT_EQ(S_OK, document(DuvalinkIDE::daStart));
        // Only the overrun bit is looked at: a new start has to clear the one left by the case
        // before.
        EXPECT_EQ(0, status(DEFAULT_FLAGS) & DuvalinkIDE::sfaBufferOverrun);
        run();
        EXPECT_EQ(S_FALSE | DuvalinkIDE::sfaBufferOverrun, status(DEFAULT_FLAGS));
        EXPECT_EQ(S_FALSE | DuvalinkIDE::sfasRecorderSampling | DuvalinkIDE::sfasOverrun, status(SESSION_FLAGS));
        // Saved while it still records, and once stopped: oldest first either way.
        const Saved active = saved("active.trd");
        ASSERT_EQ(S_OK, document(DuvalinkIDE::daStop));
        const Saved recording = saved();
        ASSERT_EQ(8u, recording.m_samples.size());
        // With 100 samples in all, Before would keep indexes 92 to 99. The trigger has no event
        // here, so Around is expected to keep 0 to 7 just as After does.
        const int64_t first = c.m_isNewest ? static_cast<int64_t>(all) - 8 : 0;
        for (size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(first + static_cast<int64_t>(i), recording.m_samples[i].m_llIndex);
        }
        // Compared from the first sample line on, so the program and state lines ahead of it take
        // no part.
        EXPECT_EQ(recording.m_strLines.substr(recording.m_strLines.find("TraceSample")),
                  active.m_strLines.substr(active.m_strLines.find("TraceSample")));
    }
    EXPECT_FALSE(m_sim.setTraceBufferSize(0));
    // The simulator's reset brings the buffer back to its size at start.
    m_ide->Release();
    // Cleared after the release so that TearDown doesn't release it a second time, should an
    // ASSERT below end the test early.
    m_ide = nullptr;
    m_debug->Release();
    m_debug = nullptr;
    m_sim.reset();
    m_pid = m_sim.createInstance(m_workspace.c_str()).processId;
    ASSERT_EQ("", m_sim.loadProgram(m_pid, "prog.c", PROGRAM));
    // A new root attaches to the new process. The helpers work through m_ide and m_debug, so
    // pointing these at it is enough, but they must be released before this local object goes at
    // the end of the test.
    SimRoot root(m_sim);
    ASSERT_EQ(S_OK, root.attachToProcess(m_pid));
    m_ide = root.query<DuvalinkIDE3>(IID_DuvalinkIDE3);
    m_debug = root.query<DuvalinkDebug>(IID_DuvalinkDebug);
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffNew | ANALYZER));
    recordRun();
    // The same program records as many samples as before the size was changed, so nothing was
    // dropped.
    EXPECT_EQ(all, saved().m_samples.size());
    m_ide->Release();
    m_ide = nullptr;
    m_debug->Release();
    m_debug = nullptr;
}

TEST_F(TraceRecordingTest, AroundKeepsHalfTheBufferBeforeTheTrigger)
{
    ASSERT_TRUE(m_sim.setTraceBufferSize(6));
    const std::vector<uint32_t> leafRun = straightRun(*m_program, "leaf");
    // Only fetches are recorded, with no limit to a function, so data accesses take none of the
    // six places and each sample is one instruction.
    wizard({"Scenario=SimpleEvent", "Events[Simple].Event=CodeExecution", "Events[Simple].CodeExecution.Address=" +
                                                                              std::to_string(leafRun.front()),
            "Qualifier.RecordEverything=0", "Qualifier.Program.Record=1", "Qualifier.RecordAround.Around=Around"});
    ASSERT_EQ(S_OK, document(DuvalinkIDE::daStart)) << lastMessage();
    // Nothing has run yet, so the event can't have happened and the recorder reports that it is
    // waiting.
    EXPECT_EQ(S_FALSE | DuvalinkIDE::sfaWaiting, status(DEFAULT_FLAGS));
    EXPECT_EQ(S_FALSE | DuvalinkIDE::sfasRecorderWaiting, status(SESSION_FLAGS));
    run();
    EXPECT_EQ(S_FALSE | DuvalinkIDE::sfasRecorderSampling | DuvalinkIDE::sfasOverrun, status(SESSION_FLAGS));
    ASSERT_EQ(S_OK, document(DuvalinkIDE::daStop));
    const Saved recording = saved();
    ASSERT_EQ(6u, recording.m_samples.size());
    // Six places are split into three before the trigger, at 0 to 2, and three from the trigger
    // on, at 3 to 5. The latter must be the first three instructions of leaf.
    EXPECT_EQ("0x01080100", recording.m_samples[3].m_strBusStatus);
    const std::vector<uint32_t> after(leafRun.begin(), leafRun.begin() + 3);
    const std::vector<uint32_t> fetched = recording.addresses('F');
    EXPECT_EQ(after, std::vector<uint32_t>(fetched.begin() + 3, fetched.end()));
    // The indexes run on across the trigger, so no sample was lost where the two halves meet.
    EXPECT_EQ(recording.m_samples[2].m_llIndex + 1, recording.m_samples[3].m_llIndex);
}

TEST_F(TraceRecordingTest, PresetInitClearsTheTriggersWizardApplyChecksItAndBothEndIdle)
{
    SOptionValue added = record();
    // Sent as the index of the item to add and overwritten by the call with the index it got: 1,
    // behind the trigger the document already has.
    added.m_dwInteger = 0xFFFFFFFF;
    ASSERT_EQ(S_OK, m_ide->Option(URL | DuvalinkIDE3::ofDynamicAdd, "", "/Document/t.trd/Trigger.Items", &added));
    ASSERT_EQ(1u, added.m_dwInteger);
    const std::string second = "/Document/t.trd/Trigger.Items[1].HW.Wizard.";
    setOption(second + "Scenario", "SimpleEvent");
    // Setting an unknown value succeeds, as setOption requires S_OK. It is the apply below that
    // checks the value and reports it.
    setOption(second + "Qualifier.RecordAround.Around", "Sideways");
    wizard({"Qualifier.RecordAround.Around=After"});
    ASSERT_EQ(S_OK, document(DuvalinkIDE::daStart));
    // The shift binds tighter than the bitwise or, so this is trigger 1 together with the preset
    // bits.
    EXPECT_EQ(DUVALINK_E_ERROR, document(DuvalinkIDE::daReset, "t.trd", nullptr, 1u << 24 | PRESET_APPLY));
    EXPECT_EQ("Unknown trace wizard value 'Sideways' for HW.Wizard.Qualifier.RecordAround.Around.", lastMessage());
    // The recording started above is no longer active, although the apply failed.
    EXPECT_EQ(S_OK, status(0));
    ASSERT_EQ(S_OK, document(DuvalinkIDE::daReset, "t.trd", nullptr, 1u << 24 | PRESET_INIT));
    EXPECT_EQ("Anything", getOption(second + "Scenario"));
    EXPECT_EQ("Before", getOption(second + "Qualifier.RecordAround.Around"));
    // The first trigger keeps its After, so the init touched only the trigger whose index was
    // given.
    EXPECT_EQ("After", getOption(std::string(WIZARD) + "Qualifier.RecordAround.Around"));
    EXPECT_EQ(S_OK, document(DuvalinkIDE::daReset, "t.trd", nullptr, 1u << 24 | PRESET_APPLY)) << lastMessage();
    // Two triggers exist, 0 and 1, so index 2 is the first one out of range.
    EXPECT_EQ(E_INVALIDARG, document(DuvalinkIDE::daReset, "t.trd", nullptr, 2u << 24 | PRESET_INIT));
    EXPECT_EQ("The document has no trigger of index 2.", lastMessage());
    EXPECT_EQ(E_INVALIDARG, document(DuvalinkIDE::daReset, "t.trd", nullptr, DuvalinkIDE::drConfigPresetInit));
    EXPECT_EQ(E_NOTIMPL, document(DuvalinkIDE::daReset, "t.trd", nullptr, DuvalinkIDE::drConfigAll));
}

TEST_F(TraceRecordingTest, WizardOptionsAndTheRecordingAreSavedAndReadBack)
{
    // The signal number 4294967295 is the largest unsigned 32-bit value and would come back as -1
    // if it passed through a signed number.
    const std::vector<std::string> options = {
        "Scenario=SimpleEvent", "Events[Simple].Event=CodeExecution", "Events[Simple].CodeExecution.Address=leaf",
        "Events[Simple].AUX.SignalNumber=4294967295", "Qualifier.RecordEverything=0", "Qualifier.Program.Record=1",
        "Qualifier.Program.From=leaf", "Qualifier.Program.Range=Function", "Qualifier.RecordAround.Around=After",
        "Qualifier.StartStop.StartStop=BetweenEvents"};
    wizard(options);
    recordRun();
    const Saved first = saved("first.trd");
    ASSERT_FALSE(first.m_samples.empty());
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffSave));
    // Closing and opening again makes the values below come from the saved file rather than from
    // the open document.
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffClose));
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffOpen)) << lastMessage();
    for (const std::string &option : options) {
        const size_t equals = option.find('=');
        EXPECT_EQ(option.substr(equals + 1), getOption(WIZARD + option.substr(0, equals)));
    }
    const Saved again = saved("again.trd");
    EXPECT_EQ(first.m_strLines, again.m_strLines);
    // Compares the whole files, so the parts outside the trace lines must survive the round trip
    // as well.
    EXPECT_EQ(readFile(m_folder.path() + "/first.trd"), readFile(m_folder.path() + "/again.trd"));

    // A resume goes on in time and index from where the recording stopped.
    ASSERT_EQ(S_OK, document(DuvalinkIDE::daResume)) << lastMessage();
    run();
    ASSERT_EQ(S_OK, document(DuvalinkIDE::daStop));
    const Saved resumed = saved("resumed.trd");
    // The run starts again from the reset and meets the trigger's conditions as before, so it adds
    // as many samples as the first recording had.
    ASSERT_EQ(2 * first.m_samples.size(), resumed.m_samples.size());
    for (size_t i = 1; i < resumed.m_samples.size(); ++i) {
        EXPECT_EQ(resumed.m_samples[i - 1].m_llIndex + 1, resumed.m_samples[i].m_llIndex);
        // Strictly later, unlike in a recording of everything: only fetches are kept here, and no
        // two of them share a time. The loop also covers the joint between the old samples and the
        // new ones.
        EXPECT_LT(resumed.m_samples[i - 1].m_llTime, resumed.m_samples[i].m_llTime);
    }
}

TEST_F(TraceRecordingTest, ABrokenTraceLineFailsTheOpenWithTheReason)
{
    struct Case {
        const char *m_pszLines;
        const char *m_pszReason;
    };
    // Each case is wrong in one respect. The first sample line is complete but comes before any
    // TraceProgram, the third has the kind X, and the last has 12 fields where a complete one has
    // 13.
    const Case cases[] = {
        {"TraceSample=0,0,F,0x0,0x0,0,0x0,0x0,,,,,\n", "a trace line before the traced program"},
        {"TraceProgram=p\nTraceState=1,2,3,-1,0\n", "a trace state is"},
        {"TraceProgram=p\nTraceSample=0,0,X,0x0,0x0,0,0x0,0x0,,,,,\n", "a trace sample is"},
        {"TraceProgram=p\nTraceSample=0,0,F,0x0,0x0,0,0x0,0x0,,,,\n", "a trace sample is"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszLines);
        m_folder.write("broken.trd",
                       std::string("[CorvaneSimulatorDocument 1]\nType=Analyzer\n[Recording]\n") + c.m_pszLines);
        EXPECT_EQ(DUVALINK_E_ERROR, document(DuvalinkIDE::ffOpen, "broken.trd"));
        // Looks for a part of the message only, so the text around the reason may change.
        EXPECT_NE(std::string::npos, lastMessage().find(c.m_pszReason)) << lastMessage();
    }
}

TEST_F(TraceRecordingTest, StepsAreTracedToo)
{
    // The reset comes before the start of the recording, so that the first step is the program's
    // entry instruction.
    ASSERT_EQ(S_OK, m_debug->RunControl(DuvalinkDebug::rReset, 0, 0)) << lastMessage();
    ASSERT_EQ(S_OK, document(DuvalinkIDE::daStart));
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(S_OK, m_debug->RunControl(DuvalinkDebug::rStepInst | DuvalinkDebug::rWaitForStop, 0, 0))
            << lastMessage();
    }
    const uint64_t before = m_sim.instructionCount(m_pid);
    ASSERT_EQ(S_OK, m_debug->RunControl(DuvalinkDebug::rStepOverHigh | DuvalinkDebug::rWaitForStop, 0, 0))
        << lastMessage();
    const uint64_t lineStep = m_sim.instructionCount(m_pid) - before;
    ASSERT_EQ(S_OK, document(DuvalinkIDE::daStop));
    const std::vector<uint32_t> fetched = saved().addresses('F');
    // The single steps go from the entry instruction straight to main and on to main's second
    // instruction.
    const std::vector<uint32_t> expected = {m_program->m_dwEntry, address("main"),
                                            address("main") + duvasim::target::INSTRUCTION_SIZE};
    // The source line step has to cover several instructions, or it would prove no more than the
    // single steps.
    ASSERT_GT(lineStep, 1u);
    ASSERT_EQ(3 + lineStep, fetched.size());
    EXPECT_EQ(expected, std::vector<uint32_t>(fetched.begin(), fetched.begin() + 3));
}

// A breakpoint stops the recorded run in the middle three times: each stop
// has recorded every instruction up to the breakpoint's, and the whole run
// records what it records without the stops.
TEST_F(TraceRecordingTest, StopsAtABreakpointWhileRecordingLoseAndRepeatNothing)
{
    recordRun();
    const Saved unbroken = saved("unbroken.trd");
    // The breakpoint set on the symbol leaf stops at this address, which lies behind the
    // function's first instruction.
    const uint32_t body = m_program->findFunction("leaf")->m_dwBody;
    ASSERT_EQ(S_OK, m_debug->SetBreakpoint(DuvalinkDebug::bSymbol, 0, 0, "leaf", 0)) << lastMessage();
    ASSERT_EQ(S_OK, document(DuvalinkIDE::daStart));
    const uint64_t start = m_sim.instructionCount(m_pid);
    for (size_t stop = 0; stop < 3; ++stop) {
        SCOPED_TRACE(stop);
        // Only the first run resets the target. The later ones go on from the breakpoint,
        // otherwise each would stop at the first call again.
        const DWORD run = stop == 0 ? RUN_TO_END : DuvalinkDebug::rRun | DuvalinkDebug::rWaitForStop |
                                                       DuvalinkDebug::rWaitTimeoutInf;
        ASSERT_EQ(S_OK, m_debug->RunControl(run, 0, 0)) << lastMessage();
        SCPUStatus cpu;
        std::memset(&cpu, 0, sizeof(cpu));
        ASSERT_EQ(S_OK, m_debug->GetStatus(0, &cpu));
        ASSERT_EQ(body, static_cast<uint32_t>(cpu.m_execAddress));
        const std::vector<uint32_t> fetched = saved("stopped.trd").addresses('F');
        ASSERT_EQ(m_sim.instructionCount(m_pid) - start, fetched.size());
        // The breakpoint's own instruction has not run yet, so the last fetch is the one before
        // it.
        EXPECT_EQ(body - duvasim::target::INSTRUCTION_SIZE, fetched.back());
        // It runs when the target goes on, so it was fetched 0 times at the first stop, once at
        // the second and twice at the third. A fetch recorded both at the stop and on going on
        // would raise the count.
        EXPECT_EQ(static_cast<long>(stop), std::count(fetched.begin(), fetched.end(), body));
    }
    ASSERT_EQ(S_OK, m_debug->SetBreakpoint(DuvalinkDebug::bClear | DuvalinkDebug::bSymbol, 0, 0, "leaf", 0));
    ASSERT_EQ(S_OK, m_debug->RunControl(DuvalinkDebug::rRun | DuvalinkDebug::rWaitForStop |
                                            DuvalinkDebug::rWaitTimeoutInf,
                                        0, 0))
        << lastMessage();
    ASSERT_EQ(S_OK, document(DuvalinkIDE::daStop));
    // The copies saved at the stops must not disturb the recording either, as all its trace lines
    // have to match the run without stops.
    EXPECT_EQ(unbroken.m_strLines, saved().m_strLines);
}

TEST_F(TraceRecordingTest, CoverageAndProfilerTriggersRecordNoTrace)
{
    for (const char *option : {"EnableCoverage", "EnableProfiler"}) {
        SCOPED_TRACE(option);
        setOption(std::string("/Document/t.trd/Trigger.Items[0].") + option, "1");
        recordRun();
        EXPECT_TRUE(saved().m_samples.empty());
        // Switched off again so that the next option is tested alone.
        setOption(std::string("/Document/t.trd/Trigger.Items[0].") + option, "0");
    }
}

TEST_F(TraceRecordingTest, TheTraceDomainExportsTheRecordingToTheNamedFile)
{
    recordRun();
    setOption("/Document/t.trd/Export.Domain", "Trace");
    // Neither the call nor the option TraceExport.FileName has given a name yet.
    EXPECT_EQ(E_INVALIDARG, document(DuvalinkIDE::daExport, "t.trd", nullptr, 0xFFFFFFFF));
    EXPECT_EQ("The export needs a file name.", lastMessage());
    ASSERT_EQ(S_OK, document(DuvalinkIDE::daExport, "t.trd", "trace.xml", 0xFFFFFFFF)) << lastMessage();
    const std::string xml = readFile(m_folder.path() + "/trace.xml");
    size_t samples = 0;
    // Counts the opening tags, one per sample. The search goes on one character further so that it
    // doesn't find the same tag again.
    for (size_t at = xml.find("<S>"); at != std::string::npos; at = xml.find("<S>", at + 1)) {
        ++samples;
    }
    EXPECT_EQ(saved().m_samples.size(), samples);
    // The option names the file when the call names none.
    setOption("/Document/t.trd/TraceExport.FileName", "again.xml");
    ASSERT_EQ(S_OK, document(DuvalinkIDE::daExport, "t.trd", nullptr, 0xFFFFFFFF)) << lastMessage();
    EXPECT_EQ(xml, readFile(m_folder.path() + "/again.xml"));
}

TEST_F(TraceRecordingTest, ATriggerThatNamesNothingFailsTheStart)
{
    wizard({"Scenario=SimpleEvent", "Events[Simple].Event=CodeExecution",
            "Events[Simple].CodeExecution.Address=nowhere"});
    // The wizard accepts the name as plain text. It is looked up in the downloaded program only
    // when the recording starts, and a failed start leaves the recorder idle.
    EXPECT_EQ(DUVALINK_E_ERROR, document(DuvalinkIDE::daStart));
    EXPECT_EQ("The trace trigger's code address names nothing of the downloaded program: 'nowhere'.", lastMessage());
    EXPECT_EQ(S_OK, status(0));
}

}  // namespace trace_recording_test
}  // namespace test
}  // namespace velm
