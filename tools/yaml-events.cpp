// Prints the parse events of a YAML file in the notation of the YAML test
// suite, optionally with the comments each event carries.
#include "event_notation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

using velm::yaml::yaml_char_t;
using velm::yaml::yaml_event_t;

const char *const USAGE =
    "usage: yaml-events [--comments] FILE\n"
    "\n"
    "Prints one line per parse event in the YAML test suite's notation\n"
    "(+STR, +DOC, +MAP, =VAL, ...). Exits 0 when the file is accepted, 1 with\n"
    "the error (problem, position, context) on standard error when it is\n"
    "rejected, 2 on a usage or file error.\n"
    "\n"
    "--comments  after each event, one line per comment it carries:\n"
    "              #NL  <text>   the comment lines standing before the event\n"
    "              #EOL <text>   the comment that ended a line\n"
    "            where <text> is the comment exactly as kept, blanks\n"
    "            included, with line feeds written as \\n and backslashes\n"
    "            as \\\\.\n";

// The state behind the parser's read callback. The callback can report only success or failure, so
// error keeps the errno of a failed read; while it is 0, a failed parse is the fault of the text.
struct FileInput {
    int descriptor;
    int error;
};

// Reads the file piece by piece, what is there at once, so that neither the
// input nor the output is ever held whole and a pipe's events come out as
// they come in.
int readFile(void *data, unsigned char *buffer, uint32_t size, uint32_t *sizeRead)
{
    FileInput *input = static_cast<FileInput *>(data);
    ssize_t count;
    do {
        // May return fewer bytes than asked for, which is passed on as it is. A count of 0 is the
        // end of the input and counts as success with nothing read; an interrupted call is
        // repeated.
        count = ::read(input->descriptor, buffer, size);
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        input->error = errno;
        *sizeRead = 0;
        return 0;
    }
    *sizeRead = static_cast<uint32_t>(count);
    return 1;
}

// Flushes the events first, so that they come before the message when both streams go to one
// place. Returns the exit code 2, so that callers can report and leave in one statement.
int fileError(const char *what, const char *path, int error)
{
    std::cout.flush();
    std::cerr << "yaml-events: cannot " << what << " " << path << ": " << std::strerror(error) << "\n";
    return 2;
}

std::string escape(const std::string &s)
{
    return velm::yaml::notation::escapeText(reinterpret_cast<const yaml_char_t *>(s.data()), s.size());
}

// The comments are tested before escaping, so an event without any adds no line.
void printComments(const yaml_event_t &event)
{
    using velm::yaml::notation::commentText;
    const std::string newLine = commentText(event.new_line_comment);
    const std::string endOfLine = commentText(event.end_of_line_comment);
    if (!newLine.empty())
        std::cout << "#NL  " << escape(newLine) << "\n";
    if (!endOfLine.empty())
        std::cout << "#EOL " << escape(endOfLine) << "\n";
}

} // namespace

int main(int argc, char **argv)
{
    using namespace velm::yaml;
    bool withComments = false;
    const char *path = nullptr;
    // A second path, an unknown option and a lone `-` all end in the usage text.
    for (int k = 1; k < argc; k++) {
        if (std::strcmp(argv[k], "--comments") == 0)
            withComments = true;
        else if (!path && argv[k][0] != '-')
            path = argv[k];
        else {
            std::fputs(USAGE, stderr);
            return 2;
        }
    }
    if (!path) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    FileInput input{::open(path, O_RDONLY), 0};
    if (input.descriptor < 0)
        return fileError("open", path, errno);
    struct stat info;
    // Opening a folder for reading succeeds, so it is caught here, before the parser is set up.
    if (::fstat(input.descriptor, &info) != 0 || S_ISDIR(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(input.descriptor);
        return fileError("read", path, error);
    }

    yaml_parser_t parser;
    if (!yaml_parser_initialize(&parser)) {
        ::close(input.descriptor);
        std::cerr << "yaml-events: out of memory\n";
        return 2;
    }
    // The parser keeps the pointer to input, which therefore has to outlive it; both live until
    // the end of main.
    yaml_parser_set_input(&parser, readFile, &input);
    int exitCode = 0;
    while (true) {
        yaml_event_t event;
        const int ok = yaml_parser_parse(&parser, &event);
        // Copied because the event is deleted before the loop decides whether to go on.
        const yaml_event_type_t type = event.type;
        const std::string line = ok ? notation::eventToNotation(event) : std::string();
        if (!line.empty())
            std::cout << line << "\n";
        if (withComments)
            printComments(event);
        yaml_event_delete(&event);
        if (!ok) {
            // For `a: [1` the reads succeed and error stays 0, so the code is 1 and the parser's
            // own message follows. After a failed read, fileError has already printed its message
            // and the code is 2.
            exitCode = input.error ? fileError("read", path, input.error) : 1;
            if (exitCode == 1) {
                std::cout.flush();
                std::cerr << notation::errorText(parser) << "\n";
            }
            break;
        }
        // The end of the stream is printed like the other events before the loop stops.
        if (type == YAML_NO_EVENT || type == YAML_STREAM_END_EVENT)
            break;
    }
    yaml_parser_delete(&parser);
    ::close(input.descriptor);
    return exitCode;
}
