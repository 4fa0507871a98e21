// Preloaded into a program (LD_PRELOAD), this makes the program run as on a machine where
// JACK's library is not installed: the audio framework opens libjack at run time, and every
// attempt to open it fails as it would there. Everything else opens as usual.

#include <cstring>
#include <dlfcn.h>

extern "C" void* dlopen (const char* file, int mode)
{
    using Open = void* (*) (const char*, int);
    static const auto systemOpen = reinterpret_cast<Open> (dlsym (RTLD_NEXT, "dlopen"));

    if (file != nullptr)
    {
        const auto* slash = std::strrchr (file, '/');
        const auto* name = slash != nullptr ? slash + 1 : file;

        if (std::strncmp (name, "libjack.", 8) == 0 || std::strncmp (name, "libjack64.", 10) == 0)
            return nullptr;
    }

    return systemOpen (file, mode);
}
