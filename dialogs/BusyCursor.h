#pragma once
// Shows the busy cursor for as long as the guard lives; nested guards stack.
namespace qv {

class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace qv
