// The line reading of long lists on arbitrary bytes: it must never read
// past the text, and whatever it proves the walker must accept with the
// same end and the same first and last item.
#include "engine/json/json_skim.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vyx::json;
    if (size < 2) return 0;
    // The first byte picks the list's depth, near the top or near the limit.
    const int depth = (data[0] & 1) != 0 ? Walker::kMaxDepth - (data[0] >> 1) % 4 : 1 + (data[0] >> 1) % 3;
    // A copy of exactly the text, so a read past it is a fault the sanitizer sees.
    std::vector<char> text(data + 1, data + size);
    const char* begin = text.data();
    const char* end = begin + text.size();
    const char* list = static_cast<const char*>(std::memchr(begin, '[', text.size()));
    if (list == nullptr) return 0;
    const Walker walk(end);
    // The items handed on: each pattern line's value must be a scalar the
    // walker reads to the same end.
    struct Item {
        const char* begin;
        const char* end;
    };
    std::vector<Item> items;
    SkimSink sink;
    sink.context = &items;
    sink.item = [](void* context, const SkimmedItem& item) {
        static_cast<std::vector<Item>*>(context)->push_back({item.begin, item.end});
        const Walker inside(item.end);
        for (size_t i = 0; i < item.lines; ++i) {
            if (item.values_begin[i] == nullptr) continue;
            if (*item.values_begin[i] == '{' || *item.values_begin[i] == '[' ||
                inside.value(item.values_begin[i], 0) != item.values_end[i]) {
                std::abort();
            }
        }
    };
    const SkimmedArray skimmed = skim_array(walk, list, depth, &sink);
    if (skimmed.end == nullptr) return 0;
    const char* first = nullptr;
    const char* last = nullptr;
    size_t index = 0;
    const char* walked = walk.array(list, depth, [&](const char* item, int level) {
        if (first == nullptr) first = item;
        last = item;
        const char* past = walk.value(item, level);
        if (index >= items.size() || items[index].begin != item || items[index].end != past) std::abort();
        ++index;
        return past;
    });
    if (walked != skimmed.end || first != skimmed.first_item || last != skimmed.last_item || index != items.size()) {
        std::abort();
    }
    return 0;
}
