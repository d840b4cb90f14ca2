// Writes the table of the table emitter as CSV text when the stream ends, or,
// made without a stream, keeps it for getRow.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "yaml/ctableemitter.h"
#include "yaml/istream.h"

namespace velm {

class CCSVEmitter : public CTableEmitter {
public:
    static const char *const MSG_NO_STREAM_FOR_TEXT;
    static const char *const MSG_ROW_INDEX;

    // The stream may be empty: the table is then kept, not written.
    CCSVEmitter(IStreamSPtr stream, const std::string &separator, bool isHeaderLine);

    // The number of rows kept by endStream.
    int getLineNumber() const override;
    // Index -1 gives the header, any other the kept row at that index.
    void getRow(StrVector &row, int index) const override;

    void endStream() override;
    // A double quote becomes an apostrophe, so that no field ends early.
    std::string escapeSpecialChars(const std::string &text) const override;
    void flush() override;
    void writeText(const std::string &text) override;

private:
    void checkOutput(std::ostream &output) const;

    IStreamSPtr m_stream;
    std::string m_strSeparator;
    bool m_isHeaderLine;
    std::vector<StrVector> m_rows;
};

typedef std::shared_ptr<CCSVEmitter> CCSVEmitterSPtr;

}  // namespace velm
