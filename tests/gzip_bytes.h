// gzip members made with zlib, for the fixtures of the compressed-log tests.
#pragma once

#include <zlib.h>

#include <string>

// `data` as one gzip member at `level` (0 stores it: then the member is a
// 10-byte header, a 5-byte stored-block header, the data, its CRC and size).
inline std::string gzipMember(const std::string& data, int level = Z_BEST_COMPRESSION) {
    z_stream stream{};
    deflateInit2(&stream, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

constexpr std::size_t kStoredDataAt = 15;  // where a stored member's data begins
