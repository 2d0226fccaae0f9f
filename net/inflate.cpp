/*
 * Inflates zlib and gzip data in 4096-byte output steps while counting the bytes produced, and
 * stops once the count passes the caller's limit, so output never grows beyond it. gunzip keeps
 * the inflated bytes. checkQtCompressedSize first checks the 4-byte length that qCompress() puts
 * in front, then only counts.
 */
#include "inflate.h"

#include <zlib.h>

namespace {

constexpr int ChunkSize = 4096;
// These are zlib's window bits: 15 reads a zlib-wrapped stream, and 15 + 16 = 31 accepts only a
// gzip wrapper.
constexpr int GzipWindowBits = 31;
constexpr int ZlibWindowBits = 15;

// Runs inflate over the whole input in ChunkSize steps; output may be null to only count.
InflateResult inflateStream(const char *data, qint64 size, int windowBits, qint64 limit, QByteArray *output)
{
    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK)
        return InflateResult::Failed;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    stream.avail_in = static_cast<uInt>(size);

    char chunk[ChunkSize];
    qint64 produced = 0;
    InflateResult result = InflateResult::Done;
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef *>(chunk);
        stream.avail_out = ChunkSize;
        const int status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) {
            result = InflateResult::Failed;
            break;
        }
        const int have = ChunkSize - static_cast<int>(stream.avail_out);
        produced += have;
        // The count is checked before appending, so output never holds more than limit bytes. With
        // a limit of 4096, a stream giving 4097 bytes appends its first full step and stops as
        // TooLarge on the second.
        if (produced > limit) {
            result = InflateResult::TooLarge;
            break;
        }
        if (output)
            output->append(chunk, have);
        if (status == Z_STREAM_END || stream.avail_out != 0)
            break;
    }
    inflateEnd(&stream);
    // Failed and TooLarge leave output empty, including anything it held before the call.
    if (result != InflateResult::Done && output)
        output->clear();
    return result;
}

} // namespace

InflateResult gunzip(const QByteArray &input, qint64 limit, QByteArray *output)
{
    return inflateStream(input.constData(), input.size(), GzipWindowBits, limit, output);
}

InflateResult checkQtCompressedSize(const QByteArray &input, qint64 limit)
{
    if (input.size() < 4)
        return InflateResult::Failed;
    const auto *bytes = reinterpret_cast<const uchar *>(input.constData());
    const quint32 declared =
        (quint32(bytes[0]) << 24) | (quint32(bytes[1]) << 16) | (quint32(bytes[2]) << 8) | quint32(bytes[3]);
    if (declared > limit)
        return InflateResult::TooLarge;
    return inflateStream(input.constData() + 4, input.size() - 4, ZlibWindowBits, limit, nullptr);
}
