// Units of text that, repeated, once made peluxdiagnose's mask look through the rest of the text
// at each repeat (or would, if a shape searched past its own word or line): the mask's tests
// count its work on each (MaskLinearity.h) and its benchmark times it against ordinary text.
#pragma once

namespace maskunits {

// A text written out 8, 64 or 512 times, for units that are lines of many values.
#define MASK_UNIT_8(s) s s s s s s s s
#define MASK_UNIT_64(s) MASK_UNIT_8(MASK_UNIT_8(s))
#define MASK_UNIT_512(s) MASK_UNIT_8(MASK_UNIT_64(s))

const char* const kHostileUnits[] = {
    // Command lines: "user:password" after -u and its kind, options of the common tools.
    "-u x ", "-ux ", "--user x ", "--proxy-user x ", "-u'x ", "--user \"x ", "-U x%",
    "docker login -p ", "smbclient -U a%", "mysql -p'x ", "password ",
    // Quotes never closed on their line, keys before them.
    "password='x ", "\"token\": \"x ", "define('password', '", "ENV['TOKEN'] = '", "Bearer 'x ",
    "\\\"password\\\":\\\"x ", "x = \"password\", ",
    // XML: sections never closed, elements whose value is in their children.
    "<password><![CDATA[x", "<![CDATA[", "<key><![CDATA[p", "<setting name=\"password\"><v>", "<password><a>",
    "<key>password</key><a>", "<key>password</key>",
    // Elements whose end tag the text never holds, placeholders, end tags of many names.
    "<token>x\n", "<token> x <b>", "</a1><password>x", "<password>\n<a>\n",
    // Values and blocks that may run far.
    "password=[\"x\", ", "{\"token\": [", "token: |\n", " token: |\n  x\n", "password for x ",
    "Authorization: ", "'Cookie: a' ", "-----BEGIN PRIVATE KEY-----",
    "-----BEGIN PRIVATE KEY-----\nQUJD\n",
    // A key in each line's string never closed, its array's strings on the lines after it.
    "\"token: [\n",
    // Addresses and tokens.
    "http://a:b@", "a:b@", "//a:", "https://hooks.slack.com/services/", "eyJa.", "eyJ",
    "sk-a-", "AKIA", "x.eyJ.",
    // Options of one dash without their values, keys before a quote never closed, values on the
    // next line, password-file lines never ended, words of one case.
    "-storepass ", "-storepass -keypass ", "{storePassword '", "\"password\":\n",
    "password:\n  x\n", "<password>\n", "a:5432:b:c:", "QUMPMHS6PJARB7LM ", "QUMPMHS6PJARB7LM",
    "openssl enc -k ",
    // Fingerprints after a key's type and without one, public keys' values never closed, a
    // private key's body of other lines, times joined by colons, headers inside dotted names.
    "RSA SHA256:", "SHA256:QUJDQUJDQUJDQUJDQUJD ", "SUPublicEDKey = \"", "pub_key=",
    "-----BEGIN PRIVATE KEY-----\nx y\n", "a:10:22:", "x.Authorization: ",
    // Rows of the tables: commands counting their words, words introducing a key, pipes to a
    // program reading standard input, calls, named values and blocks never closed.
    "dscl . -passwd ", "sudo ", "echo x | sudo -S ", "login(\"a\", ", "{\"name\": \"token\", ",
    "variable \"token\" {",
    // Quoted values past what looks like a key or a tag's end inside them, selectors before ':'.
    "pw=\"3PW:", "<param name=\"pw\" value=\"a>", ": PSK ", "sqlplus a/b@",
    // Where a command begins (a separator glued to a known command, the words that run another
    // command, options before a user's), calls without brackets or after a secret's name, a
    // value a message announces.
    "cd x&&setenv ", "sudo -u a ", "-p x ", "auth 'a', ", "curl_setopt(c, PASSWORD, ",
    "the password is x: ", "<a;b",
    // Selectors never closed, words before a bare "a:b@", sentences after values, prompts with
    // an object's description, connection strings' keys of many words, names that only look
    // random, public keys and integrity hashes, elements whose text runs into other tags.
    "setToken:a:", " x a:b@", "Session: 1 a b ", "password for <a", "Pwd=x;a b c d ",
    "s1a2bc", "a_b_c_", "ssh-rsa AAAA", "sha512-", "<auth>\n a b\n<a>", "x.y.password: ",
    "-----BEGIN CERTIFICATE-----\n", "-----BEGIN PUBLIC KEY-----\n-----END X-----\n",
    // Values kept as a running system's own: code bytes' objects never closed, objects as Java
    // prints them, fields joined by '|', keys of words parted by a blank, names holding numbers,
    // words inside quoted texts, thread names before '@'.
    "\"checksum\":{\"", "instruction=[", "\"integrity\":\"", "Token{abcdef1 ", "a.b.C@12345 ",
    "key=0|a|", "a Key: ", "_123456_aB", "password x\",\"", "signingkey = 0x", "[a[b=3]:C@5]",
    // Headers of sentences, kernel certificates' names, the log's own hiding, subsystem
    // brackets, handles, error codes, calls of words, members and domains after a key.
    "Authorization: a b c d ", "X.509 cert 'a key: ", "<mask.hash: '", "t: [com.a.b:", "t=0x1 ",
    "password (-1) ", "t = getValue(", "t: a.token ", "credentials:a.example.com ",
    "<DigestValue>", "\"id\": \"", "sparkle:edSignature=\"",
    // The shell's grammar: a command string's own quotes never closed, openers and closers of
    // command lists, where a command is written down, redirections, runners, here-strings.
    "sshpass -p '\\''x ", "-password '\"'\"'x ", "'\\''", "$(", "x=$(", "`", "( ", "a) ",
    "out=$(sudo ", "+ ", "+a:1> ", "$ ", "- cmd: ", "##[group]Run ", "COMMAND=/x ", "> ",
    "2>&1 ", "htpasswd -b a ", "<<< ", "--with-token <<< ", "timeout 1 ", "ssh -p ",
    "LANG=C ", "echo x | a --stdinpass; ", "mysql '-px' ",
    // Calls labelled for a secret, references with a default, names and values of a list,
    // curl's file of options, values that begin with '='.
    "set(\"x\", forKey: \"token\", ", "a(\"x\", forKey: ", "token = process.env.X ?? ",
    "token = a.b(\"x ", "- name: token\n", "value: x\n", "user = a:", "password==x ",
    "\n#define token ", ".apiKey(\"x\", ", " -a -b -c -d 'x' ", "Credentials(\"a\", ",
    "a=${a:-", "a=${a:-x", "1234567890:AA", "bot12345678:AAx", "<string>--token</string>", "<string>--token</string> <string>x", "- !ruby/object:HTTP::Cookie\n",
    // Identifiers and public material kept by their place: a property list's data, an age
    // recipient, a web key's modulus, known_hosts' hashed hosts, a frame after its address, an
    // identifier's key and a call before a value, an address's path and query, references,
    // an image's digest, a terminal's colour, names joined by '-'.
    "<data>", "<data>x</data>", "age1qqqqqqqqqq", "\"n\": \"x", "|1|a|b ssh-rsa AAAA",
    "0x00000001b1f1fe90 ", "doc_id=u'", "a(u'", "https://a/b?c=", "x=${y ", "$$(", "a:b@sha256:",
    "\x1b[1;1m", "a-B-", "Bearer ${", "max_token: ", "iCloud.", "certificate-data: x",
    "password: (x ", "session_id=1.", "mysql://{{ a ", "token=[a,", "password for %p: ", "com.a.", "Ab.bundle/", "-u ${a:",
    // Command strings read as code, their calls nested or never closed; clients whose first
    // argument is asked for an account's word; pairs encoded in code; a PowerShell command
    // assigned; a property list's listed key.
    " -e 'a(", " 'login(\"a\", \"", "Client(Client(", "Client(sid_", "Buffer.from('a:",
    "btoa(\"a:b ", "$pw = New-Object ", "<key>Challenge</key>", "printf 'x' | vpn -s ",
    // Closers glued after a word, each asked whether the word opened a bracket of its own.
    ")", "a)`",
    // Substitutions never closed on one long line, each a value of another reader than the
    // keyed values': a command's password, a user's pair, an element's text.
    "dscl . -passwd (x ", "curl -u a:(x ", "<password>(x ", "dscl . -passwd ${x ",
    // Lines of such values with their closers far after them: one at the line's end, one for
    // each at the line's end, a template's at the line's end.
    "dscl . -passwd " MASK_UNIT_512("(x ") ")\n", "dscl . -passwd " MASK_UNIT_512("$(x ") ")\n",
    MASK_UNIT_64("<password>(x ") ")\n", "curl -u a:" MASK_UNIT_512("(x ") ")\n",
    "dscl . -passwd " MASK_UNIT_512("(x ") MASK_UNIT_512(")") "\n",
    MASK_UNIT_64("<password>(x ") MASK_UNIT_64(")") "\n",
    "dscl . -passwd " MASK_UNIT_512("${{x ") "}}\n",
};

#undef MASK_UNIT_512
#undef MASK_UNIT_64
#undef MASK_UNIT_8

}  // namespace maskunits
