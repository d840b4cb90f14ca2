// A recording made in a folder of the test's own, with a clock the test
// sets, read back without the header every recording starts with.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/clogger.h"

namespace velm {
namespace testsupport {

// Every Python recording starts with these lines.
constexpr char RECORDING_PYTHON_HEADER[] =
    "# -*- coding: utf-8 -*-\n"
    "from velmora_recording import *  # examples/velmora_recording.py, with its folder on PYTHONPATH\n";

class CRecordingFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/velm_recording_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_folder = pattern;
        m_path = m_folder + "/recorded.py";
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    // The recorder, made for the file at m_path, on the test's clock; its
    // header is what contents() leaves out.
    template <class Pointer>
    Pointer opened(Pointer logger, CLogger::LogFileLanguage language)
    {
        logger->setClock([this]() { return m_qwNowMs; });
        m_strHeader = language == CLogger::PYTHON ? RECORDING_PYTHON_HEADER : "";
        return logger;
    }

    // The file after the header of the recorder made by opened, which must
    // be there.
    std::string contents() const
    {
        std::ifstream file(m_path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        const std::string all = text.str();
        if (all.compare(0, m_strHeader.size(), m_strHeader) != 0) {
            ADD_FAILURE() << "the recording does not start with its header: " << all;
            return all;
        }
        return all.substr(m_strHeader.size());
    }

    std::string m_folder;
    std::string m_path;
    std::string m_strHeader;
    uint64_t m_qwNowMs = 10000;
};

}  // namespace testsupport
}  // namespace velm
