// peluxdiagnose's routines called directly: appending to the log (NUL characters, short writes),
// a program's information, the compression of a closed log, the cutting of env's output and the
// mask every recorded text passes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <thread>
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
using testsupport::MakeDirs;
using testsupport::PathExists;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

// Each test writes to a log file of its own and leaves no log open.
class DiagnoseRoutines : public ::testing::Test {
 protected:
  void SetUp() override {
    UseLog(std::fopen(logPath().c_str(), "w"));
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

// A write that falls short (a full device) fails, and it stops the collection: the file record
// says no more, and what follows records nothing.
TEST_F(DiagnoseRoutines, StopsAtTheFirstFailedWrite) {
  CloseLog();
  UseLog(std::fopen("/dev/full", "w"));
  ASSERT_NE(nullptr, g_pLogFile);

  const std::string source = folder / "Q6_a.log";
  WriteFile(source, "content\n");
  testing::internal::CaptureStdout();
  RecordFile(CStringUtils::StringToWString(source));
  RecordDirList(CStringUtils::StringToWString(folder.path()));
  EXPECT_EQ("Saving file " + source + "\n", testing::internal::GetCapturedStdout());
  EXPECT_EQ(-1, AppendLog(L"lost"));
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

// Whose a Q6_ file is is told by the file opened, not by the folder's listing: a user who may
// write the folder renames a file of control characters over a name of root's once the folder
// was listed, and it is recorded as another owner's, within what it holds and the slack. The
// log is a pipe the test reads: the run waits in the first file's record while the test renames
// the file over the other name.
TEST(DiagnoseQ6Files, TellsAnOwnerByTheFileOpened) {
  testsupport::RunInSandbox([] {
    MakeDirs("/q6");
    ASSERT_EQ(0, ::chdir("/q6"));
    std::string roots;
    while (roots.size() < (1u << 20)) roots += "root's own line\n";
    WriteFile("/q6/Q6_a.log", roots, 0600);
    WriteFile("/q6/Q6_b.log", roots, 0600);
    WriteFile("/q6/planted", std::string(512u << 10, '\x01'), 0600);
    ASSERT_EQ(0, ::chown("/q6/planted", 1001, 1001));
    int ends[2];
    ASSERT_EQ(0, ::pipe2(ends, O_CLOEXEC));
    UseLog(::fdopen(ends[1], "w"));
    ASSERT_NE(nullptr, g_pLogFile);
    std::string log;
    std::thread reader([&log, &ends] {
      char bytes[65536];
      ssize_t got;
      bool renamed = false;
      while ((got = ::read(ends[0], bytes, sizeof bytes)) > 0) {
        log.append(bytes, static_cast<size_t>(got));
        if (renamed) continue;
        const bool aFirst = log.find("File Q6_a.log\n") != std::string::npos;
        if (aFirst || log.find("File Q6_b.log\n") != std::string::npos)
          renamed = ::rename("/q6/planted", aFirst ? "/q6/Q6_b.log" : "/q6/Q6_a.log") == 0;
      }
    });
    testing::internal::CaptureStdout();
    LogQ6Tests(L"/missing-harness");
    testing::internal::GetCapturedStdout();
    std::fclose(g_pLogFile);
    g_pLogFile = nullptr;
    reader.join();
    ::close(ends[0]);
    EXPECT_FALSE(PathExists("/q6/planted"));
    EXPECT_NE(std::string::npos, log.find("Failed to read file: not recorded further: escaped, other owners' "
                                          "Q6_ files passed the bytes they hold by 1048576 bytes\n"))
        << log.substr(0, 200);
  });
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
      // A secret word anywhere in the key, whatever the others say; a path or a short number
      // under it is none.
      {L"HINTS=PASSWORD_HINT=pl4nted --token-pepper pl4nted PASSWORD_HINT_FILE=/etc/hint",
       L"HINTS=PASSWORD_HINT=*** --token-pepper *** PASSWORD_HINT_FILE=/etc/hint"},
      {L"LIMITS={\"max_tokens\": 100, \"n\": 1}", L"LIMITS={\"max_tokens\": 100, \"n\": 1}"},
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

// A variable's name says it holds a secret by its words as a whole: a password's, a secret's, a
// token's, a key's word, or a word ending in one of the longer; the system's and the shells'
// folders, sockets and helpers, and names that only hold a secret word's letters, keep their
// values.
TEST(DiagnoseEnvironment, ReadsAVariablesNameByItsWords) {
  const struct {
    const wchar_t* variable;
    const wchar_t* recorded;
  } cases[] = {
      {L"DB_PWD=Tr4vel#Mango22", L"DB_PWD=***"},
      {L"GITHUB_TOKEN=Tr4vel#Mango22", L"GITHUB_TOKEN=***"},
      {L"VAULT_SECRET_ID=Tr4vel#Mango22", L"VAULT_SECRET_ID=***"},
      {L"NPMTOKEN=Tr4vel#Mango22", L"NPMTOKEN=***"},
      {L"smtpPassword=Tr4vel#Mango22", L"smtpPassword=***"},
      {L"AWS_SECRET_ACCESS_KEY=Tr4vel#Mango22", L"AWS_SECRET_ACCESS_KEY=***"},
      {L"PWD=/Users/ann/src/app", L"PWD=/Users/ann/src/app"},
      {L"OLDPWD=/Users/ann", L"OLDPWD=/Users/ann"},
      {L"SSH_AUTH_SOCK=/private/tmp/com.apple.launchd.Xa7bC9dEfG/Listeners",
       L"SSH_AUTH_SOCK=/private/tmp/com.apple.launchd.Xa7bC9dEfG/Listeners"},
      {L"GIT_ASKPASS=/usr/local/bin/askpass-helper", L"GIT_ASKPASS=/usr/local/bin/askpass-helper"},
      {L"AUTHOR_NAME=Ann Example", L"AUTHOR_NAME=Ann Example"},
      {L"KEYCHAIN_PATH=/Users/ann/build.keychain-db", L"KEYCHAIN_PATH=/Users/ann/build.keychain-db"},
      {L"TOKENIZERS_PARALLELISM=false", L"TOKENIZERS_PARALLELISM=false"},
      {L"PASSWORD_STORE_DIR=/Users/ann/.password-store", L"PASSWORD_STORE_DIR=/Users/ann/.password-store"},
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
      // A property list's key names stay; the value after one naming a secret is masked, in
      // all its elements.
      {L"<dict>\n<key>Password</key>\n<string>pl4nted</string>\n<key>Name</key><string>me</string>",
       L"<dict>\n<key>Password</key>\n<string>***</string>\n<key>Name</key><string>me</string>"},
      {L"<Key><![CDATA[pass]]></Key> <key>Password</key>\n<string>pl4nted</string>",
       L"<Key>***</Key> <key>Password</key>\n<string>***</string>"},
      // The same text under another key is judged under that key.
      {L"<key>api_key</key><string>Developer</string>\n<key>Password</key><string>Developer</string>\n"
       L"<key>api_key</key><string>Developer</string>",
       L"<key>api_key</key><string>Developer</string>\n<key>Password</key><string>***</string>\n"
       L"<key>api_key</key><string>Developer</string>"},
      {L"<key>Tokens</key>\n<array>\n  <string>pl4nted</string>\n  <dict><key>v</key><string>pl4nted</string></dict>\n</array>\n<key>N</key><string>me</string>",
       L"<key>Tokens</key>\n<array>\n  <string>***</string>\n  <dict><key>v</key><string>***</string></dict>\n</array>\n<key>N</key><string>me</string>"},
      // An element whose name attribute names a secret, its text also in its children.
      {L"<setting name=\"Password\"><value>pl4nted</value></setting><setting name=\"Color\"><value>blue</value></setting>",
       L"<setting name=\"Password\"><value>***</value></setting><setting name=\"Color\"><value>blue</value></setting>"},
      {L"<setting name=\"ApiToken\">\n  <value>pl4nted</value>\n  <![CDATA[pl4nted]]>\n</setting>\n<b>me</b>",
       L"<setting name=\"ApiToken\">\n  <value>***</value>\n  ***\n</setting>\n<b>me</b>"},
      {L"<password>\n  <value>pl4nted</value>\n</password> <token>pl4nted</token> after",
       L"<password>\n  <value>***</value>\n</password> <token>***</token> after"},
      // An application's settings: the value beside a key or name that names a secret.
      {L"<add key=\"DbPassword\" value=\"pl4nted\"/>\n<param name='password' value = 'pl4nted w'>"
       L"<param name=\"color\" value=\"blue\"/><add key=\"Timeout\" value=30 />",
       L"<add key=\"***\" value=\"***\"/>\n<param name='password' value = '***'>"
       L"<param name=\"color\" value=\"blue\"/><add key=\"Timeout\" value=30 />"},
      // A quote not closed on its line ends there.
      {L"password=\"abc\nLANG=\"en_US.UTF-8\"", L"password=\"***\nLANG=\"en_US.UTF-8\""},
      // Shapes that carry no key.
      {L"-----BEGIN OPENSSH PRIVATE KEY-----\nb3Blbn\npl4nted\n-----END OPENSSH PRIVATE KEY-----\nafter",
       L"-----BEGIN OPENSSH PRIVATE KEY-----\n***\n***\n-----END OPENSSH PRIVATE KEY-----\nafter"},
      {L"{\"type\":\"x\",\"k\":\"-----BEGIN PRIVATE KEY-----\\nMIIpl4nted\\n-----END PRIVATE KEY-----\\n\"}",
       L"{\"type\":\"x\",\"k\":\"-----BEGIN PRIVATE KEY-----\\n***\\n-----END PRIVATE KEY-----\\n\"}"},
      {L"-----BEGIN RSA PRIVATE KEY-----\nMIIpl4nted\ncut short", L"-----BEGIN RSA PRIVATE KEY-----\n***\ncut short"},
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
      // Shapes that are credentials by their form.
      {L"CI_JOB_JWT=eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiJwbDRudGVkIn0.c2lnbmF0dXJlX19fX19fX19fX19fX19fX19fX19fX19fX19f next",
       L"CI_JOB_JWT=*** next"},
      {L"id_token: \"eyJhbGciOiJub25lIn0.eyJzdWIiOiJwbDRudGVkIn0.\" eyJ alone",
       L"id_token: \"***\" eyJ alone"},
      {L"https://hooks.slack.com/services/T0000/B0000/pl4nted0pl4nted0pl4nted0 "
       L"https://discord.com/api/webhooks/1234/pl4nted-pl4nted_x\n'https://discordapp.com/api/webhooks/12/pl4nted' "
       L"https://acme.webhook.office.com/webhookb2/pl4nted@x/IncomingWebhook/pl4nted "
       L"https://outlook.office.com/webhook/pl4nted/IncomingWebhook",
       L"https://hooks.slack.com/services/*** https://discord.com/api/webhooks/***\n'https://discordapp.com/api/webhooks/***' "
       L"https://acme.webhook.office.com/*** https://outlook.office.com/webhook/***"},
      {L"https://acct.blob.core.windows.net/c?sv=2022-11-02&sig=pl4nted%2Bpl4nted%3D&se=1 "
       L"?X-Amz-Signature=pl4nted&x=1 ?X-Goog-Signature=pl4nted&x=1",
       L"https://acct.blob.core.windows.net/c?sv=2022-11-02&sig=***&se=1 "
       L"?X-Amz-Signature=***&x=1 ?X-Goog-Signature=***&x=1"},
      // A YAML block scalar under a secret key, its marker kept: every line indented deeper.
      {L"ca: |\n  public\ntoken: |-\n  pl4nted\n\n  pl4nted\nuser: me\n  - password: >+2\n      pl4nted\n  - n: 1",
       L"ca: |\n  public\ntoken: |-\n  ***\n\n  ***\nuser: me\n  - password: >+2\n      ***\n  - n: 1"},
      {L"[\"token: |\\n  pl4nted\\n  pl4nted\\nuser: me\"]", L"[\"token: |\\n  ***\\n  ***\\nuser: me\"]"},
      // Command-line passwords of the common tools.
      {L"docker login -u deploy -p pl4nted registry.example && podman login --password pl4nted r "
       L"&& helm registry login r -ppl4nted; docker run -p 8080:80 img",
       L"docker login -u deploy -p *** registry.example && podman login --password *** r "
       L"&& helm registry login r -p*** docker run -p 8080:80 img"},
      {L"ldapsearch -x -D cn=admin -w pl4nted -b dc=x\nldapmodify -wpl4nted\nsqlcmd -S db -U sa -P 'pl4nted w' "
       L"&& bcp t out f -Ppl4nted\nsmbclient //h/s -U alice%pl4nted && rpcclient -Ubob%pl4nted h "
       L"&& smbclient --user=carol%pl4nted\naz login -u me -p pl4nted; mysqladmin -u root -ppl4nted status",
       L"ldapsearch -x -D cn=admin -w *** -b dc=x\nldapmodify -w***\nsqlcmd -S db -U sa -P '***' "
       L"&& bcp t out f -P***\nsmbclient //h/s -U alice%*** && rpcclient -Ubob%*** h "
       L"&& smbclient --user=carol%***\naz login -u me -p *** mysqladmin -u root -p*** status"},
      {L"ls -w 80 -P x -U a%b; ssh -p 22 h", L"ls -w 80 -P x -U a%b; ssh -p 22 h"},
      // Tokens of a well-known make, their prefix kept.
      {L"ASIAPL4NTED000000000 ya29.a0pl4nted-x.y sk_test_pl4nted rk_test_pl4nted "
       L"SG.pl4ntedpl4ntedpl4nte.pl4ntedpl4ntedpl4ntedpl4ntedpl4ntedpl4nted0 "
       L"npm_pl4ntedpl4ntedpl4ntedpl4ntedpl4nted0 pypi-AgEIcHlwaS5vcmcpl4ntedpl4ntedpl4nted",
       L"ASIA*** ya29.*** sk_test_*** rk_test_*** SG.*** npm_*** pypi-***"},
      {L"dckr_pat_pl4nted hvs.CAESIpl4ntedpl4ntedpl4nted hvb.AAAAAQpl4ntedpl4ntedpl4nted "
       L"sk-pl4ntedpl4ntedpl4ntedpl4nted sk-proj-pl4nted sk-ant-api03-pl4nted glptt-pl4nted "
       L"gldt-pl4nted ghr_pl4nted xapp-1-pl4nted shpat_pl4nted",
       L"dckr_pat_*** hvs.*** hvb.*** sk-*** sk-proj-*** sk-ant-*** glptt-*** gldt-*** ghr_*** "
       L"xapp-*** shpat_***"},
      {L"LANG=sk-SK npm_config_cache=/home/me/.npm pypi-server SG.Foo ASIA1 tasks-proj-x",
       L"LANG=sk-SK npm_config_cache=/home/me/.npm pypi-server SG.Foo ASIA1 tasks-proj-x"},
      // Keys in other languages; every Unicode blank is a blank.
      {L"passwort=pl4nted Kennwort: pl4nted contrase\u00f1a=pl4nted CONTRASE\u00d1A=pl4nted "
       L"contrasena=pl4nted clave=pl4nted senha=pl4nted mot_de_passe=pl4nted motdepasse=pl4nted",
       L"passwort=*** Kennwort: *** contrase\u00f1a=*** CONTRASE\u00d1A=*** contrasena=*** clave=*** "
       L"senha=*** mot_de_passe=*** motdepasse=***"},
      {L"wachtwoord=pl4nted parola=pl4nted has\u0142o=pl4nted HAS\u0141O=pl4nted haslo=pl4nted "
       L"l\u00f6senord=pl4nted losenord=pl4nted salasana=pl4nted "
       L"\u043f\u0430\u0440\u043e\u043b\u044c=pl4nted \u041f\u0410\u0420\u041e\u041b\u042c: pl4nted "
       L"\u6570\u636e\u5e93\u5bc6\u7801=pl4nted \u30d1\u30b9\u30ef\u30fc\u30c9=pl4nted \ube44\ubc00\ubc88\ud638=pl4nted",
       L"wachtwoord=*** parola=*** has\u0142o=*** HAS\u0141O=*** haslo=*** l\u00f6senord=*** losenord=*** "
       L"salasana=*** \u043f\u0430\u0440\u043e\u043b\u044c=*** \u041f\u0410\u0420\u041e\u041b\u042c: *** "
       L"\u6570\u636e\u5e93\u5bc6\u7801=*** \u30d1\u30b9\u30ef\u30fc\u30c9=*** \ube44\ubc00\ubc88\ud638=***"},
      {L"password\u00a0=\u00a0pl4nted token\u3000:\u2003pl4nted --api-key\u202fpl4nted "
       L"secret\u200b=\ufeffpl4nted",
       L"password\u00a0=\u00a0*** token\u3000:\u2003*** --api-key\u202f*** secret\u200b=\ufeff***"},
      // Keys wherever they stand, values whatever their depth.
      {L"define('DB_PASSWORD', 'pl4nted'); ENV['TOKEN'] = 'pl4nted' os.environ[\"PASSWORD\"]=\"pl4nted w\" "
       L"config.set(\"password\", \"pl4nted\")",
       L"define('DB_PASSWORD', '***'); ENV['TOKEN'] = '***' os.environ[\"PASSWORD\"]=\"***\" "
       L"config.set(\"password\", \"***\")"},
      {L"{\"tokens\": [{\"value\": \"pl4nted\", \"n\": [\"pl4nted\"]}], \"user\": \"me\"}\n"
       L"secrets = {'db': {'pw': 'pl4nted'}}\n{\"auth\": {\n  \"k\": \"pl4nted\"\n}, \"x\": \"y\"}",
       L"{\"tokens\": [{\"value\": \"***\", \"n\": [\"***\"]}], \"user\": \"me\"}\n"
       L"secrets = {'db': {'pw': '***'}}\n{\"auth\": {\n  \"k\": \"***\"\n}, \"x\": \"y\"}"},
      {L"Password for alice: pl4nted w\n[sudo] password for me: pl4nted\n"
       L"Password for 'https://me@git.example': pl4nted\nnext",
       L"Password for alice: ***\n[sudo] password for me: ***\n"
       L"Password for 'https://me@git.example': ***\nnext"},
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

// A secret word names the value after it however the value is assigned: an option of one dash,
// a configuration language's key and quoted value, a value on the next line, a password file's
// fixed field, the one-letter password options of the tools a Mac developer runs. What only
// looks like one of them stays whole.
TEST(DiagnoseMask, MasksEveryAssignmentForm) {
  const struct {
    const wchar_t* text;
    const wchar_t* recorded;
  } cases[] = {
      // Options of one dash, their value after a blank.
      {L"keytool -genkeypair -storepass pl4nted -keypass 'pl4nted w' -alias a\n"
       L"jarsigner -srcstorepass pl4nted app.jar; hdiutil attach x.dmg -passphrase pl4nted",
       L"keytool -genkeypair -storepass *** -keypass '***' -alias a\n"
       L"jarsigner -srcstorepass *** app.jar; hdiutil attach x.dmg -passphrase ***"},
      {L"keytool -storepass -keypass pl4nted", L"keytool -storepass -keypass ***"},
      {L"ls -l -a /srv; re-key now; x - token y", L"ls -l -a /srv; re-key now; x - token y"},
      // A key and its quoted value, as Gradle, Groovy and Ruby write them.
      {L"release {\n    storePassword 'pl4nted'\n    keyPassword \"pl4nted w\"\n}\n"
       L"release { storePassword 'pl4nted' }\n  password \"pl4nted\"",
       L"release {\n    storePassword '***'\n    keyPassword \"***\"\n}\n"
       L"release { storePassword '***' }\n  password \"***\""},
      {L"SyntaxError: Unexpected token '<' in JSON\nlog(\"bad token \"); next()",
       L"SyntaxError: Unexpected token '<' in JSON\nlog(\"bad token \"); next()"},
      // A wireless network's pre-shared key.
      {L"network={\n\tssid=\"home\"\n\tpsk=\"pl4nted w\"\n\t#psk=pl4nted\n}",
       L"network={\n\tssid=\"home\"\n\tpsk=\"***\"\n\t#psk=***\n}"},
      // A value on the line after its key.
      {L"{\n  \"password\":\n    \"pl4nted\",\n  \"tokens\" :\n    [\"pl4nted\"],\n  \"user\": \"me\"\n}",
       L"{\n  \"password\":\n    \"***\",\n  \"tokens\" :\n    [\"***\"],\n  \"user\": \"me\"\n}"},
      {L"db:\n  password:\n    pl4nted\n  api_key:\r\n    \"pl4nted w\"\n  user: me",
       L"db:\n  password:\n    ***\n  api_key:\r\n    \"***\"\n  user: me"},
      {L"Keys:\n  q     quit\ntoken:\n  scope: all\npassword:\nnext\nsecret:\n  # none",
       L"Keys:\n  q     quit\ntoken:\n  scope: all\npassword:\nnext\nsecret:\n  # none"},
      {L"<password>\n  <![CDATA[pl4nted<x>]]>\n</password>\n<token>\n  pl4nted\n</token><user>me</user>",
       L"<password>\n  ***\n</password>\n<token>\n  ***\n</token><user>me</user>"},
      // A PostgreSQL password file's lines; other colon-separated lines stay.
      {L"db.example.com:5432:prod:app:pl4nted w\n*:*:*:me:pl4nted\\:x\nlocalhost:5432:*:postgres:pl4nted",
       L"db.example.com:5432:prod:app:***\n*:*:*:me:***\nlocalhost:5432:*:postgres:***"},
      {L"nobody:*:-2:-2:Unprivileged User:/var/empty:/usr/bin/false\nwheel:*:0:root\n"
       L"main.go:12:3: error: x\nat 10:22:14:05\nhost:http:db:user:x",
       L"nobody:*:-2:-2:Unprivileged User:/var/empty:/usr/bin/false\nwheel:*:0:root\n"
       L"main.go:12:3: error: x\nat 10:22:14:05\nhost:http:db:user:x"},
      // One-letter password options of the tools.
      {L"openssl enc -aes-256-cbc -k pl4nted -in a\nsecurity unlock-keychain -p pl4nted b.keychain\n"
       L"security add-generic-password -a me -s svc -w pl4nted\nxcrun altool -u me -p pl4nted\n"
       L"redis-cli -a pl4nted ping\nzip -P pl4nted a.zip f && unzip -P pl4nted a.zip",
       L"openssl enc -aes-256-cbc -k *** -in a\nsecurity unlock-keychain -p *** b.keychain\n"
       L"security add-generic-password -a me -s svc -w ***\nxcrun altool -u me -p ***\n"
       L"redis-cli -a *** ping\nzip -P *** a.zip f && unzip -P *** a.zip"},
      {L"openssl enc -kfile pw.txt\nsort -k 2 f\nsecurity find-generic-password -s svc -w",
       L"openssl enc -kfile pw.txt\nsort -k 2 f\nsecurity find-generic-password -s svc -w"},
      // A password source is masked where it holds the password, and only there; the private
      // key passwords of a time-stamp client and of a signed address.
      {L"openssl pkcs12 -passin 'pass:pl4nted' -passout env:PW_VAR -passcerts file:/tmp/pw\n"
       L"openssl pkeyutl -pkeyopt_passin opt:pass:pl4nted -in a\n"
       L"tsget -h https://tsa -p pl4nted a.tsq\ngcloud storage sign-url gs://b/o -p pl4nted\n"
       L"gsutil signurl -p pl4nted key.p12 gs://b/o",
       L"openssl pkcs12 -passin 'pass:***' -passout env:PW_VAR -passcerts file:/tmp/pw\n"
       L"openssl pkeyutl -pkeyopt_passin opt:pass:*** -in a\n"
       L"tsget -h https://tsa -p *** a.tsq\ngcloud storage sign-url gs://b/o -p ***\n"
       L"gsutil signurl -p *** key.p12 gs://b/o"},
      // A password's LM and NT hashes stand for it.
      {L"PassLM          1AD35398BE6565DDB5C4EF70C0593492\nPassNTLMv2      pl4nted-Hash",
       L"PassLM          ***\nPassNTLMv2      ***"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.recorded, MaskText(c.text)) << c.text;
}

// A secret is placed by the words around it where no row names its form: a call whose name or
// object says key, secret or credential (every literal that can be the secret, where which one
// is unknown), a field of two words aligned in a tool's table, a configuration's path in a
// subscript, a YAML section named for secrets, a YAML tag before the value, a key-value store's
// access rule, a scheme's credentials joined after it in code. A call that looks a
// secret up by its name or its file, and a section entry's own settings, stay.
TEST(DiagnoseMask, PlacesASecretByTheWordsOfItsCallFieldOrSection) {
  const struct {
    const wchar_t* text;
    const wchar_t* recorded;
  } cases[] = {
      {L"Key k = Keys.hmacShaKeyFor(\"pl4nted\".getBytes(StandardCharsets.UTF_8));\n"
       L"c = MongoCredential.createCredential(\"app\", \"admin\", \"pl4nted\".toCharArray());\n"
       L"creds := credentials.NewStaticV4(\"minio\", \"pl4nted\", \"\")",
       L"Key k = Keys.hmacShaKeyFor(\"***\".getBytes(StandardCharsets.UTF_8));\n"
       L"c = MongoCredential.createCredential(\"app\", \"***\", \"***\".toCharArray());\n"
       L"creds := credentials.NewStaticV4(\"***\", \"***\", \"\")"},
      {L"k = os.getenv(\"API_KEY\"); s = os.environ[\"SECRET_KEY\"]; k = load_key(\"path/to/key.pem\")\n"
       L"s = secrets.get(\"db\"); p = keyring.get_password(\"svc\", \"ann\"); k = ssh_key(\"id.pub\")\n"
       L"k = signingKey(\"RS256\"); auth.log(\"Login failed for ann\")",
       L"k = os.getenv(\"API_KEY\"); s = os.environ[\"SECRET_KEY\"]; k = load_key(\"path/to/key.pem\")\n"
       L"s = secrets.get(\"db\"); p = keyring.get_password(\"svc\", \"ann\"); k = ssh_key(\"id.pub\")\n"
       L"k = signingKey(\"RS256\"); auth.log(\"Login failed for ann\")"},
      {L"Accessor ID  = 9a1f2b3c-4d5e-6f70\nSecret ID    = pl4nted\nName         = ci\n"
       L"Last change  = 2024-01-01",
       L"Accessor ID  = 9a1f2b3c-4d5e-6f70\nSecret ID    = ***\nName         = ci\n"
       L"Last change  = 2024-01-01"},
      {L"builder.Configuration[\"Jwt:Key\"] = \"pl4nted\";\ncfg[\"Logging:LogLevel\"] = \"Debug\";",
       L"builder.Configuration[\"Jwt:Key\"] = \"***\";\ncfg[\"Logging:LogLevel\"] = \"Debug\";"},
      {L"jsonData:\n  httpHeaderName1: X-Api-Key\nsecureJsonData:\n  httpHeaderValue1: pl4nted\n"
       L"version: 1\nsecrets:\n  db_password:\n    file: db/password.txt\n  api: pl4nted\n"
       L"auth:\n  type: basic\n  enabled: true",
       L"jsonData:\n  httpHeaderName1: X-Api-Key\nsecureJsonData:\n  httpHeaderValue1: ***\n"
       L"version: 1\nsecrets:\n  db_password:\n    file: db/password.txt\n  api: ***\n"
       L"auth:\n  type: basic\n  enabled: true"},
      {L"password: !unsafe 'pl4nted'\ntoken: !!str 0123456789\nsecret: !vault |",
       L"password: !unsafe '***'\ntoken: !!str ***\nsecret: !vault |"},
      {L"let auth = \"Basic \" + \"ann:pl4nted\".data(using: .utf8)!\nh = \"Bearer \" + \"pl4nted\"\n"
       L"headers[\"Authorization\"] = \"Bearer \" + token",
       L"let auth = \"Basic \" + \"ann:***\".data(using: .utf8)!\nh = \"Bearer \" + \"***\"\n"
       L"headers[\"Authorization\"] = \"Bearer \" + token"},
      {L"redis-cli ACL SETUSER app on '>pl4nted w' '~*' +@all | tee log\n"
       L"user ann on >pl4nted <pl4nted ~app:* +get\nuser bob on #5e88489 ~* +@all\nif a > b: user x on > y",
       L"redis-cli ACL SETUSER app on '>***' '~*' +@all | tee log\n"
       L"user ann on >*** <*** ~app:* +get\nuser bob on #5e88489 ~* +@all\nif a > b: user x on > y"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.recorded, MaskText(c.text)) << c.text;
}

// The forms read from the tables (docs/mask.md shows each masked) leave whole what only looks
// like one of them: sentences of two words, prose that says "identified by", ports after a user
// option, a command's own words, names that are no secret's and pairs of no file's form.
TEST(DiagnoseMask, KeepsWhatOnlyLooksLikeATableForm) {
  const wchar_t* const kept[] = {
      L"Session ended\nToken expired\nsession services\n  SelectorKey instance\nkeys %selected",
      L"    AUTH 12\n  token /etc/token.txt\n  secret $SECRET\nrequirepass\n",
      L"Exceptions are identified by class instances.\nidentified by its name",
      L"set -o pipefail\nSet authorization key of process\nsetenv PATH /usr/bin\n",
      L"defaults write com.example.app ShowTips -bool true\nENV LANG C.UTF-8",
      L"psql -U postgres -p 5432 -h db\nmysql -u root -P 3306\ndocker run -u 1000 -p 8080:80 img",
      L"If the -m, -u, -g, -t, or -p flags are given",
      L"tool -AbSigXy9 x -resetPasswordFor ann\nhtpasswd -D /etc/.htpasswd ann",
      L"echo hello | grep token\necho done; sudo -S true\nprintf '%s\\n' x | sort",
      L"{\"name\": \"Accept\", \"value\": \"text/html\"}\nvariable \"region\" {\n  default = \"eu\"\n}",
      L"BUNDLE_PATH: \"vendor/bundle\"\n[INFO] started a:b\nplugin(\"ann\", \"x\")",
      L"expect \"login:\"\nsend \"ann\\r\"\nsend \"plain\\r\"",
      L"PassEnv GIT_DIR\n\t* mpw-build.in: Build ld\nwincred: ignore unknown lines",
      L"x3Pw a\nbundle config set path vendor/bundle\nfn.bind(this, \"x\")",
      L"ClientNTLM Yes\ncheck -p pl4nted\ntsget -h https://tsa",
  };
  for (const wchar_t* text : kept) EXPECT_EQ(text, MaskText(text));
  // A prompt's send is masked once: the next send is the session's own.
  EXPECT_EQ(L"expect \"Password:\"\nsend \"***\\r\"\nsend \"ls\\r\"",
            MaskText(L"expect \"Password:\"\nsend \"Tr4vel#Mango22\\r\"\nsend \"ls\\r\""));
}

}  // namespace
