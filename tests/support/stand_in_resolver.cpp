/*
 * Defines getaddrinfo in the program itself, so calls bind here before the C library's. Matching
 * names wait on a condition variable and then fail; the rest go on through dlsym(RTLD_NEXT). One
 * mutex guards both counters.
 */
#include "support/stand_in_resolver.h"

#include <dlfcn.h>
#include <netdb.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string_view>

namespace vyx::test {
namespace {

std::mutex g_mutex;
std::condition_variable g_released;
uint64_t g_release_count = 0;
int g_lookups = 0;

bool is_unanswered(const char* node) {
    return node != nullptr && std::string_view(node).ends_with(".unanswered.test");
}

void hold() {
    std::unique_lock lock(g_mutex);
    ++g_lookups;
    // Waiting for the count to differ from this one lets a single release free each look-up held
    // now, while a later one reads the new count and waits again.
    const uint64_t seen = g_release_count;
    g_released.wait_for(lock, std::chrono::seconds(15), [&] { return g_release_count != seen; });
}

}  // namespace

int unanswered_lookups() {
    std::lock_guard lock(g_mutex);
    return g_lookups;
}

void release_unanswered_lookups() {
    {
        std::lock_guard lock(g_mutex);
        ++g_release_count;
    }
    g_released.notify_all();
}

}  // namespace vyx::test

extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** result) {
    if (vyx::test::is_unanswered(node)) {
        vyx::test::hold();
        return EAI_AGAIN;
    }
    using Real = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return real(node, service, hints, result);
}
