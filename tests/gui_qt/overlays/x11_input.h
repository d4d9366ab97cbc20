#pragma once
// Synthetic pointer input on the X server DISPLAY names, through XTest
// (loaded at run time, since only the X11 test needs it): the server
// routes the click as it would a real one, to whatever window takes input
// at that point.
namespace vyx::test {

class SyntheticMouse {
public:
    SyntheticMouse();
    ~SyntheticMouse();
    SyntheticMouse(const SyntheticMouse&) = delete;
    SyntheticMouse& operator=(const SyntheticMouse&) = delete;

    // False when XTest or the display is missing.
    bool ready() const;
    // Moves the pointer to the root position and clicks the left button.
    void click(int x, int y);

private:
    struct State;
    State* state_ = nullptr;
};

}  // namespace vyx::test
