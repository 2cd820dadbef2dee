// The mask judges a value by its shape as well as its key: what cannot be a secret stays whatever
// its key, what a secret looks like stays masked under any secret key.
#include <string>

#include <gtest/gtest.h>

#include "DiagnoseMask.h"
#include "DiagnoseMaskWords.h"

namespace {

std::string Narrowed(const std::wstring& wide) {
  std::string narrow;
  for (const wchar_t c : wide) narrow += c < 0x80 ? static_cast<char>(c) : '?';
  return narrow;
}

struct Case {
  const wchar_t* text;
  const wchar_t* recorded;
};

// Lines a Mac writes every day, none of them secret, each with a secret word in it: a boolean,
// a short number, a null, a path, a public key or its fingerprint under a secret key; a key whose
// last word says what it is about; a header's name inside a subsystem's name; a dictionary under
// a key. Each is recorded as it stands.
TEST(DiagnoseMaskShape, KeepsEverydayMacTextWhole) {
  const wchar_t* const lines[] = {
      // The log's subsystems and TCC's answers.
      L"2026-12-16 10:00:01.123456+0100 0x1a2b  Default  0x0  123  0  authd: "
      L"[com.apple.Authorization:authd] Succeeded authorizing right 'system.preferences' by "
      L"client '/System/Library/CoreServices/Finder.app' [456] (3,0)",
      L"tccd: [com.apple.TCC:access] AUTHREQ_RESULT: msgID=123.4, authValue=2, authReason=4, "
      L"authVersion=1, error=(null),",
      L"securityd: [com.apple.securityd:SecKeychain] security session = 100000",
      L"loginwindow: -[LoginWindowController authenticate:] | sessionID = 100004, token=nil",
      L"kernel: (AppleKeyStore) AppleKeyStore: operation failed (pid: 123 sel: 7 ret: e00002c2)",
      // system.log's sudo and sshd lines.
      L"Dec 16 10:22:14 mac sudo[501]:    alice : TTY=ttys001 ; PWD=/Users/alice/src ; USER=root "
      L"; COMMAND=/usr/sbin/installer -pkg x.pkg -target /",
      L"Dec 16 10:22:14 mac sshd[812]: Accepted publickey for alice from 10.0.0.2 port 50522 ssh2: "
      L"ED25519 SHA256:Xy7QmK2pL9vRtB4nW8cZ1aE5dF3gH6jK0lMnOpQrStU",
      L"The ECDSA key fingerprint is SHA256:aB3dE5fG7hJ9kL1mN3pQ5rS7tU9vW1xY3zA5bC7dE9f.",
      // install.log.
      L"installd[123]: PackageKit: Package signature: Developer ID Installer: Example Corp "
      L"(ABCDE12345)",
      L"installer[124]: installAuth=NO",
      // defaults read and plutil -p.
      L"    askForPassword = 1;\n    askForPasswordDelay = 300;\n    SessionTimeout = 3600;\n"
      L"    InitialKeyRepeat = 15;\n    AuthMethod = saml;\n    TokenLifetime = 86400;",
      L"    AppleSymbolicHotKeys =     {\n        118 =         {\n            enabled = 0;\n"
      L"            value =             {\n                parameters =                 (\n"
      L"                    65535,\n                    18,\n                    262144\n"
      L"                );\n                type = standard;\n            };\n        };\n    };",
      L"    NSUserKeyEquivalents =     {\n        \"Show Tab Bar\" = \"@~t\";\n    };",
      L"    \"NSWindow Frame SessionWindow\" = \"703 593 800 600 0 0 1920 1055 \";",
      L"  \"SUPublicEDKey\" => \"k2F7qPz9RtLw4VnB8cYe1aB3dE5fG7hJ9kL1mN3pQ5r=\"",
      L"  \"ASWebAuthenticationSessionCallbackScheme\" => \"example-auth\"",
      L"    SUPublicEDKey = \"k2F7qPz9RtLw4VnB8cYe1aB3dE5fG7hJ9kL1mN3pQ5r=\";",
      L"<key>SUPublicEDKey</key>\n<string>k2F7qPz9RtLw4VnB8cYe1aB3dE5fG7hJ9kL1mN3pQ5r=</string>",
      L"<key>askForPassword</key>\n<integer>1</integer>\n<key>RememberPassword</key>\n<true/>",
      // launchctl print and Homebrew's verbose log.
      L"\tsecurity session = 100004\n\t\tSSH_AUTH_SOCK => "
      L"/private/tmp/com.apple.launchd.Xa7bC9dEfG/Listeners",
      L"/private/tmp/com.apple.launchd.Xa7bC9dEfG/Listeners",
      L"curl --disable --cookie /dev/null --globoff --show-error https://ghcr.io/v2/x",
      // Programs' own words.
      L"KeyError: 'name'",
      L"{\"password_required\": true, \"token\": null, \"secret\": \"\", \"max_tokens\": 100}",
      L"password: None\napi_key: ~\nPASSWORD_FILE=/run/secrets/db\n--token-file ./ci/token",
      L"job:10:22:14:done\n2026-12-16T10:22:ok:x:y",
  };
  for (const wchar_t* line : lines) EXPECT_EQ(line, MaskText(line)) << Narrowed(line);
}

// Secrets that look like the readable values above stay masked: a PIN, a word under a password
// key, a random value under any secret key, a key whose last word is a secret word, a header
// where a header stands.
TEST(DiagnoseMaskShape, MasksSecretsThatLookLikeReadableValues) {
  const Case cases[] = {
      {L"password=1234 PASSWORD: \"0000\" passwd=hunter", L"password=*** PASSWORD: \"***\" passwd=***"},
      {L"password = Developer; PASSWORD=yes2 psk=12345678 secret=/Xk9!mQ2",
       L"password = ***; PASSWORD=*** psk=*** secret=***"},
      {L"api_key=AbC9dEf2Gh session=k3j2h1g0f9 sig=dXNlcjpwYXNz auth=\"YWRtaW46cGFzcw==\"",
       L"api_key=*** session=*** sig=*** auth=\"***\""},
      {L"session = 123456789012 key: 99887766554433", L"session = *** key: ***"},
      {L"sessionToken=abc123 timeoutPassword=abc123 keyStorePassword=abc123",
       L"sessionToken=*** timeoutPassword=*** keyStorePassword=***"},
      {L"publicKeyPassword=abc123 PUBLIC_TOKEN=k2F7qPz9RtLw4VnB8cYe1aB3dE5fG7hJ9kL1",
       L"publicKeyPassword=*** PUBLIC_TOKEN=***"},
      {L"{\"tokens\": [\"abc123\", true, 5, \"/srv/x\"], \"secrets\": {\"db\": \"abc123\", "
       L"\"n\": \"12\"}}",
       L"{\"tokens\": [\"***\", true, 5, \"/srv/x\"], \"secrets\": {\"db\": \"***\", "
       L"\"n\": \"12\"}}"},
      {L"Authorization: Basic dXNlcjpwYXNz\n> Cookie: id=abc123\n-H 'Proxy-Authorization: x y'",
       L"Authorization: ***\n> Cookie: ***\n-H 'Proxy-Authorization: ***'"},
      {L"--header Authorization:\\ Bearer\\ abc123 https://ghcr.io/v2/x",
       L"--header Authorization:*** https://ghcr.io/v2/x"},
      {L"SHA256:Xy7QmK2pL9vRtB4nW8cZ1aE5dF3gH6jK0lMnOpQrStU alone",
       L"SHA256:*** alone"},
      {L"<key>Password</key><string>1234</string><key>AuthToken</key><string>x1</string>",
       L"<key>Password</key><string>***</string><key>AuthToken</key><string>***</string>"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.recorded, MaskText(c.text)) << Narrowed(c.text);
}

// A password file's fifth field is masked, not a run of times; a private key's body is masked
// whole between its BEGIN and END lines whatever its lines hold, each line kept as "***", while a
// block its END line does not close masks its base64 lines only.
TEST(DiagnoseMaskShape, TellsTimesFromPasswordFilesAndMasksAPrivateKeyWhole) {
  const Case cases[] = {
      {L"job:10:22:14:done\ndb.example.com:5432:prod:app:pl4nted\ndb1:22:prod:app:pl4nted",
       L"job:10:22:14:done\ndb.example.com:5432:prod:app:***\ndb1:22:prod:app:***"},
      {L"-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nMIIpl4nted\n"
       L"pl4nted line, not base64!\n-----END RSA PRIVATE KEY-----\nafter",
       L"-----BEGIN RSA PRIVATE KEY-----\n***\n***\n***\n-----END RSA PRIVATE KEY-----\nafter"},
      {L"-----BEGIN PRIVATE KEY-----\nMIIpl4nted\nnot base64 here\n-----BEGIN PRIVATE KEY-----\n"
       L"MIIpl4nted\n-----END PRIVATE KEY-----",
       L"-----BEGIN PRIVATE KEY-----\n***\nnot base64 here\n-----BEGIN PRIVATE KEY-----\n***\n"
       L"-----END PRIVATE KEY-----"},
      {L"-----BEGIN PRIVATE KEY-----\nMIIpl4nted\nkey file truncated\n-----END CERTIFICATE-----",
       L"-----BEGIN PRIVATE KEY-----\n***\nkey file truncated\n-----END CERTIFICATE-----"},
      // An END line cut short at the text's end.
      {L"-----BEGIN PRIVATE KEY-----\nMIIpl4nted\n-----END PRIVATE KE",
       L"-----BEGIN PRIVATE KEY-----\n***\n-----END PRIVATE KE"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.recorded, MaskText(c.text)) << Narrowed(c.text);
}

// A key's answer is kept with its letters for the readers that ask again, yet the same letters
// elsewhere are judged where they stand, in either order: a "Key" after the word before it, a
// part of a key before the character that follows it, a key inside a kernel's certificate name
// and the same key before and after that name.
TEST(DiagnoseMaskShape, JudgesTheSameKeyLettersWhereEachStands) {
  const Case cases[] = {
      {L"secret_key: 9fQx2LmP4rT7\nLoaded X.509 cert 'Build time autogenerated kernel key: "
       L"4a1b2c3d4e5f6a7b8c9d0e1f'\nkey: 4a1b2c3d4e5f6a7b8c9d0e1f",
       L"secret_key: ***\nLoaded X.509 cert 'Build time autogenerated kernel key: "
       L"4a1b2c3d4e5f6a7b8c9d0e1f'\nkey: ***"},
      {L"CrashReporter Key: 9f8e7d6c5b4a39281706f5e4d3c2b1a0\nKey: 9f8e7d6c5b4a39281706f5e4d3c2b1a0",
       L"CrashReporter Key: 9f8e7d6c5b4a39281706f5e4d3c2b1a0\nKey: ***"},
      {L"Key: 9f8e7d6c5b4a39281706f5e4d3c2b1a0\nCrashReporter Key: 9f8e7d6c5b4a39281706f5e4d3c2b1a0",
       L"Key: ***\nCrashReporter Key: 9f8e7d6c5b4a39281706f5e4d3c2b1a0"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.recorded, MaskText(c.text)) << Narrowed(c.text);
  // "AUTH_FOO" names a field of an authentication before '=', not before a digit glued to it.
  const std::wstring field = L"AUTH_FOO=x";
  const std::wstring glued = L"AUTH_FOO1=x";
  for (int again = 0; again < 2; ++again) {
    EXPECT_EQ(masking::npos, masking::SecretWordIn(field, 0, 8));
    EXPECT_EQ(0u, masking::SecretWordIn(glued, 0, 8));
  }
}

}  // namespace
