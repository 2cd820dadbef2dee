// peluxdiagnose's routines called directly: appending to the log (NUL characters, short writes),
// a program's information, the compression of a closed log, the cutting of env's output and the
// mask every recorded text passes.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Diagnose.h"
#include "DiagnoseEnvironment.h"
#include "DiagnoseMask.h"
#include "StringUtils.h"
#include "Sandbox.h"
#include "TestHelpers.h"

namespace {

using testsupport::FakeCommand;
using testsupport::PathExists;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

// Each test writes to a log file of its own and leaves no log open.
class DiagnoseRoutines : public ::testing::Test {
 protected:
  void SetUp() override {
    g_pLogFile = std::fopen(logPath().c_str(), "w");
    ASSERT_NE(nullptr, g_pLogFile);
  }
  void TearDown() override { CloseLog(); }
  void CloseLog() {
    if (g_pLogFile != nullptr) std::fclose(g_pLogFile);
    g_pLogFile = nullptr;
  }
  std::string logPath() const { return folder / "diag.log"; }
  std::string Log() {
    std::fflush(g_pLogFile);
    return ReadFile(logPath());
  }

  TempFolder folder;
};

TEST_F(DiagnoseRoutines, AppendsTextWholeWithoutNuls) {
  EXPECT_EQ(0, AppendLog(std::wstring(L"a\0b\0\0c\n", 7)));
  EXPECT_EQ(0, AppendLog(L""));
  EXPECT_EQ(0, AppendLog(L"caf\u00e9 \u65e5\u672c\n"));
  const std::string big(300000, 'x');
  EXPECT_EQ(0, AppendLog(std::wstring(big.begin(), big.end())));
  EXPECT_EQ("abc\ncaf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac\n" + big, Log());

  CloseLog();
  EXPECT_EQ(-1, AppendLog(L"no log open"));
}

// A write that falls short (a full device) fails, and the file record then ends with the error
// line in place of the end marker.
TEST_F(DiagnoseRoutines, ReportsAShortWrite) {
  CloseLog();
  g_pLogFile = std::fopen("/dev/full", "w");
  ASSERT_NE(nullptr, g_pLogFile);
  EXPECT_EQ(-1, AppendLog(L"lost"));
  std::clearerr(g_pLogFile);

  const std::string source = folder / "Q6_a.log";
  WriteFile(source, "content\n");
  testing::internal::CaptureStdout();
  RecordFile(CStringUtils::StringToWString(source));
  EXPECT_EQ("Saving file " + source + "\nError appending file to log\n",
            testing::internal::GetCapturedStdout());
}

TEST_F(DiagnoseRoutines, LogsAProgramsExitCodeAndOutput) {
  const std::string program = folder / "tool";
  FakeCommand(program, "echo \"tool $1\"; echo 'to stderr' >&2; exit 4");
  testing::internal::CaptureStdout();
  LogProgramInfo(CStringUtils::StringToWString(program), L"--version");
  LogProgramInfo(CStringUtils::StringToWString(folder / "missing"), L"--version");
  EXPECT_EQ("Information for " + program + "\nInformation for " + (folder / "missing") + "\n",
            testing::internal::GetCapturedStdout());
  EXPECT_EQ("Information for " + program +
                "\nReturn code: 4, output:\ntool --version\nto stderr\n\n"
                "Information for " + (folder / "missing") + "\n\n",
            Log());
}

// gzip by its absolute path, the log path one argument it never reads as an option; only a
// closed log is compressed.
TEST_F(DiagnoseRoutines, CompressesAClosedLog) {
  testing::internal::CaptureStdout();
  LogCompress(CStringUtils::StringToWString(logPath()));
  EXPECT_EQ("Compressing log...\nERROR: could not compress log, was still open\n",
            testing::internal::GetCapturedStdout());
  CloseLog();
  EXPECT_FALSE(PathExists(logPath() + ".gz"));

  WriteFile(folder / "-n.log", "dash\n");
  char cwd[PATH_MAX];
  ASSERT_NE(nullptr, ::getcwd(cwd, sizeof cwd));
  ASSERT_EQ(0, ::chdir(folder.path().c_str()));
  testing::internal::CaptureStdout();
  LogCompress(L"-n.log");
  LogCompress(L"missing.log");
  const std::string console = testing::internal::GetCapturedStdout();
  ASSERT_EQ(0, ::chdir(cwd));
  EXPECT_EQ(
      "Compressing log...\nCompressed\n"
      "Compressing log...\nERROR: could not compress log, gzip failed\n",
      console);
  EXPECT_TRUE(PathExists(folder / "-n.log.gz"));
  EXPECT_FALSE(PathExists(folder / "-n.log"));
}

// env prints the environment in its own order, a name given twice included: each entry is taken
// where the one before it ended, so no entry takes the first line of another and leaves that
// entry's further lines to be recorded as variables of their own, unmasked. A line env printed
// that is no entry is a variable of its own, and the entries after it are still found.
TEST(DiagnoseEnvironment, TakesTheEntriesInTheEnvironmentsOrder) {
  const struct {
    std::vector<std::string> environment;
    std::string extra;  // a line env printed after the first entry, or empty for none
    std::vector<std::wstring> recorded;
  } cases[] = {
      {{"Z=1", "API_TOKEN=first\nsecondLineS3cret", "Z=1\nAPI_TOKEN=first"},
       "",
       {L"Z=1\n", L"API_TOKEN=***\n", L"Z=1\nAPI_TOKEN=***\n"}},
      {{"A=1", "NOTE=a\nb", "A=1\nNOTE=a"}, "stray", {L"A=1\n", L"stray\n", L"NOTE=a\nb\n",
                                                     L"A=1\nNOTE=a\n"}},
  };
  for (const auto& c : cases) {
    std::string output;
    for (size_t i = 0; i < c.environment.size(); ++i) {
      output += c.environment[i] + "\n";
      if (i == 0 && !c.extra.empty()) output += c.extra + "\n";
    }
    EXPECT_EQ(c.recorded, RecordedVariables(output, c.environment)) << output;
  }
}

// Each shape a credential takes in a value, with the planted credential ("pl4nted") masked and
// the text around it kept; the decoys below look like one of them and stay whole.
TEST(DiagnoseEnvironment, MasksEveryShapeOfACredential) {
  const struct {
    const wchar_t* variable;
    const wchar_t* recorded;
  } cases[] = {
      // Addresses whose user name holds an '@' or a '\', and scheme-relative ones.
      {L"GIT_REMOTE=https://me@example.com:pl4nted@git.example/r.git",
       L"GIT_REMOTE=https://***@git.example/r.git"},
      {L"CORP_PROXY=http://DOMAIN\\me@corp:pl4nted@proxy:3128",
       L"CORP_PROXY=http://***@proxy:3128"},
      {L"ALL_PROXY=socks5://a@b:pl4nted@10.0.0.1:1080", L"ALL_PROXY=socks5://a@b:***@10.0.0.1:1080"},
      {L"SHARE=//me:pl4nted@host/share", L"SHARE=//me:***@host/share"},
      {L"MOUNT=mount -t cifs '//me:pl4nted@nas/x' /mnt", L"MOUNT=mount -t cifs '//me:***@nas/x' /mnt"},
      // Secret keys, in every way of giving a value.
      {L"APP_JSON={\"spring.datasource.password\":\"pl4nted\"}",
       L"APP_JSON={\"spring.datasource.password\":\"***\"}"},
      {L"JSON_ESCAPED={\"password\": \"a\\\"pl4nted w0rds\", \"user\": \"me\"}",
       L"JSON_ESCAPED={\"password\": \"***\", \"user\": \"me\"}"},
      {L"HEADERS_JSON={\"Authorization\":\"Basic pl4nted\"}", L"HEADERS_JSON={\"Authorization\":\"***\"}"},
      {L"PYTHON_DICT={'credentials': 'pl4nted', 'n': 1}", L"PYTHON_DICT={'credentials': '***', 'n': 1}"},
      {L"YAML=password: pl4nted", L"YAML=password: ***"},
      {L"CI_ENV=GITHUB_TOKEN: pl4nted\nCI: true", L"CI_ENV=GITHUB_TOKEN: ***\nCI: true"},
      {L"INI=password = pl4nted", L"INI=password = ***"},
      {L"CLIENT=deploy secret=pl4nted api_key=pl4nted ApiKey=pl4nted access_token=pl4nted -v",
       L"CLIENT=deploy secret=*** api_key=*** ApiKey=*** access_token=*** -v"},
      {L"CALLBACK=https://h.example/cb?a=1&token=pl4nted&b=2",
       L"CALLBACK=https://h.example/cb?a=1&token=***&b=2"},
      {L"ARGS=--password pl4nted --verbose", L"ARGS=--password *** --verbose"},
      {L"CLI=--db-Passwd \"two pl4nted\" --api-key=pl4nted --x-auth-token pl4nted",
       L"CLI=--db-Passwd \"***\" --api-key=*** --x-auth-token ***"},
      {L"CURL_ARGS=-H 'X-Api-Key: pl4nted' -v", L"CURL_ARGS=-H 'X-Api-Key: ***' -v"},
      // A secret word anywhere in the key, whatever the others say.
      {L"HINTS=PASSWORD_HINT_FILE=/etc/hint --token-file /run/t",
       L"HINTS=PASSWORD_HINT_FILE=*** --token-file ***"},
      {L"LIMITS={\"max_tokens\": 100, \"n\": 1}", L"LIMITS={\"max_tokens\": ***, \"n\": 1}"},
      // Bearer and Basic tokens, quoted or after a colon.
      {L"HEADER_VALUE=Bearer \"pl4nted\"", L"HEADER_VALUE=Bearer \"***\""},
      {L"PROXY_JSON={\"X-Proxy-Auth\": \"Basic pl4nted\"}", L"PROXY_JSON={\"X-Proxy-Auth\": \"***\"}"},
      {L"SEND_HEADER=Basic pl4nted", L"SEND_HEADER=Basic ***"},
      // Shapes found on the value as it stands: no mask hides the mark of another.
      {L"STACKED=Bearer password: pl4nted", L"STACKED=Bearer ***: ***"},
      {L"GLUED=Pwd= --api-key \"pl4nted w\"", L"GLUED=Pwd= --api-key \"***\""},
      {L"QUOTES=Bearer \"a Bearer \"pl4nted w\"", L"QUOTES=Bearer \"***\"***\""},
      // Decoys.
      {L"SNAPSHOT={\"PWD\": \"/home/me\", \"OLDPWD\": \"/\"}",
       L"SNAPSHOT={\"PWD\": \"/home/me\", \"OLDPWD\": \"/\"}"},
      {L"SEARCH=/srv/secret:/srv/token:/bin", L"SEARCH=/srv/secret:/srv/token:/bin"},
      {L"TOOL=--no-password --verbose", L"TOOL=--no-password --verbose"},
      {L"NOTE=see the Basic usage guide", L"NOTE=see the Basic usage guide"},
      {L"SERVICE=ssh://me@host:8080/x", L"SERVICE=ssh://me@host:8080/x"},
      {L"SEARCH_PATH=/opt//b:c@d", L"SEARCH_PATH=/opt//b:c@d"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.recorded, MaskVariable(c.variable)) << c.variable;
}

// The shapes of any text the log takes (a harness's output, a log file), each masked where it
// stands and the text around it kept, and texts that look like one of them kept whole.
TEST(DiagnoseMask, MasksTheShapesPeopleKeep) {
  const struct {
    const wchar_t* text;
    const wchar_t* recorded;
  } cases[] = {
      // Keys by their words, in any way of giving a value.
      {L"export AWS_SECRET_ACCESS_KEY=pl4nted && aws s3 ls",
       L"export AWS_SECRET_ACCESS_KEY=*** && aws s3 ls"},
      {L"[default]\naws_secret_access_key = pl4nted\nregion = eu", L"[default]\naws_secret_access_key = ***\nregion = eu"},
      {L"-Daws.secretKey=pl4nted -Dx=1 DB_PASS=pl4nted passphrase=pl4nted SECRET_KEY_BASE=pl4nted",
       L"-Daws.secretKey=*** -Dx=1 DB_PASS=*** passphrase=*** SECRET_KEY_BASE=***"},
      {L"X-Amz-Credential=pl4nted&X-Amz-Date=1\nPRIVATE-TOKEN: pl4nted\npassword:pl4nted",
       L"X-Amz-Credential=***&X-Amz-Date=1\nPRIVATE-TOKEN: ***\npassword:***"},
      {L"{ :password => 'pl4nted', :user => 'me' } KEY := pl4nted",
       L"{ :password => '***', :user => 'me' } KEY := ***"},
      {L"{\"password\":[\"pl4nted\", \"pl4nted\"], \"api_keys\": [\n  \"pl4nted\",\n  \"pl4nted\"\n], \"n\": 1}",
       L"{\"password\":[\"***\", \"***\"], \"api_keys\": [\n  \"***\",\n  \"***\"\n], \"n\": 1}"},
      // An array never closed ends at the first line that holds no string.
      {L"token: [pl4nted, \"pl4nted\"\nnext line", L"token: [***, \"***\"\nnext line"},
      {L"{\"auths\":{\"registry.example\":{\"auth\":\"pl4nted\"}}}",
       L"{\"auths\":{\"registry.example\":{\"auth\":\"***\"}}}"},
      {L"[\"{\\\"password\\\":[\\\"pl4nted\\\"]}\", \"password=\\\"two pl4nted\\\"\"]",
       L"[\"{\\\"password\\\":[\\\"***\\\"]}\", \"password=\\\"***\\\"\"]"},
      {L"<config><password>pl4nted</password><user>me</user><ns:api-key a=\"1\">pl4nted</ns:api-key></config>",
       L"<config><password>***</password><user>me</user><ns:api-key a=\"1\">***</ns:api-key></config>"},
      {L"<password><![CDATA[pl4nted<x>]]></password><user>me</user>",
       L"<password>***</password><user>me</user>"},
      {L"<dict>\n<key>Password</key>\n<string>pl4nted</string>\n<key>Name</key><string>me</string>",
       L"<dict>\n<key>***</key>\n<string>***</string>\n<key>***</key><string>me</string>"},
      {L"<Key><![CDATA[pass]]></Key> <key>Password</key>\n<string>pl4nted</string>",
       L"<Key>***</Key> <key>***</key>\n<string>***</string>"},
      // An application's settings: the value beside a key or name that names a secret.
      {L"<add key=\"DbPassword\" value=\"pl4nted\"/>\n<param name='password' value = 'pl4nted w'>"
       L"<param name=\"color\" value=\"blue\"/><add key=\"Timeout\" value=30 />",
       L"<add key=\"***\" value=\"***\"/>\n<param name='password' value = '***'>"
       L"<param name=\"color\" value=\"blue\"/><add key=\"***\" value=30 />"},
      // A quote not closed on its line ends there.
      {L"password=\"abc\nLANG=\"en_US.UTF-8\"", L"password=\"***\nLANG=\"en_US.UTF-8\""},
      // Shapes that carry no key.
      {L"-----BEGIN OPENSSH PRIVATE KEY-----\nb3Blbn\npl4nted\n-----END OPENSSH PRIVATE KEY-----\nafter",
       L"-----BEGIN OPENSSH PRIVATE KEY-----\n***\n-----END OPENSSH PRIVATE KEY-----\nafter"},
      {L"{\"type\":\"x\",\"k\":\"-----BEGIN PRIVATE KEY-----\\nMIIpl4nted\\n-----END PRIVATE KEY-----\\n\"}",
       L"{\"type\":\"x\",\"k\":\"-----BEGIN PRIVATE KEY-----\\n***\\n-----END PRIVATE KEY-----\\n\"}"},
      {L"-----BEGIN RSA PRIVATE KEY-----\nMIIpl4nted\ncut short", L"-----BEGIN RSA PRIVATE KEY-----\n***"},
      {L"-----BEGIN CERTIFICATE-----\nMIIpublic\n-----END CERTIFICATE-----",
       L"-----BEGIN CERTIFICATE-----\nMIIpublic\n-----END CERTIFICATE-----"},
      {L"git clone https://pl4nted@github.com/o/r.git; ftp://me:pl4nted@files.example/x",
       L"git clone https://***@github.com/o/r.git; ftp://***@files.example/x"},
      {L"curl -u me:pl4nted x && curl --user me:pl4nted x && curl --proxy-user 'me:pl4nted w' x",
       L"curl -u me:*** x && curl --user me:*** x && curl --proxy-user 'me:***' x"},
      {L"-u'ser 2 curl --user 'me:pl4nted w' x", L"-u'ser 2 curl --user 'me:***' x"},
      {L"password true&&mysqldump -p'pl4nted w' db", L"password *** -p'***' db"},
      {L"mysql -u root -ppl4nted prod; mysqldump -p'pl4nted x' db; true&&mariadb -ppl4nted",
       L"mysql -u root -p*** prod; mysqldump -p'***' db; true&&mariadb -p***"},
      {L"sshpass -p pl4nted ssh me@h\nmachine h login me password pl4nted",
       L"sshpass -p *** ssh me@h\nmachine h login me password ***"},
      {L"Cookie: session=pl4nted; theme=dark\nSet-Cookie: id=pl4nted; Path=/",
       L"Cookie: ***\nSet-Cookie: ***"},
      {L"AKIAPL4NTED000000000 ghp_pl4nted gho_pl4nted ghu_pl4nted ghs_pl4nted github_pat_pl4nted",
       L"AKIA*** ghp_*** gho_*** ghu_*** ghs_*** github_pat_***"},
      {L"glpat-pl4nted xoxb-1-pl4nted xoxs-pl4nted sk_live_pl4nted rk_live_pl4nted "
       L"AIzapl4nted_0123456789abcdefghijklmnopq",
       L"glpat-*** xoxb-*** xoxs-*** sk_live_*** rk_live_*** AIza***"},
      // Texts that look like one of them.
      {L"tokenizer=bert secretary=alice author=Jane keyboard=us passenger=3",
       L"tokenizer=bert secretary=alice author=Jane keyboard=us passenger=3"},
      {L"mailto:me@example.com ssh://git@github.com/o/r.git http://example.com:8080/p?q=1&x=2",
       L"mailto:me@example.com ssh://git@github.com/o/r.git http://example.com:8080/p?q=1&x=2"},
      {L"chown root:wheel /srv [::1]:8080 https://example.com/a@b the Basic plan costs 5",
       L"chown root:wheel /srv [::1]:8080 https://example.com/a@b the Basic plan costs 5"},
      {L"PATH=/usr/local/bin:/srv/token:/bin PWD: /home/me sort -u -k2 masks a lasks_live_x",
       L"PATH=/usr/local/bin:/srv/token:/bin PWD: /home/me sort -u -k2 masks a lasks_live_x"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.recorded, MaskText(c.text)) << c.text;
  // The log leaves NUL characters out, and the mask sees the text as the log will hold it.
  EXPECT_EQ(L"password=***", MaskText(std::wstring(L"pass\0word=pl4nted", 17)));
}

}  // namespace
