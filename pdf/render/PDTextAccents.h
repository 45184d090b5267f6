#pragma once
// Accents drawn as glyphs of their own. TeX and many older producers set
// "ã" as a letter and a spacing tilde placed over it (the accent drawn
// before or after the letter, often in a run of its own, raised for a
// capital), which reads as "a˜" or "˜a" where a reader expects "ã". Before
// the lines of a page are built, every spacing accent (´ ` ˆ ˜ ¨ ˚ ¸ ˇ ˘ ¯ ˙
// ˝ ˛ and their ASCII and modifier-letter forms, or a combining mark drawn
// on its own) of upright text whose ink centre lies over a letter's ink or
// advance, just above it (or just below it for a cedilla or an ogonek), is
// taken into that letter: the letter becomes the precomposed character
// (NFC of the letter and the combining mark; the letter followed by the
// mark where Unicode has no precomposed form) and its box becomes the union
// of both boxes, so that character n of a line still has rectangle n. An
// accent that stands over no letter (a tilde between words, a lone
// circumflex) stays as it is.

#include "PDTextElements.h"

#include <memory>
#include <vector>

// Composes accents with their letters in place; runs left without any
// character are removed. The work is bounded, so a page crowded with
// accents and letters on top of one another composes only some of them.
void ComposeAccents(std::vector<std::unique_ptr<TqzFormatingTextElement>>& AItems);

// The combining mark a character stands for when drawn as an accent of its
// own (0 for any other character), and whether it goes below the letter.
char16_t CombiningMarkOf(char16_t AChar, bool& ABelow);
