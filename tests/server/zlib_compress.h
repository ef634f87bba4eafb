#pragma once

// A body compressed as a client would send it: windowBits 16 + MAX_WBITS for gzip, MAX_WBITS for deflate.

#include <zlib.h>

#include <string>

inline std::string zlibCompress(const std::string &data, int windowBits)
{
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

inline std::string gzip(const std::string &data)
{
    return zlibCompress(data, 16 + MAX_WBITS);
}
