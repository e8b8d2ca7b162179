#include "main_view/InstallEngine.h"

namespace dravel
{
    namespace
    {
        // Nothing stands there, not even a link that leads nowhere (which
        // juce::File::exists does not see, as it follows links).
        bool isFree (const juce::File& file)
        {
            return ! file.exists() && ! file.isSymbolicLink();
        }

        // A work folder's name that nothing stands at yet.
        juce::File freeWorkFolder (const juce::File& installFolder, const juce::String& name)
        {
            auto candidate = installFolder.getChildFile (name);

            for (int number = 2; ! isFree (candidate); ++number)
                candidate = installFolder.getChildFile (name + juce::String (number));

            return candidate;
        }

        // Windows refuses to delete a read-only file, and Windows marks some
        // folders read-only as a matter of course. juce::File::setReadOnly
        // follows links, which could reach outside the tree, so this walk
        // does not.
        void clearReadOnly (const juce::File& file)
        {
            if (file.isSymbolicLink())
                return;

            if (file.isDirectory())
                for (const auto& child : file.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                              juce::File::FollowSymlinks::no))
                    clearReadOnly (child);

            file.setReadOnly (false, false);
        }

        // The user asked for the tree to go, read-only marks or not.
        bool removeTree (const juce::File& tree)
        {
            clearReadOnly (tree);
            return InstallEngine::deleteTree (tree);
        }

        // Removes the work folders an interrupted run left beside this bundle,
        // and no other bundle's; says whether none is left.
        bool removeLeftovers (const juce::File& installFolder, const juce::String& bundleName)
        {
            const auto prefix = InstallEngine::workFolderPrefix + bundleName + ".";
            bool removed = true;

            for (const auto& child : installFolder.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                                   juce::File::FollowSymlinks::no))
                if (child.getFileName().startsWith (prefix))
                    removed = removeTree (child) && removed;

            return removed;
        }

        // Whether an entry, taken apart at either separator with "." and ".."
        // applied, names the bundle or something inside it. JUCE's own check
        // misses a ".." after the first part, and Windows reads a colon as a
        // drive or a stream and trims trailing dots and blanks, so names with
        // those are refused outright.
        bool landsInBundle (const juce::String& entryName, const juce::String& bundleName)
        {
            const auto name = entryName.replaceCharacter ('\\', '/');

            if (name.startsWithChar ('/') || name.containsChar (':'))
                return false;

            juce::StringArray parts;

            for (const auto& part : juce::StringArray::fromTokens (name, "/", {}))
            {
                if (part.isEmpty() || part == ".")
                    continue;

                if (part == "..")
                {
                    if (parts.isEmpty())
                        return false;

                    parts.remove (parts.size() - 1);
                }
                else if (part.endsWithChar ('.') || part.endsWithChar (' '))
                {
                    return false;
                }
                else
                {
                    parts.add (part);
                }
            }

            return ! parts.isEmpty() && parts[0] == bundleName;
        }

        // JUCE would create a link entry as a link and then write through it,
        // so an archive with any link is refused whole.
        bool holdsOnlyTheBundle (const juce::ZipFile& zip, const juce::String& bundleName)
        {
            if (zip.getNumEntries() == 0)
                return false;

            for (int i = 0; i < zip.getNumEntries(); ++i)
            {
                const auto* entry = zip.getEntry (i);

                if (entry->isSymbolicLink || ! landsInBundle (entry->filename, bundleName))
                    return false;
            }

            return true;
        }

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

    std::function<bool (const juce::File&)> InstallEngine::deleteTree = [] (const juce::File& tree)
    {
        tree.deleteRecursively (false);
        return isFree (tree);
    };

    bool InstallEngine::install (const juce::File& installFolder, const juce::String& bundleName,
                                 const void* archiveData, size_t archiveSize)
    {
        if (installFolder.getFullPathName().isEmpty())
            return false;

        // One private copy of the archive, alive only while this format is handled.
        const juce::MemoryBlock copy (archiveData, archiveSize);
        juce::ZipFile zip (new juce::MemoryInputStream (copy.getData(), copy.getSize(), false), true);

        if (! holdsOnlyTheBundle (zip, bundleName)
            || ! installFolder.createDirectory()
            || ! removeLeftovers (installFolder, bundleName))
            return false;

        const auto staging = freeWorkFolder (installFolder, workFolderPrefix + bundleName + ".new");

        if (! staging.createDirectory())
            return false;

        const auto extracted = extractAll (zip, staging);
        const auto bundle = installFolder.getChildFile (bundleName);
        const auto staged = staging.getChildFile (bundleName);
        bool replaced = false;
        bool oldCopyGone = true;

        if (extracted && staged.exists())
        {
            if (! bundle.exists())
            {
                replaced = staged.moveFileTo (bundle);
            }
            else
            {
                const auto aside = freeWorkFolder (installFolder, workFolderPrefix + bundleName + ".old");

                if (bundle.moveFileTo (aside))
                {
                    replaced = staged.moveFileTo (bundle);

                    // An old copy left beside the bundle would be found by
                    // hosts that scan folders recursively: not a success.
                    if (replaced)
                        oldCopyGone = removeTree (aside);
                    else
                        aside.moveFileTo (bundle);
                }
            }
        }

        const auto stagingGone = removeTree (staging);
        return replaced && oldCopyGone && stagingGone;
    }

    bool InstallEngine::uninstall (const juce::File& installFolder, const juce::String& bundleName)
    {
        if (installFolder.getFullPathName().isEmpty())
            return false;

        const auto bundle = installFolder.getChildFile (bundleName);
        const auto bundleGone = isFree (bundle) || removeTree (bundle);
        return removeLeftovers (installFolder, bundleName) && bundleGone;
    }
}
