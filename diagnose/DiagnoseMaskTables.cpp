// peluxdiagnose's mask: the rows of its tables.
#include "DiagnoseMaskTables.h"

namespace masking {

namespace {
namespace rows {

const wchar_t* const kSecretWords[] = {
    L"password", L"passwd", L"pass", L"pwd", L"passphrase", L"psk", L"secret", L"token",
    L"credential", L"cred", L"pw",
    L"auth", L"authorization", L"cookie", L"session", L"key", L"sig", L"signature",
    L"passwort", L"kennwort", L"contrase\u00f1a", L"contrasena", L"clave", L"senha", L"passe",
    L"wachtwoord", L"parola", L"has\u0142o", L"haslo", L"l\u00f6senord", L"losenord",
    L"salasana", L"\u043f\u0430\u0440\u043e\u043b\u044c", L"\u5bc6\u7801",
    L"\u30d1\u30b9\u30ef\u30fc\u30c9", L"\ube44\ubc00\ubc88\ud638",
};

const wchar_t* const kArchitectures[] = {
    L"amd64", L"arm64", L"armel", L"armhf", L"i386", L"i686", L"x86_64", L"aarch64", L"all",
    L"any", L"mips64el", L"mipsel", L"ppc64el", L"ppc64", L"s390x", L"riscv64", L"loong64",
    L"x32", L"powerpc", L"sparc64", L"alpha", L"hppa", L"ia64", L"m68k", L"sh4", L"hurd-i386",
};

const CommandRow kCommandRows[] = {
    {{L"mysql", L"mariadb"}, nullptr, L"-p", Takes::Glued, 0, nullptr, nullptr, false, false},
    {{L"sshpass"}, nullptr, L"-p", Takes::NextOrGlued, 0, nullptr, nullptr, true, false},
    {{L"ldapsearch", L"ldapmodify", L"ldapadd", L"ldapdelete", L"ldapwhoami", L"ldappasswd",
      L"ldapmodrdn", L"ldapcompare", L"ldapexop"},
     nullptr, L"-w", Takes::NextOrGlued, 0, nullptr, nullptr, false, false},
    {{L"ldappasswd"}, nullptr, L"-s", Takes::Next, 0, nullptr, nullptr, false, false},
    {{L"ldappasswd"}, nullptr, L"-a", Takes::Next, 0, nullptr, nullptr, false, false},
    {{L"sqlcmd", L"bcp"}, nullptr, L"-P", Takes::NextOrGlued, 0, nullptr, nullptr, false, false},
    {{L"smbclient", L"rpcclient"}, nullptr, L"-U", Takes::NextOrGlued, 0, L"%", nullptr, false,
     false},
    {{L"smbclient", L"rpcclient"}, nullptr, L"--user", Takes::NextOrGlued, 0, L"%", nullptr,
     false, false},
    {{L"redis-cli"}, nullptr, L"-a", Takes::Next, 0, nullptr, nullptr, false, false},
    {{L"mongo", L"cqlsh", L"twine"}, nullptr, L"-p", Takes::Next, 0, nullptr, nullptr, false,
     false},
    {{L"sqlplus", L"expdp", L"impdp"}, nullptr, nullptr, Takes::Words, 1, L"/", L"@", false,
     false},
    {{L"rabbitmqctl"}, L"add_user", nullptr, Takes::Words, 2, nullptr, nullptr, false, false},
    {{L"rabbitmqctl"}, L"change_password", nullptr, Takes::Words, 2, nullptr, nullptr, false,
     false},
    {{L"htpasswd", L"mosquitto_passwd"}, nullptr, L"-b", Takes::Words, 0, nullptr, nullptr, false,
     true},
    {{L"zip", L"unzip"}, nullptr, L"-P", Takes::NextOrGlued, 0, nullptr, nullptr, false, false},
    {{L"7z", L"rar", L"unrar"}, nullptr, L"-p", Takes::Glued, 0, nullptr, nullptr, false, false},
    {{L"snmp"}, nullptr, L"-A", Takes::NextOrGlued, 0, nullptr, nullptr, false, false},
    {{L"snmp"}, nullptr, L"-X", Takes::NextOrGlued, 0, nullptr, nullptr, false, false},
    {{L"snmp"}, nullptr, L"-c", Takes::NextOrGlued, 0, nullptr, nullptr, false, false},
    {{L"lftp"}, nullptr, L"-u", Takes::Next, 0, L",", nullptr, false, false},
    {{L"docker", L"podman", L"buildah", L"skopeo", L"helm", L"oras"}, L"login", L"-p",
     Takes::NextOrGlued, 0, nullptr, nullptr, false, false},
    {{L"docker", L"podman", L"buildah", L"skopeo", L"helm", L"oras"}, L"login", L"--password",
     Takes::NextOrGlued, 0, nullptr, nullptr, false, false},
    {{L"az"}, L"login", L"-p", Takes::NextOrGlued, 0, nullptr, nullptr, false, false},
    {{L"az"}, L"login", L"--password", Takes::NextOrGlued, 0, nullptr, nullptr, false, false},
    {{L"gh"}, L"secret", L"--body", Takes::NextOrGlued, 0, nullptr, nullptr, false, false},
    {{L"gh"}, L"secret", L"-b", Takes::NextOrGlued, 0, nullptr, nullptr, false, false},
    {{L"poetry"}, L"http-basic.", nullptr, Takes::Words, 2, nullptr, nullptr, false, false},
    {{L"nuget"}, L"setapikey", nullptr, Takes::Words, 1, nullptr, nullptr, false, false},
    {{L"bundle"}, L"config", nullptr, Takes::Words, 0, L":", nullptr, false, false},
    {{L"dotnet"}, L"push", L"-k", Takes::Next, 0, nullptr, nullptr, false, false},
    // A crash reporter's upload step in a build phase, by its path: its API key, then its
    // build secret.
    {{L"fabric.framework/run", L"fabric/run", L"crashlytics.framework/run"}, nullptr, nullptr,
     Takes::Words, 1, nullptr, nullptr, false, false},
    {{L"doctl"}, L"init", L"-t", Takes::Next, 0, nullptr, nullptr, false, false},
    {{L"vault"}, L"login", nullptr, Takes::Words, 1, nullptr, nullptr, false, false},
    {{L"composer"}, L"http-basic.", nullptr, Takes::Words, 2, nullptr, nullptr, false, false},
    {{L"composer"}, L"github-oauth.", nullptr, Takes::Words, 1, nullptr, nullptr, false, false},
    {{L"composer"}, L"gitlab-token.", nullptr, Takes::Words, 1, nullptr, nullptr, false, false},
    {{L"composer"}, L"bearer.", nullptr, Takes::Words, 1, nullptr, nullptr, false, false},
    {{L"dotnet"}, L"user-secrets", nullptr, Takes::Words, 3, nullptr, nullptr, false, false},
    {{L"mc"}, L"alias", nullptr, Takes::Words, 5, nullptr, nullptr, false, false},
    {{L"neo4j-admin"}, L"set-initial-password", nullptr, Takes::Words, 1, nullptr, nullptr, false,
     false},
    {{L"aws"}, L"put-parameter", L"--value", Takes::NextOrGlued, 0, nullptr, nullptr, false,
     false},
    {{L"az"}, L"secret", L"--value", Takes::NextOrGlued, 0, nullptr, nullptr, false, false},
    {{L"http", L"xh"}, nullptr, L"-a", Takes::NextOrGlued, 0, L":", nullptr, false, false},
    {{L"http", L"xh"}, nullptr, L"--auth", Takes::NextOrGlued, 0, L":", nullptr, false, false},
    {{L"xfreerdp", L"wlfreerdp", L"sdl-freerdp"}, nullptr, L"/p:", Takes::Glued, 0, nullptr,
     nullptr, false, false},
    {{L"openssl"}, L"enc", L"-k", Takes::Next, 0, nullptr, nullptr, false, false},
    {{L"tsget"}, nullptr, L"-p", Takes::Next, 0, nullptr, nullptr, false, false},
    {{L"gcloud"}, L"sign-url", L"-p", Takes::Next, 0, nullptr, nullptr, false, false},
    {{L"gsutil"}, L"signurl", L"-p", Takes::Next, 0, nullptr, nullptr, false, false},
    {{L"altool"}, nullptr, L"-p", Takes::Next, 0, nullptr, nullptr, false, false},
    {{L"signtool"}, nullptr, L"/p", Takes::Next, 0, nullptr, nullptr, false, false},
    {{L"ssh-keygen"}, nullptr, L"-N", Takes::NextOrGlued, 0, nullptr, nullptr, false, false},
    {{L"ssh-keygen"}, nullptr, L"-P", Takes::NextOrGlued, 0, nullptr, nullptr, false, false},
    {{L"security"}, L"unlock-keychain", L"-p", Takes::NextOrGlued, 0, nullptr, nullptr, false,
     false},
    {{L"security"}, L"create-keychain", L"-p", Takes::NextOrGlued, 0, nullptr, nullptr, false,
     false},
    {{L"security"}, L"set-keychain-password", L"-o", Takes::NextOrGlued, 0, nullptr, nullptr,
     false, false},
    {{L"security"}, L"set-keychain-password", L"-p", Takes::NextOrGlued, 0, nullptr, nullptr,
     false, false},
    {{L"security"}, L"set-key-partition-list", L"-k", Takes::NextOrGlued, 0, nullptr, nullptr,
     false, false},
    {{L"security"}, L"add-generic-password", L"-w", Takes::NextOrGlued, 0, nullptr, nullptr,
     false, false},
    {{L"security"}, L"add-internet-password", L"-w", Takes::NextOrGlued, 0, nullptr, nullptr,
     false, false},
    {{L"security"}, L"import", L"-P", Takes::NextOrGlued, 0, nullptr, nullptr, false, false},
    {{L"security"}, L"export", L"-P", Takes::NextOrGlued, 0, nullptr, nullptr, false, false},
    {{L"dscl"}, nullptr, L"-P", Takes::Next, 0, nullptr, nullptr, false, false},
    {{L"dscl"}, L"-passwd", nullptr, Takes::Words, 2, nullptr, nullptr, false, false},
    {{L"dscl"}, L"-authonly", nullptr, Takes::Words, 2, nullptr, nullptr, false, false},
    {{L"dsenableroot"}, nullptr, L"-p", Takes::Next, 0, nullptr, nullptr, false, false},
    {{L"dsenableroot"}, nullptr, L"-r", Takes::Next, 0, nullptr, nullptr, false, false},
    {{L"dseditgroup"}, nullptr, L"-P", Takes::Next, 0, nullptr, nullptr, false, false},
    {{L"pwpolicy"}, nullptr, L"-p", Takes::Next, 0, nullptr, nullptr, false, false},
    {{L"createmobileaccount"}, nullptr, L"-p", Takes::Next, 0, nullptr, nullptr, false, false},
    {{L"profiles"}, nullptr, L"-z", Takes::Next, 0, nullptr, nullptr, false, false},
    {{L"networksetup"}, L"-setairportnetwork", nullptr, Takes::Words, 3, nullptr, nullptr, false,
     false},
    {{L"networksetup"}, L"-addpreferredwirelessnetworkatindex", nullptr, Takes::Words, 5, nullptr,
     nullptr, false, false},
    {{L"networksetup"}, L"-setwebproxy", nullptr, Takes::Words, 6, nullptr, nullptr, false, false},
    {{L"networksetup"}, L"-setsecurewebproxy", nullptr, Takes::Words, 6, nullptr, nullptr, false,
     false},
    {{L"networksetup"}, L"-setftpproxy", nullptr, Takes::Words, 6, nullptr, nullptr, false, false},
    {{L"networksetup"}, L"-setsocksfirewallproxy", nullptr, Takes::Words, 6, nullptr, nullptr,
     false, false},
    {{L"networksetup"}, L"-setstreamingproxy", nullptr, Takes::Words, 6, nullptr, nullptr, false,
     false},
    {{L"networksetup"}, L"-setgopherproxy", nullptr, Takes::Words, 6, nullptr, nullptr, false,
     false},
    {{L"ansible-vault"}, L"encrypt_string", nullptr, Takes::Words, 1, nullptr, nullptr, true,
     false},
};

const KeyPlace kKeyPlaces[] = {
    // SQL's SET PASSWORD first: a "set" row that reads a key ends the look.
    {{L"set", L"password", L"for", L"*", L"="}, false, false},
    {{L"set", L"password", L"="}, false, false},
    {{L"env"}, true, false},
    {{L"setenv"}, true, false},
    {{L"set", L"-*"}, true, false},
    {{L"set"}, true, true},
    {{L"add"}, true, true},
    {{L"launchctl", L"setenv"}, true, false},
    {{L"defaults", L"write", L"*"}, true, false},
    {{L"*", L"config", L"set"}, true, false},
    {{L"*", L"config", L"--set"}, true, false},
    {{L"*", L"configure", L"set"}, true, false},
    {{L"config", L"set"}, true, false},
    {{L"poetry", L"config"}, true, false},
    {{L"plutil", L"-replace"}, true, false},
    {{L"plutil", L"-insert"}, true, false},
    {{L"proxy_set_header"}, true, false},
    {{L"grpc_set_header"}, true, false},
    {{L"add_header"}, true, false},
    {{L"fastcgi_param"}, true, false},
    {{L"uwsgi_param"}, true, false},
    {{L"scgi_param"}, true, false},
    {{L"identified", L"by", L"password"}, false, false},
    {{L"identified", L"by"}, false, false},
    {{L"identified", L"with", L"*", L"by"}, false, false},
    {{L"with", L"encrypted", L"password"}, false, false},
    {{L"with", L"password"}, false, false},
    // AppleScript types a password into the window in front ("keystroke "..."").
    {{L"keystroke"}, false, false},
    // C's and Objective-C's constants: "#define DB_PASSWORD "..."".
    {{L"#define"}, true, false},
};

const wchar_t* const kPlistTypes[] = {L"string", L"integer", L"bool", L"real", L"date", L"data"};

// A command follows each: sh's "-c", a Dockerfile's RUN, the shell's own words and brackets, a
// workflow's "run:" and "script:", fish's history ("- cmd: ..."), a CI log's step line
// ("##[group]Run ..."), eval's string.
const wchar_t* const kCommandLeads[] = {
    L"sudo", L"-c",   L"RUN",  L"then", L"do",      L"else",    L"elif",  L"exec",
    L"run:", L"cmd:", L"script:", L"eval", L"if",   L"while",   L"until", L"!",
    L"(",    L"$(",   L"`",    L"{",    L"##[group]Run"};

const CommandRunner kCommandRunners[] = {
    {{L"sudo"}, 0,
     L"-u -g -h -p -C -D -r -t -U -T --user --group --host --prompt --close-from --chdir --role "
     L"--type --other-user ",
     false, 0},
    {{L"doas"}, 0, L"-u -C ", false, 0},
    {{L"env"}, 0, L"-u -C -S --unset --chdir --split-string ", true, 0},
    {{L"nohup"}, 0, L"", false, 0},
    {{L"time"}, 0, L"", false, 0},
    {{L"exec"}, 0, L"-a ", false, 0},
    {{L"nice"}, 0, L"-n ", false, 0},
    {{L"xargs"}, 0,
     L"-I -n -P -L -d -E -s -a --max-args --max-procs --delimiter --arg-file --max-lines ", false,
     0},
    {{L"launchctl", L"asuser"}, 1, L"", false, 0},
    {{L"launchctl", L"bsexec"}, 1, L"", false, 0},
    {{L"arch"}, 0, L"-arch -e -d ", false, 0},
    {{L"caffeinate"}, 0, L"-t -w ", false, 0},
    {{L"timeout"}, 0, L"-s -k --signal --kill-after ", false, 1},
    {{L"gtimeout"}, 0, L"-s -k --signal --kill-after ", false, 1},
    {{L"command"}, 0, L"", false, 0},
    {{L"builtin"}, 0, L"", false, 0},
    {{L"stdbuf"}, 0, L"-i -o -e ", false, 0},
    {{L"ionice"}, 0, L"-c -n -p ", false, 0},
    {{L"unbuffer"}, 0, L"", false, 0},
    {{L"chroot"}, 0, L"--userspec --groups ", false, 1},
    {{L"ssh"}, 0, L"-b -c -D -E -e -F -I -i -J -L -l -m -O -o -p -Q -R -S -W -w -B ", false, 1},
    {{L"watch"}, 0, L"-n -d --interval ", false, 0},
};

const StdinReader kStdinReaders[] = {
    {L"sudo", L"-S", true, nullptr},
    {nullptr, L"--stdinpass", false, nullptr},
    {nullptr, L"-stdinpass", false, nullptr},
    {nullptr, L"-stdinpassphrase", false, nullptr},
    {nullptr, L"--password-stdin", false, nullptr},
    {L"passwd", L"--stdin", false, nullptr},
    {L"chpasswd", nullptr, false, L":"},
    {L"kinit", nullptr, false, nullptr},
    {L"passwd", nullptr, false, nullptr},
    {L"smbpasswd", L"-s", false, nullptr},
    {L"gcloud", L"--data-file=-", false, nullptr},
    {L"docker", L"secret", false, nullptr},
    {L"podman", L"secret", false, nullptr},
    {nullptr, L"--passwd-on-stdin", false, nullptr},
    {nullptr, L"--password-from-stdin", false, nullptr},
    {L"gh", L"--with-token", false, nullptr},
    // A VPN client's script mode reads its answers, the password among them, from the pipe.
    {L"vpn", L"-s", false, nullptr},
    // A user and password made into a basic authorization's credentials, or a secret's value
    // alone made into a Kubernetes secret's data or read back from it.
    {L"base64", nullptr, false, L":"},
};

const CallRow kCallRows[] = {
    {L"auth", 2, false},           {L"login", 2, false},
    {L"authenticate", 2, false},   {L"credential", 2, false},
    {L"credentials", 2, true},     {L"getconnection", 3, false},
    {L"pdo", 3, false},            {L"mysqli", 3, false},
    {L"mysqli_connect", 3, false}, {L"securestring", 1, false},
    {L"passwordauthentication", 2, false}, {L"connect", 3, false},
    {L"simple_bind", 2, false},    {L"simple_bind_s", 2, false},
    {L"bind_s", 2, false},         {L"set_password", 3, false},
    {L"setpassword", 1, false},    {L"createhmac", 2, false},
    {L"hmac.new", 1, false},       {L"secretkeyspec", 1, false},
    {L"jwt.sign", 2, false},       {L"jwt.encode", 2, false},
    {L"jwt.verify", 2, false},     {L"jwt.decode", 2, false},
    {L"signedstring", 1, false},   {L"plainauth", 3, false},
    {L"authenticationheadervalue", 2, false}, {L".password", 1, false},
    {L"setopt", 0, false},         {L"new sequelize", 3, false},
    {L"changeuserpassword", 2, false}, {L".apikey", 1, false},
    {L".withapikey", 1, false},    {L".settoken", 1, false},
    // A user and password encoded into a basic authorization's credentials, in code.
    {L"buffer.from", 1, false, L":"}, {L"btoa", 1, false, L":"},
    {L"b64encode", 1, false, L":"},   {L"encode64", 1, false, L":"},
    {L"encodetostring", 1, false, L":"},
    // A service's client made with its account's id and the secret that goes with it.
    {L"client", 2, false, nullptr, L"sid"},
};

const TokenMake kTokenMakes[] = {
    {L"AKIA", L"A", 16},      {L"ASIA", L"A", 16},       {L"ghp_", L"a", 1},
    {L"gho_", L"a", 1},       {L"ghu_", L"a", 1},        {L"ghs_", L"a", 1},
    {L"ghr_", L"a", 1},       {L"github_pat_", L"a", 1}, {L"glpat-", L"a", 1},
    {L"glptt-", L"a", 1},     {L"gldt-", L"a", 1},       {L"xoxa-", L"a", 1},
    {L"xoxb-", L"a", 1},      {L"xoxp-", L"a", 1},       {L"xoxr-", L"a", 1},
    {L"xoxs-", L"a", 1},      {L"xapp-", L"a", 1},       {L"sk_live_", L"a", 1},
    {L"rk_live_", L"a", 1},   {L"sk_test_", L"a", 1},    {L"rk_test_", L"a", 1},
    {L"AIza", L"a", 35},      {L"ya29.", L".", 1},       {L"SG.", L".", 20},
    {L"npm_", L"0", 36},      {L"pypi-", L"a", 32},      {L"dckr_pat_", L"a", 1},
    {L"hvs.", L"a", 20},      {L"hvb.", L"a", 20},       {L"sk-proj-", L"a", 1},
    {L"sk-ant-", L"a", 1},    {L"sk-", L"a", 20},        {L"shpat_", L"a", 1},
    {L"AGE-SECRET-KEY-1", L"A", 20},
};

// Properties that tools document as holding a token under a name with no secret word in it
// ("-Dsonar.login=...", a properties file's "sonar.login=..."), in small letters.
const wchar_t* const kTokenProperties[] = {
    L"sonar.login",
};

// A SCEP payload's challenge is the password the certificate authority asks for.
const wchar_t* const kSecretPropertyListKeys[] = {
    L"Challenge",
};

const wchar_t* const kWebhookAddresses[] = {
    L"hooks.slack.com/services/",  L"discord.com/api/webhooks/",
    L"discordapp.com/api/webhooks/", L".webhook.office.com/",
    L"outlook.office.com/webhook/",
};

}  // namespace rows
}  // namespace

const Table<const wchar_t*> kSecretWords(rows::kSecretWords);
const Table<const wchar_t*> kArchitectures(rows::kArchitectures);
const Table<const wchar_t*> kTokenProperties(rows::kTokenProperties);
const Table<const wchar_t*> kSecretPropertyListKeys(rows::kSecretPropertyListKeys);
const Table<CommandRow> kCommandRows(rows::kCommandRows);
const Table<KeyPlace> kKeyPlaces(rows::kKeyPlaces);
const Table<const wchar_t*> kPlistTypes(rows::kPlistTypes);
const Table<const wchar_t*> kCommandLeads(rows::kCommandLeads);
const Table<CommandRunner> kCommandRunners(rows::kCommandRunners);
// ReaderOf holds the readers a command may run in a mask of 64 bits.
static_assert(sizeof(rows::kStdinReaders) / sizeof(rows::kStdinReaders[0]) <= 64,
              "kStdinReaders holds 64 readers at most");
const Table<StdinReader> kStdinReaders(rows::kStdinReaders);
const Table<CallRow> kCallRows(rows::kCallRows);
const Table<TokenMake> kTokenMakes(rows::kTokenMakes);
const Table<const wchar_t*> kWebhookAddresses(rows::kWebhookAddresses);

}  // namespace masking
