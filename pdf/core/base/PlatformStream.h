#pragma once
// The storage below the engine's window streams: a growable memory buffer or
// an open file. Only seek, read, write, position and size are used. Reads at
// an explicit offset (ReadAt) do not move the position, so many windows can
// share one storage and each reads where it needs to without seeking.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TqzPlatformStream {
public:
    virtual ~TqzPlatformStream() = default;
    TqzPlatformStream() = default;
    TqzPlatformStream(const TqzPlatformStream&) = delete;
    TqzPlatformStream& operator=(const TqzPlatformStream&) = delete;

    // Reads up to ABuffer.size() bytes at AOffset; short at the end of data.
    virtual size_t ReadAt(int64_t AOffset, std::span<uint8_t> ABuffer) = 0;
    // Writes at the position and advances it.
    virtual size_t Write(std::span<const uint8_t> ABuffer) = 0;
    virtual int64_t GetSize() = 0;
    virtual void SetSize(int64_t ASize) = 0;

    // Reads at the position and advances it.
    size_t Read(std::span<uint8_t> ABuffer);
    // Moves the position; a target before the start leaves it where it was.
    // Returns the position afterwards.
    int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin);
    int64_t GetPosition() const { return FPosition; }

protected:
    int64_t FPosition = 0;
};

class TqzPlatformMemoryStream final : public TqzPlatformStream {
public:
    TqzPlatformMemoryStream() = default;
    explicit TqzPlatformMemoryStream(std::string_view ABytes);
    explicit TqzPlatformMemoryStream(std::vector<uint8_t> ABytes);

    size_t ReadAt(int64_t AOffset, std::span<uint8_t> ABuffer) override;
    size_t Write(std::span<const uint8_t> ABuffer) override;
    int64_t GetSize() override { return static_cast<int64_t>(FData.size()); }
    void SetSize(int64_t ASize) override;

    const std::vector<uint8_t>& Data() const { return FData; }
    std::string_view View() const {
        return {reinterpret_cast<const char*>(FData.data()), FData.size()};
    }

private:
    std::vector<uint8_t> FData;
};

// A file read with pread at 64-bit offsets (never mapped: a file truncated
// by another process must only give short reads, not kill us).
class TqzPlatformFileStream final : public TqzPlatformStream {
public:
    enum TMode { fmOpenRead, fmOpenReadWrite, fmCreate };
    // Raises std::system_error when the file cannot be opened or created.
    TqzPlatformFileStream(const std::filesystem::path& APath, TMode AMode);
    // Takes over an open descriptor (closed with the stream).
    explicit TqzPlatformFileStream(int AHandle) : FHandle(AHandle) {}
    ~TqzPlatformFileStream() override;

    // Forces the written data to the disk; std::system_error when it fails.
    void Flush();
    // Closes the descriptor; std::system_error when the close reports a
    // failed write.
    void Close();

    size_t ReadAt(int64_t AOffset, std::span<uint8_t> ABuffer) override;
    size_t Write(std::span<const uint8_t> ABuffer) override;
    int64_t GetSize() override;
    void SetSize(int64_t ASize) override;

private:
    int FHandle = -1;
};
