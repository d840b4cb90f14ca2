/*
 * Checks version numbers from three sources: a text, separate numbers and the version resource of
 * an executable. All of them end in the same four fields, with major and minor cut to 8 bits,
 * build to 16, and 0xFFFF standing for a missing revision. The file tests write small PE images to
 * a temporary folder and damage them to reach each failing step.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/ccorvaneversion.h"
#include "core/iexception.h"
#include "../fixtures/pebuilder.h"
#include "../support/deadline.h"

using velm::CCorvaneVersion;

// The last case shows the cuts: 300 - 256 gives 44 and 70000 - 65536 gives 4464. Its revision
// 65535 equals the mark for a missing one, so it is not printed, whereas a revision of 0 is.
TEST(CCorvaneVersion, ParsesThreeOrFourNumbers)
{
    struct Case {
        const char *text;
        int major, minor, build, revision;
        const char *printed;
    } cases[] = {
        {"9.12.288", 9, 12, 288, 0xFFFF, "9.12.288"},
        {"9.12.288.0", 9, 12, 288, 0, "9.12.288.0"},
        {"9.12.288.5", 9, 12, 288, 5, "9.12.288.5"},
        {"300.1.70000.65535", 44, 1, 70000 & 0xFFFF, 0xFFFF, "44.1.4464"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        CCorvaneVersion version{std::string(c.text)};
        EXPECT_EQ(c.major, version.getMajor());
        EXPECT_EQ(c.minor, version.getMinor());
        EXPECT_EQ(c.build, version.getBuild());
        EXPECT_EQ(c.revision, version.getSubbuild());
        EXPECT_EQ(c.printed, version.toString());
    }
}

// Both too few and too many parts are refused, and so is an empty text. The line break after the
// expected text makes sure that the exception carries all of it and not a longer one.
TEST(CCorvaneVersion, WrongPartCountThrowsWithTheText)
{
    for (const char *text : {"9.12", "9.12.288.5.1", "", "9"}) {
        SCOPED_TRACE(text);
        try {
            CCorvaneVersion version{std::string(text)};
            FAIL() << "no exception";
        } catch (const velm::IllegalArgumentException &e) {
            EXPECT_EQ("String does not contain valid version!", e.getDescription());
            EXPECT_NE(std::string::npos, e.getData().find("__version__: " + std::string(text) + "\n"));
        }
    }
}

// Three parts pass the count, so the error comes from reading "x" as a number; only the base type
// of the exception is required.
TEST(CCorvaneVersion, NonNumericPartThrowsTheNumberParsersError)
{
    EXPECT_THROW(CCorvaneVersion(std::string("9.x.288")), velm::IException);
}

// The first differing field decides. A missing revision is stored as 0xFFFF, so 9.12.288 ranks
// above 9.12.288.5. The pairs 200 and 100, and 40000 and 300, would come out reversed if the
// fields were compared as signed 8-bit or 16-bit values.
TEST(CCorvaneVersion, ComparesFieldByFieldWithMissingRevisionHighest)
{
    struct Case {
        CCorvaneVersion left, right;
        int result;
    } cases[] = {
        {CCorvaneVersion(9, 12, 288), CCorvaneVersion(9, 12, 288, 5), 1},
        {CCorvaneVersion(9, 12, 288, 5), CCorvaneVersion(9, 12, 289), -1},
        {CCorvaneVersion(9, 12, 288, 5), CCorvaneVersion(9, 12, 288, 5), 0},
        {CCorvaneVersion(9, 12, 288), CCorvaneVersion(9, 12, 288), 0},
        {CCorvaneVersion(10, 0, 0), CCorvaneVersion(9, 255, 65535, 65534), 1},
        {CCorvaneVersion(9, 11, 500), CCorvaneVersion(9, 12, 1), -1},
        {CCorvaneVersion(200, 0, 0), CCorvaneVersion(100, 0, 0), 1},
        {CCorvaneVersion(9, 12, 40000), CCorvaneVersion(9, 12, 300), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.left.toString() + " vs " + c.right.toString());
        EXPECT_EQ(c.result, c.left.compare(c.right));
        // Swapping the sides must flip the sign, and equal versions give 0 both ways.
        EXPECT_EQ(-c.result, c.right.compare(c.left));
    }
}

// Gives each test a folder of its own and removes it with its contents afterwards.
class CCorvaneVersionFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the six X characters in place.
        char pattern[] = "/tmp/velm_version_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    // Writes the image under one fixed name, so a later call within a test replaces the earlier
    // file. The stream closes on return, which puts all bytes in the file before the caller reads
    // it.
    std::string write(const pebuilder::Bytes &bytes)
    {
        std::string path = m_folder + "/Corvane.exe";
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    std::string m_folder;
};

TEST_F(CCorvaneVersionFile, FileVersionKeepsMajorAndMinorToEightBits)
{
    pebuilder::Layout layout;
    // Each number packs two 16-bit fields, the first one in the upper half: major and minor, then
    // build and revision. The minor 300 does not fit 8 bits and comes back as 44.
    std::string path = write(pebuilder::buildPe((10u << 16) | 300u, (7u << 16) | 1u, false, layout));
    CCorvaneVersion version = CCorvaneVersion::getFileVersion(path);
    EXPECT_EQ(10, version.getMajor());
    EXPECT_EQ(44, version.getMinor());
    EXPECT_EQ(7, version.getBuild());
    EXPECT_EQ(1, version.getSubbuild());
    EXPECT_EQ("10.44.7.1", version.toString());
}

// Each case damages a fresh image in one place, so that the earlier steps still succeed and the
// message tells which step gave up.
TEST_F(CCorvaneVersionFile, EachFailingStepThrowsItsMessage)
{
    struct Case {
        const char *name;
        void (*damage)(pebuilder::Bytes &, const pebuilder::Layout &);
        const char *message;
    } cases[] = {
        {"not a PE file", [](pebuilder::Bytes &b, const pebuilder::Layout &) { b[0] = 0; },
         "GetFileVersionInfoSize() failed! Check if the file exists and has version assigned!"},
        {"data outside the file",
         [](pebuilder::Bytes &b, const pebuilder::Layout &l) { pebuilder::putDword(b, l.dataEntry + 4, 0x10000); },
         "GetFileVersionInfo() failed! Check if the file exists and has version assigned!"},
        {"no fixed info",
         [](pebuilder::Bytes &b, const pebuilder::Layout &l) { pebuilder::putDword(b, l.fixedInfo, 0); },
         "VerQueryValue() failed! Check if the file exists and has version assigned!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pebuilder::Layout layout;
        // buildPe() has to run before the damage, because it fills in the layout whose offsets the
        // damaging functions use.
        pebuilder::Bytes bytes = pebuilder::buildPe(0x00090001, 0x00020003, false, layout);
        c.damage(bytes, layout);
        std::string path = write(bytes);
        try {
            CCorvaneVersion::getFileVersion(path);
            FAIL() << "no exception";
        } catch (const velm::IllegalStateException &e) {
            EXPECT_EQ(c.message, e.getDescription());
            EXPECT_NE(std::string::npos, e.getData().find("__fileName__: " + path + "\n"));
        }
    }
}

// Only a regular file is read: a pipe without a writer would block the open,
// a device would be read for ever.
TEST_F(CCorvaneVersionFile, WhatIsNoRegularFileHasNoVersion)
{
    const std::string pipe = m_folder + "/pipe.exe";
    ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0600));
    // Covers the whole loop, since a blocked open or an endless read would never get as far as an
    // expectation.
    velm::testsupport::CDeadline deadline("the version of files that are none", std::chrono::seconds(300));
    // A missing file, a folder, a pipe and a device all have to fail at the first step, with the
    // same message and their own path.
    for (const std::string &path : {m_folder + "/none.exe", m_folder, pipe, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        try {
            CCorvaneVersion::getFileVersion(path);
            ADD_FAILURE() << "no exception";
        } catch (const velm::IllegalStateException &e) {
            EXPECT_EQ("GetFileVersionInfoSize() failed! Check if the file exists and has version assigned!",
                      e.getDescription());
            EXPECT_NE(std::string::npos, e.getData().find("__fileName__: " + path + "\n"));
        }
    }
}
