// Test specifications kept in the comments of a C source file: "/*#"
// comments list test cases, one "/*~" comment holds the test bench's
// configuration. The file is read into a test bench and written back with
// every line of code and the layout of every comment kept.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/iexception.h"
#include "testspec/ctestspecification.h"

namespace velm {

class CTestBench;
typedef std::shared_ptr<CTestBench> CTestBenchSPtr;

class CSourceCodeFile {
public:
    // A test specification and those of its derived ones that are written
    // into the same comment; a list of nodes describes one comment.
    struct STestSpecNode {
        CTestSpecificationSPtr m_testSpec;
        std::vector<STestSpecNode> m_children;
        // The test specification whose derived list holds it in the bench:
        // the base that its base ID names, the root for none.
        CTestSpecificationSPtr m_base;
    };
    typedef std::vector<STestSpecNode> TestSpecForest;

    // Indents are cut to the length of this text (85 blanks).
    static const std::string BLANKS;

    static const char *const MSG_EMPTY_FILE_NAME;
    static const char *const MSG_ALREADY_OPENED;
    static const char *const MSG_TMP_FILE_EXISTS;
    static const char *const MSG_NO_TMP_FILE_NAME;
    static const char *const MSG_CAN_NOT_OPEN_SOURCE;
    static const char *const MSG_CAN_NOT_OPEN_TMP;
    static const char *const MSG_CAN_NOT_WRITE_TMP;
    static const char *const MSG_CAN_NOT_OPEN_TMP_FOR_READING;
    static const char *const MSG_INVALID_LINE_START;
    static const char *const MSG_CONFIG_ALREADY_DEFINED;
    static const char *const MSG_NO_COMMENT_FLAG;
    static const char *const MSG_BASE_NOT_FOUND;
    static const char *const MSG_BASE_RING;
    static const char *const MSG_COMMENT_NOT_CLOSED;
    static const char *const MSG_ERROR_IN_TEST_SPEC;
    static const char *const MSG_ERROR_IN_CONFIG;
    static const char *const MSG_SAVE_NOT_OPENED;
    static const char *const MSG_CAN_NOT_READ_TMP;
    static const char *const MSG_CAN_NOT_WRITE_SOURCE;
    static const char *const MSG_CAN_NOT_SAVE;
    static const char *const MSG_CAN_NOT_READ_FROM_TMP;
    static const char *const MSG_UNEXPECTED_END;
    static const char *const MSG_NOT_ALL_SAVED;
    static const char *const MSG_DERIVED_NOT_IN_PARENT;
    static const char *const MSG_MISSING_BASE_ID;
    static const char *const MSG_CONFIG_LINE_MISMATCH;
    static const char *const MSG_COMMENT_END_IN_TEST;
    static const char *const MSG_COMMENT_END_IN_CONFIG;
    static const char *const MSG_SAVED_FILE_DOES_NOT_LOAD;
    static const char *const MISSING_BASE_ID;

    CSourceCodeFile();
    // Deletes the private copy, as close() does.
    ~CSourceCodeFile();
    CSourceCodeFile(const CSourceCodeFile &) = delete;
    CSourceCodeFile &operator=(const CSourceCodeFile &) = delete;

    // Reads the file (through a private copy in the temporary folder, which
    // every later save works from) and returns the bench, which this object
    // keeps too. A failed load leaves the file name set: close first.
    CTestBenchSPtr load(const std::string &fileName);
    // Forgets the file and deletes the private copy; the bench and the
    // collected errors stay.
    void close();
    // Every error collected by the last load or save, each followed by '\n'.
    std::string getErrors() const;

