// Tests of the application core's start and end against the emulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/application.h"
#include "devinfo/environment.h"
#include "devinfo/profilestore.h"
#include "devinfo/tables.h"
#include "link/tracecapture.h"
#include "platform/system.h"
#include "report/results.h"
#include "support/badinput.h"
#include "support/frames.h"
#include "support/startfixture.h"
#include "support/tempdir.h"

namespace qtx::test {
namespace {

// Runs the application core through its start and end with a simulated box at the far end of the
// serial line, then checks what went over the line and what the user was shown. A test starts the
// box first, in most cases writes a profile, and then calls Start or InitInstance; requests,
// dialog calls, messages and log are recorded and compared, mostly in order. The profile and the
// instance lock reach beyond one start, so a test that starts repeatedly calls ExitInstance and
// releases the profile store in between.
const char* const kStartSpeed = "01020002"; // 9600 bit/s, 8 bits, no parity, 2 stop bits
// Differs from kStartSpeed in the first two digits alone, 05 in place of 01; the frame format
// digits after them stay the same.
const char* const kFastSpeed = "05020002";  // 115200 bit/s

// The two queued answers are used in order. The first call comes while the line is not yet open
// and picks port and speed; the second comes after the box has named its device and supplies the
// ID code. The count of two is asserted before the calls are indexed, because a missing call would
// make the indexing invalid.
TEST_F(StartOnEmulator, FirstStartWithoutAProfileAsksForTheLineThenTheDevice) {
    StartBox({"kx100.sim"});
    dialogs.environmentAnswers.push_back(ChooseLine(1, 115200));
    dialogs.environmentAnswers.push_back([](CMcuInfo& record) {
        record.idCode = "1234567"; // the user types the device's ID code
        Environment().idCode = record.idCode;
        return true;
    });
    ASSERT_TRUE(Start()) << std::hex << Doc().link.result;

    EXPECT_TRUE(user.messages.empty()) << user.messages.front().text; // not even the failed open
    ASSERT_EQ(dialogs.environmentCalls.size(), 2u);
    const auto& first = dialogs.environmentCalls[0];
    EXPECT_FALSE(first.linkReady);
    EXPECT_EQ(first.record.deviceFound, 0);
    const auto& second = dialogs.environmentCalls[1];
    EXPECT_TRUE(second.linkReady);
    EXPECT_EQ(second.record.deviceName, "KX-100");
    EXPECT_EQ(second.record.unitNo, 0x12);

    // round 1: the chosen speed; 0xF00300 repeats; round 2 identifies and sets the device
    EXPECT_EQ(Requests(), (std::vector<std::string>{Sent(0x31, kFastSpeed), Sent(0x83), Sent(0x81),
                                                    Sent(0x81), Sent(0x31, kFastSpeed),
                                                    Sent(0x30, "00000000FFFF000000010E023200"),
                                                    Requests().back()}));
    // The list above ends with the last request itself, so for that entry it fixes nothing but its
    // place. Its command is checked here instead: two digits from position 3 of the frame.
    EXPECT_EQ(Requests().back().substr(3, 2), "84");
    EXPECT_TRUE(Box([](sim::CSimBox& box) { return box.IdCollated(); }));
    EXPECT_TRUE(Doc().linkReady);
    EXPECT_EQ(Doc().device.idCleared, 1);
    EXPECT_EQ(BoxBaud(), 115200u);
    EXPECT_EQ(user.log, ">Environment Setting\n"
                        " [Use Device]\n"
                        "  MCU unit                KX-12 flash adapter (8/16-bit)\n"
                        "  Device type             KX-100\n"
                        "  Start address           000000H\n"
                        "  End address             00FFFFH\n"
                        "  Offset address          000000H\n"
                        "  Clock timing            High\n"
                        "  Write voltage           5.0V\n"
                        "  Lock type               Lock bit effective\n"
                        " [RS-232C]\n"
                        "  Communication port      COM1\n"
                        "  Communication baudrate  115200bps\n"
                        " *** finished ***\n\n");
    EXPECT_EQ(core.dialogTexts.program, (CRangeTexts{"000000", "00FFFF"}));
    core.ExitInstance();
}

// The profile supplies device, port and 115200 bit/s, so no dialog answer is queued and a dialog
// call would be an error. The exit is followed in the same test because it has to undo what this
// start set up: the box's speed, the open port and the instance lock.
TEST_F(StartOnEmulator, ProfileDrivenStartWithoutDialogAndTheExit) {
    StartBox({"kv310.sim"});
    WriteProfile(0x03, 0x01, 1, 115200, 0);
    CEnvironment sounds;
    sounds.aplStartWav = "/sounds/start.wav";
    sounds.aplEndWav = "/sounds/end.wav";
    ASSERT_TRUE(CProfileStore::Instance().SaveSounds(sounds));
    // Released after the save, so that the start goes through a newly made store and depends on
    // what was written to the profile.
    CProfileStore::Release();

    ASSERT_TRUE(Start()) << std::hex << Doc().link.result;
    EXPECT_TRUE(dialogs.environmentCalls.empty());
    EXPECT_TRUE(user.messages.empty());
    // the start's identification, then the initial setting's own
    EXPECT_EQ(Requests(), (std::vector<std::string>{Sent(0x83), Sent(0x83), Sent(0x81), Sent(0x81),
                                                    Sent(0x31, kFastSpeed),
                                                    Sent(0x30, "000800000FFF000800011200320"
                                                               "0")}));
    // The KX-100 log has a Clock timing line and this one has none, so the set of lines depends on
    // the device and not just their values.
    EXPECT_EQ(user.log, ">Environment Setting\n"
                        " [Use Device]\n"
                        "  MCU unit                VK-3 word adapter\n"
                        "  Device type             KV-310\n"
                        "  Start address           000800H\n"
                        "  End address             000FFFH\n"
                        "  Offset address          000000H\n"
                        "  Write voltage           5.0V\n"
                        "  Lock type               Lock bit effective\n"
                        " [RS-232C]\n"
                        "  Communication port      COM1\n"
                        "  Communication baudrate  115200bps\n"
                        " *** finished ***\n\n");
    EXPECT_EQ(views.hints,
              (std::vector<int>{kHintLineChanged, kHintDeviceChanged, kHintDeviceChanged}));
    EXPECT_EQ(user.sounds, std::vector<std::string>{"/sounds/start.wav"});
    EXPECT_EQ(user.soundWaits, std::vector<bool>{false});

    // The views have to leave the document before the exit, since core.doc is null afterwards and
    // there is nothing left to remove them from.
    Doc().RemoveObserver(&views);
    EXPECT_EQ(core.ExitInstance(), 0);
    // The exit's last request returns the box to 9600 bit/s, the speed at which the next start
    // sends its first Version. Without it that start would have to search for the box at the
    // profile's speed.
    EXPECT_EQ(Requests().back(), Sent(0x31, kStartSpeed));
    EXPECT_EQ(BoxBaud(), 9600u);
    EXPECT_EQ(core.doc, nullptr);
    CSerialPort port; // closed: it opens exclusively again
    EXPECT_TRUE(port.Open(1));
    // Taking the same lock under its name succeeds only if the exit has let go of it.
    CInstanceLock lock(CApplicationCore::kInstanceLockName);
    EXPECT_TRUE(lock.Held());
    EXPECT_EQ(user.sounds, (std::vector<std::string>{"/sounds/start.wav", "/sounds/end.wav"}));
    // The start sound plays while the program goes on; the end sound is waited for.
    EXPECT_EQ(user.soundWaits, (std::vector<bool>{false, true}));
}

// The lock is taken by the test itself, which plays the first copy. The refusal must come before
// the document is made, so ExitInstance also has to cope with a null core.doc and still return 0.
TEST_F(StartOnEmulator, ASecondCopyIsRefusedAndItsExitTouchesNothing) {
    StartBox({"kv310.sim"});
    WriteProfile(0x03, 0x01, 1, 115200, 0);
    CInstanceLock first(CApplicationCore::kInstanceLockName);
    ASSERT_TRUE(first.Held());
    EXPECT_FALSE(core.InitInstance({}));
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(user.messages[0].text, "Another instance of this program does exist. Only one is "
                                     "allowed to be run on the system.");
    EXPECT_EQ(user.messages[0].caption, ""); // the application title
    EXPECT_EQ(user.messages[0].icon, MessageIcon::None);
    EXPECT_EQ(user.messages[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(core.doc, nullptr);
    EXPECT_EQ(core.ExitInstance(), 0);
    EXPECT_TRUE(Requests().empty()); // no port opened, nothing sent
    EXPECT_TRUE(user.sounds.empty());
}

TEST_F(StartOnEmulator, ALockThatCannotBeMadeNamesItsFolderAndReason) {
    StartBox({"kv310.sim"});
    test::CTempDir runtime;
    // A directory under the lock file's name makes opening it for writing fail with EISDIR,
    // whatever rights the test runs with. The message has to carry that system text together with
    // the folder.
    std::filesystem::create_directory(runtime / "WinQTXMutex.lock"); // no file can be made
    CScopedEnv unusable{"XDG_RUNTIME_DIR", runtime.Path().c_str()};
    EXPECT_FALSE(core.InitInstance({}));
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(user.messages[0].caption, "Error:");
    EXPECT_NE(user.messages[0].text.find(runtime.Path().string()), std::string::npos);
    EXPECT_NE(user.messages[0].text.find(SystemErrorText(EISDIR)), std::string::npos);
    EXPECT_TRUE(Requests().empty());
}

// Each round puts a symbolic link to another kind of non-regular file where the profile belongs.
// The start must report one error with the path of the profile, not of the link's target, and must
// not replace the link.
TEST_F(StartOnEmulator, AProfileThatIsNoFileEndsTheStartAtOnceWithItsPathAndReason) {
    StartBox({"kv310.sim"});
    const std::filesystem::path profile = configHome / "qtxstudio.ini";
    CTempDir odd;
    for (const NonRegularFile& bad : NonRegularFiles(odd)) {
        SCOPED_TRACE(bad.path);
        // Removes the link of the round before, not its target; create_symlink would fail on a
        // name that exists. In the first round there may be nothing to remove, which is no error.
        std::filesystem::remove(profile);
        std::filesystem::create_symlink(bad.path, profile);
        user.messages.clear();
        EXPECT_FALSE(Start());
        ASSERT_EQ(ErrorTexts().size(), 1u);
        EXPECT_EQ(ErrorTexts()[0], "The profile " + profile.string() +
                                       " cannot be read: " + SystemErrorText(bad.error));
        EXPECT_TRUE(std::filesystem::is_symlink(profile)) << "left as it is";
        // Ending the core and releasing the store lets the next round begin from nothing, even
        // though this start failed.
        core.ExitInstance();
        CProfileStore::Release();
    }
    EXPECT_TRUE(Requests().empty());
}

// A box an earlier host left at the environment's speed: the start finds it there and sets
// it back to 9600 bit/s before it goes on as usual.
TEST_F(StartOnEmulator, ABoxLeftAtTheEnvironmentsSpeedIsFoundAndSetBack) {
    StartBox({"kv310.sim"}, [](sim::CBoxConfig& config) { config.baud = 115200; });
    WriteProfile(0x03, 0x01, 1, 115200, 0);
    std::vector<std::string> trace;
    {
        CProgramTraceCapture capture;
        ASSERT_TRUE(Start()) << (ErrorTexts().empty() ? "" : ErrorTexts()[0]);
        trace = capture.Take();
    }
    const std::vector<std::string> requests = Requests();
    // Guards the iterator range below, which would run past the end if fewer than five requests
    // had come.
    ASSERT_GE(requests.size(), 5u);
    // At 9600 bit/s the Version (83) stays unanswered, then comes Stop (82) and a second Version.
    // The third Version goes out at 115200 bit/s and is answered, so the next request sets 9600
    // bit/s.
    EXPECT_EQ(std::vector<std::string>(requests.begin(), requests.begin() + 5),
              (std::vector<std::string>{Sent(0x83), Sent(0x82), Sent(0x83), Sent(0x83),
                                        Sent(0x31, "01020002")}));
    EXPECT_EQ(BoxBaud(), 115200u) << "the initial setting's own speed again";
    std::vector<std::string> notes;
    // The trace also holds other lines; searching backwards from position 0 can match only at the
    // beginning, so this keeps the lines that start with "= ".
    for (const std::string& line : trace)
        if (line.rfind("= ", 0) == 0)
            notes.push_back(line);
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "= start: purge, quiet line, Version",
                         "= start: no answer: Stop, quiet line, Version once more",
                         "= start: no answer: Version at 115200 bit/s",
                         "= start: the box answers at 115200 bit/s: RS Communication Set to "
                         "9600 bit/s"}));
}

// The search tries 9600 and the profile's 115200 bit/s and no other speed. At 57600 the same four
// requests go out as for a box that is found, but no speed setting (31) follows.
TEST_F(StartOnEmulator, ABoxAtNeitherSpeedGivesTheCommunicationError) {
    StartBox({"kv310.sim"}, [](sim::CBoxConfig& config) { config.baud = 57600; });
    WriteProfile(0x03, 0x01, 1, 115200, 0);
    EXPECT_FALSE(Start());
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"Communication error occurred."});
    EXPECT_EQ(Commands(), (std::vector<std::string>{"83", "82", "83", "83"}));
}

