// The one place where YAML text enters the system: drives the engine over a
// file or a string, moves every comment onto a scalar that can hold it, and
// hands the events to a content handler. Failures become ParserException
// with the line and column in their data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/cfilereader.h"
#include "yaml/cyamlcommentmover.h"
#include "yaml/engine/velm_yaml_engine.h"
#include "yaml/iyamlcontenthandler.h"

namespace velm {

class IException;

// The input of a parse; inputs live on the stack of the parse operations.
class VelmYAMLInput {
public:
    // Bytes stored, 0 at the end of the input.
    virtual size_t read(unsigned char *buffer, size_t room) = 0;
    // The error text for a failure at the engine's 0-based line and column.
    virtual std::string getErrorText(uint32_t line, uint32_t column, const std::string &problem,
                                     int indentation) = 0;
    // The engine's 0-based line and column of the byte at offset from the
    // input's start (the bytes before it decoded): a decoding failure knows
    // only its offset. False when the input can not be read again.
    virtual bool placeOfOffset(uint64_t offset, uint32_t &line, uint32_t &column) = 0;

protected:
    ~VelmYAMLInput() = default;
};

class YamlFileReader : public VelmYAMLInput {
public:
    // Only a regular file is read: a pipe, a device or a folder fails the
    // open as a file that can not be opened.
    YamlFileReader(const std::string &fileName, int seekPosition);
    // A read error raises IOException: it is not the end of the text.
    size_t read(unsigned char *buffer, size_t room) override;
    std::string getErrorText(uint32_t line, uint32_t column, const std::string &problem,
                             int indentation) override;
    // Reads the file again from the seek position up to the offset.
    bool placeOfOffset(uint64_t offset, uint32_t &line, uint32_t &column) override;

private:
    CFileReader m_file;
    int m_seekPosition;
    std::string m_fileName;
};

class YamlStringReader : public VelmYAMLInput {
public:
    // firstLine is the number an error shows for the text's first line: a
    // text cut out of a larger file counts as the file does.
    explicit YamlStringReader(const std::string &text, int firstLine = 1);
    size_t read(unsigned char *buffer, size_t room) override;
    // The input indented, with a caret and a banner under the failing line.
    std::string getErrorText(uint32_t line, uint32_t column, const std::string &problem,
                             int indentation) override;
    bool placeOfOffset(uint64_t offset, uint32_t &line, uint32_t &column) override;

private:
    std::string m_text;
    size_t m_position;
    int m_firstLine;
};

class CYAMLParser {
public:
    // Collections may nest this deep (a collection at the top counts 1).
    // Text nested deeper is refused while it is read, before anything is
    // built from it, so that no walk over a tree that was read (writing,
    // copying, comparing, releasing) can exhaust the stack of the thread
    // that runs it; a test specification of this depth holds derived tests
    // nested about half as deep.
    static const int MAX_NESTING_DEPTH = 1000;
    // How many events go between two asks whether the user pressed Ctrl-C
    // (an InterruptedException then ends the parse). The readers of files
    // and strings also ask before each chunk that the engine pulls, so that
    // a single scalar of many megabytes feels Ctrl-C as well.
    static const unsigned EVENTS_PER_INTERRUPT_CHECK = 4096;

    CYAMLParser();
    ~CYAMLParser();
    CYAMLParser(const CYAMLParser &) = delete;
    CYAMLParser &operator=(const CYAMLParser &) = delete;

    void setContentHandler(IYAMLContentHandler *handler) { m_handler = handler; }
    // With true the parse ends after the first document, so that a file of
    // several documents can be read one document at a time.
    void setFirstDocumentOnly(bool isFirstDocumentOnly)
    {
        m_isFirstDocumentOnly = isFirstDocumentOnly;
    }
    void parseString(const std::string &text, int firstLine = 1);
    void parseFile(const std::string &fileName, int seekPosition = 0);
    void parse(VelmYAMLInput &input);
    std::string getErrorTypeText() const;

    static int readHandler(void *input, unsigned char *buffer, uint32_t room, uint32_t *count);

private:
    void handOver(yaml::yaml_event_t &event, VelmYAMLInput &input);
    // Follows the nesting of collections; refuses one nested too deep.
    void checkDepth(yaml::yaml_event_t &event, VelmYAMLInput &input);
    void dispatch(yaml::yaml_event_t &event);
    // Where a failure while the event was handed over is reported.
    yaml::yaml_mark_t failureMark(const yaml::yaml_event_t &event, const IException &e) const;

    yaml::yaml_parser_t m_parser;
    IYAMLContentHandler *m_handler;
    bool m_isFirstDocumentOnly = false;
    int m_depth = 0;
    // Puts every comment on a scalar that keeps it; events leave it one
    // scalar late at most.
    CYAMLCommentMover m_mover;
};

} // namespace velm
