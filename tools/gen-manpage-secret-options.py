#!/usr/bin/env python3
"""Writes, for every option of the installed manual pages (sections 1 and 8) whose description
says its argument is a password, passphrase, secret, key or token, a command line giving it a
random password as the page writes the option ("prog -w VALUE", "prog --password=VALUE").

Usage: gen-manpage-secret-options.py OUTPUT [SEED]

The pages are read from their roff source: an option's paragraph is man's .TP or .IP, or
mdoc's .It, its head the option and its argument, its description the text that follows.
A family of pages (tool_sub_verb.1, one a subcommand) gives each of its options once. The list is written as "value<TAB>line<TAB>page"
rows, ordered by page, and is the same for the same pages and seed.
"""

import gzip
import os
import random
import re
import sys
from concurrent.futures import ProcessPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from measure_common import make_password, write_rows  # noqa: E402

SECTIONS = ["/usr/share/man/man1", "/usr/share/man/man8"]
SECRET_SOURCE = re.compile(rb"passw|passphrase|pass phrase|secret|token|(api|access|shared) key",
                           re.I)

# What names the argument itself as a secret: "the password", "a passphrase", "API key".
SECRET_NOUN = (r"(?:password|passphrase|pass\s+phrase|passwd|secret|token|"
               r"(?:secret|api|access|shared|pre-shared|authentication|auth|hmac|session|"
               r"signing|master|symmetric)\s+key)")
SAYS_SECRET = re.compile(
    r"\b(?:the|a|an|your|given|specified|this|its|user'?s?|login|account|use|uses|using|set|"
    r"sets|specify|specifies|supply|supplies|provide|provides|pass|passes|with|as)\s+"
    r"(?:(?!page|next|continuation|pagination|resume|idempotency|sync|request|cursor|etag)"
    r"[\w-]+\s+){0,3}?" + SECRET_NOUN + r"(?!\s*(?:file|length|expir|age|aging|hash|type|"
    r"policy|prompt|change|days|warning|inactive|quality|validity|lifetime|encoding|cache|helper|"
    r"command|program|store|format|algorithm|id|size|strength|server|ring|ring's|usage|"
    r"fingerprint|handle|slot|label|index|name|database|db|table|manager|agent|spec|binding|"
    r"sequence|code|field|column|bits|listing|list|map|mapping|stream)\b)", re.I)
ARG_SECRET = re.compile(r"^<?\[?=?(?:pass(?:word|wd|phrase)?|pw|pwd|secret|token|"
                        r"(?:api|access|secret|auth)[-_]?key|cred(?:ential)?s?)\]?>?$", re.I)
ARG_NOT_SECRET = re.compile(r"file|path|dir|fd|name|num|count|days|date|len|size|time|type|id$|"
                            r"^n$|^[0-9]|alg|mode|bits|format|list|level|host|port|user|uid|url|"
                            r"uri|expr|cmd|command|prog|var|env|spec|slot|index", re.I)
NOT_THE_VALUE = re.compile(r"\bfile\b|\bfilename\b|\bdirectory\b|\bpath\b|file descriptor|"
                           r"environment variable|\bprompt\b|\bkeyring\b|\bkey ?id\b|"
                           r"\bkeyserver\b|\bkey server\b|\bcommand\b|\bprogram\b|\bfingerprint\b|"
                           r"\bnumber\b|\blength\b|\bdays\b|\bhash\b|\bdigest\b|\bmethod\b|"
                           r"\bresource\b|\bkms\b|\bidentifier\b|\bname of\b|\bURL\b|\bURI\b",
                           re.I)
# An option whose argument is a password source (openssl's "pass:VALUE", "env:VAR", "file:PATH")
# is given its password as "pass:VALUE", the one source that holds it.
PASSWORD_SOURCE = re.compile(r"passphrase-options|(?:password|pass phrase|passphrase) source|"
                             r"source of a secret", re.I)
