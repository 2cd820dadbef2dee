// The mask reads a command line as the shell reads it: a command string handed to another
// program and its own quotes, the grammar's lists and the words that run another command,
// redirections, and every place a command is written down; and it finds each form by its rule:
// a key whose words name a secret, a password's place that takes any length, a call or label
// that names what its literal is. A masked value keeps its word's own quotes around "***".
#include <string>

#include <gtest/gtest.h>

#include "MaskCorpus.h"

namespace {

using maskcorpus::Narrowed;

struct Case {
  const wchar_t* text;
  const wchar_t* recorded;
};

void ExpectRecorded(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) EXPECT_EQ(c->recorded, MaskText(c->text)) << Narrowed(c->text);
}

// A command string's own quote ('\'' or '"'"') opens and closes a value as a quote does; the
// shell's lists, substitutions and subshells begin commands, as do the words that run another
// and the variables set before it; a redirection and a list's closer are no argument.
TEST(DiagnoseMaskShell, ReadsACommandLineAsTheShellDoes) {
  const Case cases[] = {
      {L"sh -c 'dscl -u diradmin -P '\\''Tr4vel#Mango22'\\'' /LDAPv3/127.0.0.1 -create /Users/ann'",
       L"sh -c 'dscl -u diradmin -P '\\''***'\\'' /LDAPv3/127.0.0.1 -create /Users/ann'"},
      {L"bash -c 'security unlock-keychain -p '\"'\"'Tr4vel#Mango22'\"'\"' build.keychain'",
       L"bash -c 'security unlock-keychain -p '\"'\"'***'\"'\"' build.keychain'"},
      {L"ssh mac01 'sudo sysadminctl -resetPasswordFor ann -newPassword '\\''Tr4vel#Mango22'\\'''",
       L"ssh mac01 'sudo sysadminctl -resetPasswordFor ann -newPassword '\\''***'\\'''"},
      {L"eval 'launchctl setenv API_TOKEN Tr4vel#Mango22'",
       L"eval 'launchctl setenv API_TOKEN ***'"},
      {L"out=$(sudo defaults write com.example.agent API_PASSWORD Tr4vel#Mango22)",
       L"out=$(sudo defaults write com.example.agent API_PASSWORD ***)"},
      {L"( launchctl setenv API_TOKEN Tr4vel#Mango22 )", L"( launchctl setenv API_TOKEN *** )"},
      {L"x=`launchctl setenv API_TOKEN Tr4vel#Mango22`", L"x=`launchctl setenv API_TOKEN ***`"},
      {L"command launchctl setenv API_TOKEN Tr4vel#Mango22", L"command launchctl setenv API_TOKEN ***"},
      {L"LANG=C launchctl setenv API_TOKEN Tr4vel#Mango22", L"LANG=C launchctl setenv API_TOKEN ***"},
      {L"arch -arm64 launchctl setenv API_TOKEN Tr4vel#Mango22",
       L"arch -arm64 launchctl setenv API_TOKEN ***"},
      {L"caffeinate -i launchctl setenv API_TOKEN Tr4vel#Mango22",
       L"caffeinate -i launchctl setenv API_TOKEN ***"},
      {L"timeout 30 launchctl setenv API_TOKEN Tr4vel#Mango22",
       L"timeout 30 launchctl setenv API_TOKEN ***"},
      {L"if true; then echo 'Tr4vel#Mango22' | sudo -S softwareupdate -i -a; fi",
       L"if true; then echo '***' | sudo -S softwareupdate -i -a; fi"},
      {L"bundle config set --global gems.example.com ann:Tr4vel#Mango22 > /dev/null 2>&1",
       L"bundle config set --global gems.example.com ann:*** > /dev/null 2>&1"},
      {L"( htpasswd -b /etc/apache2/.htpasswd ann Tr4vel#Mango22 )",
       L"( htpasswd -b /etc/apache2/.htpasswd ann *** )"},
      {L"gh auth login --with-token <<< Tr4vel8Mango22", L"gh auth login --with-token <<< ***"},
      {L"openconnect --passwd-on-stdin vpn.example.com <<< 'Tr4vel#Mango22'",
       L"openconnect --passwd-on-stdin vpn.example.com <<< '***'"},
      {L"echo -n 'ann:Tr4vel#Mango22' | base64", L"echo -n 'ann:***' | base64"},
      {L"printf 'Tr4vel#Mango22\\n' | vpn -s", L"printf '***' | vpn -s"},
      // A command's argument that is code is read as code: its calls give their passwords.
      {L"mongosh --eval 'db.changeUserPassword(\"u\",\"Tr4vel#Mango22\")'",
       L"mongosh --eval 'db.changeUserPassword(\"u\",\"***\")'"},
      {L"mongosh admin --eval \"db.changeUserPassword('u', 'Tr4vel#Mango22')\"",
       L"mongosh admin --eval \"db.changeUserPassword('u', '***')\""},
      {L"osascript -e 'tell application \"System Events\" to keystroke \"Tr4vel#Mango22\"'",
       L"osascript -e 'tell application \"System Events\" to keystroke \"***\"'"},
      {L"ansible-vault encrypt_string 'Tr4vel#Mango22' --name db_password",
       L"ansible-vault encrypt_string '***' --name db_password"},
      // A value that begins with '=' is a value.
      {L"sshpass -p =85TqvA1dq ssh ann@host", L"sshpass -p *** ssh ann@host"},
      // A variable's literal default is a password written into the script; an error's
      // message is none.
      {L"ADMIN_PW=${ADMIN_PW:-'Tr4vel#Mango22'}", L"ADMIN_PW=${ADMIN_PW:-'***'}"},
      {L"export DB_PASSWORD=${DB_PASSWORD:?unset}", L"export DB_PASSWORD=${DB_PASSWORD:?unset}"},
      {L"echo hello > /dev/null 2>&1", L"echo hello > /dev/null 2>&1"},
  };
  ExpectRecorded(std::begin(cases), std::end(cases));
}

