// Reading the files of a download: a download file is a C source (its name
// ends in ".c") or a list file whose lines name the sources of one partition,
// relative to the list file's folder; a line "-I FOLDER" names instead a
// folder where the partition's quoted headers are looked for. Relative names
// of download files are taken from the workspace's folder.
#pragma once

#include <csignal>
#include <string>
#include <vector>

#include "target/program.h"

namespace duvasim {

// The folder that relative names are taken from: the workspace file's
// folder, or the current folder when the workspace has none (its name is
// not absolute); with its trailing '/'.
std::string workspaceFolderOf(const std::string &workspace);

// The absolute form of a download file's name: '\' becomes '/', and a
// relative name is joined to workspaceFolderOf(workspace).
std::string downloadPath(const std::string &file, const std::string &workspace);

// Reads one download file into a partition; false with the reason in
// message when a file can not be read or an include folder is not there. A
// list may name many files: the stop request (when not null) is looked at
// before each of its lines, and when set the read ends, false.
bool readPartition(const std::string &file, const std::string &workspace, target::PartitionInput &partition,
                   std::string &message, const volatile std::sig_atomic_t *stopRequest = nullptr);

// The sources that an absolute download-file path stands for: itself for a
// C source, else the sources its list names, which need not exist; false when
// the list can not be read.
bool sourcesNamedBy(const std::string &path, std::vector<std::string> &sources);

// The diagnostics of a failed compile as the IDE's message: one per line.
std::string diagnosticsText(const std::vector<target::Diagnostic> &diagnostics);

}  // namespace duvasim
