// The product-tool helpers' checks of where a program lies: the root-only folder chain, whether
// the caller may run a program, and the command-folder search that passes over a folder another
// user could write. Each laid out inside the sandbox.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "ProductTools.h"
#include "Sandbox.h"

using Pelux::tools::FindInCommandFolders;
using Pelux::tools::IsTrustedFolderChain;
using Pelux::tools::MayRunAsRoot;
using testsupport::FakeCommand;
using testsupport::MakeDirs;
using testsupport::RunAsUnprivileged;
using testsupport::RunInSandbox;
using testsupport::WriteFile;

namespace {

const uid_t kUser = 501;

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

void Own(const std::string& path, uid_t uid) {
  ASSERT_EQ(0, ::lchown(path.c_str(), uid, uid)) << path;
}

void Mode(const std::string& path, mode_t mode) {
  ASSERT_EQ(0, ::chmod(path.c_str(), mode)) << path;
}

// Any file the search accepts.
bool AnyFile(const std::wstring&) { return true; }

// Only files whose name ends in "-usable".
bool MarkedUsable(const std::wstring& path) {
  return path.size() > 7 && path.compare(path.size() - 7, 7, L"-usable") == 0;
}

}  // namespace

TEST(ProductTools, RootOnlyFolderChain) {
  RunInSandbox([] {
    ::umask(022);
    const std::string base = "/opt/qzchain";
    WriteFile(base + "/bin/tool", "x", 0755);
    WriteFile(base + "/bin/theirs", "x", 0755);
    Own(base + "/bin/theirs", kUser);
    WriteFile(base + "/bin/group-writable", "x", 0775);
    ASSERT_EQ(0, ::chown((base + "/bin/group-writable").c_str(), 0, kUser));
    WriteFile(base + "/bin/roots-group-writable", "x", 0775);
    WriteFile(base + "/bin/other-writable", "x", 0757);
    WriteFile(base + "/open/tool", "x", 0755);
    Mode(base + "/open", 0777);
    WriteFile(base + "/group/tool", "x", 0755);
    Mode(base + "/group", 0775);
    ASSERT_EQ(0, ::chown((base + "/group").c_str(), 0, kUser));
    WriteFile(base + "/stickyopen/tool", "x", 0755);
    Mode(base + "/stickyopen", 01777);
    WriteFile(base + "/usersfolder/tool", "x", 0755);
    Own(base + "/usersfolder", kUser);
    ASSERT_EQ(0, ::symlink("tool", (base + "/bin/link").c_str()));
    ASSERT_EQ(0, ::symlink("bin", (base + "/linkedfolder").c_str()));
    ASSERT_EQ(0, ::symlink("bin", (base + "/userslink").c_str()));
    ASSERT_EQ(0, ::lchown((base + "/userslink").c_str(), kUser, kUser));
    ASSERT_EQ(0, ::mkfifo((base + "/bin/fifo").c_str(), 0600));
    WriteFile("/tmp/root-file", "x", 0755);
    WriteFile("/tmp/rootfolder/tool", "x", 0755);
    WriteFile("/tmp/users-file", "x", 0755);
    Own("/tmp/users-file", kUser);
    WriteFile("/tmp/usersfolder/tool", "x", 0755);
    Own("/tmp/usersfolder", kUser);

    struct Case {
      std::string path;
      bool rootOnly;
    };
    const Case cases[] = {
        {base + "/bin/tool", true},
        {base + "/bin", true},
        {base + "/bin/", true},
        {"//opt//qzchain/bin/tool", true},
        {"/", true},
        {base + "/bin/theirs", false},           // another user's file
        {base + "/bin/group-writable", false},   // a user's group may rewrite it
        {base + "/bin/roots-group-writable", true},  // root's group alone may
        {base + "/bin/other-writable", false},   // anyone may rewrite it
        {base + "/open/tool", false},            // a folder above writable by all
        {base + "/group/tool", false},           // a folder above writable by its group
        {base + "/stickyopen/tool", true},       // sticky: only root may replace root's entry
        {base + "/usersfolder/tool", false},     // a folder above owned by another user
        {base + "/bin/link", false},             // a link as the last component
        {base + "/linkedfolder/tool", true},     // root's link as a folder above: its target
        {base + "/userslink/tool", false},       // another user's link as a folder above
        {"/bin/dash", true},                     // through root's /bin -> usr/bin where it is one
        {base + "/bin/fifo", false},             // neither a file nor a folder
        {"/dev/null", false},
        {base + "/bin/missing", false},
        {"/tmp/root-file", true},                // root's entry in the sticky /tmp
        {"/tmp/rootfolder/tool", true},
        {"/tmp/users-file", false},
        {"/tmp/usersfolder/tool", false},
        {base + "/bin/./tool", false},
        {base + "/open/../bin/tool", false},
        {base + "/bin/..", false},
        {"opt/qzchain/bin/tool", false},         // relative
        {"./tool", false},
        {"", false},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(c.rootOnly, IsTrustedFolderChain(c.path)) << c.path;
      EXPECT_EQ(c.rootOnly, IsTrustedFolderChain(Wide(c.path))) << c.path;
    }

    // Whether root may run a program is that check; anyone else runs what they can.
    EXPECT_TRUE(MayRunAsRoot(Wide(base + "/bin/tool")));
    EXPECT_FALSE(MayRunAsRoot(Wide("/tmp/users-file")));
    EXPECT_FALSE(MayRunAsRoot(Wide(base + "/bin/link")));
    // A tool an administrator installed runs as root, once the group says who administers.
    WriteFile(base + "/admin/tool", "x", 0755);
    Own(base + "/admin", testsupport::kAdministratorUid);
    Own(base + "/admin/tool", testsupport::kAdministratorUid);
    EXPECT_FALSE(MayRunAsRoot(Wide(base + "/admin/tool")));
    testsupport::LayOutMacApplications();
    EXPECT_TRUE(MayRunAsRoot(Wide(base + "/admin/tool")));
    EXPECT_FALSE(MayRunAsRoot(Wide("/tmp/users-file")));
    RunAsUnprivileged([&base] {
      EXPECT_TRUE(MayRunAsRoot(Wide("/tmp/users-file")));
      EXPECT_TRUE(MayRunAsRoot(Wide(base + "/bin/link")));
      EXPECT_TRUE(MayRunAsRoot(Wide(base + "/bin/tool")));
    });
  });
}

