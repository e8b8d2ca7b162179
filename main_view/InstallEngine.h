#pragma once

#include <juce_core/juce_core.h>

namespace dravel
{
    // Puts a format's bundle into, or takes it out of, its install folder.
    //
    // Only a whole bundle ever stands at the bundle's name. An install
    // extracts the archive into a fresh staging folder beside the bundle, and
    // only a complete extraction, its files flushed to disk, takes the old
    // bundle's place. A failure before that leaves the old bundle in place;
    // one in removing the old copy afterwards leaves the new bundle in place
    // and the copy beside it. What stood at the bundle's name and was set
    // aside stays until a new bundle's name is on disk or an uninstall
    // removes it, so no install, crash or power cut loses the plug-in the user
    // had before another stands in its place (power cuts as far as the
    // folder's flush keeps names: see FolderHandle::flush). An uninstall
    // moves the bundle to a removal name before taking it apart. What a
    // removal cannot take (a file that a running host holds) stays beside
    // the bundle under a work name, where a host that scans folders
    // recursively may still find it; the format then reports failure, an
    // install meanwhile goes ahead around it, and an install or uninstall of
    // the format removes it once nothing holds it. An empty install folder (a
    // settings file without the format's entry) is never touched, so nothing
    // is ever written or deleted relative to the root of a drive or the
    // working folder.
    //
    // Entries that the system reports busy are waited for a few seconds at
    // most, in all, together with the rest of the caller's click (see
    // FolderHandle::SharedPatience). Steps that undo a move or clear away
    // this run's own writing wait on the second allowance, so that a format
    // whose work spent the first can still undo its moves: moving an old
    // bundle back, putting back one that an interrupted run set aside, and
    // clearing the staging folder away, which every install does. The
    // formats of one click share it too: once it is spent, such a step is
    // tried once, and an old bundle that will not move back waits whole
    // under its set-aside name for the next install to put back.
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
        // and nothing of an older copy or an earlier run's work is left beside
        // it. By then every file of the bundle has been flushed to disk, and
        // the folder has been flushed after its last removal, which keeps its
        // names on POSIX systems and does nothing on Windows (see
        // FolderHandle::flush).
        static bool install (const juce::File& installFolder, const juce::String& bundleName,
                             const void* archiveData, size_t archiveSize);

        // Returns true when nothing of the bundle is left, old copies included,
        // and the folder has been flushed after the last removal (as above).
        static bool uninstall (const juce::File& installFolder, const juce::String& bundleName);

        // Prefix of the work names beside a bundle: its staging folder, an old
        // bundle set aside while the new one goes in, and a copy being
        // removed. A staging folder or a copy being removed that an
        // interrupted run or a held-up removal left goes at an install or
        // uninstall of the format, once nothing holds it. A set-aside old
        // bundle goes only once a new bundle stands at the name, or at an
        // uninstall; until then an install puts it back when nothing stands
        // in its place.
        static constexpr const char* workFolderPrefix = ".dravel-";
    };
}
