#include "support.h"

#include "platform/userport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace qtx::fuzz {
namespace {

namespace fs = std::filesystem;

class CQuietUserPort : public CConsoleUserPort {
public:
    MessageAnswer ShowMessage(const std::string&, const std::string&, MessageIcon,
                              MessageButtons buttons) override {
        return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
    }
    void AppendLog(const std::string&) override {}
};

struct CFolder {
    fs::path path;
    CFolder() {
        std::string pattern = (fs::temp_directory_path() / "qtx-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            Fail(__FILE__, __LINE__, "no temporary folder");
        path = pattern;
        setenv("QTX_PROGRAM_DIR", pattern.c_str(), 1);
    }
    ~CFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

} // namespace

const fs::path& Folder() {
    static CFolder folder;
    return folder.path;
}

fs::path WriteInput(const std::string& name, std::string_view bytes) {
    fs::path path = Folder() / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        Fail(__FILE__, __LINE__, "cannot write the input file");
    return path;
}

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void InstallQuietPort() {
    static CQuietUserPort port;
    SetUserPort(&port);
}

void Fail(const char* file, int line, const char* what) {
    std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, what);
    std::fflush(stderr);
    std::abort();
}

} // namespace qtx::fuzz
