// The PNG writer joins raw deflate streams that worker threads compressed apart; the
// compressor's sync flush is what makes them joinable.
#include <libdeflate.h>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Piece
{
    const char* label;
    Bytes data;
};

// Inputs that take each of the compressor's paths: the tiny-input shortcut, fixed and
// dynamic codes, stored blocks, and more than one block of each.
std::vector<Piece> Pieces()
{
    std::mt19937 rng(23);
    const auto make = [&](std::size_t n, auto byte) {
        Bytes v(n);
        for (std::size_t i = 0; i < n; ++i)
            v[i] = std::uint8_t(byte(i));
        return v;
    };
    const auto text = [&](std::size_t) { return 'a' + rng() % 7; };
    const auto noise = [&](std::size_t) { return rng(); };
    Bytes mixed = make(150000, text);
    const Bytes random = make(150000, noise);
    mixed.insert(mixed.end(), random.begin(), random.end());
    return {
        {"empty", {}},
        {"one byte", {42}},
        {"tiny", make(20, text)},
        {"repeated", Bytes(300, 'x')},
        {"text", make(6000, text)},
        {"noise", make(3000, noise)},
        {"text then noise", mixed},
    };
}

Bytes Compress(libdeflate_compressor* c, const Bytes& in, bool last, std::size_t room)
{
    Bytes out(room);
    const std::size_t n =
        libdeflate_deflate_compress_part(c, in.data(), in.size(), 0, last, out.data(), out.size());
    out.resize(n);
    return out;
}

std::size_t Room(libdeflate_compressor* c, const Bytes& in)
{
    return libdeflate_deflate_compress_bound(c, in.size()) + LIBDEFLATE_SYNC_FLUSH_EXTRA;
}

bool Inflates(const Bytes& stream, const Bytes& expected)
{
    std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> d(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    Bytes out(expected.size() + 1);
    std::size_t n = 0;
    return libdeflate_deflate_decompress(d.get(), stream.data(), stream.size(), out.data(),
                                         out.size(), &n) == LIBDEFLATE_SUCCESS &&
           Bytes(out.begin(), out.begin() + long(n)) == expected;
}

} // namespace

// Every piece but the last sync-flushed, at every kind of level: the concatenation is one
// stream of all the data, and a flushed piece alone is not a complete stream.
TEST(DeflateSyncFlush, FlushedPiecesConcatenateIntoOneStream)
{
    const std::vector<Piece> pieces = Pieces();
    for (const int level : {0, 1, 2, 5, 6, 9, 10, 12}) {
        SCOPED_TRACE(testing::Message() << "level " << level);
        std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> c(
            libdeflate_alloc_compressor(level), libdeflate_free_compressor);
        ASSERT_TRUE(c);
        for (std::size_t last = 0; last < pieces.size(); ++last) {
            SCOPED_TRACE(testing::Message() << "ends with " << pieces[last].label);
            Bytes stream;
            Bytes expected;
            for (std::size_t i = 0; i <= last; ++i) {
                const Bytes& data = pieces[i].data;
                const Bytes part = Compress(c.get(), data, i == last, Room(c.get(), data));
                ASSERT_FALSE(part.empty()) << pieces[i].label;
                if (i != last) {
                    EXPECT_FALSE(Inflates(part, data)) << pieces[i].label << " ends final";
                }
                stream.insert(stream.end(), part.begin(), part.end());
                expected.insert(expected.end(), data.begin(), data.end());
            }
            EXPECT_TRUE(Inflates(stream, expected));
        }
    }
}

// A buffer one byte short of the flushed output is refused, never overrun (the sanitizer
// build checks the bounds of each exactly sized buffer).
TEST(DeflateSyncFlush, ShortBufferIsRefused)
{
    for (const Piece& piece : Pieces()) {
        SCOPED_TRACE(piece.label);
        for (const int level : {1, 6, 12}) {
            std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> c(
                libdeflate_alloc_compressor(level), libdeflate_free_compressor);
            const std::size_t size =
                Compress(c.get(), piece.data, false, Room(c.get(), piece.data)).size();
            ASSERT_GT(size, 0u);
            for (const std::size_t room : {std::size_t(1), size / 2, size - 1})
                EXPECT_TRUE(Compress(c.get(), piece.data, false, room).empty())
                    << "level " << level << ", room " << room;
            EXPECT_EQ(Compress(c.get(), piece.data, false, size).size(), size);
        }
    }
}

// Many sizes and kinds of data make the last block of a flushed piece end at every bit
// position within a byte.
TEST(DeflateSyncFlush, RandomPiecesJoinedInflateToTheJoinedInput)
{
    std::mt19937 rng(11);
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::uint8_t> input;
        std::vector<std::uint8_t> joined;
        const int pieces = 1 + round % 4;
        for (int p = 0; p < pieces; ++p) {
            std::vector<std::uint8_t> piece(rng() % (round % 3 == 0 ? 40 : 70000));
            const int kind = int(rng() % 3); // random, runs, text-like
            for (std::size_t i = 0; i < piece.size(); ++i)
                piece[i] = kind == 0   ? std::uint8_t(rng())
                           : kind == 1 ? std::uint8_t(i / 500)
                                       : std::uint8_t('a' + rng() % 6);
            const std::vector<std::uint8_t> stream =
                Compress(compressor, piece, p + 1 == pieces, Room(compressor, piece));
            ASSERT_FALSE(stream.empty());
            joined.insert(joined.end(), stream.begin(), stream.end());
            input.insert(input.end(), piece.begin(), piece.end());
        }
        std::vector<std::uint8_t> out(input.size() + 1);
        std::size_t outSize = 0;
        ASSERT_EQ(libdeflate_deflate_decompress(decompressor, joined.data(), joined.size(),
                                                out.data(), out.size(), &outSize),
                  LIBDEFLATE_SUCCESS);
        out.resize(outSize);
        EXPECT_EQ(out, input);
    }
    libdeflate_free_compressor(compressor);
    libdeflate_free_decompressor(decompressor);
}
