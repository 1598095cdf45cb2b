// Tests of the HEX transfer jobs on a pseudo-terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "programmer/transferjob.h"
#include "support/programmerfixture.h"
#include "support/tempdir.h"

namespace qtx::test {
namespace {

// The jobs against a scripted box: what reaches the line, byte for byte.
class TransferJobOnPty : public ProgrammerOnPty {
protected:
    // A fresh fixture is built for each test, so each has its own directory, and a name such as
    // in.hex never meets content from another test.
    CTempDir files;
};

TEST_F(TransferJobOnPty, LineEndsOfTheFileNeverReachTheLine) {
    // The bytes 04, 00, 10, 00, 01, 02, 03 and 04 add up to 1EH; the closing E2H brings the sum to
    // 100H, so the first record is valid.
    const std::vector<std::string> records = {":0400100001020304E2", ":00000001FF"};
    for (const char* end : {"\n", "\r\n", ""}) {
        SCOPED_TRACE(testing::PrintToString(std::string(end)));
        std::string file;
        for (const std::string& record : records)
            file += record + end;
        // With an empty end the loop above has joined both records into one line, so the file is
        // built again with a single separator between them.
        if (*end == '\0')
            file = records[0] + "\n" + records[1]; // a last line without its line end
        // The progress values pile up over the passes; without this the check below would also see
        // those of the earlier line ends.
        user.progress.clear();
        // The offset 0x123 travels as the six hex digits 000123. The script has to stand before
        // Run, which sends and gets its answers within one call.
        Expect(0x90, "00012300");
        ExpectBytes(records[0] + "\r\r", "");
        // The answer comes only after the last record; the first one is followed by no reply at
        // all.
        ExpectBytes(records[1] + "\r\r", Answer(0x90, 0));
        CDownloadJob job(programmer, true);
        EXPECT_TRUE(job.Run(files.Write("in.hex", file), 0x123)) << std::hex << programmer.result;
        EXPECT_EQ(theReporter.text, ">Download\n Offset address  000123H\n *** finished ***\n");
        EXPECT_EQ(user.jobs.back(), "Download progression");
        EXPECT_EQ(user.progressTexts.back(), "The file is downloading...");
        EXPECT_EQ(user.progressRange, 2);
        ExpectProgressOfLinesSent(user.progress, 2);
        EXPECT_FALSE(user.jobOpen);
    }
    ExpectNothingElseSent();
}

// The first character decides: the first three files hold a valid end record, yet a comment, a
// blank or a byte-order mark before the colon is enough to refuse them.
TEST_F(TransferJobOnPty, FilesThatAreNoHexFileSendNothing) {
    const struct Case {
        const char* name;
        std::string bytes;
        std::uint32_t result;
        const char* report;
    } cases[] = {
        {"a comment first", ";x\n:00000001FF\n", 0x400100,
         " Type of HEX file is not recognized.\n"},
        {"a blank first", " :00000001FF\n", 0x400100, " Type of HEX file is not recognized.\n"},
        {"a byte-order mark", "\xEF\xBB\xBF:00000001FF\n", 0x400100,
         " Type of HEX file is not recognized.\n"},
        {"an empty file", "", 0x400100, " Type of HEX file is not recognized.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDownloadJob job(programmer, true);
        EXPECT_FALSE(job.Run(files.Write("in.hex", c.bytes), 0));
        EXPECT_EQ(programmer.result, c.result);
        EXPECT_EQ(theReporter.text, c.report);
        EXPECT_FALSE(user.jobOpen);
    }
    // A folder exists but cannot be read as a file. It must end like a missing file, with
    // 0x400000, and not with the type error 0x400100.
    std::filesystem::create_directory(files / "folder");
    for (const auto& path : {files / "missing.hex", files / "folder"}) {
        CDownloadJob job(programmer, true);
        EXPECT_FALSE(job.Run(path, 0));
        EXPECT_EQ(programmer.result, 0x400000u);
        EXPECT_EQ(theReporter.text, " Opening of file is failed.\n");
    }
    ExpectNothingElseSent();
}

TEST_F(TransferJobOnPty, ABoxFormattedUploadKeepsTheRangeOfItsProgress) {
    // 8 bytes: the count range 0..0 would divide by zero; three lines come for it
    Expect(0x92, "000000"
                 "000007"
                 "000000"
                 "00");
    // Each 06H from the job fetches one line. The fourth one fetches 1AH, which ends the transfer,
    // together with the closing answer.
    peer.Expect("\x06").Send(":020000020000FC\r\n");
    peer.Expect("\x06").Send(":080000000001020304050607DC\r\n");
    peer.Expect("\x06").Send(":00000001FF\r\n");
    peer.Expect("\x06").Send("\x1A").Send(Answer(0x92, 0));
    CUploadJob job(programmer, true);
    const auto target = files / "out.hex";
    // The checks below read the file, so a failed run ends the test here.
    ASSERT_TRUE(job.Run(target, 0, 7, 0, 0, false)) << std::hex << programmer.result;
    EXPECT_EQ(files.Read("out.hex"),
              ":020000020000FC\r\n:080000000001020304050607DC\r\n:00000001FF\r\n");
    EXPECT_EQ(user.jobs.back(), "Upload progression");
    EXPECT_EQ(user.progressTexts.back(), "RAM data is uploading...");
    EXPECT_EQ(user.progressRange, 1);
    // Three lines arrive, but the position stays at 1 and so never passes the range of 1.
    EXPECT_EQ(user.progress, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(theReporter.text, ">Upload\n Start address       000000H\n End address         "
                                "000007H\n Offset address      000000H\n *** finished ***\n");
}

TEST_F(TransferJobOnPty, AnUploadTargetThatCannotBeMadeStopsBeforeAnyRequest) {
    std::filesystem::create_directory(files / "folder");
    files.Write("kept.hex", "mine\n");
    // The first path lacks its parent folder, the second is itself a folder; neither can be opened
    // for writing.
    for (const auto& path : {files / "no" / "out.hex", files / "folder"}) {
        CUploadJob job(programmer, true);
        EXPECT_FALSE(job.Run(path, 0, 0xFF, 0, 0, false));
        EXPECT_EQ(programmer.result, 0x400000u);
    }
    CUploadJob job(programmer, true);
    EXPECT_FALSE(job.Run(files / "kept.hex", 0, 0xFF, 0, 2, true)); // no such type
    EXPECT_EQ(programmer.result, 0x400100u);
    // The old content shows that the type is checked before the target is opened, since opening
    // for writing would have emptied the file.
    EXPECT_EQ(files.Read("kept.hex"), "mine\n");
    EXPECT_EQ(theReporter.text, ">Upload\n Start address       000000H\n End address         "
                                "0000FFH\n Offset address      000000H\n Type of HEX file is not "
                                "recognized.\n");
    ExpectNothingElseSent();
}

TEST_F(TransferJobOnPty, AFullDiskEndsTheUploadByStop) {
    Expect(0x92, "000000"
                 "0000FF"
                 "000000"
                 "01");
    // The count 13H covers 2 address bytes, 16 data bytes and the checksum. With its line end the
    // record takes 44 characters, so 65536 / 44 + 1 gives 1490 lines, or 65560 characters.
    const std::string line = "S1130000000102030405060708090A0B0C0D0E0F74\r\n";
    // the writer's buffer takes many lines before the disk refuses them
    const int lines = 64 * 1024 / static_cast<int>(line.size()) + 1;
    for (int i = 0; i < lines; ++i)
        peer.Expect("\x06").Send(line);
    // Once the write fails the job has to send 0x82, or the box would be left in the middle of its
    // upload.
    Expect(0x82, "");
    CUploadJob job(programmer, true);
    // On Linux this device can be opened, but writing to it fails for lack of space, so the error
    // appears only when the buffer is flushed.
    EXPECT_FALSE(job.Run("/dev/full", 0, 0xFF, 0, 1, false));
    EXPECT_EQ(programmer.result, 0x400500u);
    // the system's reason, not a failed opening
    EXPECT_NE(theReporter.text.find(" Writing of file is failed. (/dev/full: No space left on "
                                    "device)\n"),
              std::string::npos)
        << theReporter.text;
}

} // namespace
} // namespace qtx::test