// The answer a killed host was still waiting for comes into the next start: dropped while
// the line falls quiet, it cannot pass for the Version's.
TEST_F(StartOnEmulator, ALateAnswerOfAnEarlierHostIsDroppedBeforeTheFirstVersion) {
    StartBox({"kv310.sim"});
    WriteProfile(0x03, 0x01, 1, 9600, 0);
    Box([](sim::CSimBox& box) { box.Faults().delayMs[0x89] = 100; });
    {
        // Opens the line as another process would; O_NOCTTY keeps the terminal from becoming this
        // process's controlling terminal.
        const int earlier = ::open(server->SlavePath().c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(earlier, 0);
        const std::string status = Request(0x89);
        ASSERT_EQ(::write(earlier, status.data(), status.size()), ssize_t(status.size()));
        ::close(earlier); // killed before the answer
    }
    Box([](sim::CSimBox& box) { box.Faults().delayMs.clear(); });
    ASSERT_TRUE(Start()) << (ErrorTexts().empty() ? "" : ErrorTexts()[0]);
    const std::vector<std::string> commands = Commands();
    // Entry 0 is the earlier host's 89, so the start's first request is entry 1.
    EXPECT_EQ(commands.at(1), "83");
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "82"), 0)
        << "the first Version was answered: no Stop";
}

