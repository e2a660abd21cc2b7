#include "sequencer/AlsaMessages.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace seq {

namespace {

    std::atomic<bool> told { false };

    // ALSA calls this for every message of its own, from whichever thread met the error.
    void tellOnce(const char*, int, const char*, int, const char* format, ...)
    {
        if (told.exchange(true))
            return;
        char text[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        std::fprintf(stderr, "%s: ALSA: %s (ALSA's further messages are not shown)\n",
            program_invocation_short_name, text);
    }

} // namespace

void quietAlsaMessages()
{
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(&tellOnce); });
}

} // namespace seq
