#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <ostream>
#include <linux/capability.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dravel::test
{
    // Runs a piece of work in a child process, so that what it is put under (a
    // small stack, few descriptors, an ordinary user's rights) stays there, and
    // a crash or a hang is seen as such instead of ending or stalling the run.
    struct ChildLimits
    {
        rlim_t openFiles = 0;        // 0: as the tests have it
        size_t stackBytes = 0;       // the work's thread's stack; 0: the system's default
        bool ordinaryRights = false; // root, but bound by permissions like any user
        double seconds = 30;         // then it is taken to hang
    };

    // Drops what lets root pass over permissions (reading, searching, writing
    // and changing others' entries). Staying root rather than becoming another
    // user keeps the test's own folders reachable wherever the build lies.
    inline bool dropOverrides()
    {
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] {};

        if (::syscall (SYS_capget, &header, data) != 0)
            return false;

        const auto overrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
        data[0].effective &= ~overrides;
        data[0].permitted &= ~overrides;
        data[0].inheritable &= ~overrides;
        return ::syscall (SYS_capset, &header, data) == 0;
    }

    enum class ChildEnd { succeeded, failed, crashed, hung, notStarted };

    inline void PrintTo (ChildEnd end, std::ostream* out)
    {
        const char* names[] = { "succeeded", "failed", "crashed", "hung", "not started" };
        *out << names[(int) end];
    }

    inline ChildEnd runInChild (const std::function<bool()>& work, const ChildLimits& limits = {})
    {
        const auto child = ::fork();

        if (child == 0)
        {
            if (limits.ordinaryRights && ! dropOverrides())
                ::_exit (3);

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