// Where a command is written down, before it on its line: "bash -x" and zsh's traces (a word
// quoted whole with its option), a terminal's prompt, fish's history, a CI log's step, sudo's
// log, a YAML list's item.
TEST(DiagnoseMaskShell, MasksACommandWhereverItIsWrittenDown) {
  const Case cases[] = {
      {L"+ mysql -u root '-pTr4vel#Mango22' app", L"+ mysql -u root '-p***' app"},
      {L"+ npm config set //registry.example.com/:_authToken Tr4vel#Mango22",
       L"+ npm config set //registry.example.com/:_authToken ***"},
      {L"+deploy.sh:12> launchctl setenv API_TOKEN Tr4vel#Mango22",
       L"+deploy.sh:12> launchctl setenv API_TOKEN ***"},
      {L"ann@mac ~ % launchctl setenv CORP_TOKEN Tr4vel#Mango22",
       L"ann@mac ~ % launchctl setenv CORP_TOKEN ***"},
      {L"$ launchctl setenv CORP_TOKEN Tr4vel#Mango22", L"$ launchctl setenv CORP_TOKEN ***"},
      {L"- cmd: set -gx JAMF_PASSWORD 'Tr4vel#Mango22'", L"- cmd: set -gx JAMF_PASSWORD '***'"},
      {L"##[group]Run aws configure set aws_secret_access_key Tr4vel#Mango22",
       L"##[group]Run aws configure set aws_secret_access_key ***"},
      {L"sudo[812]:  ann : TTY=ttys001 ; PWD=/Users/ann ; USER=root ; "
       L"COMMAND=/usr/bin/defaults write com.example.agent APIToken -string Tr4vel#Mango22",
       L"sudo[812]:  ann : TTY=ttys001 ; PWD=/Users/ann ; USER=root ; "
       L"COMMAND=/usr/bin/defaults write com.example.agent APIToken -string ***"},
      {L"script:\n  - echo 'Tr4vel#Mango22' | sudo -S installer -pkg App.pkg -target /",
       L"script:\n  - echo '***' | sudo -S installer -pkg App.pkg -target /"},
      // On a line of its own whatever ends the line before, its words parted by any blank, its
      // program named after a folder and in capitals, its option quoted, at its text's end.
      {L"ok\rsshpass -p Tr4vel#Mango22 ssh ann@host", L"ok\rsshpass -p *** ssh ann@host"},
      {L"curl\u00a0--user\u00a0ann:Tr4vel#Mango22 https://example.com",
       L"curl\u00a0--user\u00a0ann:*** https://example.com"},
      {L"/usr/local/bin/SQLPLUS scott/Tr4vel#Mango22@ORCL", L"/usr/local/bin/SQLPLUS scott/***@ORCL"},
      {L"+ 7z x backup.7z '-pTr4vel#Mango22'", L"+ 7z x backup.7z '-p***'"},
  };
  ExpectRecorded(std::begin(cases), std::end(cases));
}

