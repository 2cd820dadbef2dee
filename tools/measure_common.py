# Shared pieces of the mask measure generators: the seeded password maker and the writer of a
# list of "value<TAB>line" rows.

import random

LETTERS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
DIGITS = "0123456789"
# The marks people put in a password when asked for one.
MARKS = "!#$%&*+-.?@_"


def make_password(rng: random.Random) -> str:
    """12 to 16 characters: letters and digits (at least two of each kind) and one mark."""
    length = rng.randint(12, 16)
    chars = [rng.choice(LETTERS.lower()), rng.choice(LETTERS.upper()), rng.choice(DIGITS),
             rng.choice(DIGITS)]
    while len(chars) < length - 1:
        chars.append(rng.choice(LETTERS + DIGITS))
    rng.shuffle(chars)
    # The mark stands inside the word, as people place it.
    chars.insert(rng.randint(1, len(chars) - 1), rng.choice(MARKS))
    return "".join(chars)


def escaped(field):
    """A field as the rows hold it: backslash, tab and line end written as \\\\, \\t and \\n."""
    return field.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def write_rows(path, header, rows):
    """`rows`: (value, line, origin) triples, written as "value<TAB>line<TAB>origin", each field
    escaped."""
    with open(path, "w", encoding="utf-8") as out:
        for line in header:
            out.write("# " + line + "\n")
        for value, line, origin in rows:
            out.write("\t".join(escaped(field) for field in (value, line, origin)) + "\n")
