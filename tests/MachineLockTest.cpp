/*
 * Tests dravel::MachineLock on a POSIX machine. A lock folder or lock file that another user could
 * alter must be refused quickly, with nothing created or changed, and only one holder may have the
 * lock at a time. The user nobody must not be able to take or tamper with a held lock, and
 * SystemFolders must give copies with different TMPDIR values one shared lock. Layout builds a
 * fresh tree per case under a TempFolder, everythingBelow snapshots a tree before and after, and
 * asNobody runs shell scripts as nobody through runuser. The chown and runuser steps need a user
 * named nobody and the privilege to act for it.
 */
#include "platform/MachineLock.h"
#include "platform/SystemFolders.h"
#include "tests/support/TempFolder.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // This is the lock's base name; in each folder, the lock file is this name plus ".lock".
    const juce::String lockName = "Dravel-Orvik";

    juce::String pathOf (const juce::File& file) { return file.getFullPathName(); }

    // A folder with exactly this mode, whatever the umask.
    void makeFolder (const juce::File& folder, mode_t mode)
    {
        // mkdir's mode is masked by the umask but chmod's is not, so the folder ends with exactly
        // the given mode, sticky bit included. A failed ASSERT here returns only from this helper.
        ASSERT_EQ (::mkdir (pathOf (folder).toRawUTF8(), 0700), 0) << folder.getFullPathName();
        ASSERT_EQ (::chmod (pathOf (folder).toRawUTF8(), mode), 0);
    }

    uid_t nobody()
    {
        const auto* entry = ::getpwnam ("nobody");

        if (entry == nullptr)
            ADD_FAILURE() << "the machine has no user nobody, which these tests need";

        // After recording the failure, the helper falls back to a fixed uid so that the remaining
        // steps still run.
        return entry != nullptr ? entry->pw_uid : 65534;
    }

    void giveToNobody (const juce::File& entry)
    {
        // lchown changes a link itself rather than its target, and a group of -1 leaves the group
        // as it is.
        EXPECT_EQ (::lchown (pathOf (entry).toRawUTF8(), nobody(), (gid_t) -1), 0) << entry.getFullPathName();
    }

    // Every entry below a folder as it is itself (links not followed): its
    // kind, permissions, owner, file number and, for a link, where it leads.
    std::map<std::string, std::string> everythingBelow (const juce::File& folder)
    {
        namespace fs = std::filesystem;
        std::map<std::string, std::string> entries;

        for (const auto& entry : fs::recursive_directory_iterator (pathOf (folder).toStdString()))
        {
            // lstat, unlike stat, describes a link itself rather than what it leads to.
            struct stat info {};
            ::lstat (entry.path().c_str(), &info);
            // Keys are paths relative to the folder, so two snapshots of the same folder compare
            // entry by entry.
            auto& description = entries[fs::relative (entry.path(), pathOf (folder).toStdString())];
            // The mode carries both the kind and the permission bits, and the inode number shows
            // an entry that was deleted and remade with the same name and mode.
            description = std::to_string (info.st_mode) + " " + std::to_string (info.st_uid) + " " + std::to_string (info.st_ino);

            // Keeping the link's target means a link redirected elsewhere counts as a change.
            if (S_ISLNK (info.st_mode))
                description += " -> " + fs::read_symlink (entry.path()).string();
        }

        return entries;
    }

    // Runs `sh -c script` as user nobody with the folder as $1; its exit code.
    int asNobody (const juce::String& script, const juce::File& folder)
    {
        juce::ChildProcess process;

        // The words after the script become $0 ("sh") and $1 (the folder), so scripts refer to
        // "$1" without the path being spliced into their text.
        if (! process.start (juce::StringArray { "runuser", "-u", "nobody", "--", "sh", "-c", script, "sh", pathOf (folder) }))
        {
            ADD_FAILURE() << "runuser could not be started; these tests need it";
            return -1;
        }

        // Reading the output drains the pipe, so the child cannot block on a full pipe before it
        // exits.
        process.readAllProcessOutput();
        // A timeout, like a failed start, gives -1, which callers see as nonzero.
        return process.waitForProcessToFinish (20000) ? (int) process.getExitCode() : -1;
    }

    // Sets environment variables for one test and puts the old values back.
    class EnvironmentChange
    {
    public:
        // The constructor only records current values; each test sets the variables itself.
        EnvironmentChange (std::initializer_list<const char*> names)
        {
            for (const auto* name : names)
            {
                const auto* value = ::getenv (name);
                // An unset variable is remembered as nullopt, so the destructor unsets it instead
                // of setting it to an empty value.
                saved[name] = value != nullptr ? std::optional<std::string> (value) : std::nullopt;
            }
        }

        ~EnvironmentChange()
        {
            for (const auto& [name, value] : saved)
                value ? ::setenv (name.c_str(), value->c_str(), 1) : ::unsetenv (name.c_str());
        }

    private:
        std::map<std::string, std::optional<std::string>> saved;
    };

    // A lock folder as a machine has it: "Run", the owner's alone (0700), in
    // "system", writable by its owner alone (0755); beside them "outside",
    // where things lie that links may lead to.
    class MachineLockFolder : public ::testing::Test
    {
    protected:
        // Holds the paths for one case; constructing it makes system, Run and outside with the
        // modes above, but not the lock file.
        struct Layout
        {
            juce::File system, folder, file, outside;

            explicit Layout (const juce::File& root)
                : system (root.getChildFile ("system")), folder (system.getChildFile ("Run")),
                  file (folder.getChildFile (lockName + ".lock")), outside (root.getChildFile ("outside"))
            {
                ::chmod (pathOf (root).toRawUTF8(), 0755);
                makeFolder (system, 0755);
                makeFolder (folder, 0700);
                makeFolder (outside, 0755);
            }
        };

        dravel::test::TempFolder temp;
    };
}