    // Rebuilds the file from the private copy with the bench's tests and
    // configuration in their comments. The target is replaced only once
    // everything was written and checked; any failure leaves it as it was.
    // False, with nothing written, when the target exists and overwrite is
    // false. A text holding "*/", which would end its comment early, is
    // refused with IllegalArgumentException before anything is written, and
    // so is a file that its own load would refuse (MSG_SAVED_FILE_DOES_NOT_LOAD,
    // the load's exception as the cause). A derived test lies in another
    // comment than its base only where a base ID can name that base (an ID
    // no other test of the bench carries); else it is written under its base.
    bool saveAs(const std::string &fileName, CTestBenchSPtr testBench, bool overwrite);
    void save(CTestBenchSPtr testBench);
    // Gives a test specification without a comment the comment of its
    // nearest located sibling (before it, else after it), else its base's.
    void assignCommentLocation(CTestSpecificationSPtr &testSpec);

private:
    struct SLine;
    struct SCopyReader;
    struct SOutput;

    // ---- reading
    // Reads the file into content and writes the private copy; false when
    // a file of the name chosen exists. The name is given back.
    bool makePrivateCopy(const std::string &fileName, std::string &tmpFileName, std::string &content);
    // Reads the tests and the bench of the file's bytes into this object.
    void readContent(const std::string &bytes);
    void processLine(const std::string &line);
    bool isTestCommentStart(const std::string &line);
    bool addTestLine(const std::string &line);
    void createYAMLObject();
    CTestSpecificationSPtr buildTestSpecificationTree(const CTestSpecificationSPtr &commentRoot);
    void deletePrivateCopy();

    // ---- writing
    void prepareLocations(const CTestSpecificationSPtr &root);
    void assignLocations(const CTestSpecificationSPtr &node, const std::map<std::string, int> &idCounts,
                         bool isRoot);
    int findTestCommentAndCopy(SCopyReader &copy, SOutput &out);
    int serializeTestBench(SCopyReader &copy, SOutput &out, const CTestBenchSPtr &bench, int idx);
    // False when the bench holds nothing to write.
    bool serializeTestBenchComment(SOutput &out, const CTestBenchSPtr &bench,
                                   const SFileLocation &location);
    int serializeTestSpecifications(SCopyReader &copy, SOutput &out, TestSpecForest &forest,
                                    const CTestSpecificationSPtr &root, int idx);
    void serializeTestSpecsInOneComment(SOutput &out, TestSpecForest &forest,
                                        const CTestSpecificationSPtr &root,
                                        const SFileLocation &location);
    // The comment lines that end the comment opened at startLine, as read.
    std::string trailingCommentOf(int startLine);
    void serializeTestSpecNode(const IEmitterSPtr &emitter, STestSpecNode &node);
    int skipComment(SCopyReader &copy, int idx);
    // Copies the comment that opens at line idx unchanged.
    int keepComment(SCopyReader &copy, SOutput &out, int idx);
    void serializeAtEndOfFile(SOutput &out, const CTestSpecificationSPtr &root);
    void verifySavedFlag(const CTestSpecificationSPtr &root);
    void refuseCommentEnds(const CTestBenchSPtr &bench, const CTestSpecificationSPtr &spec,
                           const std::string &fileName);
    void collectError(const IllegalArgumentException &error);
    void refuseUnloadable(const std::string &text, const std::string &fileName) const;

    std::string m_fileName;
    std::string m_tmpFileName;
    std::string m_commentText;
    CTestSpecificationSPtr m_commentRoot;
    CTestBenchSPtr m_testBench;
    bool m_isInComment;
    bool m_isTestSpecComment;
    bool m_isTestBenchComment;
    int m_lineNumber;
    int m_commentStartLine;
    bool m_isEndOnOwnLine;
    std::string m_indent;
    char m_separator;
    std::vector<IExceptionSPtr> m_errors;
    // The private copy holds a "/*~" comment, which a save writes the bench
    // into; the copy never changes, so the load's finding holds.
    bool m_hasBenchComment;
    // Start lines of the comments that held no YAML but comments (a note)
    // or nothing at all: while they still hold nothing, a save copies them.
    std::set<int> m_contentlessComments;
    // The comment lines that end each comment read, by the comment's first
    // line; made at the first look after a load.
    std::map<int, std::string> m_trailingComments;
    bool m_isTrailingCommentsIndexed = false;
};

typedef std::shared_ptr<CSourceCodeFile> CSourceCodeFileSPtr;

}  // namespace velm
