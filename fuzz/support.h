#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// What every fuzz target shares: a folder of its own for the files it writes, a user port
// that answers nothing and prints nothing, and a check that stops the run with a reason.
namespace qtx::fuzz {

// A private folder made once per process (and named the program folder, so that the
// readers that look there find the input), in memory where possible; removed at exit.
const std::filesystem::path& Folder();

// Writes the bytes exactly as given and returns the path inside Folder().
std::filesystem::path WriteInput(const std::string& name, std::string_view bytes);

std::string ReadWhole(const std::filesystem::path& path);

// Copies a file of the sample data into Folder(), replacing what is there.
void CopySample(const std::string& name);
// The sample unit tables and information files, so that device selection works in Folder().
void CopySampleTables();

// The process's working folder while it lives; the one before comes back after.
class CWorkingFolder {
public:
    explicit CWorkingFolder(const std::filesystem::path& path);
    ~CWorkingFolder();
    CWorkingFolder(const CWorkingFolder&) = delete;
    CWorkingFolder& operator=(const CWorkingFolder&) = delete;

private:
    int previous;
};

// Installs the quiet user port; call from LLVMFuzzerInitialize or the first input.
void InstallQuietPort();

[[noreturn]] void Fail(const char* file, int line, const char* what);

inline std::string_view Text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

} // namespace qtx::fuzz

// A property the input must not be able to break.
#define QTX_FUZZ_CHECK(condition)                                                                  \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ::qtx::fuzz::Fail(__FILE__, __LINE__, #condition);                                     \
    } while (false)
