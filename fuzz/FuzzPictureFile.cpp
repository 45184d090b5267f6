// The page cache's picture files are read back from disk, where anything may
// have been written: a damaged file must read as absent, and one that reads
// must replay without harm.

#include "FuzzSupport.h"
#include "PagePictureFile.h"

#include <QImage>
#include <QPainter>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    orivant::fuzz::SetUpProcess(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto picture = TqzPagePictureFile::Read(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!picture) return 0;
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    picture->Replay(painter, QRectF(0, 0, 32, 32));
    return 0;
}
