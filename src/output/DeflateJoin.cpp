#include "output/DeflateJoin.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <QtEndian>

namespace {

// Reads bits least significant first at an absolute bit position; reading past the end
// gives zeros and is caught by overrun().
class BitCursor
{
public:
    BitCursor(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    std::uint64_t peek() const
    {
        const std::size_t byte = m_bit >> 3;
        if (byte + 8 <= m_size)
            return qFromLittleEndian<std::uint64_t>(m_data + byte) >> (m_bit & 7);
        std::uint8_t window[8] = {};
        if (byte < m_size)
            std::memcpy(window, m_data + byte, m_size - byte);
        return qFromLittleEndian<std::uint64_t>(window) >> (m_bit & 7);
    }
    std::uint32_t take(int n)
    {
        const auto v = std::uint32_t(peek() & ((std::uint64_t(1) << n) - 1));
        m_bit += std::size_t(n);
        return v;
    }
    void skip(std::size_t n) { m_bit += n; }
    void alignToByte() { m_bit = (m_bit + 7) & ~std::size_t(7); }
    std::size_t bit() const { return m_bit; }
    bool overrun() const { return m_bit > m_size * 8; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_bit = 0;
};

// Canonical Huffman decoding through one table indexed by the next maxLen bits.
class Huffman
{
public:
    bool build(const std::uint8_t* lengths, int count)
    {
        std::array<int, 16> perLength = {};
        int maxLen = 0;
        for (int s = 0; s < count; ++s) {
            ++perLength[lengths[s]];
            maxLen = std::max<int>(maxLen, lengths[s]);
        }
        perLength[0] = 0;
        std::array<std::uint32_t, 16> next = {};
        std::int64_t left = 1;
        std::uint32_t code = 0;
        for (int len = 1; len <= 15; ++len) {
            left = left * 2 - perLength[len];
            if (left < 0)
                return false; // over-subscribed
            code = (code + std::uint32_t(perLength[len - 1])) << 1;
            next[std::size_t(len)] = code;
        }
        m_bits = maxLen;
        m_table.assign(std::size_t(1) << maxLen, 0);
        for (int s = 0; s < count; ++s) {
            const int len = lengths[s];
            if (len == 0)
                continue;
            std::uint32_t c = next[std::size_t(len)]++;
            std::uint32_t reversed = 0;
            for (int i = 0; i < len; ++i, c >>= 1)
                reversed = (reversed << 1) | (c & 1);
            for (std::size_t k = reversed; k < m_table.size(); k += std::size_t(1) << len)
                m_table[k] = std::uint32_t(s) | std::uint32_t(len) << 16;
        }
        return true;
    }

    // The next symbol, or -1 for a bit pattern that no code has.
    int decode(BitCursor& bits) const
    {
        const std::uint32_t e = m_table[bits.peek() & ((std::uint64_t(1) << m_bits) - 1)];
        if ((e >> 16) == 0)
            return -1;
        bits.skip(e >> 16);
        return int(e & 0xFFFF);
    }

private:
    std::vector<std::uint32_t> m_table;
    int m_bits = 0;
};

constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint8_t, 30> kDistanceExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                         4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                         9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

bool SkipSymbols(BitCursor& bits, const Huffman& literals, const Huffman& distances)
{
    for (;;) {
        if (bits.overrun())
            return false;
        const int sym = literals.decode(bits);
        if (sym < 0)
            return false;
        if (sym < 256)
            continue;
        if (sym == 256)
            return true;
        if (sym - 257 >= int(kLengthExtra.size()))
            return false;
        bits.skip(kLengthExtra[std::size_t(sym - 257)]);
        const int d = distances.decode(bits);
        if (d < 0 || d >= int(kDistanceExtra.size()))
            return false;
        bits.skip(kDistanceExtra[std::size_t(d)]);
    }
}

bool SkipDynamicBlock(BitCursor& bits)
{
    static constexpr std::array<std::uint8_t, 19> order = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};
    const int nLiterals = int(bits.take(5)) + 257;
    const int nDistances = int(bits.take(5)) + 1;
    const int nCodeLengths = int(bits.take(4)) + 4;
    std::array<std::uint8_t, 19> codeLengthLengths = {};
    for (int i = 0; i < nCodeLengths; ++i)
        codeLengthLengths[order[std::size_t(i)]] = std::uint8_t(bits.take(3));
    Huffman codeLengths;
    if (!codeLengths.build(codeLengthLengths.data(), 19))
        return false;

    std::array<std::uint8_t, 320> lengths = {};
    const int total = nLiterals + nDistances;
    int n = 0;
    while (n < total) {
        if (bits.overrun())
            return false;
        const int sym = codeLengths.decode(bits);
        if (sym < 0)
            return false;
        if (sym < 16) {
            lengths[std::size_t(n++)] = std::uint8_t(sym);
            continue;
        }
        int repeat = 0;
        std::uint8_t value = 0;
        if (sym == 16) {
            if (n == 0)
                return false;
            value = lengths[std::size_t(n - 1)];
            repeat = 3 + int(bits.take(2));
        } else if (sym == 17) {
            repeat = 3 + int(bits.take(3));
        } else {
            repeat = 11 + int(bits.take(7));
        }
        if (n + repeat > total)
            return false;
        std::fill_n(lengths.begin() + n, repeat, value);
        n += repeat;
    }
    if (lengths[256] == 0)
        return false; // no end-of-block code
    Huffman literals;
    Huffman distances;
    if (!literals.build(lengths.data(), nLiterals) ||
        !distances.build(lengths.data() + nLiterals, nDistances))
        return false;
    return SkipSymbols(bits, literals, distances);
}

bool SkipFixedBlock(BitCursor& bits)
{
    static const auto tables = [] {
        std::array<std::uint8_t, 288> lit = {};
        std::fill(lit.begin(), lit.begin() + 144, 8);
        std::fill(lit.begin() + 144, lit.begin() + 256, 9);
        std::fill(lit.begin() + 256, lit.begin() + 280, 7);
        std::fill(lit.begin() + 280, lit.end(), 8);
        std::array<std::uint8_t, 32> dist;
        dist.fill(5);
        std::pair<Huffman, Huffman> t;
        t.first.build(lit.data(), int(lit.size()));
        t.second.build(dist.data(), int(dist.size()));
        return t;
    }();
    return SkipSymbols(bits, tables.first, tables.second);
}

// Walks the blocks; gives the bit positions of the final block's header and of the end.
bool FindFinalBlock(const std::vector<std::uint8_t>& stream, std::size_t& finalHeader,
                    std::size_t& end)
{
    BitCursor bits(stream.data(), stream.size());
    for (;;) {
        const std::size_t header = bits.bit();
        const bool final = bits.take(1) != 0;
        const std::uint32_t type = bits.take(2);
        bool ok = false;
        if (type == 0) {
            bits.alignToByte();
            const std::uint32_t len = bits.take(16);
            const std::uint32_t nlen = bits.take(16);
            ok = len == (~nlen & 0xFFFF);
            bits.skip(std::size_t(len) * 8);
        } else if (type == 1) {
            ok = SkipFixedBlock(bits);
        } else if (type == 2) {
            ok = SkipDynamicBlock(bits);
        }
        if (!ok || bits.overrun())
            return false;
        if (final) {
            finalHeader = header;
            end = bits.bit();
            return true;
        }
    }
}

} // namespace

bool MakeDeflateJoinable(std::vector<std::uint8_t>& stream)
{
    std::size_t finalHeader = 0;
    std::size_t end = 0;
    if (!FindFinalBlock(stream, finalHeader, end))
        return false;
    stream.resize((end + 7) / 8);
    stream[finalHeader >> 3] &= std::uint8_t(~(1u << (finalHeader & 7)));
    const std::size_t used = end & 7;
    if (used != 0)
        stream.back() &= std::uint8_t((1u << used) - 1); // the padding becomes header bits
    // An empty stored block: three zero header bits, zero padding, LEN 0, NLEN 0xFFFF.
    // The header fits in the last byte's padding only when at least three bits are free.
    if (used == 0 || used > 5)
        stream.push_back(0);
    const std::uint8_t empty[4] = {0x00, 0x00, 0xFF, 0xFF};
    stream.insert(stream.end(), empty, empty + 4);
    return true;
}
