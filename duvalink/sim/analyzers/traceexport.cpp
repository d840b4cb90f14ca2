/*
 * Turns a recorded trace into the content of an export file, as plain text, CSV, XML or a binary
 * stream, according to the export settings. writeTraceExport() is the way in: it builds an
 * Exporter, has prepare() check the option values and pick the samples, and then runs the one
 * writer that matches the format. The writers read the sample list that prepare() leaves behind,
 * so it must have succeeded before one of them is called. Content and error text go back to the
 * caller in strings; nothing here opens a file.
 */
#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "analyzers/exporttext.h"
#include "analyzers/trace.h"

namespace duvasim {

namespace {

// These names are compared exactly, case included, with the option texts. A format added here also
// needs a branch in writeTraceExport(), where a name without one ends up in csv().
const char *const FORMATS[] = {"Text", "CSV", "XML", "Binary"};
const char *const TIME_SCOPES[] = {"Entire session", "Between markers"};
const char *const HEADER_VERSIONS[] = {"Version1", "Version2"};

// What a file without a version-2 header is read with: one bus, four MAUs,
// four status bytes.
const uint8_t CPU_BUSES = 1;
const uint8_t MAUS = 4;
const uint8_t BUS_STATUS_BYTES = 4;
const size_t HEADER2_SIZE = 17;
// There is one trace source.
const uint8_t TRACE_SOURCE_ID = 0;

template <size_t N>
bool isOneOf(const char *const (&names)[N], const std::string &name)
{
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

const char *activityOf(TraceSample::EKind kind)
{
    switch (kind) {
    case TraceSample::KIND_FETCH:
        return "Fetch";
    case TraceSample::KIND_READ:
        return "Read";
    case TraceSample::KIND_WRITE:
        return "Write";
    }
    return "";
}

// The result has a fixed ten characters, zero-padded: 0x1F becomes "0x0000001F".
std::string hex32(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", value);
    return text;
}

// Joins the status bytes with single blanks. The caller's printf format must take one int, as a
// byte is promoted: "%02X" turns 0x0F, 0x00 into "0F 00", and "0x%02X" gives "0x0F 0x00".
std::string busStatusText(const TraceSample &sample, const char *format)
{
    std::string text;
    for (const uint8_t byte : sample.m_abyBusStatus) {
        char each[8];
        std::snprintf(each, sizeof(each), format, byte);
        text += (text.empty() ? "" : " ") + std::string(each);
    }
    return text;
}

// XML 1.0 allows no control characters but tab, line feed and carriage
// return; a name or source text holding one would make the file unreadable.
std::string xmlText(const std::string &text)
{
    std::string clean = text;
    for (char &c : clean) {
        // Line feeds and carriage returns become blanks too, although XML permits them, which
        // keeps an element on one line. The cast matters where char is signed: a UTF-8 byte such
        // as 0xC3 would otherwise be negative and be blanked as well.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
            c = ' ';
        }
    }
    return xmlEscaped(clean);
}

// Lives for one export. It holds references to the settings and the recording and pointers to the
// samples, so both objects must outlive it and the recording's sample list must not change
// meanwhile.
class Exporter {
public:
    Exporter(const TraceExportSettings &settings, const TraceRecording &recording)
        : m_settings(settings), m_recording(recording)
    {
    }

    bool prepare(std::string &error);
    std::string xml() const;
    std::string binary() const;
    std::string text() const;
    std::string csv() const;

private:
    // The disassembly as the "XML.Dasm*" options compose it: address,
    // instruction bytes, instruction; empty for a data access.
    std::string dasmText(const TraceSample &sample) const;
    void xmlElement(std::string &out, const char *name, const std::string &text) const;

