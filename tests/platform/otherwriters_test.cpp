// Who other than a folder's owner may write into it (platform/otherwriters.h)
// over the rows of tests/fixtures/filedoors/writers.txt, which the runner
// script's rule passes too: a folder made with each row's mode and ACL.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "../support/accessacl.h"
#include "../support/scratchfolder.h"
#include "platform/otherwriters.h"

namespace velm {
namespace {

using platform::EOtherWriter;

// Strips blanks, tabs and carriage returns from both ends, so a table saved with CRLF line ends
// reads the same: " 0750 \r" gives "0750". A text made up of nothing else gives an empty one,
// where substr would throw on npos.
std::string trimmed(const std::string &text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Spells a result as the table's last column does. The id is added for a user, a group and an
// unreadable ACL; for the other kinds it is not compared.
std::string wordOf(const platform::SOtherWriter &writer)
{
    switch (writer.kind) {
    case EOtherWriter::E_NONE:
        return "no";
    case EOtherWriter::E_EVERYONE:
        return "everyone";
    case EOtherWriter::E_USER:
        return "user " + std::to_string(writer.id);
    case EOtherWriter::E_GROUP:
        return "group " + std::to_string(writer.id);
    case EOtherWriter::E_MASK:
        return "mask";
    case EOtherWriter::E_UNREADABLE:
        return "unreadable " + std::to_string(writer.id);
    }
    return "?";
}

TEST(OtherWritersTest, EveryRowOfTheTableIsCountedSo)
{
    const std::string table = std::string(VELM_SOURCE_DIR) + "/tests/fixtures/filedoors/writers.txt";
    std::ifstream in(table);
    ASSERT_TRUE(in.good()) << table;
    int number = 0;
    int rows = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        // The empty test comes first, so line[0] is a character of the line. A comment sign counts
        // in the first column alone.
        if (trimmed(line).empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        // Splits at each bar and keeps empty fields, so three bars give four fields; the text
        // after the last bar ends the loop.
        for (size_t start = 0;;) {
            const size_t end = line.find('|', start);
            fields.push_back(trimmed(line.substr(start, end == std::string::npos ? std::string::npos : end - start)));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        ASSERT_EQ(4u, fields.size()) << table << ":" << number;
        SCOPED_TRACE(table + ":" + std::to_string(number) + ": " + fields[0]);
        ++rows;
        testsupport::CScratchFolder top("velm_writers_");
        const std::string folder = top.file("folder");
        ASSERT_EQ(0, ::mkdir(folder.c_str(), 0700));
        // The umask may take bits away from mkdir's mode but not from chmod's. The field is read
        // as octal: "770" gives rwxrwx---.
        ASSERT_EQ(0, ::chmod(folder.c_str(), static_cast<mode_t>(std::stoul(fields[1], nullptr, 8))));
        if (fields[2] != "-") {
            const int error = testsupport::setAccessAcl(folder, fields[2]);
            // A file system without ACLs skips the row, which was already counted in rows.
            if (error == ENOTSUP) {
                std::printf("skipped without ACLs: %s\n", fields[0].c_str());
                ::rmdir(folder.c_str());
                continue;
            }
            ASSERT_EQ(0, error);
        }
        // O_PATH needs no read permission on the folder itself, so a row whose mode denies it can
        // still be opened.
        const int descriptor = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(descriptor, 0);
        struct stat info;
        ASSERT_EQ(0, ::fstat(descriptor, &info));
        EXPECT_EQ(fields[3], wordOf(platform::otherWriterOf(descriptor, info)));
        ::close(descriptor);
        ::rmdir(folder.c_str());
    }
    // A table holding nothing but comments would otherwise pass without a check.
    EXPECT_GT(rows, 0) << table;
}

// An ACL that is no ACL (another version, a cut entry) is counted as one
// that lets others write: nothing can tell that it does not.
TEST(OtherWritersTest, AValueThatIsNoAclCountsAsOneThatLetsOthersWrite)
{
    // The lengths are given because the values hold NULs, at which a plain literal would end.
    const std::string noAcls[] = {std::string("\x02\x00\x00", 3), std::string("\x03\x00\x00\x00", 4),
                                  std::string("\x02\x00\x00\x00\x01\x00\x07\x00", 8)};
    for (const std::string &value : noAcls)
        EXPECT_EQ(EOtherWriter::E_UNREADABLE, platform::otherWriterOfAcl(value, 0).kind);
    // The four-byte header with no entries is a readable ACL that names nobody, which shows that
    // the refusals above come from the damage.
    EXPECT_EQ(EOtherWriter::E_NONE, platform::otherWriterOfAcl(std::string("\x02\x00\x00\x00", 4), 0).kind);
}

}  // namespace
}  // namespace velm