// A prompt is told by its end, whatever its parts; history's number may carry a date and time;
// AppleScript's "do shell script" and xargs past any option run a command; a line ending in '\'
// goes on on the next, each line kept in its place.
TEST(DiagnoseMaskShell, ReadsPromptsHistoryStampsAndWrappedLines) {
  const Case cases[] = {
      {L"MBP:~ admin$ echo 'Tr4vel#Mango22' | sudo -S shutdown -r now",
       L"MBP:~ admin$ echo '***' | sudo -S shutdown -r now"},
      {L"bash-3.2$ launchctl setenv LAB_TOKEN Tr4vel#Mango22", L"bash-3.2$ launchctl setenv LAB_TOKEN ***"},
      {L"sh-3.2# launchctl setenv LAB_TOKEN Tr4vel#Mango22", L"sh-3.2# launchctl setenv LAB_TOKEN ***"},
      {L"\u279c  lab git:(main) \u2717 launchctl setenv LAB_TOKEN Tr4vel#Mango22",
       L"\u279c  lab git:(main) \u2717 launchctl setenv LAB_TOKEN ***"},
      {L"\u279c  lab git:(main) launchctl setenv LAB_TOKEN Tr4vel#Mango22",
       L"\u279c  lab git:(main) launchctl setenv LAB_TOKEN ***"},
      {L"\u279c  lab launchctl setenv LAB_TOKEN Tr4vel#Mango22",
       L"\u279c  lab launchctl setenv LAB_TOKEN ***"},
      {L"\u276f echo 'Tr4vel#Mango22' | sudo -S reboot", L"\u276f echo '***' | sudo -S reboot"},
      {L"(.venv) launchctl setenv LAB_TOKEN Tr4vel#Mango22", L"(.venv) launchctl setenv LAB_TOKEN ***"},
      {L"(base) ann@MacBook-Pro ~ % launchctl setenv LAB_TOKEN Tr4vel#Mango22",
       L"(base) ann@MacBook-Pro ~ % launchctl setenv LAB_TOKEN ***"},
      {L"[u@h ~]$ launchctl setenv LAB_TOKEN Tr4vel#Mango22", L"[u@h ~]$ launchctl setenv LAB_TOKEN ***"},
      {L"u@h ~> launchctl setenv LAB_TOKEN Tr4vel#Mango22", L"u@h ~> launchctl setenv LAB_TOKEN ***"},
      {L" ann \ue0b0 ~/src \ue0b0 \ue0a0 main \ue0b0 launchctl setenv LAB_TOKEN Tr4vel#Mango22",
       L" ann \ue0b0 ~/src \ue0b0 \ue0a0 main \ue0b0 launchctl setenv LAB_TOKEN ***"},
      {L"[10:00:01] ann@mac:~$ launchctl setenv LAB_TOKEN Tr4vel#Mango22",
       L"[10:00:01] ann@mac:~$ launchctl setenv LAB_TOKEN ***"},
      {L"  512  2026-12-16 10:00:01 echo 'Tr4vel#Mango22' | sudo -S reboot",
       L"  512  2026-12-16 10:00:01 echo '***' | sudo -S reboot"},
      {L"  513* 12/16/26 10:00 launchctl setenv LAB_TOKEN Tr4vel#Mango22",
       L"  513* 12/16/26 10:00 launchctl setenv LAB_TOKEN ***"},
      {L"osascript -e 'do shell script \"launchctl setenv LAB_TOKEN Tr4vel#Mango22\" with administrator privileges'",
       L"osascript -e 'do shell script \"launchctl setenv LAB_TOKEN ***\" with administrator privileges'"},
      {L"do shell script \"htpasswd -b f ann Tr4vel#Mango22\" with administrator privileges",
       L"do shell script \"htpasswd -b f ann ***\" with administrator privileges"},
      {L"find . -print0 | xargs -0 launchctl setenv LAB_TOKEN Tr4vel#Mango22",
       L"find . -print0 | xargs -0 launchctl setenv LAB_TOKEN ***"},
      {L"ls | xargs -I {} launchctl setenv LAB_TOKEN Tr4vel#Mango22",
       L"ls | xargs -I {} launchctl setenv LAB_TOKEN ***"},
      // Each line of a wrapped command keeps its place, its '\' and its indentation.
      {L"docker login -u ann \\\n  -p Tr4vel#Mango22 \\\n  registry.lab.internal",
       L"docker login -u ann \\\n  -p *** \\\n  registry.lab.internal"},
      {L"MBP:~ admin$ security unlock-keychain \\\r\n  -p 'Tr4vel#Mango22' build.keychain",
       L"MBP:~ admin$ security unlock-keychain \\\r\n  -p '***' build.keychain"},
      {L"sudo dscl . -passwd \\\n  /Users/ann Tr4vel#Mango22", L"sudo dscl . -passwd \\\n  /Users/ann ***"},
      {L"launchctl setenv LAB_TOKEN \\\n    Tr4vel#Mango22", L"launchctl setenv LAB_TOKEN \\\n    ***"},
      // An even run of backslashes ends its line: the next line is a command of its own.
      {L"dir C:\\Temp\\\\\nlaunchctl setenv LAB_TOKEN Tr4vel#Mango22",
       L"dir C:\\Temp\\\\\nlaunchctl setenv LAB_TOKEN ***"},
      // A vertical tab parts words as a blank does.
      {L"\v$\vlaunchctl setenv LAB_TOKEN Tr4vel#Mango22", L"\v$\vlaunchctl setenv LAB_TOKEN ***"},
      // ... and so does a blank beyond ASCII, at a line's start and end too; expect's prompt
      // holds over the lines after it; a secrets file's selectors stand before a ':' alone.
      {L"requirepass \u00a0 Tr4vel#Mango22\n\u00a0512 Xk9q2025pw\u00a0",
       L"requirepass \u00a0 ***\n\u00a0512 ***\u00a0"},
      {L"expect \"Password:\"\r\nspawn done\r\nsend \"Tr4vel#Mango22\\r\"",
       L"expect \"Password:\"\r\nspawn done\r\nsend \"***\\r\""},
      {L"%any 10.0.0.1 : PSK \"Tr4vel#Mango22\"", L"%any 10.0.0.1 : PSK \"***\""},
      // No prompt: what ends in a prompt's mark among a command's words begins nothing.
      {L"grep -c token notes.txt > count.txt", L"grep -c token notes.txt > count.txt"},
  };
  ExpectRecorded(std::begin(cases), std::end(cases));
}

