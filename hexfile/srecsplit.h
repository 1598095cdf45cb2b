#pragma once
#include <cstdint>
#include <filesystem>
#include <utility>

// Splitting an S-record file by address and merging the parts of an upload, for devices
// whose RAM image leaves out an address window. Both work on files only and answer a
// result word (hexformat.h); reporting it is the caller's.
namespace qtx {

struct CExtraction {
    std::uint32_t result = 0;      // 0, kResultFileOpenFailed or kResultHexFormatError
    std::uint32_t copied = 0;      // records written to the destination
    std::uint32_t dataRecords = 0; // S1, S2 and S3 records in the source
};

// The data records (S1, S2, S3) of source whose first address lies in neither range: how
// many, and the first one's address.
struct CRecordsOutside {
    std::uint32_t count = 0;
    std::uint32_t firstAddress = 0;
};
CRecordsOutside RecordsOutside(const std::filesystem::path& source,
                               std::pair<std::uint32_t, std::uint32_t> lower,
                               std::pair<std::uint32_t, std::uint32_t> upper);

// Copies the S1 and S2 records of source whose first address lies in low..high to
// destination, a new file (never one that exists, never through a link), then "S8" and
// "S9" end records for the types that occur anywhere in source. Empty and blank lines are
// passed over; any other line that is no S-record, or an S1 or S2 line without a readable
// address, fails with kResultHexFormatError before anything else is decided.
CExtraction ExtractSRecords(const std::filesystem::path& source,
                            const std::filesystem::path& destination, std::uint32_t low,
                            std::uint32_t high);

// Writes the S1, S2 and S3 records of lower and then of upper to target, then the end
// records of the types copied: S7, S8, S9. Target is replaced only when all of it is
// written; a failed write leaves the old file, keeps the new one as NAME.partial and sets
// writeError.
std::uint32_t MergeSRecords(const std::filesystem::path& lower, const std::filesystem::path& upper,
                            const std::filesystem::path& target, int& writeError);

} // namespace qtx
