#pragma once

namespace qtx {

// A program-wide service that a front end or a test replaces for a while: the one
// installed, or the fallback while none is. Constant-initialized, so that it is in force
// before any other static object asks for it.
template <class Service> class CInstalled {
public:
    constexpr explicit CInstalled(Service& fallback) : fallback(&fallback), current(&fallback) {}
    CInstalled(const CInstalled&) = delete;
    CInstalled& operator=(const CInstalled&) = delete;

    Service& Get() const { return *current; }
    // Installs service (nullptr restores the fallback) and returns the one it replaced.
    Service* Install(Service* service) {
        Service* previous = current;
        current = service ? service : fallback;
        return previous;
    }

private:
    Service* fallback;
    Service* current;
};

} // namespace qtx
