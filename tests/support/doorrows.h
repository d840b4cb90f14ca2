// The rows of tests/fixtures/filedoors/rows.txt, which every door to files
// passes (the system's, the simulated IDE's and the runner script's, whose
// Python side reads the same table in python/tests/doorrows.py), and the
// world each row is run in: the row's folder with its folders, files, links
// and FIFOs, and another user who exchanges two names for as long as the
// row runs. A door is given as one function that reads or writes a name
// and tells the outcome in the table's words.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "accessacl.h"
#include "exchanger.h"
#include "otheruser.h"
#include "scratchfolder.h"

namespace velm {
namespace testsupport {
namespace doorrows {

// What a write writes.
constexpr const char *NEW_TEXT = "new";

struct SRow {
    int line = 0;
    std::string what;
    // Each step's words.
    std::vector<std::vector<std::string>> world;
    std::string call;
    std::string name;
    std::set<std::string> outcomes;
    // (name, what it holds or "absent") afterwards.
    std::vector<std::pair<std::string, std::string>> after;
    int calls = 1;
    bool isAnotherUsers = false;
};

inline std::string trimmed(const std::string &text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

inline std::vector<std::string> split(const std::string &text, const std::string &separator)
{
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        const size_t end = text.find(separator, start);
        parts.push_back(trimmed(text.substr(start, end == std::string::npos ? std::string::npos : end - start)));
        if (end == std::string::npos)
            return parts;
        start = end + separator.size();
    }
}

inline std::vector<std::string> words(const std::string &text)
{
    std::istringstream in(text);
    std::vector<std::string> found;
    for (std::string word; in >> word;)
        found.push_back(word);
    return found;
}

inline std::string rowsFile()
{
    return std::string(VELM_SOURCE_DIR) + "/tests/fixtures/filedoors/rows.txt";
}

inline std::vector<SRow> readRows()
{
    std::ifstream in(rowsFile());
    std::vector<SRow> rows;
    int raceCalls = 1;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (trimmed(line).empty() || line[0] == '#')
            continue;
        if (line.rfind("race calls:", 0) == 0) {
            raceCalls = std::stoi(line.substr(line.find(':') + 1));
            continue;
        }
        const std::vector<std::string> fields = split(line, "|");
        if (fields.size() != 6) {
            ADD_FAILURE() << rowsFile() << ":" << number << ": a row has six fields";
            continue;
        }
        SRow row;
        row.line = number;
        row.what = fields[0];
        for (const std::string &step : split(fields[1], ";")) {
            if (step.empty() || step == "-")
                continue;
            row.world.push_back(words(step));
            row.isAnotherUsers = row.isAnotherUsers || row.world.back().back() == "nobody";
            if (row.world.back().front() == "exchange")
                row.calls = raceCalls;
        }
        row.call = fields[2];
        row.name = fields[3];
        for (const std::string &outcome : split(fields[4], " or "))
            row.outcomes.insert(outcome);
        for (const std::string &check : words(fields[5])) {
            const size_t equals = check.find('=');
            row.after.emplace_back(check.substr(0, equals), check.substr(equals + 1));
        }
        rows.push_back(row);
    }
    EXPECT_FALSE(rows.empty()) << rowsFile();
    return rows;
}

// The table's word for a call that the system refused with error.
inline std::string outcomeOfError(int error)
{
    switch (error) {
    case ENOENT:
        return "missing";
    case EACCES:
        return "refused";
    case EISDIR:
    case EINVAL:
    case ENXIO:
        return "not a file";
    case ELOOP:
        return "loop";
    case ENOTDIR:
        return "not a folder";
    default:
        return "error " + std::to_string(error);
    }
}

// The row's folder with the world of its steps made in it.
class CDoorWorld {
public:
    explicit CDoorWorld(const SRow &row)
    {
        makeStep({"folder", "private", "0700"});
        writeFile(path("private/secret"), "secret");
        for (const std::vector<std::string> &step : row.world)
            makeStep(step);
    }
    ~CDoorWorld()
    {
        m_exchangers.clear();
        std::error_code ignored;
        std::filesystem::remove_all(m_top.path(), ignored);
    }
    CDoorWorld(const CDoorWorld &) = delete;
    CDoorWorld &operator=(const CDoorWorld &) = delete;

    const std::string &top() const { return m_top.path(); }
    std::string path(const std::string &name) const { return name[0] == '/' ? name : m_top.file(name); }
    bool isMade() const { return m_isMade; }
    // True when the row gives a folder an ACL where the file system keeps
    // none: the row can not be made here.
    bool isWithoutAcls() const { return m_isWithoutAcls; }

    // Ends the exchanges: whether each was still going.
    bool stop()
    {
        bool isGoing = true;
        for (std::unique_ptr<CExchanger> &exchanger : m_exchangers)
            isGoing = exchanger->stop() && isGoing;
        return isGoing;
    }