OPTION = re.compile(r"(?<![\w-])(--?[A-Za-z0-9][\w.+-]*)(\[?=|\s|(?=<))?"
                    r"(\[?<?[A-Za-z][\w.:|-]*>?\]?(?![=,.\w]))?")


def roff_source(path):
    try:
        with open(path, "rb") as handle:
            source = handle.read()
        if path.endswith(".gz"):
            source = gzip.decompress(source)
    except (OSError, EOFError, gzip.BadGzipFile):
        return None
    if source.startswith(b".so ") or not SECRET_SOURCE.search(source):
        return None
    return source.decode("utf-8", "replace")


ESCAPES = [(r"\\f\[[^\]]*\]|\\f\(..|\\f.", ""), (r"\\\*\(..|\\\*\[[^\]]*\]|\\\*.", ""),
           (r"\\\(aq", "'"), (r"\\\(dq", '"'), (r"\\\((em|en|mi|hy)", "-"), (r"\\\(..", ""),
           (r"\\\[[^\]]*\]", ""), (r"\\-", "-"), (r"\\[&|^%:]", ""), (r"\\ ", " "),
           (r"\\e", "\\\\"), (r"\\s[+-]?\d", "")]


def plain(text):
    for pattern, replacement in ESCAPES:
        text = re.sub(pattern, replacement, text)
    return text


def macro_text(line):
    """The text a line gives: a font macro's arguments (joined as the macro sets them), or the
    line itself."""
    match = re.match(r"^\.(B|I|R|BI|IB|BR|RB|IR|RI|SM|SB)\s*(.*)$", line)
    if not match:
        return None if line.startswith((".", "'")) else line
    arguments = re.findall(r'"([^"]*)"|(\S+)', match.group(2))
    words = [a or b for a, b in arguments]
    return ("" if len(match.group(1)) == 2 else " ").join(words)


def mdoc_head(line):
    words = line.split()[1:]
    head = []
    for i, word in enumerate(words):
        if word in ("Fl",):
            continue
        if i > 0 and words[i - 1] == "Fl":
            head.append("-" + word)
        elif word in ("Ar", "Op", "Oo", "Oc", "Cm", "Ns", "Pa", "Ic"):
            continue
        else:
            head.append(word)
    return " ".join(head).replace("- ", "-")


PARAGRAPH = re.compile(r"^\.(TP|IP|PP|LP|P|SH|SS|HP|It|El|Bl|TQ|Sh|Ss|Pp)\b")


def option_paragraphs(text):
    """(head, description) of each option paragraph of a page's roff source (man's .TP and .IP,
    mdoc's .It)."""
    lines = [plain(line) for line in text.split("\n")]
    i = 0
    while i < len(lines):
        line = lines[i]
        head = None
        if re.match(r"^\.TP\b", line) or re.match(r"^\.TQ\b", line):
            j = i + 1
            while j < len(lines) and lines[j].startswith((".PD", ".br", ".ns")):
                j += 1
            head = macro_text(lines[j]) if j < len(lines) else None
            i = j + 1
        elif re.match(r"^\.IP\s", line):
            arguments = re.findall(r'"([^"]*)"|(\S+)', line[3:])
            head = (arguments[0][0] or arguments[0][1]) if arguments else None
            i += 1
        elif re.match(r"^\.It\s+Fl\b", line):
            head = mdoc_head(line)
            i += 1
        else:
            i += 1
            continue
        if not head or not head.lstrip().startswith("-"):
            continue
        description = []
        while i < len(lines) and not PARAGRAPH.match(lines[i]) and len(description) < 12:
            text_line = macro_text(lines[i])
            if text_line:
                description.append(text_line)
            i += 1
        yield head.strip(), " ".join(description)


def first_sentences(description):
    text = re.sub(r"\s+", " ", description).strip()
    sentences = re.split(r"(?<=[.;:])\s+(?=[A-Z])", text)
    return " ".join(sentences[:2])[:320]


def program_of(path):
    """The command a page documents: "tool_sub_verb.1" documents "tool sub verb"."""
    name = os.path.basename(path)
    if name.endswith(".gz"):
        name = name[:-3]
    return name.rsplit(".", 1)[0]


