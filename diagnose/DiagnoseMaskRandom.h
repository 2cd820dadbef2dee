// peluxdiagnose's mask of what looks random: a credential that no key, prefix or form names.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// Whether the word [word, word + length) looks like a random string rather than something
// people read. It looks random when it is at least 20 characters of the base64 and base64url
// alphabets (letters, digits, "+", "/", "-", "_"; "=" padding is no part of it), holds a capital
// and a small letter, and
// - its characters are spread as a random string's are: the Shannon entropy of its characters is
//   at least the entropy a string of its length drawn at random from 64 characters has on
//   average, less half a bit (4.04 - 0.5 bits for 20 characters, 5.18 - 0.5 for 64);
// - it is not made of words: at most 90 % of its letters stand in words of three letters or
//   more (a run of capitals, or of small letters with the capital before them: "LLVM",
//   "Directory"; the word is split where the case changes and at every other character), at
//   most 60 % when it holds no digit. Identifiers, file names and paths are made of such words,
//   while a random string's letters change case every other letter or so.
// Hexadecimal strings, UUIDs and version strings have no capital or no small letter, or stop at
// their dots. A word of one case looks random as a base32 secret does: at least 16 capitals and
// digits 2 to 7, as spread as a random string of 32 characters less half a bit, and not capitals
// run together from words (a fifth or more of its pairs of letters among English's commonest).
bool LooksRandom(const wchar_t* word, size_t length);

// The text with every word that looks random (LooksRandom) written as "***", with the "="
// padding after it; a word runs between any two characters outside the alphabets, so that
// whatever stands before a token ("X=", "sig=", a quote, a dot) leaves it a word of its own. A
// path is judged by its components, each that looks random masked alone: a UUID's folder, a
// temporary folder or a compiler's "-I/..." among words is no random string. A word whose place
// says what it is stays however it looks: the value of a key or a label naming an identifier
// ("doc_id=", "doc ID '...'", "h1:", "boundary="), a web address's path and the values of its
// parameters that no secret word names, a frame's symbol after its address, a package's build
// after its version, a bundle's name, a word after a terminal's colour. Time linear in the text.
std::wstring MaskRandomWords(const std::wstring& text);
// The same, leaving every word that begins in one of the ranges `kept` ([start, end), in the
// order of their ends, none overlapping another): what a form says is public (a public key, its
// fingerprint) however random it looks.
std::wstring MaskRandomWords(const std::wstring& text,
                             const std::vector<std::pair<size_t, size_t>>& kept);
// The same of a text no longer needed, handed back as it stands where nothing in it looks random.
std::wstring MaskRandomWords(std::wstring&& text, const std::vector<std::pair<size_t, size_t>>& kept);
