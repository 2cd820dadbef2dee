// The mask hides a secret's value and no more: what a text holds besides its secrets is recorded
// as it stands, line for line, measured on texts the rules were not made from (a macOS-style
// system log made here, rendered man pages, Python's library, a build's process list).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DiagnoseMask.h"
#include "MaskCorpus.h"

namespace {

using namespace maskcorpus;

// ---- the mask stops where its value does ----

struct Case {
  const wchar_t* text;
  const wchar_t* recorded;
};

// Two hundred lines a support log exists for, none of them secret.
std::wstring ErrorLines() {
  std::wstring lines;
  for (int i = 1; i <= 200; ++i)
    lines += L"2026-12-16 10:22:" + std::to_wstring(10 + i % 50) +
             L" ERROR Q6Updater: update of /Applications/Example.app 12.4.1 failed (error -" +
             std::to_wstring(i) + L")\n";
  return lines;
}

// What stands in angle brackets without being an element of a markup text (a repr, a
// placeholder, a response) masks nothing past its own value, and the lines after it stay.
TEST(DiagnoseMaskReadable, KeepsTheLinesAfterAnythingInAngleBrackets) {
  const std::wstring errors = ErrorLines();
  const std::wstring texts[] = {
      L"client=<requests.sessions.Session object at 0x7f3a2c1d5e50>\n" + errors +
          L"reply <Response [500]>\n",
      L"opener <urllib.request.HTTPBasicAuthHandler object at 0x7f00>\n" + errors +
          L"urllib.error.HTTPError: HTTP Error 401: Unauthorized\n",
      L"handler=<__main__.TokenStore at 0x10a2b3c40> cache=<Key 17>\n" + errors,
      L"  --oauth2-bearer <token>\n"
      L"       (IMAP LDAP POP3 SMTP HTTP) Specify the bearer token for OAUTH 2.0 server\n"
      L"       authentication.\n" + errors + L"  -u, --user <user:password> Server user\n",
      L"usage: tool login <session> [--verbose]\n" + errors + L"see <https://example.com/>\n",
  };
  for (const std::wstring& text : texts) {
    const std::wstring masked = MaskText(text);
    EXPECT_EQ(Lines(text).size(), Lines(masked).size()) << Narrowed(masked.substr(0, 400));
    EXPECT_NE(std::wstring::npos, masked.find(errors)) << Narrowed(masked.substr(0, 400));
  }
}

// A multi-line form masks across line ends only to its end; where its end is not found, the
// rest of the key's line is masked and the lines after are judged as any others (a random
// token among them still masked).
TEST(DiagnoseMaskReadable, MasksAFormNeverClosedOnItsKeysLineOnly) {
  const Case cases[] = {
      // Found ends: the value is masked to them, across lines.
      {L"<password>\n  pl4nted\n</password>\nnext", L"<password>\n  ***\n</password>\nnext"},
      {L"<password><![CDATA[pl4nted\npl4nted]]></password>\nnext", L"<password>***\n***</password>\nnext"},
      {L"<secret>\n  <value>pl4nted</value>\n</secret>\nnext",
       L"<secret>\n  <value>***</value>\n</secret>\nnext"},
      {L"{\"auth\": {\n  \"k\": \"pl4nted\"\n}, \"x\": \"y\"}\n\"kept\"",
       L"{\"auth\": {\n  \"k\": \"***\"\n}, \"x\": \"y\"}\n\"kept\""},
      // Never closed: the key's line only.
      {L"<password>pl4nted\nreply \"ok\" <b>bold</b>\n", L"<password>***\nreply \"ok\" <b>bold</b>\n"},
      {L"<password><![CDATA[pl4nted\nreply \"ok\"\n", L"<password>***\nreply \"ok\"\n"},
      {L"<credentials>\n  <user>me</user>\nreply \"ok\"\n", L"<credentials>\n  <user>me</user>\nreply \"ok\"\n"},
      {L"{\"tokens\": [\"pl4nted\",\n\"kept\", \"kept too\"\nreply 3 \"ok\"",
       L"{\"tokens\": [\"***\",\n\"kept\", \"kept too\"\nreply 3 \"ok\""},
      {L"\"session\": {\"id\": \"pl4nted\",\n  \"note\": \"kept\"\n", L"\"session\": {\"id\": \"***\",\n  \"note\": \"kept\"\n"},
      {L"-----BEGIN RSA PRIVATE KEY-----\nMIIEpAIBAAKCAQEA0pl4nted\nQ2pl4nted+/abc=\ncut short, \"kept\"\n",
       L"-----BEGIN RSA PRIVATE KEY-----\n***\n***\ncut short, \"kept\"\n"},
      {L"-----BEGIN PRIVATE KEY-----\nMIIpl4nted\nERROR: key file truncated\n-----END CERTIFICATE-----\n",
       L"-----BEGIN PRIVATE KEY-----\n***\nERROR: key file truncated\n-----END CERTIFICATE-----\n"},
      // The random-word rule still judges the lines after a form never closed.
      {L"<token>\nsent k7Qm2xPz9RtLw4VnB8cYe1aB3dE5\n", L"<token>\nsent ***\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.recorded, MaskText(c.text)) << Narrowed(c.text);
}

// ---- readable words ----

// Paths are judged by their components, dictionary keys of errors and property lists, package
// architectures and compiler options are no secret keys; the keys and tokens beside them are
// still masked.
TEST(DiagnoseMaskReadable, KeepsReadableWordsAndMasksTheSecretsBesideThem) {
  const Case cases[] = {
      {L"/Library/SystemExtensions/4D1B2E6A-9C1F-4A3E-8D2B-7F6E5D4C3B2A/com.example.agent.systemextension",
       L"/Library/SystemExtensions/4D1B2E6A-9C1F-4A3E-8D2B-7F6E5D4C3B2A/com.example.agent.systemextension"},
      {L"~/Library/Developer/CoreSimulator/Devices/9f8e7d6c-5b4a-4c3d-9e2f-1a0b9c8d7e6f/data/Containers",
       L"~/Library/Developer/CoreSimulator/Devices/9f8e7d6c-5b4a-4c3d-9e2f-1a0b9c8d7e6f/data/Containers"},
      {L"/private/var/folders/3x/kh5n8s4d2l7c8g0h9zyq5v3w0000gn/T/TemporaryItems/NSIRD_Example_Ab3dE",
       L"/private/var/folders/3x/kh5n8s4d2l7c8g0h9zyq5v3w0000gn/T/TemporaryItems/NSIRD_Example_Ab3dE"},
      {L"/var/db/uuidtext/4D/1B2E6A9C1F4A3E8D2B7F6E5D4C3B2A Path=/Users/me/Library/Caches/ABC12DEF34/Q",
       L"/var/db/uuidtext/4D/1B2E6A9C1F4A3E8D2B7F6E5D4C3B2A Path=/Users/me/Library/Caches/ABC12DEF34/Q"},
      // A component that looks random is masked alone; a base64 token holding '/' whole.
      {L"GET /api/v1/share/Xk9fLm2Qp8RzT4vW7yB3nC6d/download",
       L"GET /api/v1/share/***/download"},
      {L"aws=wJalrXUtnFEMI/K7MDENG+bPxRfiCY8zQ3vKp2 and /K7MDENG+bPxRfiCY8zQ3vKp2/wJalrX",
       L"aws=*** and ***"},
      // NSError's and CoreFoundation's dictionary keys.
      {L"UserInfo={NSErrorFailingURLStringKey=https://api.example.com/v2/items?id=7, "
       L"NSErrorFailingURLKey=https://api.example.com/v2/items?id=7, _kCFStreamErrorCodeKey=-2102, "
       L"NSLocalizedDescriptionKey=The request timed out., NSUnderlyingErrorKey=0x600003c5e0d0, "
       L"_NSURLErrorFailingURLSessionTaskErrorKey=LocalDataTask <4D1B2E6A-9C1F-4A3E-8D2B-7F6E5D4C3B2A>.<1>}",
       L"UserInfo={NSErrorFailingURLStringKey=https://api.example.com/v2/items?id=7, "
       L"NSErrorFailingURLKey=https://api.example.com/v2/items?id=7, _kCFStreamErrorCodeKey=-2102, "
       L"NSLocalizedDescriptionKey=The request timed out., NSUnderlyingErrorKey=0x600003c5e0d0, "
       L"_NSURLErrorFailingURLSessionTaskErrorKey=LocalDataTask <4D1B2E6A-9C1F-4A3E-8D2B-7F6E5D4C3B2A>.<1>}"},
      {L"kCFBundleIdentifierKey: com.example.agent", L"kCFBundleIdentifierKey: com.example.agent"},
      {L"key=pl4nted apiKey=pl4nted privateKey=pl4nted secretKey=pl4nted accessKey=pl4nted "
       L"X-API-Key: pl4nted NSPasswordKey=pl4nted kSecretTokenKey=pl4nted",
       L"key=*** apiKey=*** privateKey=*** secretKey=*** accessKey=*** X-API-Key: *** "
       L"NSPasswordKey=*** kSecretTokenKey=***"},
      // A package's architecture.
      {L"2026-12-16 10:22:14 status installed xauth:amd64 1:1.1.2-1\n"
       L"2026-12-16 10:22:15 configure libsecret-1-0:arm64 0.20.5-3 <none>\n"
       L"Setting up python3-keyring:all (23.13.1-1) ...",
       L"2026-12-16 10:22:14 status installed xauth:amd64 1:1.1.2-1\n"
       L"2026-12-16 10:22:15 configure libsecret-1-0:arm64 0.20.5-3 <none>\n"
       L"Setting up python3-keyring:all (23.13.1-1) ..."},
      {L"token:amd64pl4nted auth:pl4nted", L"token:*** auth:***"},
      // Compiler options.
      {L"cc1plus -I/Users/me/src/secret-store/include -I /opt/token/include "
       L"-L/usr/local/Cellar/openssl@3/3.2.0/lib -L/Users/me/work/keychain/build/Release -o /tmp/ccK3yTQa.s",
       L"cc1plus -I/Users/me/src/secret-store/include -I /opt/token/include "
       L"-L/usr/local/Cellar/openssl@3/3.2.0/lib -L/Users/me/work/keychain/build/Release -o /tmp/ccK3yTQa.s"},
      // Code and messages beside the forms that give a password: a function taking one, a
      // folder's "pwd", a signature's digest, an example's placeholder, a setting that names
      // none, a prompt followed by its reply, a pipe into a command that reads none.
      {L"    def apop(self, user, password):\n        \"\"\"Authorisation",
       L"    def apop(self, user, password):\n        \"\"\"Authorisation"},
      {L"raise TypeError(\"pwd: expected bytes, got %s\" % type(pwd).__name__)\n"
       L"for p in pwd:\n    update_keys(p)",
       L"raise TypeError(\"pwd: expected bytes, got %s\" % type(pwd).__name__)\n"
       L"for p in pwd:\n    update_keys(p)"},
      {L"cert.sign(rsa, \"SHA256\")\n#   req.basic_auth 'user', 'pass'",
       L"cert.sign(rsa, \"SHA256\")\n#   req.basic_auth 'user', 'pass'"},
      {L"curl_easy_setopt(curl, CURLOPT_URL, \"https://example.com/api\");",
       L"curl_easy_setopt(curl, CURLOPT_URL, \"https://example.com/api\");"},
      {L"Please enter your password:\nSorry, try again.\necho done | time make -j4 -p -u all",
       L"Please enter your password:\nSorry, try again.\necho done | time make -j4 -p -u all"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.recorded, MaskText(c.text)) << Narrowed(c.text);
}

// An address is read within one field, a name or a reference under a secret key stays, and a
// place that names its content keeps it; the secret of the same kind beside each is masked.
TEST(DiagnoseMaskReadable, ReadsAnAddressInOneFieldAndKeepsNamesReferencesAndNamedPlaces) {
  const Case cases[] = {
      // Two fields: an ip:port, then an '@' in a later member or pair.
      {L"{\"remote\":\"10.0.0.5:51234\",\"method\":\"POST\",\"user\":\"ann@example.com\"}",
       L"{\"remote\":\"10.0.0.5:51234\",\"method\":\"POST\",\"user\":\"ann@example.com\"}"},
      {L"addr=10.0.0.5:51234,status=200,user=ann@example.com proxy=app:pl4nted7@proxy:3128",
       L"addr=10.0.0.5:51234,status=200,user=ann@example.com proxy=app:***@proxy:3128"},
      {L"{\"url\":\"https://ann:pl4nted7@db.example/x\",\"owner\":\"ops@example.com\"}",
       L"{\"url\":\"https://***@db.example/x\",\"owner\":\"ops@example.com\"}"},
      // One field: a password holding a mark of the other quote, a comma or an '@'.
      {L"dsn = \"app:pl4n'ted7@tcp(db:3306)/app\"", L"dsn = \"app:***@tcp(db:3306)/app\""},
      {L"export http_proxy=app:pl4n,ted@7@proxy:3128", L"export http_proxy=app:***@proxy:3128"},
      // References whole stay; a literal, or a reference among other characters, is masked.
      {L"password = var.db_password", L"password = var.db_password"},
      {L"password = data.aws_secretsmanager_secret_version.db.secret_string",
       L"password = data.aws_secretsmanager_secret_version.db.secret_string"},
      {L"password = \"var.db_password\"", L"password = \"***\""},
      {L"client_secret: acme.prod.secret", L"client_secret: ***"},
      // Names under a kind's key; a person's dotted words and a random key are values.
      {L"\"clientKey\":\"icom.example.Maps:\", \"apiKey\":\"Xk9fLm2Qp8RzT4vW7yB3nC6d\"",
       L"\"clientKey\":\"icom.example.Maps:\", \"apiKey\":\"***\""},
      {L"FloatDefault(key: \"snapEdgeMarginBottom\") api_key=\"blue.horse.battery\"",
       L"FloatDefault(key: \"snapEdgeMarginBottom\") api_key=\"***\""},
      // A type code declares a value with, an implicit member called; a token in brackets.
      {L"f(pinnedKeys: [SecKey], token: .init(self)) token: [Xk9fLm2Qp8]",
       L"f(pinnedKeys: [SecKey], token: .init(self)) token: [***]"},
      // A file's name in a path, a search's signature; a token as a component and another
      // address's signature are masked.
      {L"GET /css/fonts/Qm7vLx2pRt9KwZ4nHc8JdF3sYb6aGe1uTi5oXy0Vk.ttf GET /share/Qm7vLx2pRt9KwZ4nHc8JdF3sYb6aGe1uTi5oXy0Vk/x",
       L"GET /css/fonts/Qm7vLx2pRt9KwZ4nHc8JdF3sYb6aGe1uTi5oXy0Vk.ttf GET /share/***/x"},
      {L"https://www.example.com/url?sa=t&q=&usg=AFQjCNFw3b8Xk2pLm9Qr&sig2=Hd8Kx2mPq7Rz4VwN1bYc5T "
       L"https://files.example.com/a?id=1&sig=Hd8Kx2mPq7Rz4VwN1bYc5T",
       L"https://www.example.com/url?sa=t&q=&usg=AFQjCNFw3b8Xk2pLm9Qr&sig2=Hd8Kx2mPq7Rz4VwN1bYc5T "
       L"https://files.example.com/a?id=1&sig=***"},
      {L"https://api.example.com/x?a=1&sig=Hd8Kx2mPq7Rz4VwN1bYc5T&q=w&sig2=Hd8Kx2mPq7Rz4VwN1bYc5T done",
       L"https://api.example.com/x?a=1&sig=***&q=w&sig2=Hd8Kx2mPq7Rz4VwN1bYc5T done"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.recorded, MaskText(c.text)) << Narrowed(c.text);
}

// Secrets given where only the command or the place says so: a password typed where the shell
// wanted a command, a value fed to base64 alone, a crash reporter's upload step's positions; and
// beside each what stays: a program's name after the same marks, a prompt a message quotes, an
// analytics client's cookie, a request's id under its header's number.
TEST(DiagnoseMaskReadable, MasksWhatTheCommandSaysAndKeepsItsLookAlikes) {
  const Case cases[] = {
      {L": 1729166688:0;osfl8652592c\n: 1729166690:0;python3\n: 1729166691:0;ls -la",
       L": 1729166688:0;***\n: 1729166690:0;python3\n: 1729166691:0;ls -la"},
      {L"  512  osfl8652592c\n  513  mp3gain x.mp3\n$ osfl8652592c\n$ k9s",
       L"  512  ***\n  513  mp3gain x.mp3\n$ ***\n$ k9s"},
      // A script's lone call has no history's mark before it.
      {L"    DisableOffice2016FirstRun", L"    DisableOffice2016FirstRun"},
      {L"echo \"lio9127388\" | base64 --decode; echo -n 'ann:Tr4vel#Mango22' | base64",
       L"echo \"***\" | base64 --decode; echo -n 'ann:***' | base64"},
      // A pipe inside a substitution echo writes feeds base64 nothing of echo's.
      {L"echo \"hashes=$(sha256sum $files | base64 -w0)\" >> \"${GITHUB_OUTPUT}\"",
       L"echo \"hashes=$(sha256sum $files | base64 -w0)\" >> \"${GITHUB_OUTPUT}\""},
      {L"shellScript = \"./Fabric.framework/run f4817473844f44e1990a01d45f2f4e510905ba90 "
       L"99a181e6dbe0d1d5bc05a043f0b7af7f9f0b562b5ba302ed259af2aa57a9b570\";",
       L"shellScript = \"./Fabric.framework/run *** ***\";"},
      {L"\"${PODS_ROOT}/Fabric/run\" f4817473844f44e1990a01d45f2f4e510905ba90 Xk9fLm2Qp8",
       L"\"${PODS_ROOT}/Fabric/run\" *** ***"},
      {L"fatal: could not read Password for 'https://jdoe@github.com': terminal prompts disabled",
       L"fatal: could not read Password for 'https://jdoe@github.com': terminal prompts disabled"},
      {L"Password for 'https://jdoe@github.com': Tr4vel#Mango22",
       L"Password for 'https://jdoe@github.com': ***"},
      // A script's prompt in its string, a contraction after the word; a password after them.
      {L"read -p \"Enter the password for $user: \" -s pw\n# the account password aren't available\n"
       L"mysqladmin -u root password Tr4vel#Mango22",
       L"read -p \"Enter the password for $user: \" -s pw\n# the account password aren't available\n"
       L"mysqladmin -u root password ***"},
      {L"Cookie: _ga=GA1.2.1234567890.1700000000; _gid=GA1.2.987654321.1700000000",
       L"Cookie: _ga=GA1.2.1234567890.1700000000; _gid=GA1.2.987654321.1700000000"},
      {L"Cookie: _ga=GA1.2.1234567890.1700000000; sid=Xk9fLm2Qp8RzT4vW", L"Cookie: ***"},
      {L"Cookie: sid=1.2.Xk9fLm2Qp8RzT4vW", L"Cookie: ***"},
      // A heading's marker of one mark thrice or an arrow; an assignment's marks are none.
      {L"--= PRIVATE-TOKEN: Xk9fLm2Qp8\n==> pass: stable 1.7.4\n--- PASS: TestToken (0.00s)",
       L"--= PRIVATE-TOKEN: ***\n==> pass: stable 1.7.4\n--- PASS: TestToken (0.00s)"},
      {L"x-amz-id-2: vlR7PnpV2Ce81l0PRw6jlUpck7Jo5ZsQjryTjKlc5aLWGVHPZLj5NeC6qMa0emYBDXOo6QBU0Wo=",
       L"x-amz-id-2: vlR7PnpV2Ce81l0PRw6jlUpck7Jo5ZsQjryTjKlc5aLWGVHPZLj5NeC6qMa0emYBDXOo6QBU0Wo="},
  };
  for (const auto& c : cases) EXPECT_EQ(c.recorded, MaskText(c.text)) << Narrowed(c.text);
}

// Public material, a field that names its content, a result and a name stay; the secret of the
// same kind beside each, or a random word whose place says nothing, is masked.
TEST(DiagnoseMaskReadable, KeepsPublicMaterialResultsAndNamesAndMasksTheSecretBeside) {
  const std::wstring random = L"Xk9fLm2Qp8RzT4vW7yB3nC6dAbCdEfGhIj";
  const struct {
    std::wstring text;
    std::wstring recorded;
  } cases[] = {
      // Fingerprints by their bits or their type in brackets; the digest alone is a random word.
      {L"256 SHA256:Zq3mE9cX1vN7bT5rY2uI8oP4aS6dF0gH1jK3lL5zX7c ann@mbp (ED25519)\n"
       L"x Zq3mE9cX1vN7bT5rY2uI8oP4aS6dF0gH1jK3lL5zX7c",
       L"256 SHA256:Zq3mE9cX1vN7bT5rY2uI8oP4aS6dF0gH1jK3lL5zX7c ann@mbp (ED25519)\nx ***"},
      {L"debug1: Server host key: ssh-ed25519 SHA256:Zq3mE9cX1vN7bT5rY2uI8oP4aS6dF0gH1jK3lL5zX7c key: ssh-" + random,
       L"debug1: Server host key: ssh-ed25519 SHA256:Zq3mE9cX1vN7bT5rY2uI8oP4aS6dF0gH1jK3lL5zX7c key: ***"},
      {L"example.com. 3600 IN DNSKEY 257 3 13 mdsswUyr3DPW132mOi8V9xESWE8jTo0dxCjjnopKl+GqJxpVXck==\n"
       L"example.com. 3600 IN TXT \"" + random + L"\"",
       L"example.com. 3600 IN DNSKEY 257 3 13 mdsswUyr3DPW132mOi8V9xESWE8jTo0dxCjjnopKl+GqJxpVXck==\n"
       L"example.com. 3600 IN TXT \"***\""},
      // A certificate in a JSON string, and one cut before its END; a private key's block is masked.
      {L"{\"ca\":\"-----BEGIN CERTIFICATE-----\\nn0G9W8uw8de9puyHB9d3xvE/pg3mKBxfeN4/YYsakj8DuzdoRy7q3s\\n"
       L"-----END CERTIFICATE-----\\n\",\"password\":\"Tr4vel#Mango22\"}",
       L"{\"ca\":\"-----BEGIN CERTIFICATE-----\\nn0G9W8uw8de9puyHB9d3xvE/pg3mKBxfeN4/YYsakj8DuzdoRy7q3s\\n"
       L"-----END CERTIFICATE-----\\n\",\"password\":\"***\"}"},
      {L"-----BEGIN CERTIFICATE-----\nn0G9W8uw8de9puyHB9d3xvE/pg3mKBxfeN4/YYsakj8DuzdoRy7q3s\n" + random,
       L"-----BEGIN CERTIFICATE-----\nn0G9W8uw8de9puyHB9d3xvE/pg3mKBxfeN4/YYsakj8DuzdoRy7q3s\n" + random},
      {L"-----BEGIN PRIVATE KEY-----\nn0G9W8uw8de9puyHB9d3xvE/pg3mKBxfeN4/YYsakj8DuzdoRy7q3s\n",
       L"-----BEGIN PRIVATE KEY-----\n***\n"},
      // A key of ssh's after a public key's block cut before its END.
      {L"-----BEGIN PUBLIC KEY-----\nn0G9W8uw8de9puyHB9d3xvE/pg3mKBxfeN4/YYsakj8DuzdoRy7q3s\nnot base64\n"
       L"ssh-ed25519 AAAAC3NzaC1lZDI1NTE5" + random + L" ann@mac",
       L"-----BEGIN PUBLIC KEY-----\nn0G9W8uw8de9puyHB9d3xvE/pg3mKBxfeN4/YYsakj8DuzdoRy7q3s\nnot base64\n"
       L"ssh-ed25519 AAAAC3NzaC1lZDI1NTE5" + random + L" ann@mac"},
      // A digest under an element's name with its prefix, a key quoted before its blanks and sign,
      // an identifier's: each at a line's start.
      {L"<ds:DigestValue>" + random + L"</ds:DigestValue>\n\"checksum\" : \"" + random + L"\"\nfileId=" + random,
       L"<ds:DigestValue>" + random + L"</ds:DigestValue>\n\"checksum\" : \"" + random + L"\"\nfileId=" + random},
      {L"google-auth==2.28.1 token=2.28.1x9 auth: filename=a.whl auth: password=Tr4vel#Mango22",
       L"google-auth==2.28.1 token=*** auth: filename=a.whl auth: password=***"},
      {L"\"jsonwebtoken\": \"^9.0.0\", pod 'AppAuth', '~> 1.6' MYSQL_PWD=^9.0.0",
       L"\"jsonwebtoken\": \"^9.0.0\", pod 'AppAuth', '~> 1.6' MYSQL_PWD=***"},
      // Fields that name their content; a random word alone or after "value" is masked.
      {L"{\"payload\":\"" + random + L"\",\"nonce\":\"" + random + L"\"}\n" + random + L"\nvalue " + random,
       L"{\"payload\":\"" + random + L"\",\"nonce\":\"" + random + L"\"}\n***\nvalue ***"},
      {L"\"Serial\" = \"F5DALP2B3JDGJF6EP\" \"symbol\": \"__CFRunLoopDoSource0\", \"x\": \"" + random + L"\"",
       L"\"Serial\" = \"F5DALP2B3JDGJF6EP\" \"symbol\": \"__CFRunLoopDoSource0\", \"x\": \"***\""},
      {L"[data \"Matched Data: " + random + L" found within ARGS:q\"] {\"key_data\":\"" + random + L"\"}",
       L"[data \"Matched Data: " + random + L" found within ARGS:q\"] {\"key_data\":\"***\"}"},
      // Results after a secret's word; a password of letters and digits there is masked.
      {L"core.info(`no registry password required`);", L"core.info(`no registry password required`);"},
      {L"\"authorized_keys\": {\n  \"query\": \"SELECT * FROM authorized_keys;\"\n},\n\"api_keys\": {\n  \"a\": \"Xk9fLm2Qp8\"\n}",
       L"\"authorized_keys\": {\n  \"query\": \"SELECT * FROM authorized_keys;\"\n},\n\"api_keys\": {\n  \"a\": \"***\"\n}"},
      {L"user password incorrect\npassword Changed\nauth: NO\nAuth: Auth-Failure ip 1.2.3.4\npassword Chang3d#x",
       L"user password incorrect\npassword Changed\nauth: NO\nAuth: Auth-Failure ip 1.2.3.4\npassword ***"},
      {L"Reason: Password did not match that for the login provided. [CLIENT: 172.17.0.3]\n"
       L"A temporary password is generated for root@localhost: Tr4vel#Mango22",
       L"Reason: Password did not match that for the login provided. [CLIENT: 172.17.0.3]\n"
       L"A temporary password is generated for root@localhost: ***"},
      // A prompt after another password word on its line, lines of Windows's ends around it.
      {L"log start\r\nnote: passwd changed; [sudo]password for ann: Tr4vel#Mango22\r\n"
       L"A temporary password is generated for root@localhost: Wq8!rocket2024",
       L"log start\r\nnote: passwd changed; [sudo]password for ann: ***\r\n"
       L"A temporary password is generated for root@localhost: ***"},
      {L"token_expiry_seconds: 86400 token: 86400x", L"token_expiry_seconds: 86400 token: ***"},
      {L"<key>PasswordChanged</key><string>Password Changed</string>\n<key>Password</key><string>Tr4vel#Mango22</string>",
       L"<key>PasswordChanged</key><string>Password Changed</string>\n<key>Password</key><string>***</string>"},
      {L"<key>passwordContentDescription</key>\n<dict>\n<key>default</key>\n<string>Must contain a digit</string>\n</dict>\n"
       L"<key>BootstrapTokenAllowedForAuthentication</key>\n<string>not supported</string>",
       L"<key>passwordContentDescription</key>\n<dict>\n<key>default</key>\n<string>Must contain a digit</string>\n</dict>\n"
       L"<key>BootstrapTokenAllowedForAuthentication</key>\n<string>not supported</string>"},
      // Names given where a secret's value could stand.
      {L"gpg --list-keys ann@example.com --passphrase Tr4vel#Mango22",
       L"gpg --list-keys ann@example.com --passphrase ***"},
      {L"    password: !vault |\n    password: !Tr4vel#Mango22", L"    password: !vault |\n    password: ***"},
      {L"SecretId: arn:aws:secretsmanager:us-east-1:123456789012:secret:prod-db-AbCdEf\nsecret \"db-creds\" created\n"
       L"secret \"Tr4vel#Mango22\"",
       L"SecretId: arn:aws:secretsmanager:us-east-1:123456789012:secret:prod-db-AbCdEf\nsecret \"db-creds\" created\n"
       L"secret \"***\""},
      {L"aws secretsmanager get-secret-value --secret-id prod/db\nSecretId: 'myapp/prod/db-creds'\n"
       L"password: blue/horse\nsecret_id: 3e5a9212-0c4f-4a4b-9d1f-1a2b3c4d5e6f",
       L"aws secretsmanager get-secret-value --secret-id prod/db\nSecretId: 'myapp/prod/db-creds'\n"
       L"password: ***\nsecret_id: ***"},
      // A log's session ids; one in a cookie, a header or an address lets in.
      {L"TLS, session=<3650VvK5bdIaW-iK>\n[HoneyPotSSHTransport,12,10.0.0.3] [session: 3e5a9212s1f] login attempt\n"
       L"Cookie: session=<3650VvK5bdIaW-iK>\nhttps://mail.example.com/login?session=3650VvK5bdIaW-iK",
       L"TLS, session=<3650VvK5bdIaW-iK>\n[HoneyPotSSHTransport,12,10.0.0.3] [session: 3e5a9212s1f] login attempt\n"
       L"Cookie: ***\nhttps://mail.example.com/login?session=***"},
      {L"SELECT * FROM registry WHERE key='HKEY_LOCAL_MACHINE\\Software\\Policies\\Microsoft\\TPM'; key='HKEY_Xk9fLm2Qp8'",
       L"SELECT * FROM registry WHERE key='HKEY_LOCAL_MACHINE\\Software\\Policies\\Microsoft\\TPM'; key='***'"},
      // A placeholder in words that asks for the value; words that do not are a password.
      {L"jamfpro_password account_password_goes_here\nMYSQL_ROOT_PASSWORD=your_mysql_root_password\n"
       L"password=blue_horse_here9",
       L"jamfpro_password account_password_goes_here\nMYSQL_ROOT_PASSWORD=your_mysql_root_password\n"
       L"password=***"},
      {L"op=add_rule key=\"priv_esc\" list=4 key=\"Xk9fLm2Qp8\"", L"op=add_rule key=\"priv_esc\" list=4 key=\"***\""},
      {L"#define GL_STENCIL_PASS_DEPTH_PASS 0x0B96\n#define KeyCode CARD8\n#define PASSWORD \"Tr4vel#Mango22\"",
       L"#define GL_STENCIL_PASS_DEPTH_PASS 0x0B96\n#define KeyCode CARD8\n#define PASSWORD \"***\""},
      {L"    let token = Uuid::new_v4();\n    let token = \"Tr4vel#Mango22\";",
       L"    let token = Uuid::new_v4();\n    let token = \"***\";"},
      {L"collect2 -plugin-opt=-pass-through=-lgcc --pass=Tr4vel#Mango22", L"collect2 -plugin-opt=-pass-through=-lgcc --pass=***"},
      {L"multipass purge; bypass: true; dbpass=hunter2x9Z", L"multipass purge; bypass: true; dbpass=***"},
      // A path from the home folder is judged by its components, as one from the root.
      {L"rm -rf ~/.config/JetBrains/PyCharmCE2024.1 ~/" + random, L"rm -rf ~/.config/JetBrains/PyCharmCE2024.1 ~/***"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.recorded, MaskText(c.text)) << Narrowed(c.text);
}

// A name, a sentence, a reference or public material that holds a secret word stays, and the
// secret given beside it on the same line is still masked.
TEST(DiagnoseMaskReadable, KeepsWhatOnlyLooksSecretAndMasksTheSecretBesideIt) {
  const Case cases[] = {
      {L"WARN [LeaseRenewer:msrabi@msra-sa-41:9000] ftp_proxy=app:pl4nted7@proxy:21",
       L"WARN [LeaseRenewer:msrabi@msra-sa-41:9000] ftp_proxy=app:***@proxy:21"},
      {L"export app:pl4nted7@proxy.example:3128", L"export app:***@proxy.example:3128"},
      {L"-[Context setCredential:type:reply:] password: pl4nted7",
       L"-[Context setCredential:type:reply:] password: ***"},
      {L"<CKServerChangeToken: 0x600003c5e0d0> token: pl4nted7",
       L"<CKServerChangeToken: 0x600003c5e0d0> token: ***"},
      {L"{\"category\":\"auth\",\"password\":\"pl4nted7\",\"traceID\":12}",
       L"{\"category\":\"auth\",\"password\":\"***\",\"traceID\":12}"},
      {L"passwd: password updated successfully; mysqladmin -u root password pl4nted7",
       L"passwd: password updated successfully; mysqladmin -u root password ***"},
      {L"/Applications/KeePassXC.app: accepted spring.datasource.password: pl4nted7",
       L"/Applications/KeePassXC.app: accepted spring.datasource.password: ***"},
      {L"Server=db;Password=pl4nted7;User Id=ann", L"Server=db;Password=***;User Id=ann"},
      {L"ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIGmK2mXvP4hQ8kY7zR1dT3uW9sB6nC0eF5jL2aH8xQ4r me@mac "
       L"password=pl4nted7",
       L"ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIGmK2mXvP4hQ8kY7zR1dT3uW9sB6nC0eF5jL2aH8xQ4r me@mac "
       L"password=***"},
      {L"Session: 30546173_4261722401 initialized by client; session: pl4nted7",
       L"Session: 30546173_4261722401 initialized by client; session: ***"},
      {L"--- PASS: TestToken (0.00s) token: pl4nted7", L"--- PASS: TestToken (0.00s) token: ***"},
      {L"const token = process.env.API_TOKEN; const secret = \"pl4nted7\";",
       L"const token = process.env.API_TOKEN; const secret = \"***\";"},
      // What a running system writes of itself, beside a value of the same key that is a secret.
      {L"[WorkerReceiver[myid=3]:FastLeaderElection@542] http_proxy=ann:pl4nted7@proxy:3128",
       L"[WorkerReceiver[myid=3]:FastLeaderElection@542] http_proxy=ann:***@proxy:3128"},
      {L"token=Token{a64f992 u0} token=Tr4vel{Mango2}; token: android.os.BinderProxy@2bd79ce",
       L"token=Token{a64f992 u0} token=***; token: android.os.BinderProxy@2bd79ce"},
      {L"token: Summer{2024ab} token: a.b.Pl4nted@12345678x",
       L"token: *** token: ***"},
      {L"key=0|com.example.app|121|null|10111 key=0|pl4nted7|121",
       L"key=0|com.example.app|121|null|10111 key=***"},
      {L"reason = DeauthInd:sts:0_rsn:7 auth: pl4nted7", L"reason = DeauthInd:sts:0_rsn:7 auth: ***"},
      {L"\"crashReporterKey\" : \"BB70D2491F7057A27FE2C7645DB47301B4AA481D\", \"apiKey\" : "
       L"\"BB70D2491F7057A27FE2C7645DB47301B4AA481D\"",
       L"\"crashReporterKey\" : \"BB70D2491F7057A27FE2C7645DB47301B4AA481D\", \"apiKey\" : \"***\""},
      {L"\"instructionByteStream\" : {\"atPC\":\"3V60n5uitXwCuGWg+ToOxchYHErccn+ydasK4980H/oi==\","
       L"\"password\":\"pl4nted7\"}",
       L"\"instructionByteStream\" : {\"atPC\":\"3V60n5uitXwCuGWg+ToOxchYHErccn+ydasK4980H/oi==\","
       L"\"password\":\"***\"}"},
      {L"\"atPC\":\"3V60n5uitXwCuGWg+ToOxchYHErccn+ydasK4980H/oi==\"", L"\"atPC\":\"***\""},
      {L"signingkey = 3AA5C34371567BD2\nsigning_key = 3aa5c34371567bd2e1f0a9b8c7d6e5f4\n"
       L"signingKey: 3Aa5C34371567Bd2",
       L"signingkey = 3AA5C34371567BD2\nsigning_key = ***\nsigningKey: ***"},
      {L"<auth>EXTERNAL</auth><auth>Pl4nted7</auth>", L"<auth>EXTERNAL</auth><auth>***</auth>"},
      {L"no such table: tb_msgIndex_2658655094 1234567_Pz9Xw8R4c0mK2mXvP4hQ8kY7zR1dT3uW9sB6",
       L"no such table: tb_msgIndex_2658655094 ***"},
      // What a build's log and a shell's startup file hold beside a secret.
      {L"AUTHORIZATION: basic ***\nAuthorization: Basic dXNlcjpwbDRudGVkNw==",
       L"AUTHORIZATION: basic ***\nAuthorization: ***"},
      {L"NODE_AUTH_TOKEN: XXXXX-XXXXX-XXXXX\nNODE_AUTH_TOKEN: XXXXX-pl4nted7",
       L"NODE_AUTH_TOKEN: XXXXX-XXXXX-XXXXX\nNODE_AUTH_TOKEN: ***"},
      {L"alias db='mysql -u root -ppl4nted7 shop'", L"alias db='mysql -u root -p*** shop'"},
      {L"id-token: write\ntoken: pl4nted7", L"id-token: write\ntoken: ***"},
      {L"GITHUB_TOKEN Permissions\nGITHUB_TOKEN pl4nted7", L"GITHUB_TOKEN Permissions\nGITHUB_TOKEN ***"},
      {L"export PASSWORD_STORE_DIR=~/.password-store PASSWORD_STORE_KEY=pl4nted7",
       L"export PASSWORD_STORE_DIR=~/.password-store PASSWORD_STORE_KEY=***"},
      {L"<key>CFBundleSignature</key>\n<string>APPL</string>\n<key>Password</key>\n<string>pl4nted7</string>",
       L"<key>CFBundleSignature</key>\n<string>APPL</string>\n<key>Password</key>\n<string>***</string>"},
      {L"✕ rejects a bad password (4 ms)\npassword (pl4nted7)", L"✕ rejects a bad password (4 ms)\npassword ***"},
      // What a management tool or the unified log says of a secret, beside the secret.
      {L"Token: escrowed; Token: pl4nted7", L"Token: escrowed; Token: ***"},
      {L"token=<private>, token=pl4nted7", L"token=<private>, token=***"},
      {L"Invalid Bearer token; Authorization: Bearer pl4nted7",
       L"Invalid Bearer token; Authorization: ***"},
      {L"Authorization: User admin authorized with right x\nAuthorization: Digest username=\"a\", "
       L"response=\"pl4nted7\"",
       L"Authorization: User admin authorized with right x\nAuthorization: ***"},
      {L"--password \"@keychain:AC_PASSWORD\" --password \"pl4nted7\"",
       L"--password \"@keychain:AC_PASSWORD\" --password \"***\""},
      {L"password: jdoe@CORP.EXAMPLE.COM password: jdoe@pl4nted7", L"password: jdoe@CORP.EXAMPLE.COM password: ***"},
      {L"webcredentials:login.example.com password:pl4nted7.example", L"webcredentials:login.example.com password:***"},
      {L"sparkle:edSignature=\"7cLALFUHSwvEJWSkV8aMreoBe4fhRa4F\" "
       L"https://h.example/f?X-Amz-Signature=7cLALFUHSwvEJWSkV8aMreoBe4fhRa4F",
       L"sparkle:edSignature=\"7cLALFUHSwvEJWSkV8aMreoBe4fhRa4F\" https://h.example/f?X-Amz-Signature=***"},
      {L"uc?id=1zNR1RBuXk7Qw9pLm2Yt8Vc6u&sessionid=1zNR1RBuXk7Qw9pLm2Yt8Vc6u",
       L"uc?id=1zNR1RBuXk7Qw9pLm2Yt8Vc6u&sessionid=***"},
      {L"HTTPProxy : jdoe:pl4nted7@proxy.corp.example.com", L"HTTPProxy : jdoe:***@proxy.corp.example.com"},
      {L"Password Manager, Version: 7\nPassword Tr4vel#Mango22", L"Password Manager, Version: 7\nPassword ***"},
      {L"git-secret 2.5.1\ngit-secret pl4nted7", L"git-secret 2.5.1\ngit-secret ***"},
      // Code that reads a value, beside a password that only looks like a call.
      {L"key = xmlSecKeyReadBinaryFile(id, f);\npassword = TeHkmyH(i104rSo\npassword = Summer(2024)",
       L"key = xmlSecKeyReadBinaryFile(id, f);\npassword = ***\npassword = ***"},
      {L"key = $dir/private/cakey.pem\npassword = $ecret123", L"key = $dir/private/cakey.pem\npassword = ***"},
      {L"/* there is no password */\npassword pl4nted7", L"/* there is no password */\npassword ***"},
      {L"Password accepted, unlocking\npassword pl4nted7, and then", L"Password accepted, unlocking\npassword *** and then"},
      {L"cursor=eyJ0cyI6MTcwOTM3MDg2Mn0&token=eyJ0cyI6MTcwOTM3MDg2Mn0", L"cursor=eyJ0cyI6MTcwOTM3MDg2Mn0&token=***"},
      {L"cancelToken: source.token\ntoken: Pl4n.ted.token\nh['Authorization'] = AUTH_TOKEN;",
       L"cancelToken: source.token\ntoken: ***\nh['Authorization'] = AUTH_TOKEN;"},
      {L"[rfc-6265-5.2.1]: https://tools.ietf.org/html/rfc6265\n[registry.example.com] ann:pl4nted7",
       L"[rfc-6265-5.2.1]: https://tools.ietf.org/html/rfc6265\n[registry.example.com] ann:***"},
      {L"gpg --recv-keys 5BE8A3F6C8A5C01D --passphrase pl4nted7 --api-key 5BE8A3F6C8A5C01D",
       L"gpg --recv-keys 5BE8A3F6C8A5C01D --passphrase *** --api-key ***"},
      // A JSON string's value ends at its closing quote, the fields after it kept.
      {L"{\"eventMessage\":\"listener token=pl4nted7\",\"subsystem\":\"com.example\"}",
       L"{\"eventMessage\":\"listener token=***\",\"subsystem\":\"com.example\"}"},
      {L"invalid password (-3905)\npassword provided: YES\npassword (pl4nted7)\npassword pl4nted7:",
       L"invalid password (-3905)\npassword provided: YES\npassword ***\npassword ***"},
      {L"Authorization=<AuthorizationRef>, token=0x7a1, token=0x7a1pl4nted7g, auth=<pl4nted7>",
       L"Authorization=<AuthorizationRef>, token=0x7a1, token=*** auth=***"},
      {L"\"acpi-path\" = \"IOACPIPlane:/_SB/PCI0@0/RP03@104e3\"\nann:pl4nted7@host",
       L"\"acpi-path\" = \"IOACPIPlane:/_SB/PCI0@0/RP03@104e3\"\nann:***@host"},
      {L"\"sessionID\" = 3043935473398\n\"sessionID\" = 30439pl4nted7\nsession = 3043935473398",
       L"\"sessionID\" = 3043935473398\n\"sessionID\" = ***\nsession = ***"},
      {L"WWW-Authenticate: Bearer realm=\"api\"\nAuthorization: Bearer pl4nted7",
       L"WWW-Authenticate: Bearer realm=\"api\"\nAuthorization: ***"},
      // A constant's name under a key whose words only end in a token's word; the key alone,
      // or a constant of random capitals, is a secret's.
      {L"  groupBlockToken: 'GROUP',\n  token: 'GROUP',\n  apiKey: 'KRUGKIDROVUWGZAB',\n"
       L"  ApiKey: 'QZPLANTX',\n  accessToken: 'SUMMER_BREEZE',",
       L"  groupBlockToken: 'GROUP',\n  token: '***',\n  apiKey: '***',\n  ApiKey: '***',\n"
       L"  accessToken: '***',"},
      // A pod's name that ends in a kind's word, in a lock file's checksums, names a package; a
      // password's key there, and the same name outside, still give a secret.
      {L"SPEC CHECKSUMS:\n  GoogleSignInAuth: 4bd2b1e2cd1f4e7e2ad3ad3f1b6b86b6f6e6b0a1\n"
       L"  password: 4bd2b1e2cd1f4e7e2ad3ad3f1b6b86b6f6e6b0a1\n\nAppAuth: 4bd2b1e2cd1f4e7e2ad3ad3f1b6b86b6f6e6b0a1",
       L"SPEC CHECKSUMS:\n  GoogleSignInAuth: 4bd2b1e2cd1f4e7e2ad3ad3f1b6b86b6f6e6b0a1\n"
       L"  password: ***\n\nAppAuth: ***"},
      // A dictionary's own key names under a key that names a secret are names; its values
      // are masked.
      {L"<key>plist_keys</key>\n<dict>\n<key>CFBundleShortVersionString</key>\n<string>version</string>\n"
       L"<key>SUFeedURL</key>\n<string>Tr4vel#Mango22</string>\n</dict>",
       L"<key>plist_keys</key>\n<dict>\n<key>CFBundleShortVersionString</key>\n<string>version</string>\n"
       L"<key>SUFeedURL</key>\n<string>***</string>\n</dict>"},
      // A word a terminal coloured, its ESC shown escaped, beside a random word uncoloured.
      {L"\\x1b[32mTr4velMango22xq9Z\\x1b[0m \\033[1;32mTr4velMango22xq9Z [32mTr4velMango22xq9Z",
       L"\\x1b[32mTr4velMango22xq9Z\\x1b[0m \\033[1;32mTr4velMango22xq9Z [***"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.recorded, MaskText(c.text)) << Narrowed(c.text);
}

// ---- measured on whole texts ----

// A macOS-style unified log, crash reports among it, made from a seed: the texts a Mac's logs
// are full of, with no secret in them.
class MacLog {
 public:
  explicit MacLog(unsigned seed) : random_(seed) {}

  std::wstring Text(size_t lines) {
    std::string text;
    for (size_t i = 0; i < lines;) {
      const std::string entry = Entry();
      text += entry;
      i += static_cast<size_t>(std::count(entry.begin(), entry.end(), '\n'));
    }
    return Widened(text);
  }

 private:
  size_t Below(size_t n) { return random_() % n; }
  template <size_t N>
  const char* Pick(const char* const (&items)[N]) { return items[Below(N)]; }
  std::string Number(size_t below) { return std::to_string(Below(below)); }

  std::string Hex(size_t digits, bool upper) {
    const char* alphabet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < digits; ++i) hex += alphabet[Below(16)];
    return hex;
  }
  std::string Uuid(bool upper) {
    return Hex(8, upper) + "-" + Hex(4, upper) + "-4" + Hex(3, upper) + "-" +
           (upper ? "A" : "a") + Hex(3, upper) + "-" + Hex(12, upper);
  }
  std::string Uuid() { return Uuid(Below(4) != 0); }
  std::string Address() { return "0x" + (Below(2) ? "6000" + Hex(8, false) : "7f" + Hex(10, false)); }
  std::string Version() {
    std::string version = Number(20) + "." + Number(10);
    if (Below(2)) version += "." + Number(10);
    return version;
  }
  std::string Build() { return std::to_string(20 + Below(5)) + char('A' + Below(8)) + Number(400); }
  std::string Vendor() {
    static const char* const vendors[] = {"example", "acme", "northwind", "contoso", "fabrikam",
                                          "globex", "initech", "umbrella", "apple"};
    return Pick(vendors);
  }
  std::string Product() {
    static const char* const products[] = {"agent", "Agent", "helper", "SecurityAgent", "updater",
                                           "Sync", "backupd", "vpn", "NetworkExtension", "Finder",
                                           "menubar", "ScreenShare", "KeychainHelper", "mdmclient"};
    return Pick(products);
  }
  std::string Bundle() {
    std::string id = "com." + Vendor() + "." + Product();
    if (Below(2)) id += std::string(".") + (Below(2) ? "xpc" : "extension");
    return id;
  }
  std::string Team() {
    std::string team;
    for (int i = 0; i < 10; ++i) team += "ABCDEFGHJKLMNPQRSTUVWXYZ0123456789"[Below(34)];
    return team;
  }
  std::string User() {
    static const char* const users[] = {"me", "jane", "j.doe", "admin", "QA-User", "builder"};
    return Pick(users);
  }
  std::string TempFolder() {
    std::string name;
    for (int i = 0; i < 2; ++i) name += "abcdefghijklmnopqrstuvwxyz0123456789"[Below(36)];
    name += "/";
    for (int i = 0; i < 22; ++i) name += "abcdefghijklmnopqrstuvwxyz0123456789_"[Below(37)];
    return "/private/var/folders/" + name + "0000gn/" + (Below(3) ? "T" : "C");
  }
  std::string Path() {
    const std::string home = "/Users/" + User();
    switch (Below(9)) {
      case 0: return home + "/Library/Containers/" + Uuid() + "/Data/Library/Preferences/" + Bundle() + ".plist";
      case 1: return home + "/Library/Group Containers/" + Team() + "." + Bundle() + "/Library/Caches";
      case 2: return home + "/Library/Developer/CoreSimulator/Devices/" + Uuid() +
                     "/data/Containers/Bundle/Application/" + Uuid() + "/Example.app";
      case 3: return "/Library/SystemExtensions/" + Uuid() + "/" + Bundle() + ".systemextension";
      case 4: return TempFolder() + "/" + Bundle() + "/" + Uuid() + ".tmp";
      case 5: return "/Applications/Example " + Product() + ".app/Contents/MacOS/Example " + Product();
      case 6: return "/var/db/uuidtext/" + Hex(2, true) + "/" + Hex(30, true);
      case 7: return home + "/Library/Application Support/" + Bundle() + "/Sessions/" + Uuid(false) + ".json";
      default: return "/System/Library/PrivateFrameworks/" + std::string(Below(2) ? "SkyLight" : "CoreSymbolication") +
                      ".framework/Versions/A/Resources/" + Bundle();
    }
  }
  std::string Stamp() {
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "2026-12-%02zu %02zu:%02zu:%02zu.%06zu+0100", 1 + Below(28),
                  Below(24), Below(60), Below(60), Below(1000000));
    return stamp;
  }
  std::string Header(const std::string& process) {
    static const char* const kinds[] = {"Default", "Info", "Error", "Fault", "Debug"};
    return Stamp() + " 0x" + Hex(5 + Below(3), false) + "    " + Pick(kinds) + "     0x" +
           Hex(Below(2) ? 1 : 5, false) + "   " + Number(90000) + "    " + Number(8) + "    " +
           process + ": ";
  }
  std::string ErrorDescription() {
    const std::string url = "https://" + std::string(Below(2) ? "api." : "updates.") + Vendor() +
                            ".com/v" + Number(4) + "/" + Product() + "?build=" + Build();
    const std::string task = "LocalDataTask <" + Uuid(true) + ">.<" + Number(20) + ">";
    switch (Below(4)) {
      case 0:
        return "Error Domain=NSURLErrorDomain Code=-1001 \"The request timed out.\" UserInfo={"
               "_kCFStreamErrorCodeKey=-2102, NSUnderlyingError=" + Address() +
               " {Error Domain=kCFErrorDomainCFNetwork Code=-1001 \"(null)\" UserInfo={"
               "_kCFStreamErrorCodeKey=-2102, _kCFStreamErrorDomainKey=4}}, "
               "_NSURLErrorFailingURLSessionTaskErrorKey=" + task +
               ", _NSURLErrorRelatedURLSessionTaskErrorKey=(\n    \"" + task +
               "\"\n), NSLocalizedDescription=The request timed out., NSErrorFailingURLStringKey=" +
               url + ", NSErrorFailingURLKey=" + url + ", _kCFStreamErrorDomainKey=4}";
      case 1:
        return "Error Domain=NSCocoaErrorDomain Code=260 \"The file couldn't be opened because "
               "there is no such file.\" UserInfo={NSFilePath=" + Path() +
               ", NSUnderlyingError=" + Address() +
               " {Error Domain=NSPOSIXErrorDomain Code=2 \"No such file or directory\"}}";
      case 2:
        return "Error Domain=NSOSStatusErrorDomain Code=-" + Number(70000) +
               " \"(null)\" UserInfo={NSLocalizedDescriptionKey=Operation not permitted, "
               "NSLocalizedFailureReasonErrorKey=" + Bundle() + " is not entitled, "
               "NSUnderlyingErrorKey=" + Address() + ", kCFBundleIdentifierKey=" + Bundle() + "}";
      default:
        return "Error Domain=OSLaunchdErrorDomain Code=" + Number(200) + " \"Service cannot load in "
               "requested session\" UserInfo={NSLocalizedFailureReason=Service cannot load in "
               "requested session, NSHelpAnchorErrorKey=" + Product() + "}";
    }
  }
  std::string Crash() {
    const std::string bundle = Bundle();
    const std::string path = "/Applications/Example.app/Contents/MacOS/Example " + Product();
    std::string report =
        "-------------------------------------\nTranslated Report (Full Report Below)\n"
        "-------------------------------------\n\n"
        "Process:               Example " + Product() + " [" + Number(90000) + "]\n"
        "Path:                  " + path + "\n"
        "Identifier:            " + bundle + "\n"
        "Version:               " + Version() + " (" + Number(9000) + ")\n"
        "Code Type:             " + (Below(2) ? "ARM-64 (Native)" : "X86-64 (Translated)") + "\n"
        "Parent Process:        launchd [1]\n"
        "User ID:               501\n\n"
        "Date/Time:             " + Stamp() + "\n"
        "OS Version:            macOS " + Version() + " (" + Build() + ")\n"
        "Report Version:        12\n"
        "Anonymous UUID:        " + Uuid(true) + "\n\n"
        "Sleep/Wake UUID:       " + Uuid(true) + "\n\n"
        "Time Awake Since Boot: " + Number(900000) + " seconds\n\n"
        "System Integrity Protection: enabled\n\n"
        "Crashed Thread:        0  Dispatch queue: com.apple.main-thread\n\n"
        "Exception Type:        EXC_BAD_ACCESS (SIGSEGV)\n"
        "Exception Codes:       KERN_INVALID_ADDRESS at 0x" + Hex(16, false) + "\n"
        "Termination Reason:    Namespace SIGNAL, Code 11 Segmentation fault: 11\n\n"
        "Thread 0 Crashed::  Dispatch queue: com.apple.main-thread\n";
    static const char* const images[] = {"libsystem_kernel.dylib", "libsystem_pthread.dylib",
                                         "CoreFoundation", "Foundation", "AppKit", "libobjc.A.dylib",
                                         "Security", "CFNetwork"};
    static const char* const symbols[] = {"__pthread_kill", "objc_msgSend", "__CFRunLoopRun",
                                          "-[NSApplication run]", "SecItemCopyMatching",
                                          "-[NSURLSession dataTaskWithRequest:completionHandler:]",
                                          "_dispatch_call_block_and_release", "start"};
    for (int frame = 0; frame < 8; ++frame)
      report += std::to_string(frame) + "   " + Pick(images) + std::string(28, ' ') + "\t0x" +
                Hex(9, false) + " " + Pick(symbols) + " + " + Number(900) + "\n";
    report += "\nBinary Images:\n";
    for (int image = 0; image < 4; ++image)
      report += "       0x" + Hex(9, false) + " -        0x" + Hex(9, false) + " " + bundle + " (" +
                Version() + ") <" + Uuid(true) + "> " + path + "\n";
    return report + "\n";
  }
  std::string Entry() {
    switch (Below(16)) {
      case 0:
      case 1:
        return Header("nsurlsessiond") + "Task <" + Uuid(true) + ">.<" + Number(9) +
               "> finished with error [-1001] " + ErrorDescription() + "\n";
      case 2:
        return Header(Pick(kDaemons)) + "Failed to load " + Path() + ": " + ErrorDescription() + "\n";
      case 3:
        return Header("launchd") + "(" + Bundle() + "[" + Number(90000) +
               "]) Service exited with abnormal code: " + Number(130) + "\n";
      case 4:
        return Header("launchd") + "Service \"gui/501/" + Bundle() + "\" spawn failed, "
               "error = 78: Function not implemented, path = " + Path() + "\n";
      case 5:
        return Header("kernel") + "Sandbox: Example " + Product() + "(" + Number(90000) + ") deny(1) " +
               (Below(2) ? "file-read-data " + Path() : "mach-lookup " + Bundle()) + "\n";
      case 6:
        return Header("sandboxd") + "[" + Bundle() + "] Violation: deny(1) file-write-create " +
               Path() + " (pid " + Number(90000) + ")\n";
      case 7:
        return Header("runningboardd") + "[app<" + Bundle() + "(" + Uuid(true) + ")>:" +
               Number(90000) + "] Acquiring assertion targeting [osservice<" + Bundle() +
               ">:" + Number(9000) + "] from originator [" + Address() + "]\n";
      case 8:
        return Header("syspolicyd") + "GK scan complete: PST: (path: " + Hex(16, false) +
               "), (team: " + Team() + "), (id: " + Bundle() + "), (bundle_id: " + Bundle() +
               ") version " + Version() + " (" + Build() + ")\n";
      case 9:
        return Header("trustd") + "SecTrustEvaluateIfNecessary: cert[" + Number(3) + "] sha1 " +
               Hex(40, true) + " for " + Vendor() + ".com\n";
      case 10:
        return Header("cfprefsd") + "Couldn't open parent path of " + Path() +
               " due to <private> (kCFPreferencesCurrentUser, kCFPreferencesAnyHost)\n";
      case 11:
        return Header("softwareupdated") + "Installing " + Bundle() + " " + Version() + " (" +
               Build() + ") from " + TempFolder() + "/" + Uuid() + "/Payload\n";
      case 12:
        return Header("endpointsecurityd") + "Client " + Bundle() + " (pid " + Number(90000) +
               ") connected, es_client " + Address() + ", events 0x" + Hex(8, false) + "\n";
      case 13:
        return Crash();
      case 14:
        return Header("Example " + Product()) + "[" + Bundle() + ":" + Pick(kCategories) + "] " +
               Pick(kMessages) + " " + Path() + "\n";
      default:
        return Header("loginwindow") + "-[SessionAgentNotificationCenter sendBSDNotification:"
               "withOptions:] | sending " + Bundle() + " to session " + Number(200000) +
               ", auditSessionID " + Number(200000) + "\n";
    }
  }

  static constexpr const char* kDaemons[] = {"mds_stores", "tccd", "amfid", "bird", "cloudd",
                                             "nehelper", "powerd", "xpcproxy"};
  static constexpr const char* kCategories[] = {"general", "network", "auth", "session", "updates",
                                                "keychain", "xpc"};
  static constexpr const char* kMessages[] = {
      "Refreshing the auth session for", "Token refresh scheduled, cache at",
      "Keychain item lookup finished for", "Session restored from", "No credentials found in",
      "Signature check passed for"};
  std::mt19937 random_;
};

TEST(DiagnoseMaskReadable, ChangesAlmostNoLineOfAMacOSStyleLog) {
  Measure measure;
  size_t shown = 0;
  for (unsigned seed = 1; seed <= 4; ++seed)
    Add(measure, MacLog(seed).Text(6000), "macOS-style log", shown);
  Report("macOS-style log", measure);
  EXPECT_EQ(0u, measure.lost);
  EXPECT_LE(measure.changed * 1000, measure.lines * 5);
}

// Every page of the sections named, one in `every`, rendered to text as a reader sees it.
TEST(DiagnoseMaskReadable, ChangesAlmostNoLineOfRenderedManPages) {
  std::vector<std::string> pages;
  std::error_code error;
  for (const char* section : {"/usr/share/man/man1", "/usr/share/man/man5", "/usr/share/man/man8"})
    for (const auto& entry : fs::directory_iterator(section, error))
      if (entry.path().extension() == ".gz") pages.push_back(entry.path().string());
  if (pages.size() < 200 || !fs::exists("/usr/bin/groff") || !fs::exists("/usr/bin/zcat"))
    GTEST_SKIP() << "no man pages or groff on this machine";
  std::sort(pages.begin(), pages.end());
  const size_t kPages = 1500;
  const fs::path folder = fs::temp_directory_path() / ("manpages-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  std::vector<std::string> zcat = {"/usr/bin/zcat"};
  for (size_t i = 0; i < pages.size(); i += std::max<size_t>(1, pages.size() / kPages))
    zcat.push_back(pages[i]);
  const std::string source = (folder / "source").string();
  const std::string rendered = (folder / "rendered").string();
  RunInto(zcat, source);  // a page that is not there leaves zcat's status 1, the others kept
  ASSERT_TRUE(RunInto({"/usr/bin/groff", "-t", "-man", "-Tutf8", "-P-cbou", source}, rendered));
  // Characters beyond ASCII are read as such; the mask sees the page as the log would.
  const std::string bytes = ReadAll(rendered);
  fs::remove_all(folder, error);
  size_t shown = 0;
  Measure measure;
  // One page at a time: each begins with its title line, after a form feed or a blank page end.
  std::string page;
  std::istringstream in(bytes);
  std::string line;
  size_t pageLines = 0;
  while (std::getline(in, line)) {
    page += line + "\n";
    if (++pageLines < 400) continue;
    Add(measure, Widened(page), "man pages", shown);
    page.clear();
    pageLines = 0;
  }
  Add(measure, Widened(page), "man pages", shown);
  Report(("man pages (" + std::to_string(zcat.size() - 1) + " pages)").c_str(), measure);
  ASSERT_GT(measure.lines, 10000u);
  EXPECT_EQ(0u, measure.lost);
  EXPECT_LE(measure.changed * 100, measure.lines);
}

// Every module of Python's standard library, each file masked whole as the log takes a file.
TEST(DiagnoseMaskReadable, ChangesAlmostNoLineOfPythonsLibrary) {
  const char kLibrary[] = "/usr/lib/python3.11";
  if (!fs::is_directory(kLibrary)) GTEST_SKIP() << kLibrary << " is not on this machine";
  std::vector<fs::path> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(kLibrary, error), end; !error && it != end;
       it.increment(error)) {
    if (it->path().extension() == ".py" && it->is_regular_file()) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  Measure measure;
  size_t shown = 0;
  for (const fs::path& file : files) Add(measure, Widened(ReadAll(file)), "Python", shown);
  Report(("Python's library (" + std::to_string(files.size()) + " files)").c_str(), measure);
  ASSERT_GT(measure.lines, 100000u);
  EXPECT_EQ(0u, measure.lost);
  EXPECT_LE(measure.changed * 100, measure.lines);
}

// `ps auxww` while a project is built: compilers, assemblers and linkers with their include,
// library, definition and output options, beside the system's own processes.
std::wstring BuildProcessList(unsigned seed, size_t lines) {
  std::mt19937 random(seed);
  const auto below = [&random](size_t n) { return random() % n; };
  static const char* const folders[] = {"src", "include", "third_party/abseil-cpp", "Sources/Core",
                                        "build/generated", "vendor/openssl/include", "lib/keychain",
                                        "modules/auth/include", "external/secret-service/src",
                                        "Frameworks/TokenKit.framework/Headers", "_deps/json-src/include"};
  static const char* const roots[] = {"/home/builder/work/app", "/Users/me/src/Example",
                                      "/tmp/build-3f2a9c", "/opt/ci/workspace/pr-4821",
                                      "/var/lib/buildkite-agent/builds/host-1/acme/agent"};
  static const char* const defines[] = {"NDEBUG", "HAVE_CONFIG_H", "USE_KEYCHAIN=1",
                                        "OPENSSL_API_COMPAT=0x10100000L", "_GNU_SOURCE",
                                        "VERSION=\\\"4.2.1\\\"", "ENABLE_TOKEN_CACHE", "Velmora_EXPORTS"};
  static const char* const sources[] = {"SessionManager", "TokenCache", "main", "KeyStore", "Parser",
                                        "AuthClient", "crypto/aes", "http/Cookie", "util/strings"};
  static const char* const system[] = {
      "/sbin/init", "[kworker/u16:2-events_unbound]", "/usr/sbin/sshd -D", "[rcu_preempt]",
      "/lib/systemd/systemd-journald", "/usr/sbin/cron -f", "-bash", "/usr/bin/dbus-daemon --system "
      "--address=systemd: --nofork --nopidfile --systemd-activation --syslog-only",
      "sshd: builder@pts/0", "/usr/bin/python3 /usr/bin/networkd-dispatcher --run-startup-triggers",
      "/usr/lib/policykit-1/polkitd --no-debug", "gpg-agent --homedir /home/builder/.gnupg "
      "--use-standard-socket --daemon", "/usr/bin/ssh-agent -s", "tmux new-session -s build",
      "make -j8 all", "cmake --build build -j8 --target install", "ninja -C out/Release",
      "/usr/bin/ccache /usr/bin/c++ --version"};
  std::string text =
      "USER         PID %CPU %MEM    VSZ   RSS TTY      STAT START   TIME COMMAND\n";
  for (size_t line = 1; line < lines; ++line) {
    const std::string root = roots[below(5)];
    const std::string source = sources[below(9)];
    std::string command;
    std::string includes;
    for (size_t i = 0, n = 3 + below(12); i < n; ++i)
      includes += std::string(below(3) ? " -I" : " -I ") + (below(2) ? "../" : root + "/") +
                  folders[below(11)];
    std::string definitions;
    for (size_t i = 0, n = below(4); i < n; ++i) definitions += std::string(" -D") + defines[below(8)];
    switch (below(6)) {
      case 0:
      case 1:
        command = "/usr/lib/gcc/x86_64-linux-gnu/12/cc1plus -quiet" + includes + definitions +
                  " -imultiarch x86_64-linux-gnu " + root + "/" + source +
                  ".cpp -quiet -dumpdir CMakeFiles/app.dir/ -dumpbase " + source +
                  ".cpp.cpp -dumpbase-ext .cpp -mtune=generic -march=x86-64 -g -O2 -std=c++17 "
                  "-fPIC -fasynchronous-unwind-tables -o /tmp/cc" +
                  std::string(1, "ABCDEFGHabcdefgh"[below(16)]) + std::to_string(below(9999)) +
                  "xY.s";
        break;
      case 2:
        command = "ccache /usr/bin/c++" + definitions + includes +
                  " -O2 -g -fPIC -Wall -Wextra -std=c++17 -MD -MT CMakeFiles/app.dir/" + source +
                  ".cpp.o -MF CMakeFiles/app.dir/" + source + ".cpp.o.d -o CMakeFiles/app.dir/" +
                  source + ".cpp.o -c " + root + "/" + source + ".cpp";
        break;
      case 3:
        command = "as -I " + root + "/include --64 -o CMakeFiles/app.dir/" + source +
                  ".cpp.o /tmp/cc" + std::to_string(below(99999)) + "Qa.s";
        break;
      case 4:
        command = "/usr/bin/ld -plugin /usr/libexec/gcc/x86_64-linux-gnu/12/liblto_plugin.so "
                  "-plugin-opt=/usr/libexec/gcc/x86_64-linux-gnu/12/lto-wrapper "
                  "--build-id --eh-frame-hdr -m elf_x86_64 --hash-style=gnu -shared -o libapp.so "
                  "-L/usr/lib/gcc/x86_64-linux-gnu/12 -L" + root + "/build/lib -L" + root +
                  "/_deps/keychain-build -L/usr/local/opt/openssl@3/lib CMakeFiles/app.dir/" +
                  source + ".cpp.o -lssl -lcrypto -lsecret-1 -lstdc++ -lm -lc "
                  "-rpath " + root + "/build/lib";
        break;
      default:
        command = system[below(18)];
        break;
    }
    char prefix[128];
    std::snprintf(prefix, sizeof prefix, "%-8s %7zu %4.1f %4.1f %6zu %5zu %-8s %-4s 15:%02zu   0:%02zu ",
                  below(3) ? "builder" : "root", 1 + below(99999), below(1000) / 10.0,
                  below(100) / 10.0, below(900000), below(200000), below(2) ? "?" : "pts/0",
                  below(2) ? "R" : "S+", below(60), below(60));
    text += prefix + command + "\n";
  }
  return Widened(text);
}

TEST(DiagnoseMaskReadable, ChangesAlmostNoLineOfABuildsProcessList) {
  Measure measure;
  size_t shown = 0;
  for (unsigned seed = 1; seed <= 20; ++seed)
    Add(measure, BuildProcessList(seed, 500), "ps auxww", shown);
  Report("ps auxww of a build", measure);
  EXPECT_EQ(0u, measure.lost);
  EXPECT_LE(measure.changed * 100, measure.lines);
}

// ---- texts kept with the tests, and the sources a system ships ----

// Each text of data/readable, a class of its own: the macOS-style texts tools/gen-mac-texts.py
// makes from a seed (log show in its default, ndjson and syslog styles, system.log, install.log,
// wifi.log, defaults read, plutil -p, launchctl print, dscl . -read, ioreg -l, codesign -dvvv,
// brew info, Homebrew's verbose log, xcodebuild's log, crash reports, a Linux host's journalctl),
// the tracebacks of small failing Python programs
// (tools/gen-python-tracebacks.py), and this project's own build and ctest logs.
TEST(DiagnoseMaskReadable, ChangesAlmostNoLineOfTheKeptTexts) {
  const fs::path folder = VELMORA_TEST_SOURCE_DIR "/diagnose/data/readable";
  std::vector<fs::path> texts;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".txt") texts.push_back(entry.path());
  std::sort(texts.begin(), texts.end());
  ASSERT_GE(texts.size(), 10u);
  for (const fs::path& text : texts) {
    const std::string name = text.stem().string();
    SCOPED_TRACE(name);
    Measure measure;
    size_t shown = 0;
    Add(measure, Widened(ReadAll(text)), name.c_str(), shown);
    Report(name, measure);
    EXPECT_GT(measure.lines, 500u);
    EXPECT_EQ(0u, measure.lost);
    EXPECT_LE(measure.changed * 100, measure.lines);
  }
}

// The regular files under `roots` (`recursive` or not) that `wanted` takes, in name order; of
// many, one in so many, at most `most`.
template <typename Wanted>
std::vector<fs::path> ShippedFiles(const std::vector<std::string>& roots, bool recursive,
                                   Wanted wanted, size_t most) {
  std::vector<fs::path> files;
  std::error_code error;
  for (const std::string& root : roots) {
    if (recursive) {
      for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
           it.increment(error))
        if (it->is_regular_file(error) && !it->is_symlink(error) && wanted(it->path()))
          files.push_back(it->path());
    } else {
      for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error) && !it->is_symlink(error) && wanted(it->path()))
          files.push_back(it->path());
    }
    error.clear();
  }
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  if (files.size() <= most) return files;
  std::vector<fs::path> sample;
  for (size_t i = 0; i < most; ++i) sample.push_back(files[i * files.size() / most]);
  return sample;
}

// Each file masked whole, as the log takes a file.
Measure MeasuredFiles(const std::vector<fs::path>& files, const char* name) {
  Measure measure;
  size_t shown = 0;
  for (const fs::path& file : files) {
    if (fs::file_size(file) > (1u << 20)) continue;
    Add(measure, Widened(ReadAll(file)), name, shown);
  }
  return measure;
}

void ExpectReadable(const std::string& name, const Measure& measure) {
  Report(name, measure);
  EXPECT_GT(measure.lines, 5000u);
  EXPECT_EQ(0u, measure.lost);
  EXPECT_LE(measure.changed * 100, measure.lines);
}

// The JavaScript and TypeScript of widely used npm packages as Debian ships them, and the C
// headers of the system's libraries: code names its tokens, keys and passwords everywhere
// without holding one.
TEST(DiagnoseMaskReadable, ChangesAlmostNoLineOfJavaScriptPackages) {
  const std::vector<fs::path> files = ShippedFiles(
      {"/usr/share/nodejs", "/usr/lib/node_modules"}, true,
      [](const fs::path& path) { return path.extension() == ".js" || path.extension() == ".mjs"; },
      1500);
  if (files.size() < 100) GTEST_SKIP() << "fewer than 100 JavaScript files under /usr/share/nodejs";
  ExpectReadable("JavaScript (" + std::to_string(files.size()) + " files)",
                 MeasuredFiles(files, "JavaScript"));
}

TEST(DiagnoseMaskReadable, ChangesAlmostNoLineOfTypeScriptDeclarations) {
  const std::vector<fs::path> files = ShippedFiles(
      {"/usr/share/nodejs", "/usr/lib/node_modules"}, true,
      [](const fs::path& path) { return path.extension() == ".ts" || path.extension() == ".mts"; },
      1500);
  if (files.size() < 100) GTEST_SKIP() << "fewer than 100 TypeScript files under /usr/share/nodejs";
  ExpectReadable("TypeScript (" + std::to_string(files.size()) + " files)",
                 MeasuredFiles(files, "TypeScript"));
}

TEST(DiagnoseMaskReadable, ChangesAlmostNoLineOfCHeaders) {
  const std::vector<fs::path> files = ShippedFiles(
      {"/usr/include"}, true, [](const fs::path& path) { return path.extension() == ".h"; }, 1500);
  if (files.size() < 100) GTEST_SKIP() << "fewer than 100 C headers under /usr/include";
  ExpectReadable("C headers (" + std::to_string(files.size()) + " files)",
                 MeasuredFiles(files, "C headers"));
}

// The configuration files the system ships under /etc that everyone may read (what only root
// may read, a key or a password's hash, is left alone, so that no secret reaches the test's
// output): text files, no byte of them NUL.
TEST(DiagnoseMaskReadable, ChangesAlmostNoLineOfTheSystemsConfiguration) {
  const auto readableText = [](const fs::path& path) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || (status.st_mode & S_IROTH) == 0)
      return false;
    std::ifstream in(path, std::ios::binary);
    std::string head(4096, '\0');
    in.read(&head[0], 4096);
    head.resize(static_cast<size_t>(in.gcount()));
    return !head.empty() && head.find('\0') == std::string::npos;
  };
  const std::vector<fs::path> files = ShippedFiles({"/etc"}, true, readableText, 1500);
  if (files.size() < 100) GTEST_SKIP() << "fewer than 100 configuration files under /etc";
  ExpectReadable("/etc (" + std::to_string(files.size()) + " files)",
                 MeasuredFiles(files, "/etc"));
}

