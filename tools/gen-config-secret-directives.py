#!/usr/bin/env python3
"""Writes the directives named like secrets in the example configuration files packages ship,
each given a random password in the file's own syntax ("Directive value", "key = value",
"key: value", "key=value", a quoted value kept quoted, a closing ";" kept).

Usage: gen-config-secret-directives.py OUTPUT SEED ROOT...

Each ROOT is a folder searched whole (an installed system's /usr/share/doc and /etc, or a
package's unpacked tree), compressed "*.gz" files included. A directive commented out in the
example ("#password = ...") is written as an administrator enables it. The list is written as
"value<TAB>line<TAB>file" rows, one a directive and file.
"""

import gzip
import os
import random
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from measure_common import make_password, write_rows  # noqa: E402

CONFIG_NAME = re.compile(r"(\.(conf|cnf|cf|ini|cfg|yml|yaml|toml|properties|sample|example|"
                         r"dist|default|rc|prf|secrets|users|local)$|rc$|config$|/examples?/|"
                         r"\.conf\.|/etc/)", re.I)
NOT_CONFIG = re.compile(r"\.(py|pl|pm|rb|c|h|cc|cpp|pp|pas|inc|sh|bash|js|html?|css|xml|xsl|"
                        r"png|jpe?g|gif|svg|pdf|ps|txt|md|rst|changelog|copyright|"
                        r"[0-9]|so|a|o|deb|mo|po|pyc|lua|tcl|awk|sed|patch|diff|json)$",
                        re.I)
DIRECTIVE = re.compile(
    r"^(?P<indent>[ \t]*)(?:(?:#|;|//|!)[ \t]*)?(?P<quote>[\"']?)"
    r"(?P<key>[A-Za-z_][\w.-]*)(?P=quote)(?P<sep>[ \t]*=[ \t]*|[ \t]*:[ \t]+|[ \t]*:$|[ \t]+)"
    r"(?P<value>.*)$")
SECRET_WORDS = {"password", "passwd", "pass", "pwd", "passphrase", "secret", "secrets", "token",
                "credential", "credentials", "psk", "apikey", "authpass", "rootpw", "requirepass",
                "masterauth", "passwort"}
KEY_QUALIFIERS = {"api", "secret", "private", "access", "shared", "auth", "encryption", "master",
                  "session", "signing", "preshared", "psk", "client"}
# A last word that says the directive holds something about the secret, not the secret.
NOT_THE_SECRET = {"min", "max", "len", "length", "file", "files", "path", "dir", "command", "cmd",
                  "program", "prompt", "expire", "expiry", "encryption", "hash", "method", "type",
                  "policy", "timeout", "maps", "map", "helper", "format", "cache", "db", "store",
                  "age", "lifetime", "days", "limit", "change", "check", "quality", "minlen",
                  "required", "require", "enable", "enabled", "disable", "mode", "options",
                  "algo", "algorithm", "scheme", "retries", "attempts", "interval", "storage",
                  "backend", "keyring", "bits", "size", "nonalpha", "sequence", "reload",
                  "supports", "lookup", "source", "url", "uri", "server", "host", "port", "user",
                  "username", "name", "id", "location", "prefix", "suffix", "pattern", "regex",
                  "list", "provider", "plugin", "module", "fd", "env", "used", "verify",
                  "hashes", "eval", "attrs", "query", "scope"}


# A word that continues a sentence in a comment rather than giving a directive its value.
PROSE = (r"(?i)(is|are|was|be|been|the|a|an|to|for|of|and|or|in|on|with|will|must|can|should|"
         r"may|might|that|which|it|you|not|from|by|as|if|when|this|these|has|have|here|"
         r"there|used|set|needed|required|only|also)[,.:]?")


def words(key):
    spaced = re.sub(r"([a-z0-9])([A-Z])", r"\1 \2", key)
    return [w.lower() for w in re.split(r"[\s_.-]+", spaced) if w]


