#pragma once
// Pictures compared by their hashes: ffmpeg's framemd5 of a file's BGRA
// pictures, and the same hash of the picture a frame decoder holds.

#include "FFFrameDecoder.h"
#include "TestSupport.h"

#include <QByteArrayView>
#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace orivant::media::test {

// ffmpeg's framemd5 of the BGRA pictures: one hash per picture.
inline std::vector<std::string> PeerFrameHashes(const std::filesystem::path& file,
                                                const std::vector<std::string>& filters = {}) {
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-i", file.string(), "-map", "0:v"};
    argv.insert(argv.end(), filters.begin(), filters.end());
    for (const char* a : {"-f", "framemd5", "-pix_fmt", "bgra", "-"}) argv.emplace_back(a);
    const auto r = orivant::test::run(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> hashes;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        hashes.push_back(line.substr(line.rfind(',') + 2));
    }
    return hashes;
}

inline std::string PictureHash(TFFDecoder& d) {
    const TDIB* dib = d.GetBitmapPtr();
    if (!dib) return "no picture: " + d.LastErrMsg();
    QCryptographicHash md5(QCryptographicHash::Md5);
    for (int y = 0; y < dib->bmHeight; ++y)
        md5.addData(QByteArrayView(dib->bmBits + static_cast<std::ptrdiff_t>(y) * dib->bmWidthBytes, dib->bmWidth * 4));
    return md5.result().toHex().toStdString();
}

}  // namespace orivant::media::test