TEST_F(StartOnEmulator, TheProfileSwitchesVerifiedTransfersOn) {
    StartBox({"kv310.sim"});
    WriteProfile(0x03, 0x01, 1, 9600, 0);
    ASSERT_TRUE(Start());
    EXPECT_FALSE(Doc().verifyTransfers) << "off unless asked for";
    core.ExitInstance();
    ASSERT_TRUE(CProfileStore::Instance().Profile().WriteInt("Transfer", "VerifyChecksum", 1));
    // The running store is dropped after the write, so the second start takes the switch from the
    // profile anew.
    CProfileStore::Release();
    ASSERT_TRUE(Start());
    EXPECT_TRUE(Doc().verifyTransfers);
}

TEST_F(StartOnEmulator, AMissingRuntimeFolderFallsBackToAPrivateTemporaryOne) {
    StartBox({"kv310.sim"});
    WriteProfile(0x03, 0x01, 1, 9600, 0);
    CScopedEnv missing{"XDG_RUNTIME_DIR", "/nonexistent/runtime"};
    CTempDir temporary; // of this test alone, so that no other run holds the lock there
    CScopedEnv tmpdir{"TMPDIR", temporary.Path().c_str()};
    ASSERT_TRUE(Start({}));
    const std::filesystem::path folder = temporary / ("qtx-" + std::to_string(::geteuid()));
    struct stat info {};
    // lstat does not follow links, so a symbolic link to a directory would fail the next check.
    // The mask 0777 strips the file type bits from the mode and leaves 0700, access for the owner
    // alone.
    ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_TRUE(std::filesystem::exists(folder / "WinQTXMutex.lock"));
}

