#!/usr/bin/env python3
"""Writes the tracebacks small failing Python programs print: each program is run by the
installed Python with words drawn from a seed, and what it writes to its standard error is
kept as it stands (the program's own path shown as /Users/<user>/src/<tool>.py).

Usage: gen-python-tracebacks.py OUTPUT [SEED] [COUNT]
"""

import os
import random
import subprocess
import sys
import tempfile

PROGRAMS = {
    "keyerror": """
import json
def load(record):
    return record["{word}"]
def main():
    records = [json.loads('{{"id": 7, "user": "jdoe"}}')]
    for record in records:
        print(load(record))
main()
""",
    "missingfile": """
import plistlib
def read_settings(path):
    with open(path, "rb") as f:
        return plistlib.load(f)
read_settings("/Library/Preferences/com.example.{word}.plist")
""",
    "badplist": """
import plistlib
plistlib.loads(b"<plist><dict><key>{word}</key><string>x</dict></plist>")
""",
    "json": """
import json
def parse(text):
    return json.loads(text)
parse('{{"{word}": [1, 2,, 3]}}')
""",
    "subprocess": """
import subprocess
def run():
    subprocess.run(["/bin/sh", "-c", "exit 3", "{word}"], check=True)
run()
""",
    "sqlite": """
import sqlite3
con = sqlite3.connect(":memory:")
con.execute("select {word} from sessions where id = ?", (7,))
""",
    "attribute": """
class Session:
    def __init__(self):
        self.user = "jdoe"
class Client:
    def __init__(self):
        self.session = Session()
    def refresh(self):
        return self.session.{word}_token
Client().refresh()
""",
    "type": """
def authenticate(user, {word}):
    return user + {word}
authenticate("jdoe", 42)
""",
    "unicode": """
data = bytes([0x66, 0x6f, 0xff, 0xfe])
data.decode("utf-8")
""",
    "zip": """
import io, zipfile
zipfile.ZipFile(io.BytesIO(b"not a zip {word}"))
""",
    "url": """
import urllib.request
urllib.request.urlopen("gopher2://updates.example.com/{word}")
""",
    "import": """
import {word}_keychain_helper
""",
    "recursion": """
import sys
sys.setrecursionlimit(60)
def walk(node):
    return walk(node + "/{word}")
walk("/")
""",
    "assert": """
def check_token(token):
    assert len(token) == 40, f"token has {{len(token)}} characters"
check_token("{word}")
""",
    "valueerror": """
import datetime
datetime.datetime.strptime("2026-13-45 {word}", "%Y-%m-%d %H:%M")
""",
    "chained": """
import json
class ConfigError(Exception):
    pass
def load():
    try:
        return json.loads("{{'{word}': 1}}")
    except json.JSONDecodeError as error:
        raise ConfigError("could not read /etc/{word}.json") from error
load()
""",
    "argparse": """
import argparse
parser = argparse.ArgumentParser(prog="{word}ctl")
parser.add_argument("--password-file", required=True)
parser.add_argument("--token-file")
parser.parse_args(["--verbose"])
""",
}

WORDS = ["password", "token", "session", "auth", "secret", "user", "name", "key", "api_key",
         "credentials", "cookie", "refresh", "identity", "keychain", "passphrase", "login"]


def main():
    output = sys.argv[1]
    rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 3)
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 300
    user = "jdoe"
    with tempfile.TemporaryDirectory() as folder, open(output, "w", encoding="utf-8") as out:
        names = sorted(PROGRAMS)
        for _ in range(count):
            name = rng.choice(names)
            word = rng.choice(WORDS)
            path = os.path.join(folder, "%s_%s.py" % (name, word))
            with open(path, "w") as program:
                program.write(PROGRAMS[name].format(word=word).lstrip())
            result = subprocess.run([sys.executable, path], capture_output=True, text=True,
                                    env={"PATH": "/usr/bin:/bin", "LC_ALL": "C.UTF-8",
                                         "PYTHONDONTWRITEBYTECODE": "1"}, timeout=60)
            shown = "/Users/%s/src/%s_%s.py" % (user, name, word)
            out.write("$ python3 %s\n" % shown)
            out.write(result.stderr.replace(path, shown).replace(folder, "/Users/%s/src" % user))
    print("%d runs" % count)


if __name__ == "__main__":
    main()
