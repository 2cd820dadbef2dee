// peluxdiagnose's mask: what a credential looks like in a text the support log takes, written
// as "***".
#pragma once

#include <string>

// The text with every credential found in it written as "***"; the text around it stays. The
// log goes to support staff, so every text it takes passes here: the environment's values, the
// testing harness's output, the files recorded and the folders' entry names. Each shape is
// looked for in the text as it stands:
// - a secret key's value. A key (before "=", ":=", "=>", ":" with a blank after it, a quoted key
//   or a key standing at a word's start, before a blank in "--key value", an XML element's name)
//   is secret when one of its words (split at "_", "-", "." and at a change from lower to upper
//   case or between letters and digits) is, or ends in, password, passwd, pass, pwd, passphrase,
//   secret, token, credential, auth, authorization, cookie, session or key, in any case and with
//   a trailing "s" dropped. "PWD:" and "OLDPWD:" name the working folders. A quoted value runs
//   to its closing quote or its line's end, an array's strings each masked; any other value to
//   white space, ";" or "&", and where another secret key begins;
// - a private key's PEM block, from its BEGIN line to its END line or the text's end;
// - the user part of an http, https or ftp address, the password of any other
//   "scheme://user:password@host", "//user:password@host" and "user:password@host";
// - curl's -u, --user and --proxy-user "user:password", a password glued to -p after mysql,
//   mysqldump or mariadb, sshpass's -p and netrc's "password word";
// - what follows "Authorization:", "Proxy-Authorization:", "Cookie:" and "Set-Cookie:" on its
//   line, the token after "Bearer" and after "Basic" where a scheme stands;
// - a token of a well-known make wherever it stands, its prefix kept (AKIA, ghp_, gho_, ghu_,
//   ghs_, github_pat_, glpat-, xoxa- and its kind, sk_live_, rk_live_, AIza).
std::wstring MaskText(const std::wstring& text);