// "***" stands where the password stood: a separator after the last word, a word after an option
// that takes its password glued only, an option after one that asks at a prompt stay.
TEST(DiagnoseMaskShell, MasksThePasswordsWordAndNoOther) {
  const Case cases[] = {
      {L"htpasswd -b f ann Tr4vel#Mango22 && apachectl graceful",
       L"htpasswd -b f ann *** && apachectl graceful"},
      {L"htpasswd -b f ann Tr4vel#Mango22 || exit 1", L"htpasswd -b f ann *** || exit 1"},
      {L"htpasswd -nbB ann Tr4vel#Mango22 | tee -a f", L"htpasswd -nbB ann *** | tee -a f"},
      {L"dscl . -authonly ann 'Tr4vel#Mango22' && echo ok", L"dscl . -authonly ann '***' && echo ok"},
      {L"mysql -u root -p shop", L"mysql -u root -p shop"},
      {L"mysqldump -u root -p shop > shop.sql", L"mysqldump -u root -p shop > shop.sql"},
      {L"mysql -u root -pTr4vel#Mango22 shop", L"mysql -u root -p*** shop"},
      {L"mongosh -u admin -p --authenticationDatabase admin",
       L"mongosh -u admin -p --authenticationDatabase admin"},
      {L"mongosh -u admin -p Tr4vel#Mango22 --authenticationDatabase admin",
       L"mongosh -u admin -p *** --authenticationDatabase admin"},
      // A second command of the line is read as the first was, after the first's words ended
      // and its option was spent.
      {L"htpasswd -b f ann Tr4vel#Mango22; htpasswd -b g bob Sk1pper#Lake99",
       L"htpasswd -b f ann ***; htpasswd -b g bob ***"},
      {L"sshpass -p Tr4vel#Mango22 ssh ann@host -p 2222; sshpass -p Sk1pper#Lake99 ssh bob@host -p 22",
       L"sshpass -p *** ssh ann@host -p 2222; sshpass -p *** ssh bob@host -p 22"},
      {L"rabbitmqctl add_user ann Tr4vel#Mango22 && rabbitmqctl change_password bob Sk1pper#Lake99",
       L"rabbitmqctl add_user ann *** && rabbitmqctl change_password bob ***"},
      {L"mysql -u root -pTr4vel#Mango22 app; mysql -u bob '-pSk1pper#Lake99' app",
       L"mysql -u root -p*** app; mysql -u bob '-p***' app"},
      {L"echo Tr4vel#Mango22 | passwd --stdin ann", L"echo *** | passwd --stdin ann"},
  };
  ExpectRecorded(std::begin(cases), std::end(cases));
}

