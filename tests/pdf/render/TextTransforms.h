#pragma once
// The ways text stands on a page, for tests that draw outlines as glyphs:
// sizes from a fraction of a pixel to a heading, stretched, slanted,
// turned and rotated. Each maps glyph space (y up) to pixels (y down).

#include <QTransform>

#include <array>

struct TextTransformCase {
    const char* name;
    double size;
    QTransform (*linear)(double);
};

inline const std::array<TextTransformCase, 8>& TextTransformCases() {
    static const std::array<TextTransformCase, 8> cases{{
        {"small text", 9.3, [](double s) { return QTransform(s, 0, 0, -s, 0, 0); }},
        {"body text", 14.545, [](double s) { return QTransform(s, 0, 0, -s, 0, 0); }},
        {"heading", 61.7, [](double s) { return QTransform(s, 0, 0, -s, 0, 0); }},
        {"tiny", 0.8, [](double s) { return QTransform(s, 0, 0, -s, 0, 0); }},
        {"wide", 20, [](double s) { return QTransform(2 * s, 0, 0, -s, 0, 0); }},
        {"slanted", 17, [](double s) { return QTransform(s, 0, 0.25 * s, -s, 0, 0); }},
        {"turned", 12.2, [](double s) { return QTransform(0, -s, -s, 0, 0, 0); }},
        {"rotated", 23, [](double s) { return QTransform(0.8 * s, 0.6 * s, 0.6 * s, -0.8 * s, 0, 0); }},
    }};
    return cases;
}
