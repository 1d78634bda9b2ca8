/*
 * Encodes a bitmap as a one-frame GIF in memory. Quantize reduces the pixels to a palette and one
 * index each: exactly while 256 colours suffice, otherwise through a histogram of 5-bit cells that
 * MedianCutPalette divides into boxes. EncodeGif pads the palette to a legal table size and feeds
 * the index rows to giflib, whose output AppendToArray collects in a byte array. The histogram
 * tables and the cell numbers must use the same 15-bit layout throughout.
 */
#include "output/GifWriter.h"

#include "imaging/Bitmap32.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <gif_lib.h>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

struct Rgb
{
    std::uint8_t r, g, b;
};

// Pixels are stored blue, green, red; the result is 0xRRGGBB. Bytes 0x10, 0x20, 0x30 give
// 0x302010. A fourth byte is not read, which is how alpha is dropped.
std::uint32_t PixelAt(const std::uint8_t* p)
{
    return std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

// Colours as 5 bits per channel: the cells the median cut works on.
int Cell(std::uint32_t rgb)
{
    // Keeps the top five bits of each channel: 0xFF8040 gives 31, 16 and 8, so cell 31744 + 512 +
    // 8 = 32264. Results stay below 32768, the size of the tables in Quantize.
    return int((rgb >> 19) & 31) << 10 | int((rgb >> 11) & 31) << 5 | int((rgb >> 3) & 31);
}

// A set of used cells; population is the number of pixels in them and must be kept in step when
// cells move to another box.
struct Box
{
    std::vector<int> cells;
    std::uint64_t population = 0;
};

// Median cut over the 5-bit histogram: split the most populous box that can be split at
// the population median of its widest channel, until 256 boxes.
std::vector<Rgb> MedianCutPalette(const std::vector<std::uint32_t>& counts,
                                  const std::vector<std::array<std::uint64_t, 3>>& sums)
{
    std::vector<Box> boxes(1);
    for (int c = 0; c < int(counts.size()); ++c) {
        if (counts[std::size_t(c)]) {
            boxes[0].cells.push_back(c);
            boxes[0].population += counts[std::size_t(c)];
        }
    }
    // Channel 0 is red in the top five bits, 1 green, 2 blue, matching the layout made by Cell.
    const auto channel = [](int cell, int ch) { return (cell >> (10 - 5 * ch)) & 31; };
    while (boxes.size() < 256) {
        int pick = -1;
        for (int i = 0; i < int(boxes.size()); ++i) {
            // A box with a single cell cannot be divided, however many pixels it holds. Equal
            // populations keep the earlier box.
            if (boxes[std::size_t(i)].cells.size() > 1 &&
                (pick < 0 ||
                 boxes[std::size_t(i)].population > boxes[std::size_t(pick)].population))
                pick = i;
        }
        // All boxes are down to one cell, so the palette stays shorter than 256. For example, 300
        // colours falling into 40 cells give 40 entries.
        if (pick < 0)
            break;
        // This reference is invalid once push_back makes the vector grow, so the box must be
        // finished before that.
        Box& box = boxes[std::size_t(pick)];
        int widest = 0;
        int widestRange = -1;
        for (int ch = 0; ch < 3; ++ch) {
            const auto [lo, hi] =
                std::minmax_element(box.cells.begin(), box.cells.end(),
                                    [&](int a, int b) { return channel(a, ch) < channel(b, ch); });
            if (channel(*hi, ch) - channel(*lo, ch) > widestRange) {
                widestRange = channel(*hi, ch) - channel(*lo, ch);
                widest = ch;
            }
        }
        std::sort(box.cells.begin(), box.cells.end(),
                  [&](int a, int b) { return channel(a, widest) < channel(b, widest); });
        // Finds how many sorted cells reach half the population. Counts 5, 3, 2 stop at split 1,
        // since 5 * 2 >= 10, leaving {5} and {3, 2}.
        std::uint64_t acc = 0;
        std::size_t split = 1;
        for (; split < box.cells.size(); ++split) {
            acc += counts[std::size_t(box.cells[split - 1])];
            if (acc * 2 >= box.population)
                break;
        }
        // Keeps at least one cell in the upper box. Counts 1, 1, 8 run the loop to split 3, which
        // becomes 2 and gives {1, 1} and {8}.
        split = std::min(split, box.cells.size() - 1);
        Box upper;
        upper.cells.assign(box.cells.begin() + std::ptrdiff_t(split), box.cells.end());
        box.cells.resize(split);
        for (int c : upper.cells)
            upper.population += counts[std::size_t(c)];
        box.population -= upper.population;
        boxes.push_back(std::move(upper));
    }
    std::vector<Rgb> palette;
    for (const Box& box : boxes) {
        // The entry is the mean of the full 8-bit values of the box's pixels, not the centre of
        // its cells, so the lost low bits still count.
        std::array<std::uint64_t, 3> sum = {};
        for (int c : box.cells)
            for (int ch = 0; ch < 3; ++ch)
                sum[std::size_t(ch)] += sums[std::size_t(c)][std::size_t(ch)];
        const std::uint64_t n = std::max<std::uint64_t>(1, box.population);
        palette.push_back(
            {std::uint8_t(sum[0] / n), std::uint8_t(sum[1] / n), std::uint8_t(sum[2] / n)});
    }
    return palette;
}

// Palette and one index per pixel.
struct Indexed
{
    std::vector<Rgb> palette;
    // Row after row without padding, width * height bytes.
    std::vector<std::uint8_t> pixels;
};

Indexed Quantize(const Bitmap32& image)
{
    const int w = image.width();
    const int h = image.height();
    const int bpp = image.bytesPerPixel();
    Indexed out;
    out.pixels.resize(std::size_t(w) * std::size_t(h));

    // Exact palette while the picture has few colours.
    std::unordered_map<std::uint32_t, std::uint8_t> exact;
    bool fits = true;
    for (int y = 0; y < h && fits; ++y) {
        const std::uint8_t* p = image.scanLine(y);
        for (int x = 0; x < w; ++x, p += bpp) {
            const std::uint32_t rgb = PixelAt(p);
            auto it = exact.find(rgb);
            if (it == exact.end()) {
                // The 257th colour ends both loops. The palette and indices gathered so far are
                // then replaced entirely by the histogram pass.
                if (exact.size() == 256) {
                    fits = false;
                    break;
                }
                // The index is the map's size before insertion, which is also the position the
                // colour takes in the palette. The highest is 255, so it fits a byte.
                it = exact.emplace(rgb, std::uint8_t(exact.size())).first;
                out.palette.push_back(
                    {std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb)});
            }
            out.pixels[std::size_t(y) * std::size_t(w) + std::size_t(x)] = it->second;
        }
    }
    if (fits)
        return out;

    // A 32-bit count is enough: EncodeGif admits at most 65535 * 65535 = 4294836225 pixels, just
    // below 2^32, even if all share a cell. The sums need 64 bits.
    std::vector<std::uint32_t> counts(32768, 0);
    std::vector<std::array<std::uint64_t, 3>> sums(32768, {0, 0, 0});
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* p = image.scanLine(y);
        for (int x = 0; x < w; ++x, p += bpp) {
            const std::size_t c = std::size_t(Cell(PixelAt(p)));
            ++counts[c];
            sums[c][0] += p[2];
            sums[c][1] += p[1];
            sums[c][2] += p[0];
        }
    }
    out.palette = MedianCutPalette(counts, sums);

    // Each used cell maps to the palette entry nearest its mean colour.
    std::vector<std::uint8_t> cellIndex(32768, 0);
    // Searching once per used cell instead of once per pixel limits the work to 32768 palette
    // scans. Equal distances keep the lower index.
    for (std::size_t c = 0; c < counts.size(); ++c) {
        if (!counts[c])
            continue;
        const int r = int(sums[c][0] / counts[c]);
        const int g = int(sums[c][1] / counts[c]);
        const int b = int(sums[c][2] / counts[c]);
        int best = 0;
        int bestDist = INT32_MAX;
        for (int i = 0; i < int(out.palette.size()); ++i) {
            const Rgb& e = out.palette[std::size_t(i)];
            const int d = (e.r - r) * (e.r - r) + (e.g - g) * (e.g - g) + (e.b - b) * (e.b - b);
            if (d < bestDist) {
                bestDist = d;
                best = i;
            }
        }
        cellIndex[c] = std::uint8_t(best);
    }
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* p = image.scanLine(y);
        std::uint8_t* dst = out.pixels.data() + std::size_t(y) * std::size_t(w);
        for (int x = 0; x < w; ++x, p += bpp)
            dst[x] = cellIndex[std::size_t(Cell(PixelAt(p)))];
    }
    return out;
}