TEST_F (MachineLockFolder, RefusedWhereAnotherUserCouldChangeIt)
{
    // Each case arranges its layout and gives the folder to lock in.
    const auto chmodded = [] (juce::File Layout::*entry, mode_t mode)
    {
        // A pointer to member picks which Layout folder gets the chmod, so one helper serves both
        // the lock folder and its parent.
        return [=] (const Layout& l) { EXPECT_EQ (::chmod (pathOf (l.*entry).toRawUTF8(), mode), 0); return l.folder; };
    };
    const auto givenAway = [] (juce::File Layout::*entry)
    {
        return [=] (const Layout& l) { giveToNobody (l.*entry); return l.folder; };
    };
    // Puts a link at the lock file's name that leads into outside. When make is given, it builds
    // the target first; without it, the link leads to nothing.
    const auto lockFileLinkedTo = [] (const char* target, std::function<void (const juce::File&)> make)
    {
        return [=] (const Layout& l)
        {
            const auto destination = l.outside.getChildFile (target);
            if (make)
                make (destination);
            EXPECT_EQ (::symlink (pathOf (destination).toRawUTF8(), pathOf (l.file).toRawUTF8()), 0);
            return l.folder;
        };
    };
    const auto plainFile = [] (const juce::File& file) { EXPECT_TRUE (file.replaceWithText ("the user's own")); ::chmod (pathOf (file).toRawUTF8(), 0600); };
    const auto pipe = [] (const juce::File& file) { EXPECT_EQ (::mkfifo (pathOf (file).toRawUTF8(), 0600), 0); };
    // Creates a real lock file with the given mode, owned by nobody when nobodys is set. 0620 adds
    // write for the group and 0606 write for others.
    const auto lockFile = [] (mode_t mode, bool nobodys)
    {
        return [=] (const Layout& l)
        {
            EXPECT_TRUE (l.file.create().wasOk());
            EXPECT_EQ (::chmod (pathOf (l.file).toRawUTF8(), mode), 0);
            if (nobodys)
                giveToNobody (l.file);
            return l.folder;
        };
    };

    // Each case yields a lock folder or file that another user could change, replace or redirect,
    // or else a missing path, and every one must be refused.
    const std::vector<std::pair<const char*, std::function<juce::File (const Layout&)>>> cases {
        { "lock folder writable by its group",               chmodded (&Layout::folder, 0770) },
        { "lock folder writable by anyone, sticky",          chmodded (&Layout::folder, 01777) },
        { "lock folder of another user",                     givenAway (&Layout::folder) },
        { "parent writable by its group",                    chmodded (&Layout::system, 0775) },
        { "parent writable by anyone",                       chmodded (&Layout::system, 0777) },
        { "parent writable by anyone, sticky",               chmodded (&Layout::system, 01777) },
        { "parent of another user",                          givenAway (&Layout::system) },
        { "no lock folder yet, in a sticky shared parent",   [] (const Layout& l)
                                                             {
                                                                 // With no Run folder, the lock would have to make
                                                                 // one in a sticky, world-writable parent.
                                                                 EXPECT_TRUE (l.folder.deleteFile());
                                                                 EXPECT_EQ (::chmod (pathOf (l.system).toRawUTF8(), 01777), 0);
                                                                 return l.folder;
                                                             } },
        { "lock folder's name a link to a good folder",      [] (const Layout& l)
                                                             {
                                                                 // Run's name becomes a relative link to a 0700
                                                                 // folder of the same user, and even so it must be
                                                                 // refused.
                                                                 makeFolder (l.outside.getChildFile ("Run"), 0700);
                                                                 EXPECT_TRUE (l.folder.deleteFile());
                                                                 EXPECT_EQ (::symlink ("../outside/Run", pathOf (l.folder).toRawUTF8()), 0);
                                                                 return l.folder;
                                                             } },
        { "lock file a link to a file of the user",          lockFileLinkedTo ("mine", plainFile) },
        { "lock file a link to a pipe",                      lockFileLinkedTo ("pipe", pipe) },
        { "lock file a link to nothing yet",                 lockFileLinkedTo ("missing", nullptr) },
        { "a pipe at the lock file's name",                  [=] (const Layout& l) { pipe (l.file); return l.folder; } },
        { "lock file of another user",                       lockFile (0600, true) },
        { "lock file writable by its group",                 lockFile (0620, false) },
        { "lock file writable by anyone",                    lockFile (0606, false) },
        { "no lock folder, nor its parent",                  [] (const Layout& l) { return l.outside.getChildFile ("missing/Run"); } },
    };

    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE (cases[i].first);
        // Each case gets its own numbered root, so one case's leftovers cannot affect the next.
        const auto root = temp / juce::String ((int) i);
        ASSERT_TRUE (root.createDirectory());
        const Layout layout (root);
        const auto folder = cases[i].second (layout);
        const auto before = everythingBelow (root);

        const auto started = juce::Time::getMillisecondCounterHiRes();
        // The lock gets five seconds of wait, and a refusal must come well before that. The 2500
        // ms bound below therefore tells a refusal apart from a timeout.
        const dravel::MachineLock lock (lockName, folder, juce::RelativeTime::seconds (5));

        EXPECT_FALSE (lock.isHeld());
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 2500.0) << "it waited as if another copy held it";
        // Mode, owner, inode and link target of every entry are compared, so even a chmod or a
        // recreated file counts as a change.
        EXPECT_EQ (everythingBelow (root), before) << "something was made or changed";
    }
}

