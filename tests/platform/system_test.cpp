// Tests of the program folder, the instance lock, error texts and program files.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/system.h"
#include "support/scopedenv.h"
#include "support/tempdir.h"

namespace qtx {
namespace {

namespace fs = std::filesystem;
using test::CScopedEnv;
using test::CTempDir;

const char kLockName[] = "WinQTXMutex";

// Uses lstat, so a link is described itself and not its target. The mask keeps the set-id and
// sticky bits, so a comparison with 0600 also demands that these are clear.
mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(ProgramFolder, TheNamedFolderThenTheExecutablesWhenItHoldsTheFilesThenTheSystemCopy) {
    CTempDir named, executable, system;
    const ProgramFolderRoots roots{named.Path(), executable.Path(), system.Path()};
    auto chosen = [](const ProgramFolderRoots& r) { return ChooseProgramFolder(r).folder; };

    // The named folder is empty and wins all the same: a folder the user names is not checked for
    // files.
    EXPECT_EQ(chosen(roots), named.Path());
    ProgramFolderRoots unnamed = roots;
    unnamed.named.clear();
    EXPECT_EQ(chosen(unnamed), system.Path()) << "the executable's folder holds nothing";
    executable.Write("program.log", "");
    EXPECT_EQ(chosen(unnamed), system.Path()) << "no maker's file among its files";
    unnamed.executable.clear();
    EXPECT_EQ(chosen(unnamed), system.Path()) << "no executable's folder known";

    // Any one of the maker's files, in the case Windows left it, makes it the program folder.
    for (const char* file : {"qtxmcu32.TBL", "McuInf.tbl", "firmware/QTX1_S.HEX", "QTX.HEX"}) {
        // A new folder for each name, so that this one file alone has to qualify it.
        CTempDir portable;
        portable.Write(file, "");
        EXPECT_EQ(chosen({{}, portable.Path(), system.Path()}), portable.Path()) << file;
        EXPECT_EQ(chosen({named.Path(), portable.Path(), system.Path()}), named.Path()) << file;
    }

    CScopedEnv folder("QTX_PROGRAM_DIR", "/opt/qtx/bin");
    // The variable's path is returned as it stands, without a look at what it holds.
    EXPECT_EQ(ProgramFolder(), fs::path("/opt/qtx/bin"));
}

TEST(ProgramFolder, TheCurrentRootsAreTheVariableThisProgramsFolderAndEtc) {
    // The cast gives both entries one type, without which the list's type could not be deduced.
    // Null means unset, and an empty value must count the same.
    for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
        CScopedEnv folder("QTX_PROGRAM_DIR", unset);
        const ProgramFolderRoots roots = CurrentProgramFolderRoots();
        EXPECT_TRUE(roots.named.empty());
        // Compares the files themselves rather than their paths, so links on the way to the
        // program do not matter.
        EXPECT_TRUE(fs::equivalent(roots.executable / "platform_tests", "/proc/self/exe"))
            << roots.executable;
        EXPECT_EQ(roots.system, fs::path("/etc/qtxstudio"));
        // A build folder holds no tables of its own.
        EXPECT_EQ(ProgramFolder(), fs::path("/etc/qtxstudio"));
    }
}

TEST(ProgramFolder, TheAdviceNamesTheFolderWhoseFilesTheyAreAndHowToPointAtThem) {
    struct Case {
        ProgramFolderRoots roots;
        // Fragments the advice must contain, so the words around them are free to change.
        std::vector<std::string> parts;
    } cases[] = {
        {{"/srv/qtx", "/usr/lib/qtxstudio", "/etc/qtxstudio"},
         {"The program folder is /srv/qtx, named by QTX_PROGRAM_DIR.",
          "set QTX_PROGRAM_DIR to the folder that holds them"}},
        {{"", "/usr/lib/qtxstudio", "/etc/qtxstudio"},
         {"The program folder is /etc/qtxstudio:", "QTX_PROGRAM_DIR is not set",
          "(/usr/lib/qtxstudio) holds none", "Copy them into /etc/qtxstudio",
          "name the folder that holds them in QTX_PROGRAM_DIR"}},
    };
    for (const Case& c : cases) {
        const std::string advice = MissingProgramFileAdvice(c.roots);
        // These three have to appear whichever folder was chosen.
        for (const std::string& part : {std::string("programmer maker's files"),
                                        std::string("FirmWare"), std::string("qtxstudio.conf")})
            EXPECT_NE(advice.find(part), std::string::npos) << part << "\n" << advice;
        for (const std::string& part : c.parts)
            EXPECT_NE(advice.find(part), std::string::npos) << part << "\n" << advice;
    }
    CTempDir portable;
    // One of the maker's files makes this the chosen folder, which calls for the third wording,
    // \"the program's own\".
    portable.Write("QtxMcu32.tbl", "");
    const std::string advice = MissingProgramFileAdvice({{}, portable.Path(), "/etc/qtxstudio"});
    EXPECT_NE(
        advice.find("The program folder is " + portable.Path().string() + ", the program's own"),
        std::string::npos)
        << advice;
}

TEST(ProgramFile, FindsFilesWhateverTheCaseOfTheirNames) {
    CTempDir folder;
    CScopedEnv program("QTX_PROGRAM_DIR", folder.Path().c_str());
    folder.Write("firmware/qtx1_s.hex", ":00000001FF\r\n");
    folder.Write("QtxMcu32.tbl", "");
    // Two names that differ only in case need a file system that tells them apart.
    folder.Write("qtxmcu32.TBL", ""); // an exact match wins over a case-blind one
    struct Case {
        const char* asked;
        // For a missing file this is the path as asked for: FirmWare keeps its spelling although a
        // folder named firmware exists. The leading slash of /Qtx1.inf must be dropped, since
        // joining an absolute path would replace the folder.
        fs::path expected;
    } cases[] = {
        {"FirmWare/QTX1_S.HEX", folder / "firmware/qtx1_s.hex"},
        {"QtxMcu32.tbl", folder / "QtxMcu32.tbl"},
        {"qtxmcu32.TBL", folder / "qtxmcu32.TBL"},
        {"/Qtx1.inf", folder / "Qtx1.inf"}, // missing: the exact path, kept inside
        {"FirmWare/QTX1_P.HEX", folder / "FirmWare/QTX1_P.HEX"}, // folder matches, file does not
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgramFile(c.asked), c.expected) << c.asked;
}

TEST(SystemErrorText, IsTheSystemsText) {
    EXPECT_EQ(SystemErrorText(ENOENT), "No such file or directory");
    EXPECT_EQ(SystemErrorText(EBUSY), "Device or resource busy");
}

class InstanceLock : public ::testing::Test {
protected:
    // Declared before runtimeDir, whose initializer uses its path.
    CTempDir runtime;
    CScopedEnv runtimeDir{"XDG_RUNTIME_DIR", runtime.Path().c_str()};
};

TEST_F(InstanceLock, OneHolderAtATime) {
    {
        CInstanceLock first(kLockName);
        ASSERT_TRUE(first.Held()) << first.LastError();
        EXPECT_EQ(ModeOf(runtime / "WinQTXMutex.lock"), 0600u);

        // The second lock fails within the same process, so the lock must belong to the opened
        // file. One owned by the process, as with fcntl's F_SETLK, would be granted again.
        CInstanceLock second(kLockName);
        EXPECT_FALSE(second.Held());
        EXPECT_EQ(second.LastError(), EWOULDBLOCK);

        CInstanceLock other("OtherMutex");
        EXPECT_TRUE(other.Held()) << "names are separate locks";
    }
    // The inner block has ended, and the destructor of first must have released the name.
    CInstanceLock again(kLockName);
    EXPECT_TRUE(again.Held()) << again.LastError();
}

TEST_F(InstanceLock, FreedWhenTheHolderDies) {
    int ready[2], hold[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(hold), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        // The child drops its copy of the write end; otherwise its read on hold would not see the
        // end of file when the parent goes away.
        close(hold[1]);
        CInstanceLock lock(kLockName);
        char held = lock.Held() ? 'y' : 'n';
        if (write(ready[1], &held, 1) != 1)
            _exit(1);
        char ignored;
        while (read(hold[0], &ignored, 1) > 0) {
        } // until the parent goes away; the parent kills us first
        _exit(0);
    }
    close(ready[1]);
    close(hold[0]);
    char held = 0;
    // Waits until the child has tried for the lock, so the check below cannot run ahead of it.
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    ASSERT_EQ(held, 'y');
    EXPECT_FALSE(CInstanceLock(kLockName).Held());

    kill(child, SIGKILL); // no destructor runs: only the kernel can release it
    int status = 0;
    // Once the child is reaped the kernel has closed its descriptors, so the lock can be asked for
    // without a delay.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(ready[0]);
    // Kept open until now, because closing it earlier would let the child leave its loop and exit
    // normally instead of being killed.
    close(hold[1]);
    EXPECT_TRUE(CInstanceLock(kLockName).Held());
}

TEST_F(InstanceLock, RefusesAPlantedLink) {
    // Does not exist yet: creating the lock file through the link would make it, which the last
    // check rules out.
    fs::path target = runtime / "victim";
    fs::create_symlink(target, runtime / "WinQTXMutex.lock");
    CInstanceLock lock(kLockName);
    EXPECT_FALSE(lock.Held());
    EXPECT_EQ(lock.LastError(), ELOOP);
    EXPECT_FALSE(fs::exists(target));
}

class InstanceLockInTemp : public ::testing::Test {
protected:
    CTempDir temp;
    // Without a runtime folder the lock has to fall back to TMPDIR, which the next member points
    // at a fresh folder.
    CScopedEnv runtimeDir{"XDG_RUNTIME_DIR", nullptr};
    CScopedEnv tempDir{"TMPDIR", temp.Path().c_str()};
    // The folder expected under TMPDIR, named after the effective user id. Its initializer needs
    // temp, which is therefore declared first.
    fs::path folder = temp / ("qtx-" + std::to_string(geteuid()));
};

TEST_F(InstanceLockInTemp, MakesAPrivatePerUserFolder) {
    CInstanceLock first(kLockName);
    ASSERT_TRUE(first.Held()) << first.LastError();
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(ModeOf(folder / "WinQTXMutex.lock"), 0600u);
    EXPECT_FALSE(CInstanceLock(kLockName).Held()) << "the existing folder is used again";
}

TEST_F(InstanceLockInTemp, RefusesAFolderOthersCouldHavePrepared) {
    fs::path elsewhere = temp / "elsewhere";
    fs::create_directory(elsewhere);
    // Private and owned by this user, so a check that followed the link would find nothing wrong.
    // The link itself has to be the reason for refusal.
    chmod(elsewhere.c_str(), 0700);
    // Each preparation returns false when this user cannot make that situation.
    struct Case {
        const char* what;
        bool (*prepare)(const fs::path& folder, const fs::path& elsewhere);
    } const cases[] = {
        {"open to others",
         [](const fs::path& folder, const fs::path&) {
             // The explicit chmod is needed because the umask would take bits from the mode
             // create_directory asks for.
             return fs::create_directory(folder) && chmod(folder.c_str(), 0777) == 0;
         }},
        {"a link to a private folder",
         [](const fs::path& folder, const fs::path& elsewhere) {
             fs::create_directory_symlink(elsewhere, folder);
             return true;
         }},
        {"a file", [](const fs::path& folder,
                      const fs::path&) { return static_cast<bool>(std::ofstream(folder) << "x"); }},
        {"another user's",
         [](const fs::path& folder, const fs::path&) {
             // Only root can give a folder away. The mode is private, so the owner is all that is
             // wrong with it; a group of -1 leaves the group unchanged.
             return geteuid() == 0 && fs::create_directory(folder) &&
                    chmod(folder.c_str(), 0700) == 0 &&
                    chown(folder.c_str(), 65534, static_cast<gid_t>(-1)) == 0;
         }},
    };
    for (const Case& c : cases) {
        // Clears what the case before left behind. A link is removed itself, so elsewhere survives
        // for the check at the end.
        fs::remove_all(folder);
        if (!c.prepare(folder, elsewhere))
            continue;
        CInstanceLock lock(kLockName);
        EXPECT_FALSE(lock.Held()) << c.what;
        EXPECT_EQ(lock.LastError(), EPERM) << c.what;
    }
    // For the link case: no lock file may have been made in the folder it points to.
    EXPECT_FALSE(fs::exists(elsewhere / "WinQTXMutex.lock"));
}

} // namespace
} // namespace qtx