TEST_F(StartOnEmulator, TheCommandLineNamesTheScriptAndSwitchesAreIgnored) {
    StartBox({"kv310.sim"});
    WriteProfile(0x03, 0x01, 1, 115200, 1); // a script suppresses the dialog
    // "-q" is passed over as a switch, the first plain argument becomes the script, and the second
    // one does not replace it.
    ASSERT_TRUE(Start({"-q", "/scripts/run.scr", "second.scr"}));
    EXPECT_EQ(core.scriptName, "/scripts/run.scr");
    EXPECT_TRUE(dialogs.environmentCalls.empty());
    core.ExitInstance();
}

TEST_F(StartOnEmulator, AMissingFirmwareFileEndsTheStartBeforeAnyPortIsOpened) {
    StartBox({"kv310.sim"});
    WriteProfile(0x03, 0x01, 1, 115200, 0);
    // The file is deleted from a copy, so the program folder that other tests use stays whole.
    const std::filesystem::path folder = CopyProgramFolder();
    std::filesystem::remove(folder / "FirmWare" / "QTX1M_S.HEX");
    EXPECT_FALSE(Start());
    // The file first, then where it was looked for and whose files belong there.
    ASSERT_EQ(ErrorTexts().size(), 1u);
    const std::string text = ErrorTexts()[0];
    const std::string first = (folder / "FirmWare" / "QTX1M_S.HEX").string() + " was not found.";
    // The first line is cut off at the newline. Were there none, find would give npos and substr
    // the whole text, so the comparison would still be well defined.
    EXPECT_EQ(text.substr(0, text.find('\n')), first);
    EXPECT_NE(text.find("The program folder is " + folder.string() + ", named by QTX_PROGRAM_DIR"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("programmer maker's files"), std::string::npos) << text;
    EXPECT_EQ(user.messages[0].caption, "Error:");
    EXPECT_EQ(user.messages[0].icon, MessageIcon::Error);
    EXPECT_FALSE(Doc().link.IsOpen());
    EXPECT_TRUE(Requests().empty());
}

// The version goes into the message as the box reported it, and the single request shows that
// nothing follows a refused Version.
TEST_F(StartOnEmulator, AnUnknownVersionEndsTheStartWithItsText) {
    StartBox({"kv310.sim"}, [](sim::CBoxConfig& config) { config.version = "1.05.23"; });
    WriteProfile(0x03, 0x01, 1, 115200, 0);
    EXPECT_FALSE(Start());
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"F/W Version Error.(Ver.1.05.23)"});
    EXPECT_EQ(Requests(), std::vector<std::string>{Sent(0x83)});
}

} // namespace
} // namespace qtx::test
