/*
 * Checks the profiler recording of a simulated target from the outside: a small C program runs
 * under the recorder, the document is saved, and its text is parsed back into areas and events
 * that are compared with exact expectations. The fixture drives this through the automation
 * interfaces in a fixed order: create a document, set its trigger options, start the recording,
 * run to the end, stop, save a copy. Expected handles, event lists and counts all derive from one
 * shared source text, so they change together with it. A last test skips the simulator and
 * exercises the target's observers directly.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "duvalink.h"
#include "../support/scratchfolder.h"
#include "simroot.h"
#include "target/program.h"
#include "target/target.h"

namespace velm {
namespace test {
namespace profiler_recording_test {
namespace {

using testsupport::readFile;

const DWORD URL = 0xF0;
// Turns an Option() call into a read: with it the buffer of the passed record is filled, without
// it the record's text is written to the option.
const DWORD READ = 0x80000000;
const DWORD ANALYZER = DuvalinkIDE::dtAnalyzer;
const DWORD ALL = 0xFFFFFFFF;
// Makes RunControl() block without a time limit until the CPU stops, so a test program has to
// return from main or the test hangs.
const DWORD RUN_TO_END = DuvalinkDebug::rResetAndRun | DuvalinkDebug::rWaitForStop | DuvalinkDebug::rWaitTimeoutInf;

// Every detail here is pinned by an expectation. RUNNING = 3 makes DONE 4, leaving 1 and 2 without
// names; MODE_ON has a suffix and parentheses around its 5; GREETING is a macro with no number and
// must not turn into a state; mode = 7 matches no macro. leaf has no branch, which the cycle count
// relies on. Changing a store or a call means changing ALL_EVENTS, the mapped areas and the 14 and
// 8 of the sections test.
const char PROGRAM[] =
    "enum EState { IDLE, RUNNING = 3, DONE };\n"
    "#define MODE_OFF 0\n"
    "#define MODE_ON (5u)\n"
    "#define GREETING \"hello\"\n"
    "enum EState state;\n"
    "int mode;\n"
    "int counter;\n"
    "int untouched;\n"
    "float level;\n"
    "int leaf(int x)\n"
    "{\n"
    "    counter = x * 10;\n"
    "    return x + 1;\n"
    "}\n"
    "int middle(int x)\n"
    "{\n"
    "    return leaf(x) * 2;\n"
    "}\n"
    "int main(void)\n"
    "{\n"
    "    int i;\n"
    "    int sum = 0;\n"
    "    state = RUNNING;\n"
    "    for (i = 0; i < 3; i++)\n"
    "        sum += middle(i);\n"
    "    mode = MODE_ON;\n"
    "    level = 1.5;\n"
    "    state = DONE;\n"
    "    mode = 7;\n"
    "    return sum;\n"
    "}\n";

// One ProfilerArea line, kept as the text that was saved so that handles compare digit for digit.
// savedOf() fills it by position, so the order of the members matters.
struct Area {
    std::string m_strHandle;
    std::string m_strType;
    std::string m_strValue;
    std::string m_strParent;
    std::string m_strState;
    std::string m_strName;
    std::string m_strParentName;
    std::string m_strValueType;
};

// One recorded event with its handle already replaced by the name of the area it belongs to. The
// kind is E for an entry, X for an exit and W for a write.
struct Event {
    std::string m_strArea;  // the area's name, "state=RUNNING" for a state variable's write
    char m_cKind = 0;
    // The raw 32 bits that were written, whatever the variable's type: the float 1.5 is 0x3FC00000
    // and shows up as 1069547520.
    uint32_t m_dwValue = 0;
    uint64_t m_llTime = 0;

    // Gives "E leaf" or "W counter=10". The value is shown for writes alone and the time is left
    // out, so recordings made at different cycles can still be compared as lists.
    std::string text() const
    {
        return std::string(1, m_cKind) + " " + m_strArea + (m_cKind == 'W' ? "=" + std::to_string(m_dwValue) : "");
    }
};

// What the saved document keeps of the profiler recording.
struct Saved {
    // Stays empty when the document has no ProfilerProgram line, which is how a test tells that
    // nothing was recorded at all.
    std::string m_strProgram;
    uint64_t m_llStart = 0;
    uint64_t m_llEnd = 0;
    std::vector<Area> m_areas;
    std::vector<Event> m_events;
    // The profiler lines exactly as saved, used to compare two documents word for word and as the
    // explanation printed when an expectation fails.
    std::string m_strLines;

    // Returns a pointer into m_areas, so it is good only while this object lives and the list is
    // not changed. An unknown handle gives null.
    const Area *area(const std::string &handle) const
    {
        for (const Area &each : m_areas) {
            if (each.m_strHandle == handle) {
                return &each;
            }
        }
        return nullptr;
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> texts;
        for (const Event &event : m_events) {
            texts.push_back(event.text());
        }
        return texts;
    }
};

// Splits at every comma and keeps empty fields: "a,,b" gives three fields and "a," gives two.
// Escapes inside a field are left as they are.
std::vector<std::string> split(const std::string &text)
{
    // Starting with one empty field means an empty text yields one field, and back() is valid from
    // the first character on.
    std::vector<std::string> fields(1);
    for (const char c : text) {
        if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// Reads a document in two passes. Lines are sorted by key first, with the events set aside; the
// events are then resolved against the complete list of areas. A line with too few fields makes
// at() throw, which fails the test instead of reading past the end.
Saved savedOf(const std::string &document)
{
    Saved saved;
    std::stringstream lines(document);
    std::string line;
    std::vector<std::vector<std::string>> events;
    while (std::getline(lines, line)) {
        // Cuts at the first equals sign only, so a value may contain more of them. A line without
        // one, such as a section heading, becomes a key with an empty value.
        const size_t equals = line.find('=');
        const std::string key = line.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : line.substr(equals + 1);
        if (key.compare(0, 8, "Profiler") != 0) {
            continue;
        }
        saved.m_strLines += line + "\n";
        const std::vector<std::string> fields = split(value);
        if (key == "ProfilerProgram") {
            saved.m_strProgram = value;
        } else if (key == "ProfilerSession") {
            saved.m_llStart = std::stoull(fields.at(0));
            saved.m_llEnd = std::stoull(fields.at(1));
        } else if (key == "ProfilerArea") {
            // Fields 3 and 7 are skipped; the tests do not look at them.
            saved.m_areas.push_back({fields.at(0), fields.at(1), fields.at(2), fields.at(4), fields.at(5), fields.at(6),
                                     fields.at(8), fields.at(9)});
        } else if (key == "ProfilerEvent") {
            events.push_back(fields);
        }
    }
    // Resolving waits until here because an area can be listed late: the state for a value without
    // a name is only added once that value has been written.
    for (const std::vector<std::string> &fields : events) {
        Event event;
        const Area *area = saved.area(fields.at(0));
        // An event whose handle has no area keeps the handle in its text, so the mismatch is
        // readable in the failure output.
        event.m_strArea = area != nullptr ? area->m_strName : "(unmapped " + fields.at(0) + ")";
        event.m_cKind = fields.at(1).at(0);
        event.m_dwValue = static_cast<uint32_t>(std::stoul(fields.at(2)));
        event.m_llTime = std::stoull(fields.at(3));
        saved.m_events.push_back(event);
    }
    return saved;
}

// Gives each test its own folder, simulator instance and attached automation session, with PROGRAM
// already downloaded. The helpers that use ASSERT only leave themselves on a failure; the test
// calling them carries on, so one cause may print several failures.
class ProfilerRecordingTest : public ::testing::Test {
protected:
    // The instance and its program have to exist before the attach, and the attach before the
    // interfaces are queried. A failed ASSERT here keeps the test body from running, but
    // TearDown() is still called.
    void SetUp() override
    {
        m_workspace = m_folder.path() + "/ide.xjrf";
        m_pid = m_sim.createInstance(m_workspace.c_str()).processId;
        m_folder.write("prog.c", PROGRAM);
        ASSERT_EQ("", m_sim.loadProgram(m_pid, "prog.c", PROGRAM));
        ASSERT_EQ(S_OK, m_root.attachToProcess(m_pid));
        m_ide = m_root.query<DuvalinkIDE3>(IID_DuvalinkIDE3);
        m_debug = m_root.query<DuvalinkDebug>(IID_DuvalinkDebug);
        ASSERT_NE(nullptr, m_ide);
        ASSERT_NE(nullptr, m_debug);
    }
    // The null checks cover a SetUp() that ended early. The interfaces are released here, while
    // m_root, which handed them out, still exists.
    void TearDown() override
    {
        if (m_ide != nullptr) {
            m_ide->Release();
        }
        if (m_debug != nullptr) {
            m_debug->Release();
        }
    }

    // The flags select the operation; the other arguments matter to some of them only. A name
    // without a path lands in the folder of the workspace file, which is why tests find the
    // results below m_folder.
    HRESULT document(DWORD flags, const char *name = "prof.trd", const char *text = nullptr, DWORD number = 0)
    {
        return m_ide->Document(flags, name, text, number);
    }
    std::string lastMessage() { return m_root.lastMessage(); }
    // Each record shares the one m_buffer, so the content from an earlier call is gone once the
    // next record is made.
    SOptionValue record(const char *input = nullptr)
    {
        return SimRoot::optionRecord(input, m_buffer, sizeof(m_buffer));
    }
    void setOption(const std::string &url, const std::string &text)
    {
        SOptionValue value = record(text.c_str());
        ASSERT_EQ(S_OK, m_ide->Option(URL | DuvalinkIDE3::ofString, "", url.c_str(), &value)) << url << ": "
                                                                                               << lastMessage();
    }
    // Returns a copy of the buffer, so the result survives later option calls. It uses EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    std::string getOption(const std::string &url)
    {
        SOptionValue value = record();
        EXPECT_EQ(S_OK, m_ide->Option(URL | READ | DuvalinkIDE3::ofString, "", url.c_str(), &value))
            << url << ": " << lastMessage();
        return m_buffer;
    }
    // A trigger option of document prof.trd, below "Trigger.Items[0].Profiler.".
    void set(const std::string &option, const std::string &text)
    {
        setOption("/Document/prof.trd/Trigger.Items[0].Profiler." + option, text);
    }
    // Appends an item to one of the trigger's area lists and names it.
    void addArea(const std::string &list, const std::string &name, const std::string &type = "",
                 const std::string &definition = "", const std::string &location = "")
    {
        SOptionValue added = record();
        // The field goes in as ALL and comes back as the index of the new item, which then forms
        // the option path: an index of 3 in ExecArea leads to "ExecArea[3].Name". It has to be
        // read before further options are set through the same buffer.
        added.m_dwInteger = ALL;
        const std::string url = "/Document/prof.trd/Trigger.Items[0].Profiler." + list;
        ASSERT_EQ(S_OK, m_ide->Option(URL | DuvalinkIDE3::ofDynamicAdd, "", url.c_str(), &added)) << lastMessage();
        const std::string item = list + "[" + std::to_string(added.m_dwInteger) + "].";
        set(item + "Name", name);
        // An empty type or definition leaves the option untouched at its default; the location is
        // written only together with a definition.
        if (!type.empty()) {
            set(item + "Type", type);
        }
        if (!definition.empty()) {
            set(item + "Definition", definition);
            set(item + "DefinitionLocation", location);
        }
    }
    // A new document whose trigger profiles the three functions and the
    // four variables of the program, both sections on.
    void create()
    {
        // Area order decides the handles: main, middle and leaf become 1 to 3, and counter, state,
        // mode and level become data areas 1 to 4. The table of mapped areas depends on it.
        ASSERT_EQ(S_OK, document(DuvalinkIDE::ffOpenOrNew | ANALYZER));
        setOption("/Document/prof.trd/Trigger.Items[0].EnableProfiler", "1");
        for (const char *function : {"main", "middle", "leaf"}) {
            addArea("ExecArea", function);
        }
        addArea("DataArea", "counter");
        addArea("DataArea", "state", "State", "enum", "");
        addArea("DataArea", "mode", "State", "define", "prog.c");
        addArea("DataArea", "level", "Regular");
        set("ProfileExec", "1");
        set("ProfileData", "TRUE");
    }
    void run() { ASSERT_EQ(S_OK, m_debug->RunControl(RUN_TO_END, 0, 0)) << lastMessage(); }
    // The recording has to be started before the run resets the CPU, or the entry of main would be
    // missed. With daStart an earlier recording is replaced; with daResume the new run is added
    // behind it.
    void recordRun(DWORD start = DuvalinkIDE::daStart)
    {
        ASSERT_EQ(S_OK, document(start)) << lastMessage();
        run();
        ASSERT_EQ(S_OK, document(DuvalinkIDE::daStop));
    }
    // Saves a copy under another name, so prof.trd keeps its name and its recording can be resumed
    // afterwards. Overwriting lets a test call this repeatedly.
    Saved saved(const char *file = "saved.trd")
    {
        EXPECT_EQ(S_OK, document(DuvalinkIDE::ffSaveCopyAsOverwrite, "prof.trd", file)) << lastMessage();
        return savedOf(readFile(m_folder.path() + "/" + file));
    }
    // Compiles the same source again without the simulator, so a test can look at the machine code
    // and derive expected cycles from it.
    std::shared_ptr<const duvasim::target::Program> compiled()
    {
        duvasim::target::PartitionInput partition;
        partition.m_strPath = "prog.c";
        partition.m_sources.push_back({"prog.c", PROGRAM});
        return duvasim::target::compile({partition}).m_program;
    }

    // Declaration order matters: m_root is constructed from m_sim, and members are destroyed in
    // reverse, so the session goes before the simulator and the folder goes last.
    TempFolder m_folder;
    std::string m_workspace;
    SimControl m_sim;
    SimRoot m_root{m_sim};
    DWORD m_pid = 0;
    DuvalinkIDE3 *m_ide = nullptr;
    DuvalinkDebug *m_debug = nullptr;
    char m_buffer[1024];
};

// The 22 events of one complete run of PROGRAM with everything profiled. Three rounds of the loop
// give five events each, with counter at 0, 10 and 20; tests also use positions in this list, such
// as 2 for the first entry of middle and 9 for the second write of counter.
const std::vector<std::string> ALL_EVENTS = {
    "E main",   "W state=3", "E middle", "E leaf",    "W counter=0",  "X leaf",  "X middle",
    "E middle", "E leaf",    "W counter=10", "X leaf", "X middle",    "E middle", "E leaf",
    "W counter=20", "X leaf", "X middle", "W mode=5", "W level=1069547520", "W state=4", "W mode=7",
    "X main"};

TEST_F(ProfilerRecordingTest, EntriesExitsAndWritesWithTheirValuesInProgramOrder)
{
    create();
    recordRun();
    const Saved recording = saved();
    EXPECT_EQ(ALL_EVENTS, recording.texts()) << recording.m_strLines;
    ASSERT_FALSE(recording.m_events.empty());
    // Without a starting point the session begins at cycle 0, before main is entered.
    EXPECT_EQ(0u, recording.m_llStart);
    EXPECT_GE(recording.m_llEnd, recording.m_events.back().m_llTime);
    // Strictly rising, not merely ordered: no two events of this program share a cycle. The
    // duration test needs that to cut between neighbours.
    for (size_t i = 1; i < recording.m_events.size(); ++i) {
        EXPECT_LT(recording.m_events[i - 1].m_llTime, recording.m_events[i].m_llTime) << i;
    }
}

TEST_F(ProfilerRecordingTest, TimesAreTheCyclesTheProgramTakes)
{
    create();
    recordRun();
    const Saved recording = saved();
    ASSERT_EQ(ALL_EVENTS.size(), recording.m_events.size()) << recording.m_strLines;
    auto program = compiled();
    ASSERT_NE(nullptr, program);
    // leaf runs straight from its first instruction to its ret: one cycle each.
    const duvasim::target::Function *leaf = program->findFunction("leaf");
    // Walks from the first instruction to the first ret, which is the only way out of leaf because
    // it has no branch. The address is turned into an offset into the code by taking off the code
    // base.
    uint32_t ret = leaf->m_dwLow;
    while (duvasim::target::decode(&program->m_code[ret - program->m_layout.m_dwCodeBase]).m_byOp !=
           duvasim::target::opRET) {
        ret += duvasim::target::INSTRUCTION_SIZE;
    }
    // The entry is stamped at the first instruction and the exit at the ret, so the ret itself is
    // not counted. With the ret as the eleventh instruction this gives 10 cycles.
    const uint64_t leafCycles = (ret - leaf->m_dwLow) / duvasim::target::INSTRUCTION_SIZE;
    std::map<std::string, uint64_t> entered;
    int exits = 0;
    for (const Event &event : recording.m_events) {
        if (event.m_cKind == 'E') {
            entered[event.m_strArea] = event.m_llTime;
        } else if (event.m_cKind == 'X' && event.m_strArea == "leaf") {
            // leaf is not recursive, so the latest entry is the one that belongs to this exit.
            EXPECT_EQ(leafCycles, event.m_llTime - entered["leaf"]);
            ++exits;
        }
    }
    // Makes sure the comparison above really took place, once for each round of the loop.
    EXPECT_EQ(3, exits);
    // A second run recorded alike after a reset of the CPU takes the same times again.
    recordRun();
    const Saved again = saved();
    // Equal sizes also show that a fresh start dropped the first recording, since adding to it
    // would have doubled the count.
    ASSERT_EQ(recording.m_events.size(), again.m_events.size());
    EXPECT_EQ(recording.m_events.back().m_llTime - recording.m_events.front().m_llTime,
              again.m_events.back().m_llTime - again.m_events.front().m_llTime);
}

// Stores of one, four and eight bytes and a copy, into an area or only into
// its middle: one write each, with the area's first four bytes after it.
TEST_F(ProfilerRecordingTest, WritesOfEveryWidthIntoAnAreaAreRecordedOnceEach)
{
    const char program[] =
        "struct pair { int a; int b; };\n"
        "long long wide;\n"
        "struct pair both;\n"
        "struct pair other;\n"
        "int word;\n"
        "int main(void)\n"
        "{\n"
        "    wide = 0x1122334455667788;\n"
        "    other.a = 5;\n"
        "    other.b = 6;\n"
        "    both = other;\n"
        "    *((char *)&word + 2) = 1;\n"
        "    both.b = 7;\n"
        "    wide = -2;\n"
        "    return 0;\n"
        "}\n";
    // Replaces the program that SetUp() loaded. other is deliberately left out of the areas, so
    // its two stores must not appear.
    ASSERT_EQ("", m_sim.loadProgram(m_pid, "wide.c", program));
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffOpenOrNew | ANALYZER));
    setOption("/Document/prof.trd/Trigger.Items[0].EnableProfiler", "1");
    for (const char *variable : {"wide", "both", "word"}) {
        addArea("DataArea", variable);
    }
    set("ProfileExec", "0");
    set("ProfileData", "1");
    recordRun();
    // The target is little endian, so the first four bytes of wide are its low half, 0x55667788.
    // The copy counts as one write and shows both.a, which is 5. A 1 stored in byte 2 of word
    // reads as 0x10000. Storing both.b changes the second half of the area, so the value is again
    // both.a, still 5. The low half of -2 is 0xFFFFFFFE.
    const std::vector<std::string> expected = {"W wide=" + std::to_string(0x55667788u), "W both=5",
                                               "W word=" + std::to_string(0x10000u), "W both=5",
                                               "W wide=" + std::to_string(0xFFFFFFFEu)};
    EXPECT_EQ(expected, saved().texts());
}

TEST_F(ProfilerRecordingTest, AreasAreMappedWithHandleBitsAndNamedStates)
{
    create();
    // The same symbols again, plainly and qualified: mapped once.
    addArea("ExecArea", "leaf");
    // These repeat areas that create() already listed. The table below holds the plain names, so
    // the first spelling wins, and the repeats use up no handle.
    addArea("ExecArea", "\"prog.c\"#middle,,prog.c");
    addArea("DataArea", "counter,,prog.c");
    recordRun();
    const Saved recording = saved();
    struct Expected {
        const char *m_pszHandle;
        const char *m_pszType;
        const char *m_pszName;
        const char *m_pszValue;
        const char *m_pszParent;
        const char *m_pszState;
        const char *m_pszValueType;
    };
    // Functions count up from 0x00000001 and variables from 0x20000001. A state's handle is
    // 0x30000000 plus the variable's number times 0x1000 plus the state's own number: state is
    // variable 2, so RUNNING, its second state, is 0x30002002. The variable itself carries the
    // base 0x30002000, and one without states carries zero.
    const Expected expected[] = {
        {"0x00000001", "Function", "main", "0", "0x00000000", "0x00000000", ""},
        {"0x00000002", "Function", "middle", "0", "0x00000000", "0x00000000", ""},
        {"0x00000003", "Function", "leaf", "0", "0x00000000", "0x00000000", ""},
        {"0x20000001", "Data", "counter", "0", "0x00000000", "0x00000000", "S32"},
        {"0x20000002", "Data", "state", "0", "0x00000000", "0x30002000", "S32"},
        {"0x30002001", "State", "IDLE", "0", "0x20000002", "0x00000000", "S32"},
        {"0x30002002", "State", "RUNNING", "3", "0x20000002", "0x00000000", "S32"},
        {"0x30002003", "State", "DONE", "4", "0x20000002", "0x00000000", "S32"},
        {"0x20000003", "Data", "mode", "0", "0x00000000", "0x30003000", "S32"},
        {"0x30003001", "State", "MODE_OFF", "0", "0x20000003", "0x00000000", "S32"},
        {"0x30003002", "State", "MODE_ON", "5", "0x20000003", "0x00000000", "S32"},
        {"0x20000004", "Data", "level", "0", "0x00000000", "0x00000000", "F32"},
        // A value without a named state becomes a state at its first write.
        {"0x30003003", "State", "7", "7", "0x20000003", "0x00000000", "S32"},
    };
    // Fatal on purpose, since the loop indexes the expected rows by the recorded count.
    ASSERT_EQ(sizeof(expected) / sizeof(expected[0]), recording.m_areas.size()) << recording.m_strLines;
    for (size_t i = 0; i < recording.m_areas.size(); ++i) {
        const Area &area = recording.m_areas[i];
        const Expected &want = expected[i];
        SCOPED_TRACE(want.m_pszName);
        EXPECT_EQ(want.m_pszHandle, area.m_strHandle);
        EXPECT_EQ(want.m_pszType, area.m_strType);
        EXPECT_EQ(want.m_pszName, area.m_strName);
        EXPECT_EQ(want.m_pszValue, area.m_strValue);
        EXPECT_EQ(want.m_pszParent, area.m_strParent);
        EXPECT_EQ(want.m_pszState, area.m_strState);
        EXPECT_EQ(want.m_pszValueType, area.m_strValueType);
        // Only state rows look up their parent. For the others the parent is 0x00000000, which no
        // area has, and area() would return null.
        EXPECT_EQ(area.m_strType == "State" ? recording.area(want.m_pszParent)->m_strName : "", area.m_strParentName);
    }
}

TEST_F(ProfilerRecordingTest, NamesMayBeQualifiedByModuleAndPartition)
{
    // The first case qualifies the function by module and the variable by partition, the second
    // uses both on the function. m_events shows which part of the spelling remains in the recorded
    // name.
    struct Case {
        const char *m_pszFunction;
        const char *m_pszVariable;
        std::vector<std::string> m_events;
    };
    const Case cases[] = {
        {"\"prog.c\"#leaf", "counter,,prog.c",
         {"E \"prog.c\"#leaf", "W counter=0", "X \"prog.c\"#leaf", "E \"prog.c\"#leaf", "W counter=10",
          "X \"prog.c\"#leaf", "E \"prog.c\"#leaf", "W counter=20", "X \"prog.c\"#leaf"}},
        {"\"prog.c\"#main,,prog.c", "\"prog.c\"#mode",
         {"E \"prog.c\"#main", "W \"prog.c\"#mode=5", "W \"prog.c\"#mode=7", "X \"prog.c\"#main"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszFunction);
        ASSERT_EQ(S_OK, document(DuvalinkIDE::ffNew | ANALYZER));
        setOption("/Document/prof.trd/Trigger.Items[0].EnableProfiler", "1");
        // ProfileExec is never set here, and the expected entries and exits show that code
        // profiling is on by default.
        addArea("ExecArea", c.m_pszFunction);
        addArea("DataArea", c.m_pszVariable);
        set("ProfileData", "1");
        recordRun();
        const Saved recording = saved();
        EXPECT_EQ(c.m_events, recording.texts()) << recording.m_strLines;
        // An area keeps the module it was listed with and leaves the
        // partition to the export.
        for (const Area &area : recording.m_areas) {
            EXPECT_EQ(std::string::npos, area.m_strName.find(",,")) << area.m_strName;
        }
        ASSERT_EQ(S_OK, document(DuvalinkIDE::ffClose));
    }
}

// Covers values that have no name to go by. counter has no definition, so 0, 10 and 20 each become
// a state named after the number. mode gets IDLE, RUNNING and DONE from the enum, and its values 5
// and 7 match none of them, so they are added the same way.
TEST_F(ProfilerRecordingTest, StatesWithoutDefinitionAreNamedByTheirValues)
{
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffOpenOrNew | ANALYZER));
    setOption("/Document/prof.trd/Trigger.Items[0].EnableProfiler", "1");
    addArea("DataArea", "counter", "State", "none", "");
    addArea("DataArea", "mode", "State", "enum", "enum EState");
    set("ProfileData", "1");
    recordRun();
    const Saved recording = saved();
    // An int takes the enumerators of the enum type its location names.
    EXPECT_EQ((std::vector<std::string>{"Data counter 0", "State 0 0", "State 10 10", "State 20 20", "Data mode 0",
                                        "State IDLE 0", "State RUNNING 3", "State DONE 4", "State 5 5",
                                        "State 7 7"}),
              [&] {
                  // Puts each variable together with its own states. In the document the states
                  // found during the run come in the order of the writes, and grouping keeps the
                  // expectation independent of how the two variables alternate.
                  std::vector<std::string> ordered;
                  for (const char *name : {"counter", "mode"}) {
                      for (const Area &area : recording.m_areas) {
                          if (area.m_strName == name || area.m_strParentName == name) {
                              ordered.push_back(area.m_strType + " " + area.m_strName + " " + area.m_strValue);
                          }
                      }
                  }
                  return ordered;
              }())
        << recording.m_strLines;
    // The event text names the variable and not the state, so a state variable's writes read like
    // those of a regular one.
    EXPECT_EQ((std::vector<std::string>{"W counter=0", "W counter=10", "W counter=20", "W mode=5", "W mode=7"}),
              recording.texts());
}

TEST_F(ProfilerRecordingTest, AnEnumVariablesStatesAreItsEnumeratorsWhateverTheDefinitionSays)
{
    // With the empty text addArea() does not set a definition at all, so the default is tested as
    // well.
    for (const char *definition : {"none", "define", "enum", ""}) {
        SCOPED_TRACE(definition);
        ASSERT_EQ(S_OK, document(DuvalinkIDE::ffNew | ANALYZER));
        setOption("/Document/prof.trd/Trigger.Items[0].EnableProfiler", "1");
        addArea("DataArea", "state", "State", definition, "");
        set("ProfileData", "1");
        recordRun();
        std::vector<std::string> states;
        // Binding the loop to a member of the returned object keeps that whole object alive until
        // the loop ends.
        for (const Area &area : saved().m_areas) {
            if (area.m_strType == "State") {
                states.push_back(area.m_strName + " " + area.m_strValue);
            }
        }
        // The program stores only 3 and 4 in state, both of them enumerators, so no numbered state
        // may be added.
        EXPECT_EQ((std::vector<std::string>{"IDLE 0", "RUNNING 3", "DONE 4"}), states);
        ASSERT_EQ(S_OK, document(DuvalinkIDE::ffClose));
    }
}

TEST_F(ProfilerRecordingTest, AnAreaThatNamesNothingFailsTheStart)
{
    struct Case {
        const char *m_pszList;
        const char *m_pszName;
        const char *m_pszMessage;
    };
    // Covers a misspelled function, a real function in the wrong module, a variable in the code
    // list, a misspelled variable and a real variable in the wrong partition. The message repeats
    // the name as it was entered, qualifiers included.
    const Case cases[] = {
        {"ExecArea", "mian", "The profiler's code area names nothing of the downloaded program: 'mian'."},
        {"ExecArea", "\"other.c\"#leaf",
         "The profiler's code area names nothing of the downloaded program: '\"other.c\"#leaf'."},
        {"ExecArea", "counter", "The profiler's code area names nothing of the downloaded program: 'counter'."},
        {"DataArea", "countr", "The profiler's data area names nothing of the downloaded program: 'countr'."},
        {"DataArea", "counter,,other.elf",
         "The profiler's data area names nothing of the downloaded program: 'counter,,other.elf'."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        create();
        // All areas from create() are valid, so the one added here is the only possible cause of
        // the failure.
        addArea(c.m_pszList, c.m_pszName);
        EXPECT_EQ(DUVALINK_E_ERROR, document(DuvalinkIDE::daStart));
        EXPECT_EQ(c.m_pszMessage, lastMessage());
        EXPECT_EQ(S_OK, document(DuvalinkIDE::daStatus));
        // Resuming must be refused just like starting, so that neither way gets a recording going
        // with an area that cannot be resolved.
        EXPECT_EQ(DUVALINK_E_ERROR, document(DuvalinkIDE::daResume));
        // Closing without saving discards the bad area. Otherwise the next round would still fail
        // on this name instead of its own.
        ASSERT_EQ(S_OK, document(DuvalinkIDE::ffClose));
    }
}

TEST_F(ProfilerRecordingTest, TheSectionsChooseWhatIsRecorded)
{
    struct Case {
        const char *m_pszExec;
        const char *m_pszData;
        const char *m_pszEnable;
        size_t m_entries;
        size_t m_writes;
    };
    // m_entries counts exits too: main once and middle and leaf three times each make 7 calls, so
    // 14 events. The 8 writes are three to counter, two each to state and mode, and one to level.
    const Case cases[] = {
        {"1", "1", "1", 14, 8},
        {"0", "1", "1", 0, 8},
        {"1", "0", "1", 14, 0},
        {"FALSE", "FALSE", "1", 0, 0},
        // Without profiler analysis on the trigger nothing is recorded at all.
        {"1", "1", "0", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.m_pszExec) + " " + c.m_pszData + " " + c.m_pszEnable);
        create();
        set("ProfileExec", c.m_pszExec);
        set("ProfileData", c.m_pszData);
        setOption("/Document/prof.trd/Trigger.Items[0].EnableProfiler", c.m_pszEnable);
        recordRun();
        const Saved recording = saved();
        size_t entries = 0;
        size_t writes = 0;
        for (const Event &event : recording.m_events) {
            entries += event.m_cKind != 'W' ? 1 : 0;
            writes += event.m_cKind == 'W' ? 1 : 0;
        }
        EXPECT_EQ(c.m_entries, entries);
        EXPECT_EQ(c.m_writes, writes);
        // The program line depends on the trigger's profiler switch alone: with both sections off
        // it is still saved, just without events.
        EXPECT_EQ(c.m_pszEnable[0] == '0', recording.m_strProgram.empty());
        ASSERT_EQ(S_OK, document(DuvalinkIDE::ffClose));
    }
}

TEST_F(ProfilerRecordingTest, TheStartingPointStartsTheSessionAtItsFirstExecution)
{
    create();
    set("StartingPoint", "middle");
    set("StartAt.Event", "Execution");
    recordRun();
    const Saved recording = saved();
    // Drops the entry of main and the first write of state, which happen before middle is first
    // reached. The exit of main stays although its entry is missing.
    const std::vector<std::string> expected(ALL_EVENTS.begin() + 2, ALL_EVENTS.end());
    EXPECT_EQ(expected, recording.texts()) << recording.m_strLines;
    ASSERT_FALSE(recording.m_events.empty());
    // The session starts at the very cycle of that first entry, and cycles are still counted from
    // the reset, so the start is above zero.
    EXPECT_EQ(recording.m_events.front().m_llTime, recording.m_llStart);
    EXPECT_LT(0u, recording.m_llStart);

    // "Anything" starts at once whatever the starting point names.
    set("StartAt.Event", "Anything");
    recordRun();
    EXPECT_EQ(ALL_EVENTS, saved().texts());

    set("StartingPoint", "nowhere");
    set("StartAt.Event", "Execution");
    EXPECT_EQ(DUVALINK_E_ERROR, document(DuvalinkIDE::daStart));
    EXPECT_EQ("The profiler's starting point is no function of the downloaded program: nowhere", lastMessage());
    EXPECT_EQ(S_OK, document(DuvalinkIDE::daStatus));
}

TEST_F(ProfilerRecordingTest, TheSessionDurationCountsInSimulatedTime)
{
    create();
    recordRun();
    const Saved unlimited = saved();
    ASSERT_EQ(ALL_EVENTS.size(), unlimited.m_events.size());
    // 1 kHz: one cycle is a millisecond.
    m_sim.setClock(m_pid, 1000);
    // The cycle of the second write of counter, the event at index 9, with nine events before it.
    const uint64_t cut = unlimited.m_events[9].m_llTime;
    struct Case {
        const char *m_pszLimit;
        uint64_t m_llDuration;
        size_t m_events;
    };
    // The end of the session is exclusive. A duration of cut leaves out the event that falls
    // exactly on that cycle and keeps 9; one cycle more keeps 10. With the limit off the duration
    // is ignored, whatever it says.
    const Case cases[] = {
        {"0", cut, ALL_EVENTS.size()},
        {"1", cut, 9},
        {"1", cut + 1, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.m_pszLimit) + " " + std::to_string(c.m_llDuration));
        set("LimitSessionDuration", c.m_pszLimit);
        set("SessionDuration_ms", std::to_string(c.m_llDuration));
        recordRun();
        const Saved limited = saved();
        ASSERT_EQ(c.m_events, limited.m_events.size());
        for (size_t i = 0; i < c.m_events; ++i) {
            EXPECT_EQ(unlimited.m_events[i].text(), limited.m_events[i].text());
            // The reference was recorded before the clock was changed, so equal times show that
            // events are stamped in cycles and not in milliseconds.
            EXPECT_EQ(unlimited.m_events[i].m_llTime, limited.m_events[i].m_llTime);
        }
        // A session cut short ends at its limit and not at its last event or at the end of the
        // run. It started at 0, so the end equals the duration.
        EXPECT_EQ(c.m_pszLimit[0] == '1' ? c.m_llDuration : unlimited.m_llEnd, limited.m_llEnd);
    }
    // With a starting point the duration counts from the session's start.
    set("StartingPoint", "leaf");
    set("StartAt.Event", "Execution");
    set("LimitSessionDuration", "1");
    set("SessionDuration_ms", "2");
    recordRun();
    const Saved late = saved();
    // The first store of leaf comes at least two cycles after its entry, so only the entry fits
    // into the session.
    EXPECT_EQ((std::vector<std::string>{"E leaf"}), late.texts());
    EXPECT_EQ(late.m_llStart + 2, late.m_llEnd);
}

TEST_F(ProfilerRecordingTest, TheSavedDocumentKeepsTheRecordingAndAResumeGoesOn)
{
    create();
    recordRun();
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffSave));
    const std::string first = readFile(m_folder.path() + "/prof.trd");
    const Saved before = savedOf(first);
    ASSERT_EQ(ALL_EVENTS.size(), before.m_events.size());
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffClose));
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffOpen)) << lastMessage();
    // Comparing the raw lines checks the whole recording, including the fields that savedOf()
    // skips.
    EXPECT_EQ(before.m_strLines, saved().m_strLines);

    recordRun(DuvalinkIDE::daResume);
    const Saved resumed = saved();
    ASSERT_EQ(2 * ALL_EVENTS.size(), resumed.m_events.size());
    // The resumed run resets the CPU, yet its events must be stamped after the end of the stored
    // session, so that time keeps rising across both runs.
    EXPECT_LT(before.m_llEnd, resumed.m_events[ALL_EVENTS.size()].m_llTime);
    const std::vector<std::string> texts = resumed.texts();
    EXPECT_EQ(ALL_EVENTS, std::vector<std::string>(texts.begin() + ALL_EVENTS.size(), texts.end()));

    // A content reset empties the recording: a resume then starts anew.
    ASSERT_EQ(S_OK, document(DuvalinkIDE::daReset, "prof.trd", nullptr, 1));
    recordRun(DuvalinkIDE::daResume);
    // The reset clears the events but keeps the trigger options, otherwise this run would record
    // nothing.
    EXPECT_EQ(ALL_EVENTS, saved().texts());

    struct Case {
        const char *m_pszLine;
        const char *m_pszReason;
    };
    // One case for each kind of line. The area has 7 fields where 11 are needed, and the session
    // has a sign, which a cycle count cannot have.
    const Case broken[] = {
        {"ProfilerEvent=0x00000001,E,0,5", "a profiler line before the profiled program, '0x00000001,E,0,5'"},
        {"ProfilerProgram=p\nProfilerEvent=0x00000001,Q,0,5",
         "a profiler event is a handle, E, X or W, a value and a cycle count, '0x00000001,Q,0,5' is not"},
        {"ProfilerProgram=p\nProfilerArea=0x1,Function,0,0,0,0,f",
         "a profiler area is a handle, a type, four numbers and five texts, '0x1,Function,0,0,0,0,f' is not"},
        {"ProfilerProgram=p\nProfilerSession=-1,4", "a profiler session is two cycle counts, '-1,4' is not"},
    };
    for (const Case &c : broken) {
        SCOPED_TRACE(c.m_pszLine);
        // The lines around the broken one are the same in each case, so the expected reason can
        // only come from the line under test.
        m_folder.write("broken.trd", std::string("[CorvaneSimulatorDocument 1]\nType=Analyzer\n[Recording]\n") +
                                         c.m_pszLine + "\n");
        ASSERT_EQ(DUVALINK_E_ERROR, document(DuvalinkIDE::ffOpen, "broken.trd"));
        // Searches for the reason inside the message, leaving open what else the message says
        // around it.
        EXPECT_NE(std::string::npos, lastMessage().find(c.m_pszReason)) << lastMessage();
    }
}

TEST_F(ProfilerRecordingTest, NamesWithCommasAndEscapesSurviveTheSavedForm)
{
    // In the file the name reads a\cb\\c, where \c stands for a comma and a doubled backslash for
    // one, so it is "a,b\c". The escape has to be read from left to right, or the last two
    // characters would be taken for another comma. The event holds the largest 32-bit value and
    // the largest 64-bit cycle count, which a narrower or signed type would damage.
    const std::string text = "[CorvaneSimulatorDocument 1]\nType=Analyzer\n[Recording]\nProfilerProgram=p\n"
                             "ProfilerSession=3,90\n"
                             "ProfilerArea=0x20000001,Data,0,0,0x00000000,0x30001000,a\\cb\\\\c,,,U8,m\\cV\n"
                             "ProfilerEvent=0x20000001,W,4294967295,18446744073709551615\n";
    m_folder.write("odd.trd", text);
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffOpen, "odd.trd")) << lastMessage();
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffSaveCopyAsOverwrite, "odd.trd", "odd2.trd"));
    const std::string again = readFile(m_folder.path() + "/odd2.trd");
    // Compares everything from the program line to the end, so the escapes must be written back
    // just as they were read.
    EXPECT_NE(std::string::npos, again.find(text.substr(text.find("ProfilerProgram")))) << again;
}

TEST_F(ProfilerRecordingTest, TheAreaOptionsResolveByTheQuotedAndTheBareName)
{
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffOpenOrNew | ANALYZER, "my prof.trd"));
    SOptionValue added = record();
    added.m_dwInteger = ALL;
    ASSERT_EQ(S_OK, m_ide->Option(URL | DuvalinkIDE3::ofDynamicAdd, "",
                                  "/Document/my prof.trd/Trigger.Items[0].Profiler.DataArea", &added));
    // Written under one spelling of the document name and read back under the other below, which
    // only works if both lead to the same document. The space in the name is what makes the quotes
    // worth supporting.
    setOption("/Document/my prof.trd/Trigger.Items[0].Profiler.DataArea[0].Name", "mode");
    setOption("/Document/\"my prof.trd\"/Trigger.Items[0].Profiler.DataArea[0].Type", "State");
    setOption("/Document/\"my prof.trd\"/Trigger.Items[0].Profiler.ProfileData", "TRUE");
    EXPECT_EQ("mode", getOption("/Document/\"my prof.trd\"/Trigger.Items[0].Profiler.DataArea[0].Name"));
    EXPECT_EQ("State", getOption("/Document/my prof.trd/Trigger.Items[0].Profiler.DataArea[0].Type"));
    // Was written as TRUE: a switch accepts the word but is read back as a digit.
    EXPECT_EQ("1", getOption("/Document/my prof.trd/Trigger.Items[0].Profiler.ProfileData"));
    EXPECT_EQ("Anything", getOption("/Document/my prof.trd/Trigger.Items[0].Profiler.StartAt.Event"));
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffSave, "my prof.trd"));
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffClose, "my prof.trd"));
    ASSERT_EQ(S_OK, document(DuvalinkIDE::ffOpen, "my prof.trd"));
    // After closing and opening, the value can only come from the file, so this also checks that
    // the area options are saved.
    EXPECT_EQ("State", getOption("/Document/\"my prof.trd\"/Trigger.Items[0].Profiler.DataArea[0].Type"));
}

// The target's observers under the profiler: heard without stopping, once per
// execution beside breakpoints that stop there, and gone with an empty list.
TEST(TargetObserverTest, ObserversHearEachExecutionBesideBreakpointsWithoutStopping)
{
    using duvasim::target::DataAccess;
    using duvasim::target::Target;
    duvasim::target::PartitionInput partition;
    partition.m_strPath = "obs.c";
    partition.m_sources.push_back({"obs.c", "int a;\nint b;\nint f(void)\n{\n    a = 1;\n    b = 2;\n    a = 3;\n"
                                             "    return a;\n}\nint main(void)\n{\n    f();\n    return f();\n}\n"});
    auto program = duvasim::target::compile({partition}).m_program;
    ASSERT_NE(nullptr, program);
    const uint32_t entry = program->findFunction("f")->m_dwLow;
    const uint32_t addressOfA = program->findGlobal("a")->m_dwAddress;
    Target target;
    target.load(program);
    target.reset();
    int entries = 0;
    std::vector<uint64_t> writes;
    // Counts only calls for the entry of f, so a call for another address would go unnoticed here
    // but would not distort the count.
    target.setCodeObserver(duvasim::target::HOOK_PROFILER, {entry}, [&](uint32_t pc) { entries += pc == entry ? 1 : 0; });
    // Ranges that overlap a's bytes from inside and from below are touched by its writes.
    int overlapping = 0;
    // a takes up four bytes. This range covers the two bytes below it and its first byte, while
    // the profiler's range is only its second byte, so a single store touches both.
    target.setDataObserver(duvasim::target::HOOK_TRACE, {{addressOfA - 2, 3}},
                           duvasim::target::DataBreakpoint::ACCESS_WRITE,
                           [&](const DataAccess &) { ++overlapping; });
    target.setDataObserver(duvasim::target::HOOK_PROFILER, {{addressOfA + 1, 1}},
                           duvasim::target::DataBreakpoint::ACCESS_WRITE, [&](const DataAccess &access) {
                               // The observer is told about the access as the program made it,
                               // with the full address and size, and not about the one byte it
                               // asked for.
                               EXPECT_TRUE(access.m_isWrite);
                               EXPECT_EQ(addressOfA, access.m_dwAddress);
                               EXPECT_EQ(4u, access.m_dwSize);
                               writes.push_back(access.m_qwValue);
                           });
    duvasim::target::CodeBreakpoint breakpoint;
    breakpoint.m_dwAddress = entry;
    target.setBreakpoint(breakpoint);
    duvasim::target::DataBreakpoint watch;
    watch.m_dwAddress = program->findGlobal("b")->m_dwAddress;
    watch.m_dwSize = 4;
    watch.m_byAccess = duvasim::target::DataBreakpoint::ACCESS_WRITE;
    target.setDataBreakpoint(watch);
    // Stops: at f, after b = 2, at f again, after b = 2, at the end.
    const std::vector<std::pair<int, size_t>> heard = {{1, 0}, {1, 1}, {2, 2}, {2, 3}, {2, 4}};
    for (const auto &expected : heard) {
        target.start(Target::MODE_FREE);
        target.runUntilStopped(1000);
        EXPECT_EQ(Target::REASON_BP, target.reason());
        EXPECT_EQ(expected.first, entries);
        EXPECT_EQ(expected.second, writes.size());
    }
    EXPECT_EQ((std::vector<uint64_t>{1, 3, 1, 3}), writes);
    EXPECT_EQ(4, overlapping);
    EXPECT_NE(0, target.cpu().hooksAt(entry) & duvasim::target::HOOK_PROFILER);

    target.setCodeObserver(duvasim::target::HOOK_PROFILER, {}, nullptr);
    target.setDataObserver(duvasim::target::HOOK_PROFILER, {}, 0, nullptr);
    target.setDataObserver(duvasim::target::HOOK_TRACE, {}, 0, nullptr);
    target.clearAllBreakpoints(false);
    target.clearAllBreakpoints(true);
    // The breakpoint at f shares this address with the observer, so both have to be gone before
    // the hooks can read as zero.
    EXPECT_EQ(0, target.cpu().hooksAt(entry));
    target.reset();
    target.start(Target::MODE_FREE);
    target.runUntilStopped(1000);
    // The program has run once more in full, and the counters still hold the totals from before
    // the observers were removed.
    EXPECT_EQ(2, entries);
    EXPECT_EQ(4u, writes.size());
    EXPECT_EQ(4, overlapping);
}

}  // namespace
}  // namespace profiler_recording_test
}  // namespace test
}  // namespace velm