# An option whose name ends in one of these words sets something about a secret, not the secret.
NAME_NOT_SECRET = re.compile(r"(?:^|[-_])(policy|complexity|interval|duration|topics?|etag|"
                             r"version|scope|salt|audiences?|behaviou?r|arn|size|length|type|"
                             r"file|dir|path|id|name|count|days|expiry|reuse|format|page|"
                             r"override)$", re.I)


def command_of(text, program):
    """How the page's synopsis calls its program where that is not the page's name:
    "openssl-ca.1ssl" documents "openssl ca"; None where the name is the command."""
    spaced = program.replace("-", " ")
    synopsis = re.search(r"^\.S[Hh]\s+\"?SYNOPSIS\"?\s*$(.{0,600})", text, re.M | re.S)
    if spaced != program and synopsis and \
            re.search(r"(?<![\w-])" + re.escape(spaced) + r"(?![\w-])", plain(synopsis.group(1))):
        return spaced
    return None


def secret_options(path):
    text = roff_source(path)
    if not text:
        return (None, [])
    found = []
    for head, description in option_paragraphs(text):
        options = [m for m in OPTION.finditer(head)]
        if not options:
            continue
        said = first_sentences(description)
        for match in options:
            name, separator, argument = match.group(1), match.group(2), match.group(3)
            if not argument or argument.startswith("-") or NAME_NOT_SECRET.search(name) or \
                    re.search(r"page", name, re.I):
                continue
            argument_word = argument.strip("<>[]=")
            if ARG_NOT_SECRET.search(argument_word) and not ARG_SECRET.match(argument_word):
                continue
            says = SAYS_SECRET.search(said)
            if not (ARG_SECRET.match(argument_word) or says):
                continue
            # The sentence that names the secret must not say the argument is where it is kept.
            if says and not ARG_SECRET.match(argument_word) and NOT_THE_VALUE.search(said):
                continue
            if ARG_SECRET.match(argument_word) and NOT_THE_VALUE.search(said[:160]) and not says:
                continue
            if separator is None:
                separator = ""
            separator = separator.replace("[", "")
            # "opt[:passarg]": the argument's fixed words stand before the password source.
            lead = argument_word + ":" if head[match.end():].startswith("[:") else ""
            source = "pass:" if PASSWORD_SOURCE.search(description) else ""
            found.append((name, (separator if separator in ("=", "") else " ") + lead + source))
    return (command_of(text, program_of(path)), found)


def main():
    output = sys.argv[1]
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 4
    pages = []
    for section in SECTIONS:
        for entry in sorted(os.listdir(section)):
            path = os.path.join(section, entry)
            if os.path.isfile(path) and not os.path.islink(path):
                pages.append(path)
    with ProcessPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(secret_options, pages, chunksize=64))
    # A family is a tool with many pages, one for each subcommand ("tool_sub_verb.1").
    families = {}
    for path in pages:
        first = program_of(path).split("_")[0]
        families[first] = families.get(first, 0) + 1
    rng = random.Random(seed)
    rows = []
    seen = set()
    for path, (command, options) in zip(pages, results):
        program = program_of(path)
        if families[program.split("_")[0]] > 20:
            program = program.replace("_", " ")
        family = program.split()[0]
        for name, giving in options:
            # A family of pages (one a subcommand) repeats its options: each once a family.
            if (family, name) in seen:
                continue
            seen.add((family, name))
            value = make_password(rng)
            rows.append((value, (command or program) + " " + name + giving + value,
                         os.path.basename(path)))
    write_rows(output, [
        "Options the installed manual pages describe as taking a password, passphrase, secret,",
        "key or token, each given a random password: value<TAB>command line<TAB>page.",
        "Made by tools/gen-manpage-secret-options.py (seed %d) from %d pages." % (seed, len(pages)),
    ], rows)
    print("%d options from %d pages" % (len(rows), len(pages)))


if __name__ == "__main__":
    main()
