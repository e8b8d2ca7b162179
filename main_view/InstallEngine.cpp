#include "main_view/InstallEngine.h"

namespace dravel
{
    namespace
    {
        // JUCE reports an entry as extracted even when writing its file fell
        // short (a full disk, say), so the size on disk is checked as well.
        bool extractAll (juce::ZipFile& zip, const juce::File& target)
        {
            for (int i = 0; i < zip.getNumEntries(); ++i)
            {
                if (zip.uncompressEntry (i, target, juce::ZipFile::OverwriteFiles::yes, juce::ZipFile::FollowSymlinks::no).failed())
                    return false;

                const auto* entry = zip.getEntry (i);
                const auto name = entry->filename.replaceCharacter ('\\', '/');

                if (! name.endsWithChar ('/')
                    && target.getChildFile (name).getSize() != entry->uncompressedSize)
                    return false;
            }

            return true;
        }
    }

    bool InstallEngine::install (const juce::File& installFolder, const juce::String& bundleName,
                                 const void* archiveData, size_t archiveSize)
    {
        if (installFolder.getFullPathName().isEmpty() || ! installFolder.createDirectory())
            return false;

        // One private copy of the archive, alive only while this format is handled.
        const juce::MemoryBlock copy (archiveData, archiveSize);

        const auto staging = installFolder.getNonexistentChildFile (workFolderPrefix + bundleName + ".new", {}, false);

        if (! staging.createDirectory())
            return false;

        bool extracted = false;
        {
            juce::ZipFile zip (new juce::MemoryInputStream (copy.getData(), copy.getSize(), false), true);
            extracted = zip.getNumEntries() > 0 && extractAll (zip, staging);
        }

        const auto bundle = installFolder.getChildFile (bundleName);
        const auto staged = staging.getChildFile (bundleName);
        bool replaced = false;

        if (extracted && staged.exists())
        {
            if (! bundle.exists())
            {
                replaced = staged.moveFileTo (bundle);
            }
            else
            {
                const auto aside = installFolder.getNonexistentChildFile (workFolderPrefix + bundleName + ".old", {}, false);

                if (bundle.moveFileTo (aside))
                {
                    replaced = staged.moveFileTo (bundle);

                    if (replaced)
                        aside.deleteRecursively();
                    else
                        aside.moveFileTo (bundle);
                }
            }
        }

        staging.deleteRecursively();
        return replaced;
    }

    bool InstallEngine::uninstall (const juce::File& installFolder, const juce::String& bundleName)
    {
        if (installFolder.getFullPathName().isEmpty())
            return false;

        const auto bundle = installFolder.getChildFile (bundleName);
        bundle.deleteRecursively();
        return ! bundle.exists();
    }
}
