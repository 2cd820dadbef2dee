// The keychain's web passwords, and the decoding of old-style profile paths.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "AppleUtils.h"
#include "PeluxTypes.h"
#include "Sandbox.h"
#include "TestHelpers.h"

using testsupport::MakeDirs;
using testsupport::PinTimeZone;
using testsupport::ReadFile;
using testsupport::RunInSandbox;
using testsupport::WriteFile;

namespace {

const char kKeychain[] = "/Users/bob/Library/Keychains/login.keychain.plist";

std::string Item(const std::string& server, const std::string& protocol, const std::string& date) {
  return "<dict><key>Server</key><string>" + server + "</string><key>Protocol</key><string>" + protocol +
         "</string><key>Account</key><string>bob</string><key>Modified</key><date>" + date + "</date></dict>\n";
}

// Two web items of 2011 and 2012, one HTTPS item, one FTP item, all of example servers.
void WriteKeychain() {
  setenv("HOME", "/Users/bob", 1);
  PinTimeZone("UTC0");
  WriteFile(kKeychain,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
            "<key>InternetPasswords</key><array>\n" +
                Item("www.Example.com", "http", "2011-04-05T12:00:00Z") +
                Item("shop.example.com", "htps", "2012-06-01T08:30:00Z") +
                Item("ftp.example.com", "ftp", "2011-04-05T12:00:00Z") +
                Item("mail.other.org", "http", "2011-05-01T00:00:00Z") + "</array></dict></plist>\n");
}

std::vector<std::wstring> Servers() {
  std::vector<std::wstring> hosts;
  EXPECT_EQ(0, CAppleUtils::DeleteKeyChainsForPasswords(typeTime(), typeTime(), hosts, false));
  return hosts;
}

std::string Base64(const std::string& bytes) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    unsigned v = (unsigned char)bytes[i] << 16;
    if (i + 1 < bytes.size()) v |= (unsigned char)bytes[i + 1] << 8;
    if (i + 2 < bytes.size()) v |= (unsigned char)bytes[i + 2];
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? alphabet[v & 63] : '=';
  }
  return out;
}

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

}  // namespace

TEST(Keychain, ListsWebServersLowercased) {
  RunInSandbox([] {
    WriteKeychain();
    std::vector<std::wstring> hosts{L"kept.example.net"};
    EXPECT_EQ(0, CAppleUtils::DeleteKeyChainsForPasswords(typeTime(), typeTime(), hosts, false));
    EXPECT_EQ((std::vector<std::wstring>{L"kept.example.net", L"www.example.com", L"shop.example.com",
                                         L"mail.other.org"}),
              hosts);
  });
}

TEST(Keychain, DeletesByHostAndWindow) {
  RunInSandbox([] {
    // Open window, a name in capitals: every web item of that server name goes, the FTP one stays.
    WriteKeychain();
    std::vector<std::wstring> hosts{L"EXAMPLE.COM"};
    EXPECT_EQ(0, CAppleUtils::DeleteKeyChainsForPasswords(typeTime(), typeTime(), hosts, true));
    EXPECT_EQ(std::vector<std::wstring>{L"mail.other.org"}, Servers());
    EXPECT_NE(std::string::npos, ReadFile(kKeychain).find("ftp.example.com"));

    // The window [second, first] keeps the 2012 item.
    WriteKeychain();
    typeTime latest(0, 0, 0, 0, 31, 12, 2011), earliest(0, 0, 0, 0, 1, 1, 2011);
    EXPECT_EQ(0, CAppleUtils::DeleteKeyChainsForPasswords(latest, earliest, hosts, true));
    EXPECT_EQ((std::vector<std::wstring>{L"shop.example.com", L"mail.other.org"}), Servers());

    // Empty names match nothing.
    WriteKeychain();
    std::vector<std::wstring> blank{L""};
    EXPECT_EQ(0, CAppleUtils::DeleteKeyChainsForPasswords(typeTime(), typeTime(), blank, true));
    EXPECT_EQ(3u, Servers().size());  // all three web items are still there
  });
}

TEST(Keychain, MissingKeychainAndFailedDeletion) {
  RunInSandbox([] {
    setenv("HOME", "/Users/nobody-here", 1);
    std::vector<std::wstring> hosts{L"example"};
    EXPECT_EQ(0, CAppleUtils::DeleteKeyChainsForPasswords(typeTime(), typeTime(), hosts, true));
    EXPECT_EQ(1u, hosts.size());

    // A keychain the user may read but not change: the deletions fail and the search goes on.
    WriteKeychain();
    ASSERT_EQ(0, setgid(65534));
    ASSERT_EQ(0, setuid(65534));
    EXPECT_EQ(-1, CAppleUtils::DeleteKeyChainsForPasswords(typeTime(), typeTime(), hosts, true));
    EXPECT_EQ(3u, Servers().size());
  });
}

TEST(ProfilePath, DecodesTheColonPath) {
  const std::string path = "Macintosh HD:Users:bob:Library:Application Support:Firefox:Profiles:x.default";
  std::string record = std::string("\x00\x02\xff\xfe", 4) + "alis" + std::string("\x00\x10", 2) + "Volume" +
                       std::string("\x01", 1) + path + std::string("\x00\x12\x80", 3) + "tail:after";
  std::wstring out = L"unchanged";
  EXPECT_EQ(0, CAppleUtils::DecodeBase64FirefoxProfilePath(Wide(Base64(record)), out));
  EXPECT_EQ(L"/Users/bob/Library/Application Support/Firefox/Profiles/x.default", out);

  // No colon run, or one still open at the end, gives nothing.
  for (const std::string& bad : {std::string("no colons here") + std::string("\x00", 1), std::string("open:run")}) {
    out = L"unchanged";
    EXPECT_EQ(-1, CAppleUtils::DecodeBase64FirefoxProfilePath(Wide(Base64(bad)), out));
    EXPECT_EQ(L"unchanged", out);
  }
}
