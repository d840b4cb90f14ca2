#include "results/ctestbench.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/cpath.h"
#include "core/cfilereader.h"
#include "core/cfilewriter.h"
#include "core/iexception.h"
#include "platform/platform.h"
#include "results/ctestgroupresult.h"
#include "results/ctestreportcontainer.h"
#include "results/ctestresult.h"
#include "yaml/cfilestream.h"
#include "yaml/cstringstream.h"
#include "yaml/cxmlemitter.h"
#include "yaml/emitterfactory.h"
#include "yaml/xmlcdata.h"

namespace velm {

namespace {

const char *const XSLT_REFERENCE_START = "<?xml-stylesheet type=\"text/xsl\" href=\"";
const char *const XSLT_REFERENCE_END = "\"?>\n";
const char *const EMBEDDED_FORM_START =
    "<?xml-stylesheet type=\"text/xsl\" href='#velmoraTestReportXslt'?>\n<!DOCTYPE ";
const char *const EMBEDDED_FORM_END = " [\n<!ATTLIST xsl:stylesheet id ID #REQUIRED>\n]>\n";
const char *const STYLE_START = "\n  <style id='velmoraTestReport.css' "
                                "xmlns='http://www.w3.org/1999/xhtml' type='text/css'>\n";
const char *const STYLE_END = "  </style>\n";
const char *const TAG_REPORT_DOC = "reportDoc";
const char *const TAG_MAIN = "main";
const char *const KEY_REPORT_CONFIG = "reportConfig";
const char *const CSV_CONFIG_SUFFIX = "-config";
const char *const CSV_STATISTICS_SUFFIX = "-statistics";

const char *const MSG_XLS = "Test results can be saved in XLS format only from Probanta!";
const char *const MSG_XLSX = "Test results can be saved in XLSX format only from Probanta!";
const char *const MSG_UNKNOWN_FORMAT = "Unknown format for test report!";
const char *const MSG_CAN_NOT_OPEN = "Can not open file!";
const char *const MSG_NO_CONTAINER = "Test report container must not be null!";
const char *const MSG_NO_REPORT_CONFIG = "Test report configuration must not be null!";
const char *const MSG_BAD_STYLESHEET_NAME =
    "Stylesheet name must not contain '\"' or '?>', because it is written into the report's "
    "processing instruction!";
const char *const MSG_CAN_NOT_REPLACE = "Can not replace the report file!";

// The text of a report file: it reaches the file written beside the target,
// which CReportFile moves over the target.
class CReportStream : public IStream {
public:
    explicit CReportStream(CFileWriter &file) : m_file(file) {}

    void write(const std::string &text) override
    {
        if (!m_file.stream().write(text.data(), static_cast<std::streamsize>(text.size())).good())
            VELM_THROW(IOException, CFileStream::MSG_CAN_NOT_WRITE);
    }
    std::ostream &getOutputStream() override { return m_file.stream(); }
    // Raises when the text did not reach the file completely.
    void close() override
    {
        if (!m_file.stream().flush().good())
            VELM_THROW(IOException, CFileStream::MSG_CAN_NOT_WRITE);
    }

private:
    CFileWriter &m_file;
};

// A report file written beside its target and moved over it only by
// replaceTarget, so that a failure leaves the previous report as it was. A
// report may be sent to a device or a pipe (/dev/stdout, /dev/null), which
// takes it directly.
class CReportFile {
public:
    explicit CReportFile(const std::string &fileName)
        : m_fileName(fileName), m_file(openFile(fileName)), m_stream(std::make_shared<CReportStream>(*m_file))
    {
    }

    IStreamSPtr &stream() { return m_stream; }

    // Calls emit, which writes the report's text into stream(), and closes
    // the file; raises when the text did not reach the file completely. A
    // write that failed names the file and the system's reason: a full disk
    // and an I/O error ask different things of the user.
    template <typename Emit>
    void write(Emit emit)
    {
        try {
            emit();
            m_stream->close();
        } catch (IException &e) {
            if (m_file->error() == 0 && !m_file->stream().fail())
                throw;
            e.addData("fileName", m_fileName);
            if (m_file->error() != 0)
                e.addData("error", platform::errnoText(m_file->error()));
            throw;
        }
    }

