// Build-time tool: copies a PE image and appends an overlay so the copy reaches a given
// size. Windows ignores bytes after the last section, so the result is still a valid DLL;
// it stands in for a full-size plug-in binary in installs and benchmarks.
//
//     dll_overlay <image.dll> <output> <total-bytes>
//
// The overlay mixes the kinds of data a real plug-in carries (zero padding, tables of
// samples, text, already-compressed assets) so that zip compression behaves as it would on
// the real file. It is deterministic: the same arguments always give the same bytes.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
    struct XorShift
    {
        std::uint64_t state = 0x9e3779b97f4a7c15ull;

        std::uint64_t next()
        {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            return state;
        }
    };

    void fillBlock (std::vector<char>& block, XorShift& rng, std::uint64_t blockIndex)
    {
        const auto kind = rng.next() % 20;

        if (kind < 4)
        {
            std::fill (block.begin(), block.end(), 0);
        }
        else if (kind < 8)
        {
            std::string text;

            while (text.size() < block.size())
                text += "Orvik parameter " + std::to_string (rng.next() % 512) + " smoothing ";

            std::memcpy (block.data(), text.data(), block.size());
        }
        else if (kind < 13)
        {
            const auto step = 0.001 + (double) (rng.next() % 1000) / 20000.0;

            for (size_t i = 0; i + sizeof (float) <= block.size(); i += sizeof (float))
            {
                const auto sample = (float) std::sin ((double) (blockIndex * block.size() + i) * step);
                std::memcpy (block.data() + i, &sample, sizeof (float));
            }
        }
        else
        {
            for (size_t i = 0; i + sizeof (std::uint64_t) <= block.size(); i += sizeof (std::uint64_t))
            {
                const auto value = rng.next();
                std::memcpy (block.data() + i, &value, sizeof (value));
            }
        }
    }
}

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: dll_overlay <image.dll> <output> <total-bytes>\n";
        return 2;
    }

    std::ifstream in (argv[1], std::ios::binary);
    std::vector<char> image;

    if (in)
        image.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());

    if (image.empty())
    {
        std::cerr << "dll_overlay: cannot read " << argv[1] << "\n";
        return 1;
    }

    char* end = nullptr;
    const auto total = std::strtoull (argv[3], &end, 10);

    if (end == argv[3] || *end != 0 || total < image.size())
    {
        std::cerr << "dll_overlay: total size " << argv[3] << " is smaller than the image ("
                  << image.size() << " bytes)\n";
        return 1;
    }

    std::ofstream out (argv[2], std::ios::binary | std::ios::trunc);
    out.write (image.data(), (std::streamsize) image.size());

    constexpr size_t blockSize = 4096;
    std::vector<char> block (blockSize);
    XorShift rng;

    for (std::uint64_t written = image.size(), index = 0; written < total; ++index)
    {
        fillBlock (block, rng, index);
        const auto count = (size_t) std::min<std::uint64_t> (blockSize, total - written);
        out.write (block.data(), (std::streamsize) count);
        written += count;
    }

    out.close();

    if (! out)
    {
        std::cerr << "dll_overlay: cannot write " << argv[2] << "\n";
        return 1;
    }

    return 0;
}