// A reference stays only when it is the whole value, or references joined by a plain word's
// marks: a password holding "$(", "${" or "{{" among its other characters is masked whole, also
// after "Bearer" and a user's ':'; a template's literal filtered is a password written out.
TEST(DiagnoseMaskRules, KeepsAReferenceOnlyAsTheWholeValue) {
  const Case cases[] = {
      {L"export DB_PASSWORD='Tr4v$(elMango22'", L"export DB_PASSWORD='***'"},
      {L"export DB_PASSWORD='Tr4v${el}Mango22'", L"export DB_PASSWORD='***'"},
      {L"password: \"Tr4v{{elMango22\"", L"password: \"***\""},
      {L"SECRET_KEY = 'django-insecure-k2$(c9)d!x'", L"SECRET_KEY = '***'"},
      {L"curl -u 'ann:Tr4v${elMango22' https://api.example.com",
       L"curl -u 'ann:***' https://api.example.com"},
      {L"x Bearer Tr4v${elMango22 sent", L"x Bearer *** sent"},
      {L"password: \"{{ 'Tr4vel#Mango22' | password_hash('sha512') }}\"", L"password: \"***\""},
      {L"npmAuthIdent: \"ann:Tr4vel#Mango22\"", L"npmAuthIdent: \"***\""},
      // References stay.
      {L"export DB_PASSWORD=\"$(security find-generic-password -w -s db)\"",
       L"export DB_PASSWORD=\"$(security find-generic-password -w -s db)\""},
      {L"mysql -u root -p$(cat /run/secrets/db) shop", L"mysql -u root -p$(cat /run/secrets/db) shop"},
      {L"curl -u \"admin:${ADMIN_PW}\" https://api.example.com",
       L"curl -u \"admin:${ADMIN_PW}\" https://api.example.com"},
      {L"x Bearer ${API_TOKEN} sent", L"x Bearer ${API_TOKEN} sent"},
      {L"password: \"{{ vault_db_password }}\"", L"password: \"{{ vault_db_password }}\""},
      {L"key: ${{ runner.os }}-build-${{ hashFiles('**/package-lock.json') }}",
       L"key: ${{ runner.os }}-build-${{ hashFiles('**/package-lock.json') }}"},
      {L"ssh_key=${HOME}/.ssh/id_ed25519", L"ssh_key=${HOME}/.ssh/id_ed25519"},
      // A substitution cut at a blank closes later on its line, past other keys' values, and
      // never on the next line.
      {L"api_token: (cat x) db_token: (Tr4vel#Mango22 sent", L"api_token: (cat x) db_token: *** sent"},
      {L"pw: (x pw: (cat a) pw: (y", L"pw: *** pw: (cat a) pw: ***"},
      {L"api_token: (cat x\n) done", L"api_token: *** x\n) done"},
      // Each value's bracket is matched against what follows it on the line: those left open
      // before a later bracket's closer, one that closes around others, one whose brackets hold
      // what no command line does, a template's and a command's substitutions, elements' texts.
      {L"pw: (x pw: (y pw: (cat a)", L"pw: *** pw: *** pw: (cat a)"},
      {L"pw: (cat (x) pw: (y) z) pw: (w", L"pw: (cat (x) pw: (y) z) pw: ***"},
      {L"pw: (cat #x) pw: (y", L"pw: *** #x) pw: ***"},
      {L"pw: ${{x pw: ${{y }} pw: (z", L"pw: ${{x pw: ${{y }} pw: ***"},
      {L"pw: $(x pw: $(cat a) pw: $(y", L"pw: *** pw: $(cat a) pw: ***"},
      {L"<password>(x</password> <password>(cat a)</password> <password>(y</password>)",
       L"<password>***</password> <password>(cat a)</password> <password>***</password>)"},
      // A value that opens a bracket or begins with a '$' is a plain value, a variable, its
      // path or a substitution; a closer glued after a variable's name ends a sentence around it.
      {L"dscl . -passwd /Users/a (null) (x", L"dscl . -passwd /Users/a (null) ***"},
      {L"password: $HOME/.xsession", L"password: $HOME/.xsession"},
      {L"password = \"$insta::newkey\"", L"password = \"$insta::newkey\""},
      {L"dscl . -passwd /Users/a old $TOKEN)", L"dscl . -passwd /Users/a *** $TOKEN)"},
      {L"dscl . -passwd /Users/a old $t0ken)", L"dscl . -passwd /Users/a *** ***"},
      {L"dscl . -passwd /Users/a old ${x)", L"dscl . -passwd /Users/a *** ***"},
  };
  ExpectRecorded(std::begin(cases), std::end(cases));
}

