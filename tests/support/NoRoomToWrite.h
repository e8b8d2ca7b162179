#pragma once

#include <csignal>
#include <sys/resource.h>

namespace dravel::test
{
    // While this lives no file can grow, as on a full disk: tests run as root, so
    // permissions can't make a write fail.
    class NoRoomToWrite
    {
    public:
        NoRoomToWrite()
        {
            getrlimit (RLIMIT_FSIZE, &saved);
            auto none = saved;
            none.rlim_cur = 0;
            setrlimit (RLIMIT_FSIZE, &none);
            savedHandler = std::signal (SIGXFSZ, SIG_IGN);
        }

        ~NoRoomToWrite()
        {
            setrlimit (RLIMIT_FSIZE, &saved);
            std::signal (SIGXFSZ, savedHandler);
        }

    private:
        rlimit saved {};
        void (*savedHandler) (int) = nullptr;
    };
}
