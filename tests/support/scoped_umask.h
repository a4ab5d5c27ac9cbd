#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace trevolan::test {

// Sets the process's umask while this object lives, and puts the old one back.
// A test of the mode a file is made with sets 0, so that a mode left to the
// umask shows whatever umask the tests happen to run under (077 would hide a
// file made 0644 where 0600 is meant).
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : m_old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_old); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t m_old;
};

}  // namespace trevolan::test
