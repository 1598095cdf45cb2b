#pragma once
#include <cstdlib>
#include <optional>
#include <string>

namespace qtx::test {

// Sets an environment variable (or removes it, for nullptr) and restores the old state when
// destroyed; tests point XDG_CONFIG_HOME at a temporary folder with it.
class CScopedEnv {
public:
    CScopedEnv(const char* name, const char* value) : name(name) {
        if (const char* old = std::getenv(name))
            saved = old;
        Set(value);
    }
    ~CScopedEnv() { Set(saved ? saved->c_str() : nullptr); }
    CScopedEnv(const CScopedEnv&) = delete;
    CScopedEnv& operator=(const CScopedEnv&) = delete;

private:
    void Set(const char* value) {
        if (value)
            setenv(name.c_str(), value, 1);
        else
            unsetenv(name.c_str());
    }

    std::string name;
    std::optional<std::string> saved;
};

} // namespace qtx::test
