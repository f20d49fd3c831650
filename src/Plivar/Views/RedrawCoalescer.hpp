#pragma once
// A redraw asked for while one runs (a callback inside it wrote a store) runs
// right after it, never inside it, so a view is never rebuilt halfway.

#include <functional>

namespace plivar {

class RedrawCoalescer {
public:
    void run(const std::function<void()>& redrawOnce)
    {
        if (running_) {
            again_ = true;
            return;
        }
        running_ = true;
        do {
            again_ = false;
            redrawOnce();
        } while (again_);
        running_ = false;
    }

private:
    bool running_ = false;
    bool again_ = false;
};

} // namespace plivar
