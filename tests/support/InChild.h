#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <ostream>
#include <grp.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dravel::test
{
    // Runs a piece of work in a child process, so that what it is put under (a
    // small stack, few descriptors, an ordinary user) stays there, and a crash
    // or a hang is seen as such instead of ending or stalling the test run.
    struct ChildLimits
    {
        rlim_t openFiles = 0;        // 0: as the tests have it
        size_t stackBytes = 0;       // the work's thread's stack; 0: the system's default
        const char* user = nullptr;  // run as this user instead of root
        double seconds = 30;         // then it is taken to hang
    };

    enum class ChildEnd { succeeded, failed, crashed, hung, notStarted };

    inline const char* describe (ChildEnd end)
    {
        const char* names[] = { "succeeded", "failed", "crashed", "hung", "not started" };
        return names[(int) end];
    }

    inline void PrintTo (ChildEnd end, std::ostream* out)
    {
        *out << describe (end);
    }

    inline ChildEnd runInChild (const std::function<bool()>& work, const ChildLimits& limits = {})
    {
        const auto child = ::fork();

        if (child == 0)
        {
            if (limits.user != nullptr)
            {
                const auto* account = ::getpwnam (limits.user);

                if (account == nullptr || ::setgroups (0, nullptr) != 0 || ::setgid (account->pw_gid) != 0
                    || ::setuid (account->pw_uid) != 0)
                    ::_exit (3);
            }

            if (limits.openFiles > 0)
            {
                const rlimit files { limits.openFiles, limits.openFiles };

                if (::setrlimit (RLIMIT_NOFILE, &files) != 0)
                    ::_exit (3);
            }

            pthread_attr_t attributes;
            ::pthread_attr_init (&attributes);

            if (limits.stackBytes > 0)
                ::pthread_attr_setstacksize (&attributes, limits.stackBytes);

            struct Run { const std::function<bool()>* work; bool result; } run { &work, false };
            pthread_t thread;

            if (::pthread_create (&thread, &attributes, [] (void* p) -> void*
                                  {
                                      auto* r = static_cast<Run*> (p);
                                      r->result = (*r->work)();
                                      return nullptr;
                                  }, &run) != 0)
                ::_exit (3);

            ::pthread_join (thread, nullptr);
            ::_exit (run.result ? 0 : 1);
        }

        if (child < 0)
            return ChildEnd::notStarted;

        const auto deadline = juce::Time::getMillisecondCounterHiRes() + limits.seconds * 1000.0;

        for (;;)
        {
            int status = 0;

            if (::waitpid (child, &status, WNOHANG) == child)
                return ! WIFEXITED (status)      ? ChildEnd::crashed
                     : WEXITSTATUS (status) == 0 ? ChildEnd::succeeded
                     : WEXITSTATUS (status) == 1 ? ChildEnd::failed
                                                 : ChildEnd::notStarted;

            if (juce::Time::getMillisecondCounterHiRes() > deadline)
            {
                ::kill (child, SIGKILL);
                ::waitpid (child, &status, 0);
                return ChildEnd::hung;
            }

            juce::Thread::sleep (10);
        }
    }
}
