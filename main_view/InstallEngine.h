#pragma once

#include <juce_core/juce_core.h>

namespace dravel
{
    // Puts a format's bundle into, or takes it out of, its install folder.
    //
    // An install never leaves a half-written bundle: the archive is extracted
    // into a fresh staging folder beside the bundle, and only a complete
    // extraction, flushed to disk, takes the old bundle's place, so a power
    // cut at any moment leaves the old bundle or the new one. A failure
    // before that leaves the old bundle in place; one in removing the old
    // copy afterwards leaves the new bundle in place and the copy beside it.
    // An uninstall moves the bundle away whole before taking it apart, so
    // hosts find the whole bundle or none. An empty install folder (a
    // settings file without the format's entry) is never touched, so nothing
    // is ever written or deleted relative to the root of a drive or the
    // working folder.
    //
    // Entries that the system reports busy are waited for a few seconds at
    // most, in all, together with the rest of the caller's click; moving an
    // old bundle back and clearing the staging folder away wait on an
    // allowance of their own (see FolderHandle::SharedPatience).
    //
    // The installer runs with administrator rights, so an archive is trusted
    // no further than its names: one that holds a link entry, or a name that
    // would land anywhere but inside the bundle, is refused before anything
    // is written. And the install folder may belong to someone who changes it
    // while we work: it is opened once, and everything below it is done
    // through folder handles that never follow a link (FolderHandle).
    class InstallEngine
    {
    public:
        // Returns true when the folder now holds the archive's complete bundle
        // and nothing of an older copy is left beside it.
        static bool install (const juce::File& installFolder, const juce::String& bundleName,
                             const void* archiveData, size_t archiveSize);

        // Returns true when nothing of the bundle is left, old copies included.
        static bool uninstall (const juce::File& installFolder, const juce::String& bundleName);

        // Prefix of the staging and set-aside folders kept beside a bundle
        // while it is replaced. One left by an interrupted run is removed by
        // the format's next install or uninstall; an install first puts a
        // set-aside old bundle back when nothing stands in its place, unless
        // its removal had begun, and keeps it while it won't move back.
        static constexpr const char* workFolderPrefix = ".dravel-";
    };
}