TEST_F (MachineLockFolder, OneHolderAtATime)
{
    const Layout layout (temp.get());
    // With zero wait, the first lock must be taken at once.
    auto first = std::make_unique<dravel::MachineLock> (lockName, layout.folder, juce::RelativeTime());
    ASSERT_TRUE (first->isHeld());

    const auto started = juce::Time::getMillisecondCounterHiRes();
    // The second waits its full 300 ms for the first holder and then gives up.
    const dravel::MachineLock second (lockName, layout.folder, juce::RelativeTime::milliseconds (300));
    EXPECT_FALSE (second.isHeld());
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - started, 300.0) << "it did not wait";

    // The file the first holder leaves behind serves the next.
    first.reset();
    // Zero wait succeeds here only if the reset released the lock.
    const dravel::MachineLock third (lockName, layout.folder, juce::RelativeTime());
    EXPECT_TRUE (third.isHeld());
}

TEST_F (MachineLockFolder, AnotherUserCanNeitherTakeItNorChangeItsFolder)
{
    // The lock makes its own folder here.
    const Layout layout (temp.get());
    // Deleting Run makes the lock create the folder itself.
    ASSERT_TRUE (layout.folder.deleteFile());
    const dravel::MachineLock lock (lockName, layout.folder, juce::RelativeTime());
    ASSERT_TRUE (lock.isHeld());
    // The snapshot covers Run, the lock file and Run's own entry in system, taken while the lock
    // is held.
    const auto before = everythingBelow (layout.system);

    // Where it may, nobody can do all of it: what fails below fails for the
    // lock folder's sake, not for want of runuser, of nobody or of a way in.
    const auto shared = temp / "shared";
    // A sticky, world-writable folder where nobody is allowed to create entries.
    makeFolder (shared, 01777);
    // The script runs every kind of operation the attempts below try, here where nobody may. Exit
    // 0 proves runuser, nobody and the flock tool all work and that nobody can reach the test
    // folder.
    ASSERT_EQ (asNobody ("exec 9<>\"$1/f\" && flock -n \"$1/f\" true && ln -s f \"$1/l\" && mv \"$1/l\" \"$1/m\" && rm \"$1/m\" \"$1/f\""
                         " && mkdir \"$1/d\" && rmdir \"$1/d\"", shared), 0)
        << "runuser or the user nobody is missing, or nobody cannot reach the test folder";

    // As nobody, each attempt must exit nonzero. flock -n fails at once rather than waiting, so
    // the lock attempt cannot hang.
    const std::pair<const char*, const char*> attempts[] {
        { "lock the file",             "flock -n \"$1/Dravel-Orvik.lock\" true" },
        { "open the file",             "exec 9<\"$1/Dravel-Orvik.lock\"" },
        { "open the file to write",    "exec 9<>\"$1/Dravel-Orvik.lock\"" },
        { "make a file",               "exec 9>\"$1/other\"" },
        { "make a link",               "ln -s /dev/null \"$1/other\"" },
        { "make a folder",             "mkdir \"$1/other\"" },
        { "rename the file",           "mv \"$1/Dravel-Orvik.lock\" \"$1/other\"" },
        { "remove the file",           "rm \"$1/Dravel-Orvik.lock\"" },
        { "rename the lock folder",    "mv \"$1\" \"$1.other\"" },
        { "remove the lock folder",    "rm -r \"$1\"" },
    };

    for (const auto& [what, script] : attempts)
        EXPECT_NE (asNobody (script, layout.folder), 0) << "nobody could " << what;

    // Nothing under system changed, including Run itself.
    EXPECT_EQ (everythingBelow (layout.system), before);
    // A second lock in this same process, with zero wait, must fail, which shows the first is
    // still held after all the attempts.
    EXPECT_FALSE (dravel::MachineLock (lockName, layout.folder, juce::RelativeTime()).isHeld()) << "the lock is no longer held";
}