    void replaceTarget()
    {
        if (!m_file->commit()) {
            const int error = errno;
            throw VELM_EXC(IOException, MSG_CAN_NOT_REPLACE)
                .addData("fileName", m_fileName)
                .addData("error", std::strerror(error));
        }
    }

private:
    // Refused the same way as a report file that can not be opened.
    static std::unique_ptr<CFileWriter> openFile(const std::string &fileName)
    {
        try {
            return std::make_unique<CFileWriter>(fileName, CFileStream::MSG_CAN_NOT_OPEN, CFileWriter::E_REPLACE,
                                                 CFileWriter::F_DEVICES);
        } catch (const SystemException &e) {
            throw VELM_EXC(IOException, CFileStream::MSG_CAN_NOT_OPEN)
                .addData("fileName", fileName)
                .addData("error", std::strerror(static_cast<int>(e.getErrorCode())));
        }
    }

    std::string m_fileName;
    std::unique_ptr<CFileWriter> m_file;
    IStreamSPtr m_stream;
};

void checkArguments(const CTestReportContainerSPtr &container,
                    const CTestReportConfigSPtr &reportConfig)
{
    if (!container)
        VELM_THROW(IllegalArgumentException, MSG_NO_CONTAINER);
    if (!reportConfig)
        VELM_THROW(IllegalArgumentException, MSG_NO_REPORT_CONFIG);
}

// A name that starts with the built-in prefix stands for the trimmed rest.
std::string stylesheetName(const std::string &name)
{
    if (CUtil::startsWith(name, BUILT_IN_XSLT_PREFIX))
        return CUtil::trim(name.substr(std::strlen(BUILT_IN_XSLT_PREFIX)));
    return name;
}

void checkStylesheetName(const std::string &name)
{
    if (name.find('"') != std::string::npos || name.find("?>") != std::string::npos)
        throw VELM_EXC(IllegalArgumentException, MSG_BAD_STYLESHEET_NAME).addData("xslt", name);
}

// The folder of the report with a separator at its end; empty for a bare
// file name, which then stays relative to the current folder.
std::string reportFolder(const std::string &fileName)
{
    std::string folder, name, baseName, extension;
    CPath::splitPath(fileName, folder, name, baseName, extension);
    if (!folder.empty() && !CUtil::endsWith(folder, "\\") && !CUtil::endsWith(folder, "/"))
        folder += '\\';
    return folder;
}

// The suffix goes before the extension of the file name only, so that a
// dot in a folder name never moves it into the folder part.
std::string companionFileName(const std::string &fileName, const std::string &suffix)
{
    const size_t separator = platform::lastSeparator(fileName);
    if (separator == std::string::npos)
        return CPath::insertBeforeExtension(fileName, suffix);
    return fileName.substr(0, separator + 1) +
           CPath::insertBeforeExtension(fileName.substr(separator + 1), suffix);
}

void writeConfigDocument(const IEmitterSPtr &emitter, const CTestReportConfigSPtr &reportConfig)
{
    emitter->startDocument(false);
    emitter->mapStart(IEmitter::EYAML_ANY_STYLE, false);
    emitter->writeString(KEY_REPORT_CONFIG);
    reportConfig->serialize(emitter);
    emitter->mapEnd();
    emitter->endDocument(false);
}

void writeStatisticsDocument(const IEmitterSPtr &emitter, CTestReportContainer &container)
{
    CTestReportStatistic statistic;
    container.resetTestResultIterator();
    while (container.hasNextTestResult()) {
        CTestResultSPtr result = container.nextTestResult();
        if (result)
            statistic.analyzeResult(result);
    }
    emitter->startDocument(false);
    statistic.serialize(emitter);
    emitter->endDocument(false);
}

// Entries kept empty (a result of the other class) are skipped.
void writeTestResultDocuments(const IEmitterSPtr &emitter, CTestReportContainer &container,
                              const CTestReportConfigSPtr &reportConfig)
{
    container.resetTestResultIterator();
    while (container.hasNextTestResult()) {
        CTestResultSPtr result = container.nextTestResult();
        if (!result)
            continue;
        emitter->startDocument(false);
        result->serialize(emitter, reportConfig);
        emitter->endDocument(false);
    }
}

void writeReportBody(const IEmitterSPtr &emitter, CTestReportContainer &container,
                     const CTestReportConfigSPtr &reportConfig)
{
    writeConfigDocument(emitter, reportConfig);
    writeStatisticsDocument(emitter, container);
    container.resetGroupResultIterator();
    while (container.hasNextGroupResult()) {
        CTestGroupResultSPtr groupResult = container.nextGroupResult();
        if (!groupResult)
            continue;
        emitter->startDocument(false);
        groupResult->serializeReport(emitter);
        emitter->endDocument(false);
    }
    writeTestResultDocuments(emitter, container, reportConfig);
}

// The CSS is character data of the style element: kept in CDATA sections,
// so that the report stays well-formed whatever the style sheet holds ('&',
// '<', "]]>") and the stylesheet reads the CSS back unchanged.
void copyStyleToEmitter(const std::string &fileName, const CXMLEmitterSPtr &emitter)
{
    auto copy = std::make_shared<CStringStream>();
    IStreamSPtr sink = copy;
    CTestBench::copyFileToEmitter(fileName, EmitterFactory::createXMLEmitter(sink), 0);
    emitter->writeText(toCDataSections("\n" + copy->getString()) + "\n");
}

} // namespace

void CTestBench::saveTestResults(const CTestReportContainerSPtr &container,
                                 const CTestReportConfigSPtr &reportConfig)
{
    checkArguments(container, reportConfig);
    const CTestReportConfig::EOutputFormat format = reportConfig->getOutputFormat();
    switch (format) {
    case CTestReportConfig::FMT_XML:
        saveXML(container, reportConfig);
        return;
    case CTestReportConfig::FMT_YAML:
        saveYAML(container, reportConfig);
        return;
    case CTestReportConfig::FMT_CSV:
        saveCSV(container, reportConfig);
        return;
    case CTestReportConfig::FMT_XLS:
        VELM_THROW(IllegalArgumentException, MSG_XLS);
    case CTestReportConfig::FMT_XLSX:
        VELM_THROW(IllegalArgumentException, MSG_XLSX);
    }
    throw VELM_EXC(IllegalArgumentException, MSG_UNKNOWN_FORMAT)
        .addData("format", static_cast<int>(format));
}

void CTestBench::saveXML(const CTestReportContainerSPtr &container,
                         const CTestReportConfigSPtr &reportConfig)
{
    checkArguments(container, reportConfig);
    const bool isEmbedded = reportConfig->isEmbedXsltCss();
    const std::string fileName = reportConfig->getAbsReportFileName();
    const std::string xsltName = stylesheetName(reportConfig->getSelectedXsltFileName());
    if (!isEmbedded)
        checkStylesheetName(xsltName);
    createDirIfNotExists(fileName);
    const std::string folder = reportFolder(fileName);
    const std::string xsltPath = folder + xsltName;

    CReportFile file(fileName);
    file.write([&] {
        CXMLEmitterSPtr emitter = EmitterFactory::createXMLEmitter(file.stream());
        if (isEmbedded) {
            emitter->startStream(EMBEDDED_FORM_START + std::string(TAG_REPORT_DOC) + EMBEDDED_FORM_END);
            emitter->startTag(TAG_REPORT_DOC);
            emitter->writeText(STYLE_START);
            const std::string cssName = stylesheetName(reportConfig->getCssFile());
            copyStyleToEmitter(folder + cssName + TMP_XSLT_CSS_EXTENSION, emitter);
            emitter->writeText(STYLE_END);
            // The copy's first line is its XML declaration.
            copyFileToEmitter(xsltPath + TMP_XSLT_CSS_EXTENSION, emitter, 1);
        } else {
            emitter->startStream(XSLT_REFERENCE_START + xsltName + XSLT_REFERENCE_END);
            emitter->startTag(TAG_REPORT_DOC);
        }
        emitter->startTag(TAG_MAIN);
        writeReportBody(emitter, *container, reportConfig);
        emitter->endTag(TAG_MAIN);
        emitter->endTag(TAG_REPORT_DOC);
        emitter->endStream();
    });
    file.replaceTarget();
}

void CTestBench::saveYAML(const CTestReportContainerSPtr &container,
                          const CTestReportConfigSPtr &reportConfig)
{
    checkArguments(container, reportConfig);
    const std::string fileName = reportConfig->getAbsReportFileName();
    createDirIfNotExists(fileName);
    CReportFile file(fileName);
    file.write([&] {
        IEmitterSPtr emitter = EmitterFactory::createYamlEmitter(file.stream());
        emitter->startStream();
        writeReportBody(emitter, *container, reportConfig);
        emitter->endStream();
    });
    file.replaceTarget();
}

void CTestBench::saveCSV(const CTestReportContainerSPtr &container,
                         const CTestReportConfigSPtr &reportConfig)
{
    checkArguments(container, reportConfig);
    const std::string fileName = reportConfig->getAbsReportFileName();
    createDirIfNotExists(fileName);
    const std::string separator = reportConfig->getCSVSeparator();
    const bool isHeaderLine = reportConfig->isCSVHeaderLine();

    // All three are written before any replaces its target, so that a
    // failure leaves the previous three files together.
    CReportFile configFile(companionFileName(fileName, CSV_CONFIG_SUFFIX));
    configFile.write([&] {
        IEmitterSPtr emitter =
            EmitterFactory::createCSVEmitter(configFile.stream(), separator, isHeaderLine);
        emitter->startStream();
        writeConfigDocument(emitter, reportConfig);
        emitter->endStream();
    });
    CReportFile statisticsFile(companionFileName(fileName, CSV_STATISTICS_SUFFIX));
    statisticsFile.write([&] {
        IEmitterSPtr emitter =
            EmitterFactory::createCSVEmitter(statisticsFile.stream(), separator, isHeaderLine);
        emitter->startStream();
        writeStatisticsDocument(emitter, *container);
        emitter->endStream();
    });
    CReportFile resultsFile(fileName);
    resultsFile.write([&] {
        IEmitterSPtr emitter =
            EmitterFactory::createCSVEmitter(resultsFile.stream(), separator, isHeaderLine);
        emitter->startStream();
        writeTestResultDocuments(emitter, *container, reportConfig);
        emitter->endStream();
    });
    configFile.replaceTarget();
    statisticsFile.replaceTarget();
    resultsFile.replaceTarget();
}

void CTestBench::createDirIfNotExists(std::string path)
{
    const size_t separator = platform::lastSeparator(path);
    if (separator == std::string::npos || separator == 0)
        return;
    const std::string folder = path.substr(0, separator);
    try {
        CPath::createDir(folder);
    } catch (const std::filesystem::filesystem_error &e) {
        // A file in the folder's place, a folder we may not write, or a link
        // on the way that another user planted in a shared folder.
        IOException failed = VELM_EXC(IOException, CPath::MSG_CREATE_DIR_FAILED);
        failed.addData("dir", folder).addData("error", e.code().message());
        if (!e.path2().empty())
            failed.addData("link", e.path2().string());
        if (const auto *refused = dynamic_cast<const CPath::CLinkRefused *>(&e))
            failed.addData("owner", refused->owner());
        throw failed;
    }
}

void CTestBench::copyFileToEmitter(const std::string &fileName, const IEmitterSPtr &emitter,
                                   int linesToSkip)
{
    requireEmitter(emitter);
    // The message names the file that was looked for.
    const std::string nativeName = platform::toNativePath(fileName);
    CFileReader file(nativeName);
    std::string text;
    if (!file.isOpen() || !file.readAll(text))
        throw VELM_EXC(IOException, MSG_CAN_NOT_OPEN)
            .addData("file", nativeName)
            .addData("error", std::strerror(file.error()));
    // Every piece between line breaks is a line, so a file that ends with a
    // line break gives one more empty line.
    size_t start = 0;
    for (int skipped = 0; skipped < linesToSkip && start <= text.size(); ++skipped) {
        const size_t end = text.find('\n', start);
        start = end == std::string::npos ? text.size() + 1 : end + 1;
    }
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        emitter->writeText(line);
        emitter->writeText("\n");
        start = end + 1;
    }
}

} // namespace velm
