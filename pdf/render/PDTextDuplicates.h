#pragma once
// Text drawn twice at nearly the same place reads once. Producers fake a
// bold face by drawing each glyph or the whole string again shifted by a
// fraction of a point, and draw drop shadows and outlines the same way; a
// reader of the page sees one word, so "guest" must not come out as
// "gguueesstt" or "guestguest". A character that repeats one drawn before
// it (the same character, about the same size, its box shifted by less
// than a tenth of that size along x and a fifth along y) is dropped; a run
// left without characters is removed.

#include "PDTextElements.h"

#include <memory>
#include <vector>

void DropDuplicateText(std::vector<std::unique_ptr<TqzFormatingTextElement>>& AItems);
