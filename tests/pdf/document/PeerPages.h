#pragma once
// Page boxes and rotation as pdfinfo -box shows them, and the same read
// from the model, for comparing the two.

#include "PDPage.h"
#include "PDRect.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace orivant::test {

// A number as the peer tools print it, whatever the locale.
inline double ParseNumber(const std::string& s) {
    double v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

struct PeerPage {
    std::array<double, 4> media{};
    std::array<double, 4> crop{};
    int rot = 0;
};

// pdfinfo -box for every page.
// AText, when given, receives pdfinfo's whole output.
inline std::vector<PeerPage> PdfinfoPages(const std::filesystem::path& file, int pages, const std::string& password = "",
                                          std::string* AText = nullptr) {
    std::vector<std::string> argv = {"pdfinfo", "-box", "-f", "1", "-l", std::to_string(pages)};
    if (!password.empty()) argv.insert(argv.end(), {"-upw", password});
    argv.push_back(file.string());
    const CommandResult r = run(argv);
    if (AText) *AText = r.out;
    std::vector<PeerPage> out(static_cast<size_t>(pages));
    std::regex box(R"(^Page\s+(\d+) (MediaBox|CropBox):\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+))");
    std::regex rot(R"(^Page\s+(\d+) rot:\s+(-?\d+))");
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (std::regex_search(line, m, box)) {
            const size_t p = std::stoul(m[1]) - 1;
            if (p >= out.size()) continue;
            auto& b = m[2] == "MediaBox" ? out[p].media : out[p].crop;
            for (int i = 0; i < 4; ++i) b[static_cast<size_t>(i)] = ParseNumber(m[3 + i]);
        } else if (std::regex_search(line, m, rot)) {
            const size_t p = std::stoul(m[1]) - 1;
            if (p < out.size()) out[p].rot = std::stoi(m[2]);
        }
    }
    return out;
}

// What the model makes of a page's boxes, as pdfinfo shows them: corners
// ordered, the crop box within the media box.
inline PeerPage ModelPage(TqzPDPage& page) {
    PeerPage p;
    auto norm = [](TqzPDRect* r) {
        return std::array<double, 4>{std::min(r->GetLeft(), r->GetRight()), std::min(r->GetTop(), r->GetBottom()),
                                     std::max(r->GetLeft(), r->GetRight()), std::max(r->GetTop(), r->GetBottom())};
    };
    TqzPDRect* media = page.GetMediabox();
    p.media = media ? norm(media) : std::array<double, 4>{0, 0, 612, 792};
    p.crop = p.media;
    if (TqzPDRect* crop = page.GetCropbox()) {
        auto c = norm(crop);
        // pdfinfo gives a crop box wider (higher) than the media box the
        // media box's sides, then cuts it to the media box.
        for (size_t lo : {0u, 1u})
            if (c[lo + 2] - c[lo] > p.media[lo + 2] - p.media[lo]) {
                c[lo] = p.media[lo];
                c[lo + 2] = p.media[lo + 2];
            }
        p.crop = {std::clamp(c[0], p.media[0], p.media[2]), std::clamp(c[1], p.media[1], p.media[3]),
                  std::clamp(c[2], p.media[0], p.media[2]), std::clamp(c[3], p.media[1], p.media[3])};
    }
    p.rot = ((page.GetRotate() % 360) + 360) % 360;
    if (p.rot % 90) p.rot = 0;
    return p;
}

inline ::testing::AssertionResult SamePage(const PeerPage& ours, const PeerPage& peer) {
    for (size_t i = 0; i < 4; ++i) {
        if (std::abs(ours.media[i] - peer.media[i]) > 0.006)
            return ::testing::AssertionFailure() << "media box " << i << ": " << ours.media[i] << " vs " << peer.media[i];
        if (std::abs(ours.crop[i] - peer.crop[i]) > 0.006)
            return ::testing::AssertionFailure() << "crop box " << i << ": " << ours.crop[i] << " vs " << peer.crop[i];
    }
    if (ours.rot != peer.rot) return ::testing::AssertionFailure() << "rotation " << ours.rot << " vs " << peer.rot;
    return ::testing::AssertionSuccess();
}


}  // namespace orivant::test
