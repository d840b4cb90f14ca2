// Path questions of the system: splitting, extensions, absolute, canonical
// and relative forms, the current folder, creating folders and file URLs.
// Both '\' and '/' separate elements; results built here use '/'.
#pragma once

#include <filesystem>
#include <string>

namespace velm {

class CPath {
public:
    // What createDir throws when a link on the way is refused: the
    // file-system error, and the link's owner ("nobody (uid 65534)").
    class CLinkRefused : public std::filesystem::filesystem_error {
    public:
        CLinkRefused(const std::string &folder, const std::string &link, const std::string &owner, int error);
        const std::string &owner() const { return m_owner; }

    private:
        std::string m_owner;
    };

    static const char *const MSG_CREATE_DIR_FAILED;
    // What the file-system error of createDir says it did.
    static const char *const MSG_CREATE_DIRECTORIES;

    // The folder ("\" when the separator is the first character), the file
    // name, and the file name split at its last '.' into base name and
    // extension (without the point).
    static void splitPath(const std::string &path, std::string &folder, std::string &fileName,
                          std::string &baseName, std::string &extension);
    // The text put before the last '.' of the whole path, or appended when
    // there is none or it is the first character.
    static std::string insertBeforeExtension(const std::string &fileName, const std::string &text);
    // A relative path is taken relative to baseFolder (itself taken relative
    // to the current folder when relative).
    static std::string getAbsolutePath(const std::string &path, const std::string &baseFolder);
    // Absolute, with "." and ".." resolved; relative to the current folder.
    static std::string canonicalFromCurrentDir(const std::string &path);
    // The workspace file that a name given for a workspace stands for
    // (platform/workspacename.h): canonical as above, links resolved, and
    // ".xjrf" appended unless it ends with it in any letter case; empty
    // for an empty name. Errors pass on as canonicalFromCurrentDir's.
    static std::string workspaceFileName(const std::string &name);
    // The canonical form of the folder that holds path.
    static std::string getCanonicalPath(const std::string &path);
    // path relative to the folder that holds referenceFile.
    static std::string getRelativePath(const std::string &path, const std::string &referenceFile);
    static bool isRelative(const std::string &path);
    static bool exists(const std::string &path);
    static std::string getCurrentDir();
    // Makes folder the current one and returns the previous current folder.
    static std::string cd(const std::string &folder);
    // Creates the folder with all missing parents; nothing when it exists.
    // Each folder is reached through the one above it, as the writing door
    // reaches a file (CFileWriter::makeFolders): a link that another user
    // planted in a sticky folder that others may write (everyone, or
    // another user or group through its ACL) is not followed.
    // A failure throws std::filesystem::filesystem_error
    // (MSG_CREATE_DIRECTORIES) with the folder as its first path, a
    // refused link as its second (then as CLinkRefused), and the system's
    // error; a name that something other than a folder holds (a file, a
    // link to one, a FIFO) throws IOException (MSG_CREATE_DIR_FAILED) with
    // the data item "dir".
    static void createDir(const std::string &folder);
    // "file://" and the path with every '\' turned into '/', not escaped.
    static std::string toFileURL(const std::string &path);
};

}  // namespace velm
