/*
 * Compresses three inputs picked to give different kinds of deflate block, checks that
 * MakeDeflateJoinable accepts each whole stream, then offers it each shorter prefix and expects a
 * refusal that leaves the bytes as they were.
 */
#include "output/DeflateJoin.h"

#include <libdeflate.h>
#include <random>

#include <gtest/gtest.h>

// The block walker reads whole words ahead of the bits it uses; a stream cut anywhere,
// even inside its last byte, must still be refused rather than completed from whatever
// follows it.
TEST(DeflateJoin, EveryTruncationIsRefusedUnchanged)
{
    // The fixed seed gives the same inputs, and so the same cuts, on each run.
    std::mt19937 rng(17);
    const struct
    {
        const char* label;
        int level;
        std::vector<std::uint8_t> input;
    } cases[] = {
        {"fixed codes", 1, std::vector<std::uint8_t>(300, 'x')},
        {"dynamic codes", 6,
         [&] {
             std::vector<std::uint8_t> v(6000);
             for (std::uint8_t& b : v)
                 b = std::uint8_t('a' + rng() % 7);
             return v;
         }()},
        {"stored", 6,
         [&] {
             // Random bytes do not shrink, which leads the compressor to stored blocks.
             std::vector<std::uint8_t> v(3000);
             for (std::uint8_t& b : v)
                 b = std::uint8_t(rng());
             return v;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        libdeflate_compressor* compressor = libdeflate_alloc_compressor(c.level);
        std::vector<std::uint8_t> stream(
            libdeflate_deflate_compress_bound(compressor, c.input.size()));
        stream.resize(libdeflate_deflate_compress(compressor, c.input.data(), c.input.size(),
                                                  stream.data(), stream.size()));
        libdeflate_free_compressor(compressor);
        ASSERT_FALSE(stream.empty());
        // The call may rewrite its argument, so it gets a copy and stream stays intact as the
        // source of the cuts.
        std::vector<std::uint8_t> whole = stream;
        ASSERT_TRUE(MakeDeflateJoinable(whole));
        // Starts with the empty buffer and stops one byte short of the full stream, which has to
        // pass.
        for (std::size_t n = 0; n < stream.size(); ++n) {
            const std::vector<std::uint8_t> cut(stream.begin(), stream.begin() + long(n));
            std::vector<std::uint8_t> copy = cut;
            EXPECT_FALSE(MakeDeflateJoinable(copy)) << "cut to " << n << " bytes";
            EXPECT_EQ(copy, cut);
        }
    }
}