// The giflib write callback. UserData is the array given to EGifOpen, and returning the full size
// reports that everything was written.
int AppendToArray(GifFileType* gif, const GifByteType* data, int size)
{
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), size);
    return size;
}

struct GifCloser
{
    // Used on the early returns, where the output is discarded anyway, so the error is ignored.
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};

struct MapDeleter
{
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

} // namespace

QByteArray EncodeGif(const Bitmap32& image)
{
    // GIF stores width and height in 16 bits.
    if (image.IsEmpty() || image.width() > 65535 || image.height() > 65535)
        return {};
    Indexed indexed = Quantize(image);

    // GIF colour tables hold a power of two entries, at least two.
    int tableSize = 2;
    // Five colours give a table of 8 and a single colour one of 2. The spare entries are filled
    // with black and no pixel refers to them.
    while (tableSize < int(indexed.palette.size()))
        tableSize *= 2;
    std::unique_ptr<ColorMapObject, MapDeleter> map(GifMakeMapObject(tableSize, nullptr));
    if (!map)
        return {};
    for (int i = 0; i < tableSize; ++i) {
        const Rgb c =
            i < int(indexed.palette.size()) ? indexed.palette[std::size_t(i)] : Rgb{0, 0, 0};
        map->Colors[i] = {c.r, c.g, c.b};
    }

    // Declared before the GIF handle so that it is destroyed after it: closing the handle can
    // still append to this array.
    QByteArray out;
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(EGifOpen(&out, AppendToArray, &error));
    if (!gif)
        return {};
    // The palette goes into the screen descriptor as the global table; the image has none of its
    // own and uses that one.
    if (EGifPutScreenDesc(gif.get(), image.width(), image.height(), 8, 0, map.get()) != GIF_OK ||
        EGifPutImageDesc(gif.get(), 0, 0, image.width(), image.height(), false, nullptr) != GIF_OK)
        return {};
    for (int y = 0; y < image.height(); ++y) {
        GifPixelType* row = indexed.pixels.data() + std::size_t(y) * std::size_t(image.width());
        if (EGifPutLine(gif.get(), row, image.width()) != GIF_OK)
            return {};
    }
    // Closing writes the trailer; only then is the file complete.
    GifFileType* raw = gif.release();
    // The handle was released first so that GifCloser cannot close it a second time. A failed
    // close discards the output.
    if (EGifCloseFile(raw, &error) != GIF_OK)
        return {};
    return out;
}