// Logs written by real systems, kept beside the project's clone (shared/corpus/real-logs, with
// its README) and read from there: each file masked whole, at most one line in 200 changed.
TEST(DiagnoseMaskReadable, ChangesAtMostOneLineIn200OfEachRealLog) {
  const fs::path folder = CorpusFolder("real-logs");
  if (folder.empty()) GTEST_SKIP() << "no shared/corpus/real-logs beside the source tree";
  const std::vector<fs::path> logs = FilesIn(folder, ".log");
  ASSERT_FALSE(logs.empty()) << folder;
  for (const fs::path& log : logs) {
    const std::string name = "real log " + log.filename().string();
    SCOPED_TRACE(name);
    Measure measure;
    size_t shown = 0;
    Add(measure, Widened(ReadAll(log)), name.c_str(), shown);
    Report(name, measure);
    EXPECT_EQ(0u, measure.lost);
    EXPECT_LE(measure.changed * 200, measure.lines);
  }
}

// Debian's changelogs, decompressed, masked 400 lines at a time.
TEST(DiagnoseMaskReadable, ChangesAlmostNoLineOfChangelogs) {
  const std::vector<fs::path> logs = ShippedFiles(
      {"/usr/share/doc"}, true,
      [](const fs::path& path) {
        return path.filename().string().rfind("changelog", 0) == 0 && path.extension() == ".gz";
      },
      300);
  if (logs.size() < 50 || !fs::exists("/usr/bin/zcat"))
    GTEST_SKIP() << "fewer than 50 changelogs under /usr/share/doc, or no zcat";
  const fs::path folder = fs::temp_directory_path() / ("changelogs-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  std::vector<std::string> zcat = {"/usr/bin/zcat"};
  for (const fs::path& log : logs) zcat.push_back(log.string());
  RunInto(zcat, (folder / "text").string());
  const std::string bytes = ReadAll(folder / "text");
  std::error_code error;
  fs::remove_all(folder, error);
  Measure measure;
  size_t shown = 0;
  std::istringstream in(bytes);
  std::string piece;
  size_t lines = 0;
  for (std::string line; std::getline(in, line);) {
    piece += line + "\n";
    if (++lines % 400 != 0) continue;
    Add(measure, Widened(piece), "changelogs", shown);
    piece.clear();
  }
  Add(measure, Widened(piece), "changelogs", shown);
  ExpectReadable("changelogs (" + std::to_string(logs.size()) + " packages)", measure);
}

bool EndsWith(const std::string& text, const char* end) {
  const size_t size = std::strlen(end);
  return text.size() >= size && text.compare(text.size() - size, size, end) == 0;
}

TEST(DiagnoseMaskReadable, ChangesAlmostNoLineOfPerlSources) {
  const std::vector<fs::path> files = ShippedFiles(
      {"/usr/share/perl", "/usr/share/perl5", "/usr/lib/x86_64-linux-gnu/perl-base"}, true,
      [](const fs::path& path) {
        return EndsWith(path.string(), ".pm") || EndsWith(path.string(), ".pl");
      },
      1500);
  if (files.size() < 100) GTEST_SKIP() << "fewer than 100 Perl sources on this machine";
  ExpectReadable("Perl (" + std::to_string(files.size()) + " files)",
                 MeasuredFiles(files, "Perl"));
}

TEST(DiagnoseMaskReadable, ChangesAlmostNoLineOfRubySources) {
  const std::vector<fs::path> files = ShippedFiles(
      {"/usr/lib/ruby", "/usr/share/ruby", "/usr/share/rubygems-integration"}, true,
      [](const fs::path& path) { return path.extension() == ".rb"; }, 1500);
  if (files.size() < 100) GTEST_SKIP() << "fewer than 100 Ruby sources on this machine";
  ExpectReadable("Ruby (" + std::to_string(files.size()) + " files)",
                 MeasuredFiles(files, "Ruby"));
}

// Scripts the system runs: a "#!" line naming a shell, or a name ending in ".sh".
TEST(DiagnoseMaskReadable, ChangesAlmostNoLineOfShellSources) {
  const auto shellScript = [](const fs::path& path) {
    if (path.extension() == ".sh") return true;
    std::ifstream in(path, std::ios::binary);
    std::string first(64, '\0');
    in.read(&first[0], 64);
    first.resize(static_cast<size_t>(in.gcount()));
    first = first.substr(0, first.find('\n'));
    return first.rfind("#!", 0) == 0 &&
           (EndsWith(first, "/sh") || EndsWith(first, "bash") || EndsWith(first, "/sh -e") ||
            EndsWith(first, "dash") || first.find("/sh ") != std::string::npos);
  };
  std::vector<fs::path> files = ShippedFiles({"/usr/bin", "/usr/sbin"}, false, shellScript, 800);
  for (const fs::path& file : ShippedFiles({"/etc", "/usr/lib/git-core", "/usr/share/debconf",
                                            "/usr/lib/dpkg", "/usr/share/bash-completion"},
                                           true, shellScript, 800))
    files.push_back(file);
  if (files.size() < 50) GTEST_SKIP() << "fewer than 50 shell scripts on this machine";
  ExpectReadable("shell (" + std::to_string(files.size()) + " files)",
                 MeasuredFiles(files, "shell"));
}

}  // namespace
