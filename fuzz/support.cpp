// What the fuzz targets share: a quiet user port, working folders, the sample data.
#include "support.h"

#include "platform/userport.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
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
        // Nobody is there to answer, so a plain notice is acknowledged and every question is
        // cancelled, without waiting.
        return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
    }
    void AppendLog(const std::string&) override {}
};

// Memory-backed when the system has it: most targets write a file per input, and on a disk
// the writes, truncations and syncs cost far more than the reading under test.
fs::path TempRoot() {
    const fs::path memory = "/dev/shm";
    // Creating entries in a folder takes both write and search permission; otherwise the system's
    // temporary folder serves.
    if (access(memory.c_str(), W_OK | X_OK) == 0)
        return memory;
    return fs::temp_directory_path();
}

struct CFolder {
    fs::path path;
    CFolder() {
        std::string pattern = (TempRoot() / "qtx-fuzz-XXXXXX").string();
        // mkdtemp overwrites the X's in place, so the path and the variable are set from pattern
        // only afterwards. The unique name keeps fuzzers running side by side out of each other's
        // files.
        if (!mkdtemp(pattern.data()))
            Fail(__FILE__, __LINE__, "no temporary folder");
        path = pattern;
        setenv("QTX_PROGRAM_DIR", pattern.c_str(), 1);
    }
    // Runs at normal exit only: Fail aborts, which skips static destructors and leaves the folder
    // with its last files.
    ~CFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

} // namespace

const fs::path& Folder() {
    // Created on the first call and shared by all later ones, so the returned reference holds
    // until exit.
    static CFolder folder;
    return folder.path;
}

fs::path WriteInput(const std::string& name, std::string_view bytes) {
    fs::path path = Folder() / name;
    // Truncating matters because names are reused for each input: a shorter one must not keep the
    // tail of the last. The stream closes on return, before the caller opens the path.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        Fail(__FILE__, __LINE__, "cannot write the input file");
    return path;
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void CopySample(const std::string& name) {
    // Throws if the sample is missing; overwriting lets the copy be repeated.
    fs::copy_file(fs::path(QTX_SAMPLE_DATA) / name, Folder() / name,
                  fs::copy_options::overwrite_existing);
}

void CopySampleTables() {
    for (const char* name : {"QtxMcu32.tbl", "QTXMCU1M.TBL", "VkdMcu12.tbl", "VKDMCU1M.TBL",
                             "McuInf.tbl", "MCUINF1M.TBL", "Qtx1.inf", "KXF400.INF", "KXF500.INF"})
        CopySample(name);
}

// Keeps the old folder as an open descriptor, not a name, so the way back does not depend on its
// path. The working folder belongs to the whole process, so nested objects must end in reverse
// order.
CWorkingFolder::CWorkingFolder(const fs::path& path) : previous(open(".", O_RDONLY | O_DIRECTORY)) {
    if (previous < 0 || chdir(path.c_str()) != 0)
        Fail(__FILE__, __LINE__, "cannot change the working folder");
}

CWorkingFolder::~CWorkingFolder() {
    if (fchdir(previous) != 0)
        Fail(__FILE__, __LINE__, "cannot return to the working folder");
    close(previous);
}

void InstallQuietPort() {
    // Static because SetUserPort receives only a pointer; repeated calls install the same object.
    static CQuietUserPort port;
    SetUserPort(&port);
}

void Fail(const char* file, int line, const char* what) {
    std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, what);
    std::fflush(stderr);
    // Aborting makes the fuzzer treat the broken property as a crash and keep the input that
    // caused it.
    std::abort();
}

} // namespace qtx::fuzz
