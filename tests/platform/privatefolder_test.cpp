// Tests of the private temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "platform/privatefolder.h"
#include "support/scopedenv.h"
#include "support/tempdir.h"

namespace qtx {
namespace {

TEST(PrivateFolder, OursAloneUnderTmpdirAndGoneWithEverythingInIt) {
    test::CTempDir root;
    // Declared after root, because it needs the path and must be undone before that folder goes.
    test::CScopedEnv tmpdir{"TMPDIR", root.Path().c_str()};
    std::filesystem::path made;
    {
        CPrivateFolder folder;
        ASSERT_TRUE(folder.Made()) << folder.Error();
        // Copied out, because the path is still needed once the inner block has destroyed the
        // folder object.
        made = folder.Path();
        EXPECT_EQ(made.parent_path(), root.Path());
        struct stat info {};
        ASSERT_EQ(::stat(made.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        root.Write("outside", "kept");
        // Written through root by the folder's own name, so the folder is not empty when its
        // destructor has to remove it.
        root.Write(made.filename().string() + "/tmphex.s1", "S9030000FC\n");
        std::filesystem::create_symlink(root / "outside", folder / "tmphex.s2");
    }
    EXPECT_FALSE(std::filesystem::exists(made));
    EXPECT_EQ(root.Read("outside"), "kept"); // a link inside is removed, not followed
}

} // namespace
} // namespace qtx