    const TraceExportSettings &m_settings;
    const TraceRecording &m_recording;
    // The samples to write, in recording order. prepare() appends without clearing, so a second
    // call on the same object would list them twice.
    std::vector<const TraceSample *> m_samples;
};

// Checks come before any sample is picked, and the first one that fails sets error and ends the
// call. Options that the chosen format does not use are not checked: a wrong header version
// matters for "Binary" with a header, an empty separator for "CSV".
bool Exporter::prepare(std::string &error)
{
    if (!isOneOf(FORMATS, m_settings.m_strFormat)) {
        error = "Unknown trace export format: '" + m_settings.m_strFormat + "'.";
        return false;
    }
    if (!isOneOf(TIME_SCOPES, m_settings.m_strTimeScope)) {
        error = "Unknown trace export option value: '" + m_settings.m_strTimeScope + "'.";
        return false;
    }
    if (m_settings.m_strFormat == "Binary" && m_settings.m_isBinHeader &&
        !isOneOf(HEADER_VERSIONS, m_settings.m_strBinHeaderVersion)) {
        error = "Unknown trace export option value: '" + m_settings.m_strBinHeaderVersion + "'.";
        return false;
    }
    if (m_settings.m_strFormat == "CSV" && m_settings.m_strCsvSeparator.empty()) {
        error = "The trace export's CSV separator is empty.";
        return false;
    }
    // The time limits count in "Between markers" mode alone, so a time text that could not be
    // parsed does no harm when the entire session is exported.
    const bool isWindow = m_settings.m_strTimeScope == "Between markers";
    if (isWindow && !m_settings.m_strBadTime.empty()) {
        error = "The trace export time is not a number: '" + m_settings.m_strBadTime + "'.";
        return false;
    }
    m_samples.reserve(m_recording.m_samples.size());
    for (const TraceSample &sample : m_recording.m_samples) {
        const int64_t time = static_cast<int64_t>(sample.m_llCycles);
        // Both limits are inclusive: with 100 to 200, samples at cycles 100 and 200 are kept. If
        // the start lies after the end, no sample passes and the export has no sample entries,
        // which is not treated as an error.
        if (!isWindow || (time >= m_settings.m_llTimeFrom && time <= m_settings.m_llTimeTo)) {
            m_samples.push_back(&sample);
        }
    }
    return true;
}

std::string Exporter::dasmText(const TraceSample &sample) const
{
    if (sample.m_eKind != TraceSample::KIND_FETCH) {
        return std::string();
    }
    std::string text;
    // Puts a blank before a part only when something precedes it, so a part that is switched off
    // or empty leaves no stray blank behind.
    auto add = [&text](bool isWanted, const std::string &part) {
        if (isWanted && !part.empty()) {
            text += (text.empty() ? "" : " ") + part;
        }
    };
    add(m_settings.m_isXmlDasmAddress, hex32(sample.m_dwPC));
    add(m_settings.m_isXmlDasmData, sample.m_strDasmData);
    add(m_settings.m_isXmlDasm, sample.m_strDasm);
    return text;
}

// ---- XML ------------------------------------------------------------------

void Exporter::xmlElement(std::string &out, const char *name, const std::string &text) const
{
    // Six blanks put the element one level below <S>, which xml() indents by four.
    if (m_settings.m_isXmlIndent) {
        out += "      ";
    }
    out += std::string("<") + name + ">" + xmlText(text) + "</" + name + ">\n";
}

std::string Exporter::xml() const
{
    const std::string indent1 = m_settings.m_isXmlIndent ? "  " : "";
    const std::string indent2 = indent1 + indent1;
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DATA>\n" + indent1 + "<LIST>\n";
    for (const TraceSample *sample : m_samples) {
        out += indent2 + "<S>\n";
        if (m_settings.m_isXmlIndex) {
            xmlElement(out, "IDX", std::to_string(sample->m_llIndex));
        }
        if (m_settings.m_isXmlTime) {
            xmlElement(out, "T", std::to_string(sample->m_llCycles));
        }
        if (m_settings.m_isXmlSourceId) {
            xmlElement(out, "ID", std::to_string(TRACE_SOURCE_ID));
        }
        if (m_settings.m_isXmlAddress) {
            xmlElement(out, "ADR", hex32(sample->m_dwAddress));
        }
        if (m_settings.m_isXmlMemArea) {
            xmlElement(out, "AREA", std::to_string(sample->m_wMemArea));
        }
        if (m_settings.m_isXmlData) {
            xmlElement(out, "DATA", hex32(sample->m_dwData));
        }
        if (m_settings.m_isXmlBusStatus) {
            xmlElement(out, "BS", busStatusText(*sample, "0x%02X"));
        }
        // Kept in a named local because the table below stores its address.
        const std::string dasm = dasmText(*sample);
        // A null pointer marks an item that is switched off. Those and empty texts are left out of
        // the sample altogether, so a reader cannot count on these four elements being present.
        // DASM needs no switch here, as dasmText() applies its own options and returns an empty
        // string when none is set.
        const std::pair<const char *, const std::string *> texts[] = {
            {"DASM", &dasm},
            {"FUNC", m_settings.m_isXmlFunction ? &sample->m_strFunction : nullptr},
            {"LAB", m_settings.m_isXmlLabel ? &sample->m_strLabel : nullptr},
            {"SRC", m_settings.m_isXmlSourceLine ? &sample->m_strSource : nullptr},
        };
        for (const auto &text : texts) {
            if (text.second != nullptr && !text.second->empty()) {
                xmlElement(out, text.first, *text.second);
            }
        }
        if (m_settings.m_isXmlActivity) {
            xmlElement(out, "ACT", activityOf(sample->m_eKind));
        }
        out += indent2 + "</S>\n";
    }
    out += indent1 + "</LIST>\n</DATA>\n";
    return out;
}

// ---- binary ---------------------------------------------------------------

void appendLittleEndian(std::string &out, uint64_t value, size_t bytes)
{
    for (size_t i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// Optional header, then one record per sample with no separators. All records have the same
// length, set by the presence flags; with the ten items tested below it is 41 bytes. The order of
// the ifs is the order in the file, so moving one changes the format.
std::string Exporter::binary() const
{
    const uint16_t flags = m_settings.m_wBinPresenceFlags;
    std::string out;
    if (m_settings.m_isBinHeader && m_settings.m_strBinHeaderVersion == "Version1") {
        // The version 1 header is nothing but its number, the two bytes 01 00.
        appendLittleEndian(out, 1, 2);
    } else if (m_settings.m_isBinHeader) {
        // Starting from zeros leaves byte 1 as the high half of the version number and bytes 7 to
        // 16 as zero. The flags go in low byte first, as in the sample records: 0x0123 is stored
        // as 23 01.
        std::string header(HEADER2_SIZE, '\0');
        header[0] = 2;
        header[2] = static_cast<char>(CPU_BUSES);
        header[3] = static_cast<char>(flags & 0xFF);
        header[4] = static_cast<char>(flags >> 8);
        header[5] = static_cast<char>(MAUS);
        header[6] = static_cast<char>(BUS_STATUS_BYTES);
        out += header;
    }
    auto has = [flags](uint16_t item) { return (flags & item) != 0; };
    for (const TraceSample *sample : m_samples) {
        // A sample's own flags say what the format's say: every item is
        // there for every sample (no AUX channels or on-chip messages exist).
        if (has(TRACE_ITEM_PRESENCE_FLAGS)) {
            appendLittleEndian(out, flags, 2);
        }
        if (has(TRACE_ITEM_SAMPLE_INDEX)) {
            // The index takes ten bytes in the record, eight for the value and two zero bytes
            // after it.
            appendLittleEndian(out, static_cast<uint64_t>(sample->m_llIndex), 8);
            appendLittleEndian(out, 0, 2);
        }
        if (has(TRACE_ITEM_TIME_STAMP)) {
            appendLittleEndian(out, sample->m_llCycles, 8);
        }
        if (has(TRACE_ITEM_TRACE_SOURCE_ID)) {
            appendLittleEndian(out, TRACE_SOURCE_ID, 1);
        }
        if (has(TRACE_ITEM_ADDRESS)) {
            // The address is 32 bits wide in the sample but takes eight bytes in the file, so the
            // upper four are zero.
            appendLittleEndian(out, sample->m_dwAddress, 8);
        }
        if (has(TRACE_ITEM_MEM_AREA)) {
            appendLittleEndian(out, sample->m_wMemArea, 2);
        }
        if (has(TRACE_ITEM_DATA)) {
            appendLittleEndian(out, sample->m_dwData, 4);
        }
        if (has(TRACE_ITEM_BUS_STATUS)) {
            out.append(reinterpret_cast<const char *>(sample->m_abyBusStatus), BUS_STATUS_BYTES);
        }
        if (has(TRACE_ITEM_OCD)) {
            appendLittleEndian(out, 0, 1);
        }
        if (has(TRACE_ITEM_AUX)) {
            appendLittleEndian(out, 0, 1);
        }
    }
    return out;
}

// ---- plain text -------------------------------------------------------------

std::string Exporter::text() const
{
    // Zero or a negative length drops the content column entirely. The sign has to be tested
    // before the cast, since -1 would turn into a huge width.
    const size_t contentLength = m_settings.m_nTextContentLen > 0 ? static_cast<size_t>(m_settings.m_nTextContentLen) : 0;
    // Cuts or pads the content to the column width, so that what follows stays aligned: with width
    // 8, "MOV" gets five blanks. The heading goes through the same lambda and is cut alike.
    auto line = [contentLength](const std::string &fixed, const std::string &content, const std::string &function,
                                const std::string &source) {
        std::string text = fixed;
        if (contentLength != 0) {
            text += "  " + content.substr(0, contentLength);
            text.append(contentLength - std::min(contentLength, content.size()), ' ');
        }
        text += "  " + function + "  " + source;
        // Removes the blanks that empty function or source columns leave at the end of the line.
        text.erase(text.find_last_not_of(' ') + 1);
        return text + "\n";
    };
    // A row takes 73 characters at the given widths, and longer indexes or times widen it;
    // snprintf would cut a row at the buffer size. The widths must match those of the sample
    // format below, or heading and values drift apart.
    char fixed[128];
    std::snprintf(fixed, sizeof(fixed), "%10s %12s  %-10s  %4s  %-10s  %-11s  %-5s", "Index", "Time", "Address",
                  "Area", "Data", "Status", "Act");
    std::string out = "Trace export, time in cycles\n" + line(fixed, "Content", "Function", "Source");
    for (const TraceSample *sample : m_samples) {
        std::snprintf(fixed, sizeof(fixed), "%10" PRId64 " %12" PRIu64 "  0x%08X  %4u  0x%08X  %-11s  %-5s",
                      sample->m_llIndex, sample->m_llCycles, sample->m_dwAddress,
                      static_cast<unsigned>(sample->m_wMemArea), sample->m_dwData,
                      busStatusText(*sample, "%02X").c_str(), activityOf(sample->m_eKind));
        // A fetch shows its instruction in the content column, a data access its label.
        const std::string &content = sample->m_eKind == TraceSample::KIND_FETCH ? sample->m_strDasm : sample->m_strLabel;
        out += line(fixed, content, sample->m_strFunction, sample->m_strSource);
    }
    return out;
}

std::string Exporter::csv() const
{
    const std::string &separator = m_settings.m_strCsvSeparator;
    const bool isFunction = m_settings.m_isCsvFunctionTree;
    std::string out;
    if (m_settings.m_isCsvColumnHeaders) {
        // The columns must stay in step with the rows built below, including the function column,
        // which sits between activity and dasm when it is switched on.
        std::vector<std::string> header = {"index", "time", "address", "memArea", "data", "busStatus", "activity"};
        if (isFunction) {
            header.push_back("function");
        }
        for (const char *name : {"dasm", "label", "source"}) {
            header.push_back(name);
        }
        out += csvRow(header, separator);
    }
    for (const TraceSample *sample : m_samples) {
        std::vector<std::string> row = {std::to_string(sample->m_llIndex),
                                        std::to_string(sample->m_llCycles),
                                        hex32(sample->m_dwAddress),
                                        std::to_string(sample->m_wMemArea),
                                        hex32(sample->m_dwData),
                                        busStatusText(*sample, "%02X"),
                                        activityOf(sample->m_eKind)};
        if (isFunction) {
            row.push_back(sample->m_strFunction);
        }
        row.push_back(sample->m_strDasm);
        row.push_back(sample->m_strLabel);
        row.push_back(sample->m_strSource);
        out += csvRow(row, separator);
    }
    return out;
}

}  // namespace

bool writeTraceExport(const TraceExportSettings &settings, const TraceRecording &recording, std::string &content,
                      std::string &error)
{
    // Cleared ahead of the checks, so a failed export leaves the content empty and the reason in
    // error. On success error is not touched.
    content.clear();
    Exporter exporter(settings, recording);
    if (!exporter.prepare(error)) {
        return false;
    }
    const std::string &format = settings.m_strFormat;
    // The last branch needs no test, because prepare() has let through the four known names only.
    content = format == "XML"      ? exporter.xml()
              : format == "Binary" ? exporter.binary()
              : format == "Text"   ? exporter.text()
                                   : exporter.csv();
    return true;
}

}  // namespace duvasim