def named_like_secret(key):
    parts = words(key)
    if not parts or parts[-1] in NOT_THE_SECRET:
        return False
    if any(p in SECRET_WORDS or p.startswith(("password", "passwd", "passphrase")) or
           p.endswith(("password", "passwd", "pass", "secret", "token", "pw")) and len(p) > 4
           for p in parts):
        return True
    return "key" in parts and any(p in KEY_QUALIFIERS for p in parts)


def directive_line(line, rng):
    match = DIRECTIVE.match(line.rstrip("\r\n"))
    if not match or not named_like_secret(match.group("key")):
        return None
    sep, value = match.group("sep"), match.group("value").strip()
    commented = line.lstrip()[:1] in "#;/!"
    value = re.sub(r"[ \t]+#.*$", "", value).strip()
    # The example's own value, where it has one, is one word or a quoted string, and neither a
    # switch, a number nor a path: else the directive names a setting about the secret.
    if value and not re.fullmatch(r"(\"[^\"]*\"|'[^']*'|[^\s\"']+)(\s*;)?", value):
        return None
    if re.fullmatch(r"(?i)[\"']?(on|off|yes|no|true|false|none|[0-9]{1,3}|[\w.~$-]*/[^\s]*)[\"']?;?",
                    value):
        return None
    if sep.strip() == "":
        # "Directive value": one word or a quoted string, as a directive and not prose.
        if not value or not re.fullmatch(r"(\"[^\"]*\"|'[^']*'|\S+)(\s*;)?", value):
            return None
        if commented and re.fullmatch(PROSE, value):
            return None  # a sentence's next word
    elif commented and value and " " in value and not value[:1] in "\"'":
        return None
    password = make_password(rng)
    closing = ";" if value.endswith(";") else ""
    body = value[:-1].rstrip() if closing else value
    quote = body[:1] if body[:1] in "\"'" else ""
    key = match.group("quote") + match.group("key") + match.group("quote")
    if sep.strip() in (":", "=") and sep[:1] in " \t" and not sep[-1:] in " \t":
        sep += " "
    elif sep.strip() == ":" and sep.endswith(":"):
        sep = ": "
    return password, match.group("indent") + key + sep + quote + password + quote + closing


def read_text(path):
    try:
        with open(path, "rb") as handle:
            data = handle.read(2 << 20)
        if path.endswith(".gz"):
            data = gzip.decompress(data)
    except (OSError, EOFError, gzip.BadGzipFile, ValueError):
        return None
    if b"\0" in data[:4096]:
        return None
    return data.decode("utf-8", "replace")


def main():
    output, seed, roots = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    rng = random.Random(seed)
    rows = []
    files = 0
    for root in roots:
        for folder, subfolders, names in os.walk(root):
            subfolders.sort()
            for name in sorted(names):
                path = os.path.join(folder, name)
                plain = path[:-3] if path.endswith(".gz") else path
                if os.path.islink(path) or not os.path.isfile(path):
                    continue
                if not CONFIG_NAME.search(plain) or NOT_CONFIG.search(plain):
                    continue
                text = read_text(path)
                if text is None:
                    continue
                files += 1
                seen = set()
                for line in text.split("\n"):
                    made = directive_line(line, rng)
                    if made is None:
                        continue
                    key = DIRECTIVE.match(line).group("key").lower()
                    if key in seen:
                        continue
                    seen.add(key)
                    rows.append((made[0], made[1], os.path.relpath(path, root)))
    write_rows(output, [
        "Directives named like secrets in the example configuration files packages ship, each",
        "given a random password in its file's syntax: value<TAB>line<TAB>file.",
        "Made by tools/gen-config-secret-directives.py (seed %d) from %d files." % (seed, files),
    ], rows)
    print("%d directives from %d files" % (len(rows), files))


if __name__ == "__main__":
    main()