// Rules that place a secret by what the line says beyond any table's rows: what a script feeds
// a program whose name or options name a password, a passphrase, a secret or standard input.
TEST(DiagnoseMaskRules, PlacesASecretByWhatTheCommandSays) {
  const Case cases[] = {
      {L"echo 'Tr4vel#Mango22' | pass insert -e corp/vpn", L"echo '***' | pass insert -e corp/vpn"},
      {L"gpg --batch --passphrase-fd 0 --symmetric f <<< 'Tr4vel#Mango22'",
       L"gpg --batch --passphrase-fd 0 --symmetric f <<< '***'"},
      {L"printf '%s\\n' 'Tr4vel#Mango22' | openvpn --config c.ovpn --auth-user-pass /dev/stdin",
       L"printf '%s\\n' '***' | openvpn --config c.ovpn --auth-user-pass /dev/stdin"},
      {L"set -gx GITHUB_TOKEN (security find-generic-password -s gh -w)",
       L"set -gx GITHUB_TOKEN (security find-generic-password -s gh -w)"},
      {L"set -gx GITHUB_TOKEN (Tr4vel#Mango22", L"set -gx GITHUB_TOKEN ***"},
      // A subcommand whose words name a secret is given it in a free word after it; a name, a
      // domain, a host and its port, an option's value stay.
      {L"bw unlock 'Tr4vel#Mango22'", L"bw unlock '***'"},
      {L"useradd -m -p \"$(openssl passwd -6 'Tr4vel#Mango22')\" ann",
       L"useradd -m -p \"$(openssl passwd -6 '***')\" ann"},
      {L"grafana-cli admin reset-admin-password 'Tr4vel#Mango22'",
       L"grafana-cli admin reset-admin-password '***'"},
      {L"doppler secrets set DB_PASSWORD Tr4vel#Mango22", L"doppler secrets set DB_PASSWORD ***"},
      {L"consul acl set-agent-token default 64e50d25-c93b-4ac4-8800-76ae7c2c7af7",
       L"consul acl set-agent-token default ***"},
      {L"mkpasswd -m sha-512 Tr4vel#Mango22", L"mkpasswd -m sha-512 ***"},
      {L"bw unlock 'Tr4vel/Mango22'", L"bw unlock '***'"},
      {L"bw login ann@example.com Tr4vel=Mango22 --raw", L"bw login ann@example.com *** --raw"},
      {L"gh auth login --hostname github.com", L"gh auth login --hostname github.com"},
      {L"gh auth login: Authenticate with GitHub.\\n\\", L"gh auth login: Authenticate with GitHub.\\n\\"},
      {L"password := os.Getenv(\"DB_PASSWORD\")", L"password := os.Getenv(\"DB_PASSWORD\")"},
      {L"# code that may ask (password prompts, [y/n])", L"# code that may ask (password prompts, [y/n])"},
      {L"argocd login localhost:8080 --username admin", L"argocd login localhost:8080 --username admin"},
      {L"2026-12-16 10:00:01 WARN token expired for client acme-ios, refreshing",
       L"2026-12-16 10:00:01 WARN token expired for client acme-ios, refreshing"},
      {L"AUTH=$(printf 'ann:%s' 'Tr4vel#Mango22' | base64)",
       L"AUTH=$(printf 'ann:%s' '***' | base64)"},
      {L"curl -H \"Authorization: Basic $(echo -n 'ann:Tr4vel#Mango22' | base64)\" https://x.example",
       L"curl -H \"Authorization: Basic $(echo -n 'ann:***' | base64)\" https://x.example"},
      // What a command typed after a prompt prints of a secret it names, one word a line.
      {L"ann@mac ~ % security find-generic-password -s gh -w\nTr4vel#Mango22\nann@mac ~ % ls",
       L"ann@mac ~ % security find-generic-password -s gh -w\n***\nann@mac ~ % ls"},
      {L"$ heroku auth:token\n  Warning: token will expire 12/16/2027\n844e8194-7852-4b03-a7f5-f5f1f38fb97f",
       L"$ heroku auth:token\n  Warning: token will expire 12/16/2027\n***"},
      {L"$ ls ~/.password-store\nemail\nwork", L"$ ls ~/.password-store\nemail\nwork"},
      // ... after lines that name none, to the next prompt.
      {L"build ok\nnothing here\nann@mac ~ % op read op://vault/item/credential\nWq8rocket2024xyz\n"
       L"ann@mac ~ % echo done\nZx9plumTree2024q",
       L"build ok\nnothing here\nann@mac ~ % op read op://vault/item/credential\n***\n"
       L"ann@mac ~ % echo done\nZx9plumTree2024q"},
      // A program whose words name nothing of a secret reads no password.
      {L"echo 'Tr4vel#Mango22' | tr a-z A-Z", L"echo 'Tr4vel#Mango22' | tr a-z A-Z"},
  };
  ExpectRecorded(std::begin(cases), std::end(cases));
}

