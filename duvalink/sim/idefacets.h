// DuvalinkIDE3 of a root object, and through it DuvalinkIDE2 and
// DuvalinkIDE: one object answers all three interface ids, as the three
// interfaces form one chain.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "facet.h"

namespace duvasim {

struct Instance;
struct OptionResult;

class IDEFacet : public Facet<DuvalinkIDE3> {
public:
    // The folder an instance reports as its executable's.
    static constexpr const char *EXE_DIR = "/opt/brenmor/corvane/bin";
    // The main window handle of the instance with process id pid.
    static DWORD windowHandle(DWORD pid) { return 0x10000 + pid; }

    explicit IDEFacet(Session &session) : Facet<DuvalinkIDE3>(session) {}

    HRESULT Application(DWORD flags, SApplicationInfo *info) override;
    HRESULT Document(DWORD flags, const char *fileName, const char *text, DWORD number) override;
    HRESULT Workspace(DWORD flags, const char *fileName) override;

    HRESULT Service(DWORD flags, const GUID &service, DWORD inputSize, const void *input, DWORD outputSize,
                    void *output, DWORD *returnedSize) override;

    HRESULT GetInfo(DWORD size, SIDEInfo *info) override;
    HRESULT Option(DWORD flags, const char *path, const char *name, SOptionValue *value) override;
    HRESULT Service1(DWORD flags, const GUID &service, DWORD input1Size, const void *input1, DWORD input2Size,
                     const void *input2, DWORD output1Size, void *output1, DWORD output2Size, void *output2,
                     DWORD *returnedSize) override;

private:
    HRESULT option(Instance &instance, DWORD flags, const std::string &url, SOptionValue &value);
    HRESULT serviceCall(Instance &instance, const std::string &url, const std::string &arguments,
                        SOptionValue &value);
    HRESULT workspace(Instance &instance, DWORD action, const std::string &fileName);
};

// The answer parser's grammar: "key: value, ..." with optional double-quoted
// keys and values and the escapes \" \' \\ \n \r \t inside quotes. False and
// a message when the text does not follow it.
bool parseServiceMap(const std::string &text, std::vector<std::pair<std::string, std::string>> &entries,
                     std::string &error);
// The same form, quoting where a key or value needs it.
std::string writeServiceMap(const std::vector<std::pair<std::string, std::string>> &entries);

}  // namespace duvasim
