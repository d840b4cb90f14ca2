// A document opened by a script from a name that is no document file: the
// simulated IDE refuses it at once and says why, whether the script opens it
// or opens it or makes it new, and no document stays open under the name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "analyzers/cdocumentcontroller.h"
#include "core/cduvalinkclient.h"
#include "docfixture.h"
#include "../support/fifoguard.h"

namespace velm {
namespace test {
namespace documentfiles {
namespace {

class DocumentFilesTest : public DocumentTest {};

TEST_F(DocumentFilesTest, ANameThatIsNoDocumentFileIsRefusedSayingWhy)
{
    const std::string fifo = m_folder.path() + "/fifo.trd";
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    ASSERT_EQ(0, ::symlink("/dev/zero", (m_folder.path() + "/zero.trd").c_str()));
    ASSERT_EQ(0, ::mkdir((m_folder.path() + "/folder.trd").c_str(), 0700));
    const struct {
        const char *m_pszName;
        std::string m_strWhy;
    } cases[] = {
        {"fifo.trd", "(it is not a regular file)"},
        {"zero.trd", "(it is not a regular file)"},
        {"folder.trd", "(it is a folder)"},
    };
    for (const auto &c : cases) {
        for (const char *mode : {"u", "a"}) {
            SCOPED_TRACE(std::string(c.m_pszName) + ", mode " + mode);
            const std::string path = m_folder.path() + "/" + c.m_pszName;
            testsupport::FifoGuard guard(fifo, std::chrono::seconds(10));
            const Thrown thrown = thrownBy([&] { CDocumentController document(m_connection, path, mode); });
            EXPECT_FALSE(guard.done()) << "the open waited for a writer";
            EXPECT_NE(std::string::npos,
                      thrown.description.find("Can not read the document file: " + path + " " + c.m_strWhy))
                << thrown.description;
            EXPECT_EQ(S_FALSE, m_connection->getClient()->getDuvalinkIDE()->Document(DuvalinkIDE::ffIsOpen,
                                                                                     path.c_str(), nullptr, 0));
        }
    }
}

}  // namespace
}  // namespace documentfiles
}  // namespace test
}  // namespace velm
