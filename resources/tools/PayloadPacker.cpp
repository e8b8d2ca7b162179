// PayloadPacker: packs one plug-in bundle (a folder or a single file) into the zip
// archive that the installer embeds and extracts.
//
//   PayloadPacker <output.zip> <bundle> [--time "YYYY-MM-DD HH:MM:SS" | --file-times]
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
// Every entry carries the same fixed date and time unless --file-times is given, so the
// same bundle always gives the same archive bytes.

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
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

constexpr const char* defaultTimestamp = "2026-11-30 12:00:00";

struct DosTime
{
    std::uint16_t time = 0;
    std::uint16_t date = 0;
};

DosTime toDosTime (int year, int month, int day, int hour, int minute, int second)
{
    if (year < 1980 || year > 2107 || month < 1 || month > 12 || day < 1 || day > 31
        || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        throw std::runtime_error ("date and time out of the MS-DOS range");

    DosTime t;
    t.time = (std::uint16_t) ((hour << 11) | (minute << 5) | (second / 2));
    t.date = (std::uint16_t) (((year - 1980) << 9) | (month << 5) | day);
    return t;
}

DosTime parseTimestamp (const std::string& text)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char tail = 0;

    if (std::sscanf (text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &year, &month, &day, &hour, &minute, &second, &tail) != 6)
        throw std::runtime_error ("timestamp must look like 2026-11-30 12:00:00, got \"" + text + "\"");

    return toDosTime (year, month, day, hour, minute, second);
}

DosTime fileDosTime (const fs::path& path)
{
    // Zip times are local wall-clock times, as Windows' own zipper writes them.
    const auto fileTime = fs::last_write_time (path);
    const auto systemTime = std::chrono::time_point_cast<std::chrono::system_clock::duration> (
        fileTime - fs::file_time_type::clock::now() + std::chrono::system_clock::now());
    const std::time_t seconds = std::chrono::system_clock::to_time_t (systemTime);

    std::tm local {};
   #ifdef _WIN32
    localtime_s (&local, &seconds);
   #else
    localtime_r (&seconds, &local);
   #endif
    return toDosTime (local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                      local.tm_hour, local.tm_min, local.tm_sec);
}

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

std::vector<Entry> collectEntries (const fs::path& bundle)
{
    const auto bundleName = bundle.filename();

    if (fs::is_regular_file (bundle))
        return { { storedName (bundleName), bundle, false } };

    if (! fs::is_directory (bundle))
        throw std::runtime_error ("no bundle at " + bundle.string());

    std::vector<Entry> folders, rootFiles, deeperFiles;

    for (const auto& item : fs::recursive_directory_iterator (bundle))
    {
        const auto relative = bundleName / fs::relative (item.path(), bundle);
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
            throw std::runtime_error ("neither a file nor a folder: " + item.path().string());
        }
    }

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

void writeArchive (const fs::path& output, const std::vector<Entry>& entries,
                   bool useFileTimes, DosTime fixedTime)
{
    if (entries.size() > 0xffff)
        throw std::runtime_error ("too many entries for a zip without zip64");

    ByteWriter zip;
    std::vector<Header> headers;

    for (const auto& entry : entries)
    {
        Header h;
        h.name = entry.name;
        h.time = useFileTimes ? fileDosTime (entry.source) : fixedTime;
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
        if (argc < 3 || argc > 5)
            throw std::runtime_error ("usage: PayloadPacker <output.zip> <bundle> [--time \"YYYY-MM-DD HH:MM:SS\" | --file-times]");

        const fs::path output (argv[1]);
        auto bundle = fs::absolute (fs::path (argv[2])).lexically_normal();

        if (! bundle.has_filename())
            bundle = bundle.parent_path();

        bool useFileTimes = false;
        auto fixedTime = parseTimestamp (defaultTimestamp);

        for (int i = 3; i < argc; ++i)
        {
            const std::string option (argv[i]);

            if (option == "--file-times")
                useFileTimes = true;
            else if (option == "--time" && i + 1 < argc)
                fixedTime = parseTimestamp (argv[++i]);
            else
                throw std::runtime_error ("unknown option " + option);
        }

        writeArchive (output, collectEntries (bundle), useFileTimes, fixedTime);
        return 0;
    }
    catch (const std::exception& e)
    {
        std::cerr << "PayloadPacker: " << e.what() << '\n';
        return 1;
    }
}