// Root takes a command from /usr/local/bin only while no one else can replace it there; then the
// system's own copy further down the folders is found instead.
TEST(ProductTools, CommandFoldersAsRootPassOverFoldersOthersCanWrite) {
  RunInSandbox([] {
    ::umask(022);
    FakeCommand("/usr/local/bin/qzfound", "exit 0");
    FakeCommand("/usr/bin/qzfound", "exit 0");
    FakeCommand("/usr/local/bin/qzonlylocal", "exit 0");
    FakeCommand("/usr/local/bin/qzpick", "exit 0");
    FakeCommand("/usr/bin/qzpick-usable", "exit 0");
    EXPECT_EQ(L"/usr/local/bin/qzfound", FindInCommandFolders(L"qzfound", &AnyFile));
    EXPECT_EQ(L"/usr/bin/qzpick-usable", FindInCommandFolders(L"qzpick-usable", &MarkedUsable));
    EXPECT_EQ(L"", FindInCommandFolders(L"qzpick", &MarkedUsable));
    EXPECT_EQ(L"", FindInCommandFolders(L"qzmissing", &AnyFile));

    // A user's program in a root-only /usr/local/bin.
    Own("/usr/local/bin/qzfound", kUser);
    EXPECT_EQ(L"/usr/bin/qzfound", FindInCommandFolders(L"qzfound", &AnyFile));
    Own("/usr/local/bin/qzfound", 0);

    // /usr/local/bin itself writable by a user: nothing in it is taken.
    Own("/usr/local/bin", kUser);
    EXPECT_EQ(L"/usr/bin/qzfound", FindInCommandFolders(L"qzfound", &AnyFile));
    EXPECT_EQ(L"", FindInCommandFolders(L"qzonlylocal", &AnyFile));
    Own("/usr/local/bin", 0);
    Mode("/usr/local/bin", 0777);
    EXPECT_EQ(L"/usr/bin/qzfound", FindInCommandFolders(L"qzfound", &AnyFile));

    // Anyone but root searches as before.
    RunAsUnprivileged([] {
      EXPECT_EQ(L"/usr/local/bin/qzfound", FindInCommandFolders(L"qzfound", &AnyFile));
      EXPECT_EQ(L"/usr/local/bin/qzonlylocal", FindInCommandFolders(L"qzonlylocal", &AnyFile));
    });
  });
}