TEST_F (MachineLockFolder, CopiesWithDifferentTemporaryFoldersExcludeEachOther)
{
    // Both variables are put back when the test ends, whatever it set them to.
    const EnvironmentChange restored { "DRAVEL_SYSTEM_ROOT", "TMPDIR" };
    const auto root = temp / "root";
    makeFolder (root, 0755);
    ::setenv ("DRAVEL_SYSTEM_ROOT", pathOf (root).toRawUTF8(), 1);

    // TMPDIR is set before the machine's folders are asked for, so each call sees the temporary
    // folder it names.
    const auto withTemporary = [this] (const char* name)
    {
        ::setenv ("TMPDIR", pathOf (temp / name).toRawUTF8(), 1);
        return dravel::SystemFolders::forThisMachine();
    };

    // Two copies differ only in TMPDIR. The second, given 100 ms of wait, must fail, so both lock
    // in the same place.
    const dravel::MachineLock first (lockName, withTemporary ("a").locks, juce::RelativeTime());
    ASSERT_TRUE (first.isHeld());
    EXPECT_FALSE (dravel::MachineLock (lockName, withTemporary ("b").locks, juce::RelativeTime::milliseconds (100)).isHeld());

    // Without a scratch root, only the folder's name is asked for, never used.
    ::unsetenv ("DRAVEL_SYSTEM_ROOT");
    const auto a = withTemporary ("a");
    const auto b = withTemporary ("b");
    // Without the scratch root, the lock folder no longer follows TMPDIR and differs from the
    // temporary folder; no lock is taken on it.
    EXPECT_EQ (a.locks, b.locks);
    EXPECT_NE (a.locks, a.temporary);
}
