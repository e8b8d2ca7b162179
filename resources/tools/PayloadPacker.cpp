// PayloadPacker: packs one plug-in bundle (a folder or a single file) into the zip
// archive that the installer embeds and extracts.
//
//   PayloadPacker <output.zip> <bundle>
//
// The archive is deliberately plain so that every unzipper, JUCE's among them, reads it
// the same way:
//   - version made by 2.0 on MS-DOS, version needed 2.0, general-purpose flags 0;
//   - folder entries stored with size and CRC 0, files raw-deflated (method 8);
//   - no extra fields, comments, data descriptors or zip64 records; attributes 0;
//   - names are relative to the bundle's parent, separated by backslashes, and a
//     folder entry's name ends with one.
// Entry order: a folder entry for each immediate subfolder of the bundle, then the files
// directly in the bundle, then the deeper files, each group in case-insensitive path
// order (as Explorer lists them). Deeper folders get no entry of their own; extracting a
// file creates them.
//
// Every entry carries its own file's or folder's modification time. Zip times are
// wall-clock times without a zone; unzippers, JUCE's among them, read them as local time.
// Without SOURCE_DATE_EPOCH they are the build machine's local times, as any zipper
// writes them. With SOURCE_DATE_EPOCH set (seconds since 1970, the reproducible-builds
// convention) a time later than it is taken as it, and all times are written in UTC, so
// that the same sources give the same bytes whenever and wherever they are packed.
//
// The bundle is checked before anything is written, and any fault stops the packer with
// a message naming the bundle and the path at fault: a symbolic link anywhere in it
// (an unzipper would get its target's content, or nothing), a bundle of the wrong kind
// (Orvik.clap is a file, Orvik.vst3 and Orvik.aaxplugin are folders), or a folder bundle
// without the plug-in file whose version the installer reads.

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

struct DosTime
{
    std::uint16_t time = 0;
    std::uint16_t date = 0;
};

