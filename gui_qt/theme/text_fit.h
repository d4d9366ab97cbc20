#pragma once
// Texts that shorten until they fit: a place lists the forms it can show,
// from the whole one to the shortest, and shows the first that fits. The
// widgets choose when their data, size or locale changes, so that what a
// paint draws and what a tool tip reads are the same choice. Any thread.
#include <iterator>

namespace vyx {

// The first of `forms` whose width_of(form) is at most `room`, or the last
// form when none is: a place too narrow for all still shows its shortest.
// `forms` is a non-empty range; width_of is asked in order and stops at the
// choice, never for the last form.
template <typename Forms, typename Room, typename WidthOf>
const auto& first_fitting(const Forms& forms, Room room, WidthOf&& width_of) {
    const auto last = std::prev(std::end(forms));
    for (auto form = std::begin(forms); form != last; ++form) {
        if (width_of(*form) <= room) return *form;
    }
    return *last;
}

}  // namespace vyx
