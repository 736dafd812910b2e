// The compressed block reader on arbitrary files. The first byte picks the reader's block size and
// the second the size of each Read call; the rest is the file. Every failure must come with a message.
#include "base/tempdir.h"
#include "storage/streams.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static const std::string path = quillet::MakeTempFile("fuzz_reader_", ".$$$");
    if (path.empty()) std::abort();
    static const int32_t kBlockSizes[] = {1, 2, 16, 256, 4096, 65536};
    const int32_t blockSize = kBlockSizes[data[0] % (sizeof kBlockSizes / sizeof kBlockSizes[0])];
    const int64_t chunk = 1 + int64_t(data[1]) * 37;

    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size > 2 && std::fwrite(data + 2, 1, size - 2, file) != size - 2) std::abort();
    std::fclose(file);

    quillet::TCompressedFileReader reader(blockSize);
    if (!reader.Open(path)) std::abort();
    std::vector<uint8_t> destination(static_cast<size_t>(chunk));
    // Every block takes at least 6 bytes of the file and yields at most one block of data, so a
    // reader that delivers more than that has invented data.
    const int64_t limit = (int64_t(size) / 6 + 1) * blockSize + chunk;
    for (int64_t total = 0;; total += chunk) {
        if (total > limit) std::abort();
        if (!reader.Read(destination.data(), chunk)) {
            std::string error;
            reader.GetLastError(error);
            if (error.empty()) std::abort();
            break;
        }
    }
    return 0;
}
