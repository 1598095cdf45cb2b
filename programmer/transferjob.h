#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "hexfile/recordcells.h"
#include "platform/textfile.h"
#include "platform/userport.h"
#include "programmer/programmer.h"

// The cancellable HEX transfers between a file and the box's RAM.
namespace qtx {

// A long programmer job. While it runs it stands between the streams and the user port:
// with showProgress it opens the progress dialog (caption, message, count range) and keeps
// every position inside the range; without it no dialog opens and nothing can cancel.
// Window messages run either way. The dialog closes on every path out.
class CTransferJob : private CForwardingUserPort {
public:
    CTransferJob(CProgrammer& link, bool showProgress);
    ~CTransferJob() override;
    CTransferJob(const CTransferJob&) = delete;
    CTransferJob& operator=(const CTransferJob&) = delete;

    // After the transfer, one Check Sum of the box over each range it moved, compared with
    // the sum of the file's or the received cells; a difference fails the job with
    // kResultTransferSumMismatch and its own report line.
    void VerifyWithChecksum(bool on) { verify = on; }

protected:
    // The box's sums of the device ranges the cells' runs stand for (record address -
    // offset) against the cells' own; true when all agree. Sets and reports the outcome
    // of a failure on the report just made.
    bool SumsAgree(const CRecordCells& cells, std::uint32_t offset);

    // Opens the dialog for a count of pieces (none counts as one).
    void Begin(const char* caption, const char* message, std::uint32_t pieces);
    void End();
    // Progress, pending window messages, then whether the user cancelled.
    bool Advance(std::uint32_t piecesDone);

    CProgrammer& link;
    const bool showProgress;
    bool verify = false;

private:
    // The rest passes to inner: the port in force before Begin, null when not begun.
    bool CancelRequested() override;
    void SetProgressRange(int range) override;
    void SetProgress(int position) override;
    void SetProgressText(const std::string& text) override;

    int range = 1;
};

// One HEX file into the box's RAM: counted, then streamed line by line as read. Reports
// through the Download form with the offset, or the error form for what the host finds.
class CDownloadJob : public CTransferJob {
public:
    using CTransferJob::CTransferJob;

    // The answer of the job: true when the box took the file, or when the user cancelled
    // (then cancelled() tells, and nothing more should be sent).
    bool Run(const std::filesystem::path& path, std::uint32_t offset);
    bool Cancelled() const { return cancelled; }

private:
    bool cancelled = false;
};

// A RAM range into a HEX file, formatted by the box (text upload) or by the host (raw
// cells and the record writer). Reports through the Upload form.
class CUploadJob : public CTransferJob {
public:
    using CTransferJob::CTransferJob;

    // start, end: device addresses; records carry device address + offset. The file is
    // replaced only by a complete upload; otherwise the old one stays and what was received
    // is kept beside it as NAME.partial. Exclusive creation (the parts of a split, in a
    // folder of our own) writes the new file itself and leaves it however the upload ends.
    bool Run(const std::filesystem::path& path, std::uint32_t start, std::uint32_t end,
             std::uint32_t offset, std::uint8_t type, bool hostFormatted,
             CTextWriter::Creation creation = CTextWriter::Creation::Replace);
    bool Cancelled() const { return cancelled; }

private:
    // The RAM cells of a device range; opens the progress for them.
    bool CellsOf(std::uint32_t start, std::uint32_t end, std::uint32_t& first,
                 std::uint32_t& count);
    // Leave their outcome in the link's result.
    void BoxFormatted(CTextWriter& out, std::uint32_t start, std::uint32_t end,
                      std::uint32_t offset, std::uint8_t type);
    void HostFormatted(CTextWriter& out, std::uint32_t start, std::uint32_t end,
                       std::uint32_t offset, std::uint8_t type);
    void HostFormattedWords(CTextWriter& out, std::uint32_t start, std::uint32_t end,
                            std::uint32_t offset, std::uint8_t type);
    // A record of the file being written: counted for the verification.
    void Received(std::uint32_t address, std::span<const std::uint8_t> bytes);

    bool cancelled = false;
    std::optional<CRecordCells> received; // while a verified upload runs
};

} // namespace qtx