// A key whose words name a secret keeps its value masked though it ends in an identifier's word
// (Vault's AppRole secret_id) or holds dotted words; a password's own key or option takes any
// length; a dotted property mid-line, #define, curl's file of options, a call's password by
// its name or by the label of another argument, a reference's literal default.
TEST(DiagnoseMaskRules, MasksAValueWhereItsKeyOrCallSaysSo) {
  const Case cases[] = {
      {L"VAULT_SECRET_ID=Tr4vel#Mango22", L"VAULT_SECRET_ID=***"},
      {L"\"secret_id\": \"Tr4vel#Mango22\"", L"\"secret_id\": \"***\""},
      {L"SecretID:         Tr4vel#Mango22", L"SecretID:         ***"},
      {L"sshpass -p '619' ssh ann@host", L"sshpass -p '***' ssh ann@host"},
      {L"MYSQL_PWD=555 mysql -u root", L"MYSQL_PWD=*** mysql -u root"},
      {L"mysql -u root -p555 app", L"mysql -u root -p*** app"},
      {L"password: 555", L"password: ***"},
      // ... also before a call's closing bracket and in Python's string, masked as any password
      // written so.
      {L"r = Redis(host=h, password=619)", L"r = Redis(host=h, password=***"},
      {L"password = u'619'", L"password = ***"},
      {L"password=\"consumer.secret\"", L"password=\"***\""},
      {L"api_key=\"blue.horse.battery\"", L"api_key=\"***\""},
      {L"client_secret: acme.prod.secret", L"client_secret: ***"},
      {L"export DB_PASSWORD==GY9N2kq8", L"export DB_PASSWORD=***"},
      {L"config db.password:Tr4vel#Mango22 loaded", L"config db.password:*** loaded"},
      {L"#define DB_PASSWORD \"Tr4vel#Mango22\"", L"#define DB_PASSWORD \"***\""},
      {L"user = \"ann:Tr4vel#Mango22\"", L"user = \"ann:***\""},
      {L"proxy-user = p:Tr4vel#Mango22", L"proxy-user = p:***"},
      {L"- name: DB_PASSWORD\n  value: Tr4vel#Mango22", L"- name: DB_PASSWORD\n  value: ***"},
      // ... written with Windows's line ends, the item's name first or its value.
      {L"- name: DB_PASSWORD\r\n  value: Tr4vel#Mango22\r\n"
       L"- value: Wq8!rocket2024\r\n  name: API_TOKEN",
       L"- name: DB_PASSWORD\r\n  value: ***\r\n- value: ***\r\n  name: API_TOKEN"},
      // sbt's Credentials: which argument holds the password differs, so every later one.
      {L"Credentials(\"realm\", \"nexus.example.com\", \"ann\", \"Tr4vel#Mango22\")",
       L"Credentials(\"realm\", \"***\", \"***\", \"***\")"},
      {L"tokenString, err := token.SignedString([]byte(\"Tr4vel#Mango22\"))",
       L"tokenString, err := token.SignedString([]byte(\"***\"))"},
      {L"request.addValue(\"Tr4vel#Mango22\", forHTTPHeaderField: \"X-API-Key\")",
       L"request.addValue(\"***\", forHTTPHeaderField: \"X-API-Key\")"},
      {L"const apiKey = process.env.API_KEY ?? \"Tr4vel#Mango22\";",
       L"const apiKey = process.env.API_KEY ?? \"***\";"},
      {L"ConvertTo-SecureString -AsPlainText -Force -String \"Tr4vel#Mango22\"",
       L"ConvertTo-SecureString -AsPlainText -Force -String \"***\""},
      {L"{\"user\": \"app\", \"pwd\": \"Tr4vel#Mango22\"}", L"{\"user\": \"app\", \"pwd\": \"***\"}"},
      // launchd's arguments, one a string: the one after an option naming a secret.
      {L"<array>\n  <string>/usr/local/bin/agent</string>\n  <string>--api-key</string>\n"
       L"  <string>Tr4vel#Mango22</string>\n  <string>--verbose</string>\n</array>",
       L"<array>\n  <string>/usr/local/bin/agent</string>\n  <string>--api-key</string>\n"
       L"  <string>***</string>\n  <string>--verbose</string>\n</array>"},
      // A cookie jar's cookie, whatever its name.
      {L"- !ruby/object:HTTP::Cookie\n  name: myacinfo\n  value: e822830dcc5b5b89648608153e90ce4f",
       L"- !ruby/object:HTTP::Cookie\n  name: myacinfo\n  value: ***"},
      {L"curl -s \"https://api.telegram.org/bot8228744735:AAOdwqeww8vpICI7sDCpjaPkiKZMLCJfaLR/"
       L"sendMessage?chat_id=12345\"",
       L"curl -s \"https://api.telegram.org/bot8228744735:***/sendMessage?chat_id=12345\""},
      {L"wg set wg0 private-key -s Ab3dEfGhIjK9lMnOpQ2rStUvWx/DHd6oPqRsTuVwXy1=",
       L"wg set wg0 private-key -s ***"},
      // A basic authorization's pair encoded in code; a client made with an account's id and
      // its secret; a SCEP payload's challenge.
      {L"const a = Buffer.from('ann:Tr4vel#Mango22').toString('base64');",
       L"const a = Buffer.from('ann:***').toString('base64');"},
      {L"h := base64.StdEncoding.EncodeToString([]byte(\"ann:Tr4vel#Mango22\"))",
       L"h := base64.StdEncoding.EncodeToString([]byte(\"ann:***\"))"},
      {L"client = Client(account_sid, 'Tr4vel#Mango22')", L"client = Client(account_sid, '***')"},
      {L"const client = new Client(accountSid, 'Tr4vel#Mango22');",
       L"const client = new Client(accountSid, '***');"},
      {L"<key>Challenge</key>\n<string>Tr4vel#Mango22</string>",
       L"<key>Challenge</key>\n<string>***</string>"},
      // Calls after lines that hold none, each line of Windows's ends read from its start: a
      // bracket at the line's start, a label's string last on the text.
      {L"# settings\r\nauth(\"ann\", \"Tr4vel#Mango22\")\r\nplain text \"quoted\" here\r\n"
       L"(ConvertTo-SecureString \"Wq8!rocket2024\" -AsPlainText)\r\n"
       L"set(\"Pz7#plumTree\", forKey: \"authToken\")",
       L"# settings\r\nauth(\"ann\", \"***\")\r\nplain text \"quoted\" here\r\n"
       L"(ConvertTo-SecureString \"***\" -AsPlainText)\r\nset(\"***\", forKey: \"authToken\")"},
  };
  ExpectRecorded(std::begin(cases), std::end(cases));
}