// MS-DOS times run from 1980 to 2107 in steps of two seconds; anything outside is
// pinned to the nearer end rather than refused, as a file dated 1970 is common enough.
DosTime toDosTime (const std::tm& t)
{
    const int year = t.tm_year + 1900;

    if (year < 1980)
        return { 0, (std::uint16_t) ((1 << 5) | 1) };

    if (year > 2107)
        return { (std::uint16_t) ((23 << 11) | (59 << 5) | 29), (std::uint16_t) ((127 << 9) | (12 << 5) | 31) };

    DosTime d;
    d.time = (std::uint16_t) ((t.tm_hour << 11) | (t.tm_min << 5) | (std::min (t.tm_sec, 59) / 2));
    d.date = (std::uint16_t) (((year - 1980) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
    return d;
}

// Whole seconds since 1970 (UTC) of a file's last modification. The file clock's epoch
// differs from the system clock's by a whole number of seconds; rounding the measured
// difference keeps the two clock readings' few nanoseconds apart from ever moving a
// time across a second.
std::int64_t modificationSeconds (const fs::path& path)
{
    using namespace std::chrono;
    const auto fileToSystem = round<seconds> (system_clock::now().time_since_epoch()
                                              - fs::file_time_type::clock::now().time_since_epoch());
    return floor<seconds> (fs::last_write_time (path).time_since_epoch() + fileToSystem).count();
}

struct TimeRule
{
    bool clamped = false;           // SOURCE_DATE_EPOCH is set: clamp, and write UTC
    std::int64_t latest = 0;

    static TimeRule fromEnvironment()
    {
        TimeRule rule;
        const char* text = std::getenv ("SOURCE_DATE_EPOCH");

        if (text == nullptr)
            return rule;

        const std::string value (text);
        char* end = nullptr;
        errno = 0;
        const long long seconds = std::strtoll (value.c_str(), &end, 10);

        if (value.empty() || value.find_first_not_of ("0123456789") != std::string::npos
            || errno != 0 || *end != 0)
            throw std::runtime_error ("SOURCE_DATE_EPOCH must be a whole number of seconds since 1970, got \"" + value + "\"");

        rule.clamped = true;
        rule.latest = seconds;
        return rule;
    }

    DosTime of (const fs::path& path) const
    {
        const auto seconds = modificationSeconds (path);
        const std::time_t when = (std::time_t) (clamped ? std::min (seconds, latest) : seconds);
        std::tm t {};

       #ifdef _WIN32
        const bool converted = (clamped ? gmtime_s (&t, &when) : localtime_s (&t, &when)) == 0;
       #else
        const bool converted = (clamped ? gmtime_r (&when, &t) : localtime_r (&when, &t)) != nullptr;
       #endif

        if (! converted)
            throw std::runtime_error ("the time of " + path.string() + " has no calendar date");

        return toDosTime (t);
    }
};

struct Entry
{
    std::string name;     // as stored: backslash separators
    fs::path source;
    bool isFolder = false;
};

std::string lowerCase (std::string s)
{
    std::transform (s.begin(), s.end(), s.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return s;
}

// Case-insensitive first, so that "desktop.ini" comes before "Plugin.ico"; raw bytes
// break ties so that the order never depends on the file system's listing.
bool pathLess (const std::string& a, const std::string& b)
{
    const auto la = lowerCase (a), lb = lowerCase (b);
    return la != lb ? la < lb : a < b;
}

std::string storedName (const fs::path& relative)
{
    std::string name;

    for (const auto& part : relative)
    {
        const auto text = part.string();

        if (text.find ('\\') != std::string::npos)
            throw std::runtime_error ("a name inside the bundle holds a backslash: " + relative.string());

        if (! name.empty())
            name += '\\';

        name += text;
    }

    return name;
}

[[noreturn]] void badBundle (const fs::path& bundle, const std::string& fault, const fs::path& where)
{
    throw std::runtime_error ("bundle " + bundle.string() + ": " + fault + ": " + where.string());
}

// The file whose version resource the installer reads: inside a folder bundle, the
// file of the bundle's own name in the format's binary folder; a CLAP bundle itself.
fs::path pluginFileOf (const fs::path& bundle)
{
    const auto name = bundle.filename();
    const auto extension = bundle.extension().string();

    if (extension == ".vst3")
        return bundle / "Contents" / "x86_64-win" / name;

    if (extension == ".aaxplugin")
        return bundle / "Contents" / "x64" / name;

    if (extension == ".clap")
        return bundle;

    badBundle (bundle, "not a plug-in bundle (.vst3, .clap or .aaxplugin)", bundle);
}

std::vector<Entry> collectEntries (const fs::path& bundle)
{
    const auto bundleName = bundle.filename();
    const auto pluginFile = pluginFileOf (bundle);
    const auto bundleStatus = fs::symlink_status (bundle);

    if (! fs::exists (bundleStatus))
        badBundle (bundle, "no such file or folder", bundle);

    if (fs::is_symlink (bundleStatus))
        badBundle (bundle, "a symbolic link", bundle);

    if (pluginFile == bundle)
    {
        if (! fs::is_regular_file (bundleStatus))
            badBundle (bundle, "must be a single file", bundle);

        return { { storedName (bundleName), bundle, false } };
    }

    if (! fs::is_directory (bundleStatus))
        badBundle (bundle, "must be a folder", bundle);

    std::vector<Entry> folders, rootFiles, deeperFiles;

    for (const auto& item : fs::recursive_directory_iterator (bundle))
    {
        if (item.is_symlink())
            badBundle (bundle, "a symbolic link", item.path());

        const auto relative = bundleName / item.path().lexically_relative (bundle);
        const bool atRoot = item.path().parent_path() == bundle;

        if (item.is_directory())
        {
            if (atRoot)
                folders.push_back ({ storedName (relative) + '\\', item.path(), true });
        }
        else if (item.is_regular_file())
        {
            (atRoot ? rootFiles : deeperFiles).push_back ({ storedName (relative), item.path(), false });
        }
        else
        {
            badBundle (bundle, "neither a file nor a folder", item.path());
        }
    }

    if (! fs::is_regular_file (fs::symlink_status (pluginFile)))
        badBundle (bundle, "no plug-in file", pluginFile);

    std::vector<Entry> entries;

    for (auto* group : { &folders, &rootFiles, &deeperFiles })
    {
        std::sort (group->begin(), group->end(), [] (const Entry& a, const Entry& b) { return pathLess (a.name, b.name); });
        entries.insert (entries.end(), group->begin(), group->end());
    }

    return entries;
}

std::vector<unsigned char> readFile (const fs::path& path)
{
    std::ifstream in (path, std::ios::binary);

    if (! in)
        throw std::runtime_error ("cannot read " + path.string());

    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

std::vector<unsigned char> rawDeflate (const std::vector<unsigned char>& data)
{
    z_stream stream {};

    // Negative window bits: a bare deflate stream, without zlib's header and checksum.
    if (deflateInit2 (&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error ("deflateInit2 failed");

    std::vector<unsigned char> out (deflateBound (&stream, (uLong) data.size()));
    stream.next_in = const_cast<Bytef*> (data.data());
    stream.avail_in = (uInt) data.size();
    stream.next_out = out.data();
    stream.avail_out = (uInt) out.size();

    const auto result = deflate (&stream, Z_FINISH);
    const auto produced = stream.total_out;
    deflateEnd (&stream);

    if (result != Z_STREAM_END)
        throw std::runtime_error ("deflate failed");

    out.resize (produced);
    return out;
}

class ByteWriter
{
public:
    void u16 (std::uint32_t v)
    {
        bytes.push_back ((unsigned char) (v & 0xff));
        bytes.push_back ((unsigned char) ((v >> 8) & 0xff));
    }

    void u32 (std::uint64_t v)
    {
        if (v > 0xffffffffu)
            throw std::runtime_error ("archive too large for a zip without zip64");

        u16 ((std::uint32_t) (v & 0xffff));
        u16 ((std::uint32_t) (v >> 16));
    }

    void append (const std::string& s)                  { bytes.insert (bytes.end(), s.begin(), s.end()); }
    void append (const std::vector<unsigned char>& b)   { bytes.insert (bytes.end(), b.begin(), b.end()); }

    std::vector<unsigned char> bytes;
};

struct Header
{
    std::string name;
    std::uint16_t method = 0;
    DosTime time;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0, size = 0, localOffset = 0;
};

constexpr std::uint16_t zipVersion = 20;   // 2.0, and host 0 (MS-DOS) in the high byte

void writeArchive (const fs::path& output, const std::vector<Entry>& entries, const TimeRule& times)
{
    if (entries.size() > 0xffff)
        throw std::runtime_error ("too many entries for a zip without zip64");

    ByteWriter zip;
    std::vector<Header> headers;

    for (const auto& entry : entries)
    {
        Header h;
        h.name = entry.name;
        h.time = times.of (entry.source);
        h.localOffset = zip.bytes.size();

        std::vector<unsigned char> data;

        if (! entry.isFolder)
        {
            const auto content = readFile (entry.source);
            h.method = 8;
            h.size = content.size();
            h.crc = (std::uint32_t) crc32 (crc32 (0L, Z_NULL, 0), content.data(), (uInt) content.size());
            data = rawDeflate (content);
            h.compressedSize = data.size();
        }

        if (h.name.size() > 0xffff)
            throw std::runtime_error ("entry name too long: " + h.name);

        zip.u32 (0x04034b50);
        zip.u16 (zipVersion);
        zip.u16 (0);                    // flags
        zip.u16 (h.method);
        zip.u16 (h.time.time);
        zip.u16 (h.time.date);
        zip.u32 (h.crc);
        zip.u32 (h.compressedSize);
        zip.u32 (h.size);
        zip.u16 ((std::uint32_t) h.name.size());
        zip.u16 (0);                    // extra field length
        zip.append (h.name);
        zip.append (data);

        headers.push_back (h);
    }

    const auto centralOffset = zip.bytes.size();

    for (const auto& h : headers)
    {
        zip.u32 (0x02014b50);
        zip.u16 (zipVersion);           // made by
        zip.u16 (zipVersion);           // needed to extract
        zip.u16 (0);
        zip.u16 (h.method);
        zip.u16 (h.time.time);
        zip.u16 (h.time.date);
        zip.u32 (h.crc);
        zip.u32 (h.compressedSize);
        zip.u32 (h.size);
        zip.u16 ((std::uint32_t) h.name.size());
        zip.u16 (0);                    // extra field length
        zip.u16 (0);                    // comment length
        zip.u16 (0);                    // disk number
        zip.u16 (0);                    // internal attributes
        zip.u32 (0);                    // external attributes
        zip.u32 (h.localOffset);
        zip.append (h.name);
    }

    const auto centralSize = zip.bytes.size() - centralOffset;

    zip.u32 (0x06054b50);
    zip.u16 (0);                        // this disk
    zip.u16 (0);                        // disk with the central directory
    zip.u16 ((std::uint32_t) headers.size());
    zip.u16 ((std::uint32_t) headers.size());
    zip.u32 (centralSize);
    zip.u32 (centralOffset);
    zip.u16 (0);                        // comment length

    // Written under a temporary name first, so that a failed run never leaves a
    // half-written archive that a later build would take as up to date.
    auto partial = output;
    partial += ".partial";

    {
        std::ofstream out (partial, std::ios::binary | std::ios::trunc);
        out.write ((const char*) zip.bytes.data(), (std::streamsize) zip.bytes.size());

        if (! out)
            throw std::runtime_error ("cannot write " + partial.string());
    }

    fs::rename (partial, output);
}

} // namespace

int main (int argc, char** argv)
{
    try
    {
        if (argc != 3)
            throw std::runtime_error ("usage: PayloadPacker <output.zip> <bundle>");

        const fs::path output (argv[1]);
        auto bundle = fs::absolute (fs::path (argv[2])).lexically_normal();

        if (! bundle.has_filename())
            bundle = bundle.parent_path();

        const auto times = TimeRule::fromEnvironment();
        writeArchive (output, collectEntries (bundle), times);
        return 0;
    }
    catch (const std::exception& e)
    {
        std::cerr << "PayloadPacker: " << e.what() << '\n';
        return 1;
    }
}
