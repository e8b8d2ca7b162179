/*
 * Checks the changelog embedded as binary data, first as raw bytes and then as lines. The first
 * test checks the encoding: UTF-8 without a byte-order mark, CR LF after every line, no tabs,
 * asterisks or "###", and exactly one non-ASCII character, the em dash in the title. The second
 * splits the bytes with crlfLines and reads the lines as a small grammar of title, version
 * headings and bullets. It then checks the section count, the bullet total, newest-first order
 * through isNewer, and details of the first and last bullet.
 */
#include <BinaryData.h>
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace
{

std::string changelogBytes()
{
    // Builds the string from the explicit size rather than stopping at a zero byte, so every byte
    // of the resource is checked.
    return std::string (BinaryData::CHANGELOG_md, (size_t) BinaryData::CHANGELOG_mdSize);
}

// Lines without their CR LF; every line, the last included, must have one.
std::vector<std::string> crlfLines (const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;

    while (start < text.size())
    {
        const auto end = text.find ("\r\n", start);

        // A tail with no CR LF is reported as a failure and dropped, so the result never holds an
        // unterminated line; empty text gives no lines.
        if (end == std::string::npos)
        {
            ADD_FAILURE() << "text after the last CR LF: " << text.substr (start);
            break;
        }

        lines.push_back (text.substr (start, end - start));
        // Skips both separator bytes. Text ending in CR LF stops exactly at its size, adding no
        // empty last line: "a\r\n\r\nb\r\n" gives "a", "", "b".
        start = end + 2;
    }

    return lines;
}

bool startsWith (const std::string& s, const char* prefix)
{
    // rfind starting at position 0 can only match at offset 0, so this is a prefix test that never
    // scans the rest of the string.
    return s.rfind (prefix, 0) == 0;
}

// "## v1.3.2" -> {1, 3, 2}, with missing parts counting as 0 when compared.
bool isNewer (const std::string& headingA, const std::string& headingB)
{
    juce::StringArray a, b;
    // substr (4) drops "## v", leaving "1.3.2" to split on dots. Caller must pass at least four
    // characters.
    a.addTokens (juce::String (headingA.substr (4)), ".", {});
    b.addTokens (juce::String (headingB.substr (4)), ".", {});

    for (int i = 0; i < juce::jmax (a.size(), b.size()); ++i)
    {
        // StringArray returns an empty string past its end, which reads as 0. So "1.4" against
        // "1.3.2" compares 1 with 1, then 4 with 3, and returns true.
        const int x = a[i].getIntValue(), y = b[i].getIntValue();

        if (x != y)
            return x > y;
    }

    // Equal versions, such as "1.4" and "1.4.0", are not newer, so a repeated heading fails the
    // ordering check.
    return false;
}

TEST (ChangelogResourceTest, BytesAreUtf8WithCrLfLinesAndOneEmDash)
{
    const auto bytes = changelogBytes();
    const std::string title = "# Orvik \xe2\x80\x94 Changelog\r\n";

    ASSERT_FALSE (bytes.empty());
    EXPECT_FALSE (startsWith (bytes, "\xef\xbb\xbf")) << "byte-order mark";
    EXPECT_TRUE (startsWith (bytes, title.c_str()));
    EXPECT_EQ (bytes.substr (bytes.size() - 2), "\r\n");

    for (size_t i = 0; i < bytes.size(); ++i)
    {
        if (bytes[i] == '\r')
        {
            EXPECT_TRUE (i + 1 < bytes.size() && bytes[i + 1] == '\n') << "lone CR at byte " << i;
        }
        else if (bytes[i] == '\n')
        {
            EXPECT_TRUE (i > 0 && bytes[i - 1] == '\r') << "lone LF at byte " << i;
        }
    }

    EXPECT_EQ (bytes.find ('\t'), std::string::npos);
    EXPECT_EQ (bytes.find ('*'), std::string::npos);
    EXPECT_EQ (bytes.find ("###"), std::string::npos);

    // Decoded as the release-notes panel decodes it: the em dash is the only non-ASCII character.
    ASSERT_TRUE (juce::CharPointer_UTF8::isValidString (bytes.data(), (int) bytes.size()));
    const auto text = juce::String::createStringFromData (bytes.data(), (int) bytes.size());
    int nonAscii = 0;

    for (auto c : text)
        if (c > 0x7f)
            ++nonAscii;

    EXPECT_EQ (nonAscii, 1);
    // "# Orvik " is eight characters, so the dash is the ninth character.
    EXPECT_EQ (text.indexOfChar ((juce::juce_wchar) 0x2014), 8);
    // The dash takes three bytes but decodes to one character, so the text is two shorter than the
    // bytes.
    EXPECT_EQ (text.length() + 2, (int) bytes.size());
}

TEST (ChangelogResourceTest, SectionsOfBulletsNewestFirst)
{
    const auto lines = crlfLines (changelogBytes());
    ASSERT_GE (lines.size(), 2u);
    EXPECT_EQ (lines[0], "# Orvik \xe2\x80\x94 Changelog");
    EXPECT_EQ (lines[1], "");

    std::vector<std::string> headings;
    std::vector<int> bulletsPerSection;
    int firstBulletLine = -1;

    // After the title: per section a heading, one blank, bullets; one blank between sections.
    for (size_t i = 2; i < lines.size(); ++i)
    {
        const auto& line = lines[i];
        SCOPED_TRACE ("line " + std::to_string (i + 1) + ": " + line);

        // Walks the lines as a state machine. A heading consumes its following blank through the
        // ++i below, so the blank branch only sees blanks between sections.
        if (startsWith (line, "## v"))
        {
            EXPECT_TRUE (headings.empty() || lines[i - 1].empty()) << "no blank before the heading";
            // Guards the reads of lines[i + 1] and lines[i + 2]; a heading too close to the end
            // stops the test.
            ASSERT_LT (i + 2, lines.size());
            EXPECT_EQ (lines[i + 1], "") << "no blank after the heading";
            EXPECT_TRUE (startsWith (lines[i + 2], "- ")) << "section without bullets";
            headings.push_back (line);
            bulletsPerSection.push_back (0);
            ++i;
        }
        else if (startsWith (line, "- "))
        {
            ASSERT_FALSE (headings.empty()) << "bullet before the first section";
            EXPECT_GT (line.size(), 2u);
            ++bulletsPerSection.back();

            if (firstBulletLine < 0)
                firstBulletLine = (int) i;
        }
        else
        {
            EXPECT_TRUE (line.empty()) << "neither heading, bullet nor blank";
            // A blank must be followed by a heading, so blanks inside a bullet list, or a trailing
            // blank line, fail.
            EXPECT_TRUE (i + 1 < lines.size() && startsWith (lines[i + 1], "## v")) << "blank not followed by a section";
        }
    }

    // These counts and end headings are fixed to the current resource and must change with every
    // new section or bullet.
    ASSERT_EQ (headings.size(), 13u);
    EXPECT_EQ (headings.front(), "## v1.4");
    EXPECT_EQ (headings.back(), "## v1.0.0");

    for (size_t i = 1; i < headings.size(); ++i)
        EXPECT_TRUE (isNewer (headings[i - 1], headings[i])) << headings[i - 1] << " before " << headings[i];

    int bullets = 0;

    for (auto n : bulletsPerSection)
        bullets += n;

    EXPECT_EQ (bullets, 44);
    ASSERT_GE (firstBulletLine, 0);
    // Only the first bullet in the whole text is held to the trailing-space rule.
    EXPECT_EQ (lines[(size_t) firstBulletLine].back(), ' ') << "the first bullet ends with a blank";
    EXPECT_TRUE (startsWith (lines.back(), "- ")) << "the text ends with a bullet line";
}

} // namespace