// What the text's own syntax makes a reference stays, and so do a switch's 0 or 1, ids in a
// user's place and a reference with no default.
TEST(DiagnoseMaskRules, KeepsReferencesSwitchesAndIds) {
  const Case cases[] = {
      {L"password = config.db.password;", L"password = config.db.password;"},
      {L"password: \"$CR_PAT\"", L"password: \"$CR_PAT\""},
      {L"const token = process.env.API_TOKEN;", L"const token = process.env.API_TOKEN;"},
      {L"askForPassword = 1", L"askForPassword = 1"},
      {L"user: \"1000:1000\"", L"user: \"1000:1000\""},
      {L"- name: LOG_LEVEL\n  value: debug", L"- name: LOG_LEVEL\n  value: debug"},
      {L"{\"pwd\": \"/Users/ann/src\"}", L"{\"pwd\": \"/Users/ann/src\"}"},
      {L"const b = Buffer.from('hello world');", L"const b = Buffer.from('hello world');"},
      {L"c = Client(host, 'db.example.com')", L"c = Client(host, 'db.example.com')"},
      // A directive naming many of a kind takes a mode's word; a password of marks is one.
      {L"ServerTokens ProductOnly\nServerTokens Pr0d#xQ7", L"ServerTokens ProductOnly\nServerTokens ***"},
      {L"ls /Users/ann/Library/Caches/com.Apple.X1y2Z3/Data",
       L"ls /Users/ann/Library/Caches/com.Apple.X1y2Z3/Data"},
      // A variable assigned a call keeps the call's name; the call's own literal is masked.
      {L"$pw = ConvertTo-SecureString \"Tr4vel#Mango22\" -AsPlainText -Force",
       L"$pw = ConvertTo-SecureString \"***\" -AsPlainText -Force"},
      {L"$cred = New-Object System.Management.Automation.PSCredential ($user, $pw)",
       L"$cred = New-Object System.Management.Automation.PSCredential ($user, $pw)"},
      {L"$password = Summer-Breeze", L"$password = ***"},
      // A label of what another argument is keeps its own value, the name it gives.
      {L"KeychainWrapper.standard.set(\"Tr4vel#Mango22\", forKey: \"authToken\")",
       L"KeychainWrapper.standard.set(\"***\", forKey: \"authToken\")"},
  };
  ExpectRecorded(std::begin(cases), std::end(cases));
}

}  // namespace
