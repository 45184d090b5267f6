#pragma once
// The installed font file fontconfig matches for a family and style. Both
// the screen's text measure and the PDF engine's fonts find faces this way,
// so a family reads the same wherever it is asked for.

#include <cstdint>
#include <string>
#include <string_view>

// The file and face index of the face fontconfig matches for AFamily (none
// asked for when empty), bold and italic as given. With AExact, only a face
// of the family itself or of one of its metric aliases counts, not the
// generic family the configuration falls back on; with AIgnoreBlanks,
// families compare without their blanks as well as without case. False
// when nothing (acceptable) matches.
bool MatchSystemFontFile(std::string_view AFamily, bool ABold, bool AItalic, bool AExact, bool AIgnoreBlanks,
                         std::string& AFile, int32_t& AIndex);
