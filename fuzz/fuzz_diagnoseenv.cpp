// peluxdiagnose's record of the environment and its mask: the input's NUL-separated pieces are
// the entries env prints (each followed by a line end). A byte 0x01 in a piece, once the piece
// has given its "=", stands for a credential in one of the shapes the mask knows, chosen by the
// byte after it; a piece beginning with 0x02 is a variable named as a secret, its value the rest
// of the piece with the credential on a last line of its own. With the whole environment given,
// as env prints it, no credential placed must reach the record: the record holds the token no
// more often than with a decoy of the same make placed instead, which counts the tokens the
// input spells out itself. The same holds for env's whole output masked as one text, as the
// testing harness's output and the logs are (there a secret name hides nothing, so its piece
// gets no credential). Given every second entry only (env printed lines of its own among
// them), each recorded variable must still keep its line end and have a narrow form.
//
// Each reader of the mask passes at one look a line it can find nothing on: the input masked so
// and with every reader reading every line must be the same.
//
// The mask does work linear in its text: an input beginning with 0x04 gives a unit (the bytes
// after it, up to 32), held to MaskLinearity.h's bounds on the characters the mask examines. The
// hostile units of MaskHostileUnits.h are held to them by the mask's tests, not here: all of them
// together take far longer than one input may.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "DiagnoseEnvironment.h"
#include "DiagnoseMask.h"
#include "FuzzSupport.h"
#include "MaskLinearity.h"
#include "StringUtils.h"