    // What the name holds: its text, or "absent".
    std::string held(const std::string &name) const
    {
        struct stat info;
        if (::lstat(path(name).c_str(), &info) != 0)
            return "absent";
        return readFile(path(name));
    }

private:
    void makeStep(const std::vector<std::string> &step)
    {
        const std::string &kind = step[0];
        const std::string name = path(step[1]);
        const bool isNobodys = step.back() == "nobody";
        bool isMade = true;
        if (kind == "folder") {
            isMade = ::mkdir(name.c_str(), 0700) == 0 &&
                     ::chmod(name.c_str(), static_cast<mode_t>(std::stoi(step[2], nullptr, 8))) == 0 &&
                     (!isNobodys || ::chown(name.c_str(), NOBODY_ID, NOBODY_ID) == 0);
        } else if (kind == "file") {
            writeFile(name, step[2]);
        } else if (kind == "link") {
            isMade = ::symlink(step[2].c_str(), name.c_str()) == 0 &&
                     (!isNobodys || ::lchown(name.c_str(), NOBODY_ID, NOBODY_ID) == 0);
        } else if (kind == "links") {
            const int count = std::stoi(step[2]);
            for (int number = 0; number < count && isMade; ++number) {
                const std::string target = number + 1 < count ? step[1] + std::to_string(number + 1) : step[3];
                isMade = ::symlink(target.c_str(), (name + (number ? std::to_string(number) : "")).c_str()) == 0;
            }
        } else if (kind == "hardlink") {
            isMade = ::link(path(step[2]).c_str(), name.c_str()) == 0;
        } else if (kind == "fifo") {
            isMade = ::mkfifo(name.c_str(), 0600) == 0;
        } else if (kind == "acl") {
            const int error = setAccessAcl(name, step[2]);
            m_isWithoutAcls = m_isWithoutAcls || error == ENOTSUP;
            isMade = error == 0 || error == ENOTSUP;
        } else if (kind == "exchange") {
            const std::string other = path(step[2]);
            m_exchangers.push_back(std::make_unique<CExchanger>(name.substr(0, name.rfind('/')),
                                                                name.substr(name.rfind('/') + 1),
                                                                other.substr(other.rfind('/') + 1)));
        } else {
            isMade = false;
        }
        EXPECT_TRUE(isMade) << kind << " " << name;
        m_isMade = m_isMade && isMade;
    }

    CScratchFolder m_top{"velm_doorrows_"};
    std::vector<std::unique_ptr<CExchanger>> m_exchangers;
    bool m_isMade = true;
    bool m_isWithoutAcls = false;
};

// The current folder while the object lives.
class CCurrentFolder {
public:
    explicit CCurrentFolder(const std::string &folder)
    {
        m_saved = std::filesystem::current_path(m_error);
        std::filesystem::current_path(folder, m_error);
    }
    ~CCurrentFolder()
    {
        std::error_code ignored;
        std::filesystem::current_path(m_saved, ignored);
    }
    CCurrentFolder(const CCurrentFolder &) = delete;
    CCurrentFolder &operator=(const CCurrentFolder &) = delete;

    bool isEntered() const { return !m_error; }

private:
    std::filesystem::path m_saved;
    std::error_code m_error;
};

// The ways a name is given: whole, or relative to a current folder that is
// the row's folder, reached as it is or through a link.
enum class EWay { WHOLE, RELATIVE, THROUGH_A_LINK };

inline const char *wayText(EWay way)
{
    return way == EWay::WHOLE ? "whole" : way == EWay::RELATIVE ? "relative" : "through a link";
}

// The door: reads ("read") or writes ("write") the name and tells the
// outcome in the table's words.
using Door = std::function<std::string(const std::string &call, const std::string &name)>;

// Runs every row over the door, each way its name can be given; a row that
// needs another user is left out where the tests do not run as root.
inline void passEveryRow(const Door &door)
{
    for (const SRow &row : readRows()) {
        if (row.isAnotherUsers && !canActAsAnotherUser()) {
            std::printf("skipped without root: %s\n", row.what.c_str());
            continue;
        }
        for (EWay way : {EWay::WHOLE, EWay::RELATIVE, EWay::THROUGH_A_LINK}) {
            SCOPED_TRACE(rowsFile() + ":" + std::to_string(row.line) + ": " + row.what + " (" + wayText(way) + ")");
            CDoorWorld world(row);
            ASSERT_TRUE(world.isMade());
            if (world.isWithoutAcls()) {
                std::printf("skipped without ACLs: %s\n", row.what.c_str());
                break;
            }
            std::set<std::string> outcomes;
            {
                CScratchFolder linkFolder("velm_doorrows_link_");
                const std::string link = linkFolder.file("row");
                ASSERT_EQ(0, ::symlink(world.top().c_str(), link.c_str()));
                const std::string current = way == EWay::WHOLE ? linkFolder.path()
                                            : way == EWay::RELATIVE ? world.top()
                                                                    : link;
                CCurrentFolder entered(current);
                ASSERT_TRUE(entered.isEntered());
                const std::string name = way == EWay::WHOLE ? world.path(row.name) : row.name;
                for (int call = 0; call < row.calls; ++call)
                    outcomes.insert(door(row.call, name));
            }
            EXPECT_TRUE(world.stop()) << "the exchange ended before the calls";
            for (const std::string &outcome : outcomes)
                EXPECT_EQ(1u, row.outcomes.count(outcome)) << outcome;
            std::vector<std::pair<std::string, std::string>> after = row.after;
            after.emplace_back("private/secret", "secret");
            for (const auto &check : after)
                EXPECT_EQ(check.second, world.held(check.first)) << check.first;
        }
    }
}

}  // namespace doorrows
}  // namespace testsupport
}  // namespace velm
