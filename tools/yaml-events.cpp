// Prints the parse events of a YAML file in the notation of the YAML test
// suite, optionally with the comments each event carries.
#include "event_notation.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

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

} // namespace

int main(int argc, char **argv)
{
    using namespace velm::yaml;
    bool withComments = false;
    const char *path = nullptr;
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
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::cerr << "yaml-events: cannot open " << path << "\n";
        return 2;
    }
    std::ostringstream content;
    content << file.rdbuf();
    std::string text = content.str();

    notation::ParseResult result = notation::parseText(text);
    for (const notation::ParsedEvent &event : result.events) {
        if (!event.line.empty())
            std::cout << event.line << "\n";
        if (withComments) {
            auto escape = [](const std::string &s) {
                return notation::escapeText(reinterpret_cast<const yaml_char_t *>(s.data()),
                                            s.size());
            };
            if (!event.newLineComment.empty())
                std::cout << "#NL  " << escape(event.newLineComment) << "\n";
            if (!event.endOfLineComment.empty())
                std::cout << "#EOL " << escape(event.endOfLineComment) << "\n";
        }
    }
    if (!result.ok) {
        std::cout.flush();
        std::cerr << result.error << "\n";
        return 1;
    }
    return 0;
}
