/*
 * Produces font bytes for embedding in two independent ways: HarfBuzz cuts one face down to a
 * glyph set, or the file is read unchanged. Neither keeps state between calls. HarfBuzz objects
 * are released by hand, so an added early return must destroy whatever is held by then.
 */
#include "FontSubset.h"

#include <hb-subset.h>
#include <hb.h>

#include <cstring>
#include <fstream>

std::vector<uint8_t> SubsetFontKeepingGlyphIds(const std::string& AFile, int32_t AIndex,
                                               std::span<const uint32_t> AGlyphs) {
    std::vector<uint8_t> out;
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(AFile.c_str());
    if (!blob) return out;
    hb_face_t* face = hb_face_create(blob, static_cast<unsigned>(AIndex));
    // The face holds its own reference to the blob, so the data outlives this release.
    hb_blob_destroy(blob);
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    if (!input) {
        hb_face_destroy(face);
        return out;
    }
    hb_set_t* glyphs = hb_subset_input_glyph_set(input);
    hb_set_add(glyphs, 0);
    for (uint32_t g : AGlyphs) hb_set_add(glyphs, g);
    // Layout tables serve shaping, which is done: a PDF reader draws glyphs
    // by index and needs only the outlines and metrics.
    hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const char* tag : {"GSUB", "GPOS", "GDEF", "BASE", "JSTF", "MATH", "morx", "kerx", "kern"})
        hb_set_add(drop, hb_tag_from_string(tag, -1));
    // Without this flag glyphs are renumbered: keeping 0, 5 and 900 would turn 900 into 2.
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS);
    hb_face_t* subset = hb_subset_or_fail(face, input);
    if (subset) {
        hb_blob_t* bytes = hb_face_reference_blob(subset);
        unsigned length = 0;
        const char* data = hb_blob_get_data(bytes, &length);
        // The bytes belong to the blob, so they are copied before it is destroyed.
        if (data && length > 0) out.assign(data, data + length);
        hb_blob_destroy(bytes);
        hb_face_destroy(subset);
    }
    hb_subset_input_destroy(input);
    hb_face_destroy(face);
    return out;
}

std::vector<uint8_t> WholeSingleFaceFile(const std::string& AFile) {
    constexpr std::streamoff kMaxFontFile = std::streamoff(64) << 20;
    std::ifstream in(AFile, std::ios::binary | std::ios::ate);
    if (!in) return {};
    const std::streamoff size = in.tellg();
    // The lower bound also rejects the -1 of a failed tellg and guarantees the four bytes compared
    // below.
    if (size < 12 || size > kMaxFontFile) return {};
    std::vector<uint8_t> out(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(out.data()), size)) return {};
    if (std::memcmp(out.data(), "ttcf", 4) == 0) return {};
    return out;
}