namespace {

// Upper-case letters only, no key or scheme word of a mask among them, and no end of either
// begins the token again: no escape (\xHH, lower-case hex) nor the text around a placed one can
// make a token.
const char kToken[] = "QZPLANTX";
const char kDecoy[] = "QZDECOYX";

// The masked shapes, most between white space; the token is put at the "^".
const char* const kShapes[] = {
    " http://u:^@h.example:3128/ ",
    // "user:password@host" without a scheme where a value or a line begins: elsewhere "a:b@c"
    // is a word of a line of its own kind (a thread's name, a Kerberos name).
    " proxy=u:^@h.example ",
    "\nu:^@\xe9quipe.example:3128 ",
    " password=^ ",
    " -Ddb.PassWd=\"^ w\" ",
    ",-Ddb.password=\"^ w\"",
    " --pwd='^' ",
    " Server=db;Pwd=^;Database=x ",
    " ?user=me&password=^&fmt=rss ",
    " Authorization: Basic ^",
    " -H 'Proxy-Authorization: Digest ^' ",
    " Bearer ^ ",
    " https://me@h.example:^@g.example/r.git ",
    " http://DOMAIN\\me@corp:^@proxy:3128 ",
    " socks5://a@b:^@10.0.0.1:1080 ",
    " //me:^@host ",
    " {\"spring.datasource.password\":\"^\"} ",
    " {\"Authorization\":\"Basic ^\"} ",
    " {'credentials': 'a\\'^ w'} ",
    " password: ^ ",
    " GITHUB_TOKEN = ^ ",
    " ?a=1&token=^&b=2 ",
    " secret=^;api_key=^;ApiKey=^;access_token=^ ",
    " --password ^ ",
    " --x-api-key \"^ w\" ",
    " -H 'X-Api-Key: ^' ",
    " Bearer \"^ w\" ",
    " \"X-Auth\": \"Basic ^\" ",
    // Keys by their words, private keys, web addresses, command lines, cookies and tokens of a
    // well-known make.
    " export AWS_SECRET_ACCESS_KEY=^ && aws s3 ls ",
    " aws_secret_access_key = ^ ",
    " -Daws.secretKey=^ ",
    " DB_PASS=^ passphrase=^ SECRET_KEY_BASE=^ ",
    " X-Amz-Credential=^&X-Amz-Date=1 ",
    " PRIVATE-TOKEN: ^ ",
    " password:^ ",
    " :password => '^' ",
    " <password>^</password> ",
    " <ns:apiKey a=\"1\"><![CDATA[^]]></ns:apiKey> ",
    " <key>Password</key>\n<string>^</string> ",
    " <add key=\"DbPassword\" value=\"^\"/> ",
    " {\"password\":[\"^\", \"^ w\"]} ",
    " {\"api_keys\": [\n \"^\"\n]} ",
    " {\"auths\":{\"r.example\":{\"auth\":\"^\"}}} ",
    " [\"{\\\"password\\\":\\\"^ w\\\"}\"] ",
    "\n-----BEGIN OPENSSH PRIVATE KEY-----\nb3Bl^\n-----END OPENSSH PRIVATE KEY-----\n",
    " {\"private_key\":\"-----BEGIN PRIVATE KEY-----\\nMII^\\n-----END PRIVATE KEY-----\\n\"} ",
    " {\"c\":\"-----BEGIN EC PRIVATE KEY-----\\nMHc^\\n-----END EC PRIVATE KEY-----\\n\"} ",
    " https://^@github.com/o/r.git ",
    " http://me:^@proxy.example:3128 ",
    " ftp://^@files.example/x ",
    " curl -u me:^ https://h.example/ ",
    " curl --user 'me:^ w' --proxy-user me:^ x ",
    "\nmysql -u root -p^ prod\n",
    " true&&mysqldump -p'^ w' db ",
    "\nmariadb -p^\n",
    " sshpass -p ^ ssh -p 22 me@h ",
    " machine h login me password ^ ",
    " Cookie: a=1; session=^",
    " Set-Cookie: id=^; Path=/",
    " AKIA^QQQQQQQQ ",
    " ghp_^ gho_^ ghu_^ ghs_^ github_pat_^ ",
    " glpat-^ xoxb-1-^ xoxs-^ sk_live_^ rk_live_^ ",
    " AIza^0123456789abcdefghijklmnopq ",
    // Credentials by their form, the passwords of common tools, more makes, keys in other
    // languages and around other blanks (U+00A0 as Latin-1 gives it), keys wherever they stand.
    " eyJhbGciOiJIUzI1NiJ9.eyJ^.^ ",
    " x=eyJ0eXAiOiJKV1QifQ.eyJzdWIiOiJ^IifQ. ",
    " https://hooks.slack.com/services/T0/B0/^ ",
    " 'https://discord.com/api/webhooks/1/^' ",
    " https://discordapp.com/api/webhooks/2/^ ",
    " https://a.webhook.office.com/webhookb2/^@t/IncomingWebhook/^ ",
    " https://outlook.office.com/webhook/^ ",
    " ?sv=1&sig=^&se=1 X-Amz-Signature=^ X-Goog-Signature=^ ",
    "\ntoken: |-\n  ^\n\n  ^\n",
    "\n  - password: >\n     ^\n",
    " docker login -u d -p ^ r ",
    " podman login -p^ ",
    " helm registry login --password ^ r ",
    " ldapsearch -x -w ^ -b dc=x ",
    " ldapwhoami -w'^ w' ",
    " sqlcmd -S db -P ^ ",
    " bcp t out f -P^ ",
    " smbclient //h/s -U a%^ ",
    " rpcclient -Ua%^ h ",
    " az login -u me -p ^ ",
    " mysqladmin -u root -p^ status ",
    " ASIA^QQQQQQQQ ",
    " ya29.^ ",
    " sk_test_^ rk_test_^ ",
    " SG.^QQQQQQQQQQQQ.^ ",
    " npm_^QQQQQQQQQQQQQQQQQQQQQQQQQQQQ ",
    " pypi-^QQQQQQQQQQQQQQQQQQQQQQQQ ",
    " dckr_pat_^ hvs.^QQQQQQQQQQQQ hvb.^QQQQQQQQQQQQ ",
    " sk-^QQQQQQQQQQQQ sk-proj-^ sk-ant-^ ",
    " glptt-^ gldt-^ ghr_^ xapp-^ shpat_^ ",
    " passwort=^ Kennwort: ^ contrase\xf1\x61=^ mot_de_passe=^ motdepasse=^ haslo=^ ",
    " password\xa0=\xa0^ token\xa0:\xa0^ --api-key\xa0^ ",
    " define('DB_PASSWORD', '^'); ",
    " ENV['TOKEN'] = '^' ",
    " os.environ[\"PASSWORD\"] = \"^ w\" ",
    " config.set(\"password\", \"^\") ",
    " {\"tokens\": [{\"value\": \"^\", \"n\": [\"^\"]}]} ",
    " <setting name=\"Password\"><value>^</value></setting> ",
    " <key>Tokens</key><array><string>^</string></array> ",
    " Password for alice: ^",
};

// A private key cut short takes the rest of its text: it is placed only as a piece's last shape.
const char kUnclosedKey[] = "\n-----BEGIN RSA PRIVATE KEY-----\nMII^\n";

std::string Shape(unsigned char choice, const char* token) {
  std::string shape = kShapes[choice % (sizeof kShapes / sizeof kShapes[0])];
  for (size_t at = shape.find('^'); at != std::string::npos; at = shape.find('^', at))
    shape.replace(at, 1, token);
  return shape;
}

// How the pieces are taken: as env's variables, or as one text of a harness or a log.
enum class Taken { AsVariables, AsText };

// The piece with its credentials placed. A shape is placed only in the value: before the first
// "=" it would be part of the name, which is never masked. A byte 0x03 (after the "=") places
// the private key cut short and ends the piece.
std::string PlaceCredentials(const std::string& piece, const char* token, Taken taken) {
  if (!piece.empty() && piece[0] == '\x02') {
    const std::string entry = "Q6_TOKEN=" + piece.substr(1) + "\n";
    return taken == Taken::AsVariables ? entry + token : entry;
  }
  std::string entry;
  for (size_t i = 0; i < piece.size(); ++i) {
    const bool valued = entry.find('=') != std::string::npos;
    if (piece[i] == '\x03' && valued) {
      std::string key = kUnclosedKey;
      key.replace(key.find('^'), 1, token);
      return entry + key;
    }
    if (piece[i] != '\x01') {
      entry += piece[i];
      continue;
    }
    const unsigned char choice = i + 1 < piece.size() ? static_cast<unsigned char>(piece[++i]) : 0;
    if (valued) entry += Shape(choice, token);
  }
  return entry;
}

// The entries of the input with `token` placed, and env's output of them.
std::vector<std::string> Entries(const std::string& input, const char* token, std::string& output,
                                 Taken taken = Taken::AsVariables) {
  std::vector<std::string> entries;
  output.clear();
  size_t start = 0;
  while (start <= input.size()) {
    size_t end = input.find('\0', start);
    if (end == std::string::npos) end = input.size();
    entries.push_back(PlaceCredentials(input.substr(start, end - start), token, taken));
    output += entries.back() + "\n";
    start = end + 1;
  }
  return entries;
}

size_t Count(const std::wstring& text) {
  const std::wstring wide(kToken, kToken + sizeof kToken - 1);
  size_t count = 0;
  for (size_t at = text.find(wide); at != std::wstring::npos; at = text.find(wide, at + 1)) ++count;
  return count;
}

// How often the token stands in the record of the whole environment.
size_t TokensRecorded(const std::string& input, const char* token) {
  std::string output;
  const std::vector<std::string> entries = Entries(input, token, output);
  size_t count = 0;
  for (const std::wstring& variable : RecordedVariables(output, entries)) count += Count(variable);
  return count;
}

// How often the token stands in env's whole output masked as one text, its bytes taken one by
// one: the text of another encoding is looked at as well.
size_t TokensMasked(const std::string& input, const char* token) {
  std::string output;
  Entries(input, token, output, Taken::AsText);
  std::wstring text;
  for (const char byte : output) text += static_cast<wchar_t>(static_cast<unsigned char>(byte));
  return Count(MaskText(text));
}

// A finding when the mask's work over `unit` repeated grows faster than the text or passes
// ordinary text's by far.
void CheckLinear(const std::wstring& unit) {
  const std::string finding = maskunits::NonLinearFinding(unit);
  if (finding.empty()) return;
  std::fprintf(stderr, "unit \"%s\": %s\n", CStringUtils::WStringToString(unit).c_str(), finding.c_str());
  fuzzsupport::Fail(finding.substr(0, finding.find(':')).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0 && data[0] == 0x04) {
    std::wstring unit;
    for (size_t i = 1; i < size && i <= 32; ++i) unit += static_cast<wchar_t>(data[i]);
    CheckLinear(unit);
    return 0;
  }
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (TokensRecorded(input, kToken) != TokensRecorded(input, kDecoy))
    fuzzsupport::Fail("A credential reached the record");
  if (TokensMasked(input, kToken) != TokensMasked(input, kDecoy))
    fuzzsupport::Fail("A credential reached a masked text");

  std::string output;
  const std::vector<std::string> entries = Entries(input, kToken, output);
  std::vector<std::string> everySecond;
  for (size_t index = 0; index < entries.size(); index += 2) everySecond.push_back(entries[index]);
  for (const std::wstring& variable : RecordedVariables(output, everySecond)) {
    if (variable.empty() || variable.back() != L'\n')
      fuzzsupport::Fail("A variable lost its line end");
    if (CStringUtils::WStringToString(variable).empty())
      fuzzsupport::Fail("A variable has no narrow form");
  }

  const std::wstring text = fuzzsupport::WideText(data, size);
  // Each reader's quick look passes only lines it would find nothing on.
  if (MaskText(text) != MaskTextReadingEveryLine(text))
    fuzzsupport::Fail("A reader's quick look passed a line it finds something on");
  const std::wstring masked = MaskVariable(text);
  const size_t equals = text.find(L'=');
  if (equals != std::wstring::npos && masked.compare(0, equals + 1, text, 0, equals + 1) != 0)
    fuzzsupport::Fail("Masking changed the name");
  fuzzsupport::EndInput();
  return 0;
}
