// peluxdiagnose's mask: what a credential looks like in a text the support log takes, written
// as "***".
#pragma once

#include <string>

// The text with every credential found in it written as "***"; the text around it stays. The
// log goes to support staff, so every text it takes passes here: the environment's values, the
// testing harness's output, the files recorded and the folders' entry names. Each shape is
// looked for in the text as it stands, none past its own word, line or value, so that the time
// taken is linear in the text's length:
// - a secret key's value. A key (before "=", ":=", "=>", ":" with a blank after it, a quoted key
//   or a key standing at a word's start, before a blank in "--key value" and "-key value",
//   before a blank and a quoted value first on its line ("storePassword 'value'"); a quoted
//   string before "," or as a subscript before "="; an XML element's name or its key or name
//   attribute) is secret when one of its words (split at "_", "-", "." and at a change from
//   lower to upper case or between letters and digits) is, or ends in, password, passwd, pass,
//   pwd, passphrase, psk, secret, token, credential, auth, authorization, cookie, session, key,
//   sig, signature or a password's name in another language (passwort, contraseña,
//   mot_de_passe's passe, пароль, 密码 and their kind), in any case and with a trailing "s"
//   dropped. Every Unicode blank is a blank. "PWD:" and "OLDPWD:" name the working folders; a
//   property list's <key> names stay; NSError's and Core Foundation's dictionary keys
//   ("NSErrorFailingURLStringKey") and a package's name before its architecture ("xauth:amd64")
//   are no keys. A quoted value runs to its closing quote or its line's end, an array's or
//   object's strings each masked however deep, a YAML block scalar's lines each; a value may
//   stand on the line after a key ending its line (JSON's, YAML's, an element's text or CDATA
//   section); any other value to white space, ";" or "&", and where another secret key begins;
// - the fifth field of a PostgreSQL password file's line ("host:port:database:user:password");
// - a private key's PEM block, from its BEGIN line to its END line;
// - the user part of an http, https or ftp address, the password of any other
//   "scheme://user:password@host", "//user:password@host" and "user:password@host"; the path of
//   a chat's webhook address; a JSON web token whole;
// - curl's -u, --user and --proxy-user "user:password", the password options of common tools
//   (mysql's glued -p, sshpass -p, docker login -p, ldapsearch -w, sqlcmd -P, smbclient -U
//   user%password, az login -p, openssl enc -k, security unlock-keychain -p and their kind),
//   netrc's "password word" and a password prompt's answer; the rows of the mask's tables:
//   programs' password options and positions, words that introduce a key and its value parted
//   by blanks, programs reading a password from standard input, calls taking one (each row
//   with an example in docs/mask.md);
// - what follows "Authorization:", "Proxy-Authorization:", "Cookie:" and "Set-Cookie:" on its
//   line, the token after "Bearer" and after "Basic" where a scheme stands;
// - a token of a well-known make wherever it stands, its prefix kept (AKIA, ASIA, ghp_, glpat-,
//   xoxb-, sk_live_, AIza, ya29., npm_, hvs., sk-proj- and their kind);
// - last, on what the shapes above left, a word that looks random (DiagnoseMaskRandom.h), but
//   never one whose place says what it is (an identifier's key, a web address's path, a frame's
//   symbol, a bundle's name).
// A value is judged by its shape as well as its key (DiagnoseMaskShape.h): what cannot be a secret
// (a boolean, a short number, a null, a path, a fingerprint) stays whatever its key, a key whose
// last word says it is about a secret ("SessionTimeout", "AuthMethod") names none, and a public
// key's value is kept from the rule of what looks random.
// The mask hides the value and no more: a masked run crosses a line end only inside a form that
// spans lines and whose end the text holds (an END line, a closing bracket, an end tag, a
// CDATA section's end, a YAML block's dedent); one never closed masks the rest of its key's
// line, and what stands in angle brackets without being a tag of a markup text masks nothing.
std::wstring MaskText(const std::wstring& text);

// The text masked as MaskText masks it with every reader reading every line: none passes a line
// by the quick look that tells it can find nothing there, and the gate hands each of its readers
// the whole text. The same result as MaskText's, by far more work: tests and the fuzz harness
// compare the two, so that a quick look that passes a line a reader would have found something on
// shows as a difference.
std::wstring MaskTextReadingEveryLine(const std::wstring& text);

// The characters the mask has examined on the calling thread so far (DiagnoseMaskWork.h): its
// tests count the work over a text to hold it linear in the text's length.
unsigned long long MaskWork();

// Where a byte that begins no UTF-8 character stands in a text decoded from outside bytes:
// kStrayByteBase + the byte (0x80 to 0xFF), a lone surrogate, which no UTF-8 text decodes to.
// MaskText reads it as the Latin-1 character of the byte and leaves it as it stands.
const wchar_t kStrayByteBase = 0xDC00;
