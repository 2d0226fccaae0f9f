// The wait cursor for as long as the window cannot answer: while a vendor library or the lock
// cloud holds the program's one thread, clicks and keys only queue up, and the operator should
// see that rather than a window that seems to ignore them.
#pragma once

class BusyCursor
{
public:
    BusyCursor();
    ~BusyCursor();

    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};
