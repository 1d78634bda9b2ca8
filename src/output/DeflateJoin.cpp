#include "output/DeflateJoin.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <QtEndian>

namespace {

// Reads bits least significant first from a buffer followed by kCursorPadding readable
// bytes. A 64-bit register holds the next bits, so decoding a symbol costs one
// table lookup; reading past the real end is caught by overrun().
constexpr std::size_t kCursorPadding = 16;

class BitCursor
{
public:
    BitCursor(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    // Makes at least 56 bits available unless the end is passed.
    void refill()
    {
        // Reads run up to 7 bytes ahead of the bits used; further means the end is passed.
        if (m_pos > m_size + 7) {
            m_overrun = true;
            m_pos = m_size + 7;
        }
        m_buf |= qFromLittleEndian<std::uint64_t>(m_data + m_pos) << m_count;
        m_pos += (63 - m_count) >> 3;
        m_count |= 56;
    }
    std::uint64_t bits() const { return m_buf; }
    int available() const { return m_count; }
    void consume(int n)
    {
        m_buf >>= n;
        m_count -= n;
    }
    std::uint32_t take(int n)
    {
        if (m_count < n)
            refill();
        const auto v = std::uint32_t(m_buf & ((std::uint64_t(1) << n) - 1));
        consume(n);
        return v;
    }
    std::size_t bit() const { return m_pos * 8 - std::size_t(m_count); }
    void seek(std::size_t bit)
    {
        m_pos = bit >> 3;
        m_buf = 0;
        m_count = 0;
        refill();
        consume(int(bit & 7));
    }
    void alignToByte() { consume(m_count & 7); }
    bool overrun() const { return m_overrun || bit() > m_size * 8; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    std::uint64_t m_buf = 0;
    int m_count = 0;
    bool m_overrun = false;
};

constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint8_t, 30> kDistanceExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                         4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                         9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// What a table entry tells the skipper; an unfilled entry is Invalid.
enum SymbolKind : std::uint16_t
{
    Invalid = 0,
    Literal = 1,
    Length = 2,
    EndOfBlock = 3,
};

// Canonical Huffman decoding through one table indexed by the next maxLen bits. Only the
// block structure matters here, so an entry holds a small value for the symbol (its kind,
// 0 for none) and how many bits it takes together with its extra bits (at most 15 + 13).
class Huffman
{
public:
    // valueOf(symbol) and extraOf(symbol) describe the symbols; -1 extra marks a symbol
    // that may not occur.
    template <class ValueOf, class ExtraOf>
    bool build(const std::uint8_t* lengths, int count, ValueOf valueOf, ExtraOf extraOf)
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
        m_mask = (std::uint64_t(1) << maxLen) - 1;
        m_table.assign(std::size_t(1) << maxLen, 0);
        for (int s = 0; s < count; ++s) {
            const int len = lengths[s];
            if (len == 0)
                continue;
            std::uint32_t c = next[std::size_t(len)]++;
            const int extra = extraOf(s);
            if (extra < 0)
                continue;
            std::uint32_t reversed = 0;
            for (int i = 0; i < len; ++i, c >>= 1)
                reversed = (reversed << 1) | (c & 1);
            const auto entry = std::uint16_t((len + extra) | valueOf(s) << 5);
            for (std::size_t k = reversed; k < m_table.size(); k += std::size_t(1) << len)
                m_table[k] = entry;
        }
        return true;
    }

    std::uint16_t lookup(std::uint64_t bits) const { return m_table[bits & m_mask]; }

private:
    std::vector<std::uint16_t> m_table;
    std::uint64_t m_mask = 0;
};

int EntryBits(std::uint16_t entry)
{
    return entry & 31;
}
SymbolKind EntryKind(std::uint16_t entry)
{
    return SymbolKind(entry >> 5);
}

bool BuildLiterals(Huffman& table, const std::uint8_t* lengths, int count)
{
    return table.build(
        lengths, count, [](int s) { return s < 256    ? Literal
                                           : s == 256 ? EndOfBlock
                                                      : Length; },
        [](int s) {
            return s <= 256                             ? 0
                   : s - 257 < int(kLengthExtra.size()) ? kLengthExtra[std::size_t(s - 257)]
                                                        : -1;
        });
}

bool BuildDistances(Huffman& table, const std::uint8_t* lengths, int count)
{
    return table.build(
        lengths, count, [](int) { return Literal; },
        [](int s) { return s < int(kDistanceExtra.size()) ? kDistanceExtra[std::size_t(s)] : -1; });
}

bool SkipSymbols(BitCursor& bits, const Huffman& literals, const Huffman& distances)
{
    for (;;) {
        // A length with its extra bits and a distance with its own take at most 48 bits;
        // refilling only then keeps the loads off most symbols' critical path.
        if (bits.available() < 48) {
            bits.refill();
            if (bits.overrun())
                return false;
        }
        const std::uint16_t e = literals.lookup(bits.bits());
        const int n = EntryBits(e);
        switch (EntryKind(e)) {
        case Literal:
            bits.consume(n);
            break;
        case Length: {
            const std::uint16_t d = distances.lookup(bits.bits() >> n);
            if (EntryKind(d) == Invalid)
                return false;
            bits.consume(n + EntryBits(d));
            break;
        }
        case EndOfBlock:
            bits.consume(n);
            return true;
        case Invalid:
            return false;
        }
    }
}

// The code-length alphabet: entries hold the symbol plus one; its extra bits are read
// separately.
bool BuildCodeLengths(Huffman& table, const std::uint8_t* lengths)
{
    return table.build(
        lengths, 19, [](int s) { return s + 1; }, [](int) { return 0; });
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
    if (!BuildCodeLengths(codeLengths, codeLengthLengths.data()))
        return false;

    std::array<std::uint8_t, 320> lengths = {};
    const int total = nLiterals + nDistances;
    int n = 0;
    while (n < total) {
        bits.refill();
        if (bits.overrun())
            return false;
        const std::uint16_t e = codeLengths.lookup(bits.bits());
        if (EntryKind(e) == Invalid)
            return false;
        bits.consume(EntryBits(e));
        const int sym = (e >> 5) - 1;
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
    if (!BuildLiterals(literals, lengths.data(), nLiterals) ||
        !BuildDistances(distances, lengths.data() + nLiterals, nDistances))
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
        BuildLiterals(t.first, lit.data(), int(lit.size()));
        BuildDistances(t.second, dist.data(), int(dist.size()));
        return t;
    }();
    return SkipSymbols(bits, tables.first, tables.second);
}

// Walks the blocks; gives the bit positions of the final block's header and of the end.
// The stream must be followed by kCursorPadding readable bytes.
bool FindFinalBlock(const std::uint8_t* stream, std::size_t size, std::size_t& finalHeader,
                    std::size_t& end)
{
    BitCursor bits(stream, size);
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
            bits.seek(bits.bit() + std::size_t(len) * 8);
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
    const std::size_t size = stream.size();
    stream.resize(size + kCursorPadding, 0);
    const bool found = FindFinalBlock(stream.data(), size, finalHeader, end);
    stream.resize(size);
    if (!found)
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
