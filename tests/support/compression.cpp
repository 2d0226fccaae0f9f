/*
 * Builds gzip bodies with a streaming zlib deflater that appends every byte it produces to output.
 * gzipCompress finishes the stream in one call. gzipCutAfter sync-flushes head, remembers the
 * output size, finishes with tail and then cuts back to that size.
 */
#include "compression.h"

#include <zlib.h>

namespace {

class GzipWriter
{
public:
    // Window bits of 31 (15 plus 16) make zlib write a gzip header and trailer instead of a zlib
    // wrapper.
    GzipWriter() { deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY); }
    ~GzipWriter() { deflateEnd(&stream); }

    void write(const QByteArray &data, int flush)
    {
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
        stream.avail_in = static_cast<uInt>(data.size());
        char chunk[65536];
        int status = Z_OK;
        // Keeps draining while a chunk came back full, and under Z_FINISH until deflate reports
        // Z_STREAM_END, so no pending output is lost.
        do {
            stream.next_out = reinterpret_cast<Bytef *>(chunk);
            stream.avail_out = sizeof chunk;
            status = deflate(&stream, flush);
            output.append(chunk, int(sizeof chunk - stream.avail_out));
        } while (stream.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
    }

    QByteArray output;

private:
    z_stream stream{};
};

} // namespace

QByteArray gzipCompress(const QByteArray &data)
{
    GzipWriter writer;
    writer.write(data, Z_FINISH);
    return writer.output;
}

QByteArray gzipCutAfter(const QByteArray &head, const QByteArray &tail)
{
    GzipWriter writer;
    writer.write(head, Z_SYNC_FLUSH);
    // After Z_SYNC_FLUSH all of head sits byte-aligned in output, so cutting here gives a stream
    // that inflates fully and has no trailer.
    const int cut = writer.output.size();
    writer.write(tail, Z_FINISH);
    return writer.output.left(cut);
}
