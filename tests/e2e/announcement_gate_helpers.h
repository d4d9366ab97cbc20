#pragma once
// What the end-to-end test needs to answer the start-up announcement as a
// user would: the test's own X client, the wait for a window by its title,
// and a key typed into it through XTest (loaded at run time); and a
// snapshot of a folder, to show that a run wrote nothing.
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct _XDisplay;

namespace vyx::test {

class XKeyboard {
public:
    explicit XKeyboard(const std::string& display);
    ~XKeyboard();
    XKeyboard(const XKeyboard&) = delete;
    XKeyboard& operator=(const XKeyboard&) = delete;

    // Empty when usable; otherwise why not (for GTEST_SKIP).
    const std::string& unavailable() const { return unavailable_; }

    // A viewable top-level window whose title is exactly title; 0 when none
    // appears in time.
    unsigned long wait_for_window(const std::string& title, std::chrono::milliseconds timeout);
    // Gives the window the keyboard focus, then presses and releases the key.
    bool type_key(unsigned long window, unsigned long keysym);
    // Whether the window is still viewable.
    bool viewable(unsigned long window);

private:
    _XDisplay* display_ = nullptr;
    void* xtest_ = nullptr;
    int (*fake_key_)(_XDisplay*, unsigned int, int, unsigned long) = nullptr;
    std::string unavailable_;
};

// Relative path to size and bytes of every file under root, and to "dir" for
// every folder; the names in skip (first path components) are left out.
std::map<std::string, std::string> folder_snapshot(const std::filesystem::path& root,
                                                   const std::vector<std::string>& skip = {});

}  // namespace vyx::test
